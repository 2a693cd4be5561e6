-- loop.lua with its loop in the main chunk: 10 million steps (or the first argument).
local n = tonumber(arg[1]) or 10000000
local start = os.clock()
local s = 0
for i = 0, n - 1 do
   s = (s + i * 3) % 1000003
end
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. s)
