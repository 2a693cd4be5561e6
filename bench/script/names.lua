-- 100,000 named objects with a class: made, each found by name (without regard to case) and asked
-- for a field, deleted.
local BenchNamed = {}
BenchNamed.__index = BenchNamed

function BenchNamed:weight()
   return self.index % 7
end

local byName = {}
local n = tonumber(arg[1]) or 100000
local start = os.clock()
for i = 0, n - 1 do
   byName[string.lower("BenchName" .. i)] = setmetatable({ index = i }, BenchNamed)
end
local made = os.clock()
local sum = 0
for i = 0, n - 1 do
   sum = (sum + byName[string.lower("benchname" .. i)]:weight()) % 1000003
end
local found = os.clock()
for i = 0, n - 1 do
   byName[string.lower("BenchName" .. i)] = nil
end
local finish = os.clock()
print(string.format("phases made %d found %d deleted %d", math.floor((made - start) * 1000),
                    math.floor((found - made) * 1000), math.floor((finish - found) * 1000)))
print(string.format("ms %d", math.floor((finish - start) * 1000)))
print("result " .. sum .. " " .. (byName["benchname5"] and 1 or 0))
