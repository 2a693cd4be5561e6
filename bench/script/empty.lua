-- An empty loop of 10 million steps: the cost of the loop test and step alone.
local function spin(n)
   local i = 0
   while i < n do
      i = i + 1
   end
   return i
end

local start = os.clock()
local result = spin(10000000)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
