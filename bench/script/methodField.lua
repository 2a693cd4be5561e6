-- Method calls on an object a field of another object holds: 500,000 calls (or the first argument).
local Counter = {}
Counter.__index = Counter

function Counter:step(v)
   return (v * 7 + 1) % 1000
end

local function calls(holder, n)
   local x = 0
   local t = 0
   for i = 0, n - 1 do
      x = holder.target:step(x)
      t = (t + x) % 1000003
   end
   return t
end

local n = tonumber(arg[1]) or 500000
local holder = { target = setmetatable({}, Counter) }
local start = os.clock()
local result = calls(holder, n)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
