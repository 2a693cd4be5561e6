-- Reading and writing a global and a local variable, 3 million steps.
local function vars(n)
   g = 0
   local l = 0
   for i = 0, n - 1 do
      g = (g + i) % 65521
      l = (l + g) % 65521
   end
   return l .. " " .. g
end

local start = os.clock()
local result = vars(3000000)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
