-- vars.lua with its loop in the main chunk: a global and a local, 3 million steps.
local start = os.clock()
g = 0
local l = 0
for i = 0, 3000000 - 1 do
   g = (g + i) % 65521
   l = (l + g) % 65521
end
local result = l .. " " .. g
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
