-- locals.lua with its loop in the main chunk: 3 million steps of increments on three locals.
local start = os.clock()
local a = 0
local b = 0
local i = 0
while i < 3000000 do
   a = a + 1
   b = b + 2
   i = i + 1
end
local result = a + b
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
