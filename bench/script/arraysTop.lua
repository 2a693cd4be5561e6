-- arrays.lua with its loops in the main chunk: 2 million steps (or the first argument), each
-- writing one element of a 10,000-element global array and reading another.
local n = tonumber(arg[1]) or 2000000
local start = os.clock()
a = {}
for i = 0, 9999 do
   a[i] = i
end
local t = 0
for i = 0, n - 1 do
   a[i % 10000] = t % 1000
   t = (t + a[(i * 7) % 10000]) % 1000003
end
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. t)
