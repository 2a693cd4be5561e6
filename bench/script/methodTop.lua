-- method.lua with its loop in the main chunk: one million method calls (or the first argument).
local Counter = {}
Counter.__index = Counter

function Counter:step(v)
   return (v * 7 + 1) % 1000
end

local n = tonumber(arg[1]) or 1000000
local obj = setmetatable({}, Counter)
local start = os.clock()
local v = 0
local t = 0
for i = 0, n - 1 do
   v = obj:step(v)
   t = (t + v) % 1000003
end
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. t)
