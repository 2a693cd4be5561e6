-- sum.lua with its loop in the main chunk: 3 million steps (or the first argument).
local n = tonumber(arg[1]) or 3000000
local start = os.clock()
local s = 0
for i = 0, n - 1 do
   s = s + i
   if s >= 4000000 then
      s = s - 4000000
   end
end
local result = s % 1000003
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
