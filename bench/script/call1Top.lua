-- call1.lua with its loop in the main chunk: one million calls (or the first argument).
local function next(x)
   return (x * 3 + 1) % 1009
end

local n = tonumber(arg[1]) or 1000000
local start = os.clock()
local v = 0
for i = 0, n - 1 do
   v = next(v)
end
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. v)
