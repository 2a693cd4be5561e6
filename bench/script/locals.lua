-- Local variables: 3 million steps of increments on three locals.
local function locals(n)
   local a = 0
   local b = 0
   local i = 0
   while i < n do
      a = a + 1
      b = b + 2
      i = i + 1
   end
   return a + b
end

local start = os.clock()
local result = locals(3000000)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
