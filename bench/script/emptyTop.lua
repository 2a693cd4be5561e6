-- empty.lua with its loop in the main chunk: 10 million empty steps.
local start = os.clock()
local i = 0
while i < 10000000 do
   i = i + 1
end
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. i)
