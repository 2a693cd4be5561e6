-- methodArray.lua with its loop in the main chunk: 500,000 method calls (or the first argument).
local Counter = {}
Counter.__index = Counter

function Counter:step(v)
   return (v * 7 + self.add) % 1000
end

local n = tonumber(arg[1]) or 500000
local start = os.clock()
local objs = {}
for k = 0, 3 do
   objs[k] = setmetatable({ add = k + 1 }, Counter)
end
local x = 0
local t = 0
for i = 0, n - 1 do
   x = objs[i % 4]:step(x)
   t = (t + x) % 1000003
end
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. t)
