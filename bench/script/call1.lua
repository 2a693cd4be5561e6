-- One-argument calls: one million calls of a small script function.
local function next(x)
   return (x * 3 + 1) % 1009
end

local function calls(n)
   local v = 0
   for i = 0, n - 1 do
      v = next(v)
   end
   return v
end

local n = tonumber(arg[1]) or 1000000
local start = os.clock()
local result = calls(n)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
