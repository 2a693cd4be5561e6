-- Integer arithmetic in a loop of 10 million steps.
local function loop(n)
   local s = 0
   for i = 0, n - 1 do
      s = (s + i * 3) % 1000003
   end
   return s
end

local n = tonumber(arg[1]) or 10000000
local start = os.clock()
local result = loop(n)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
