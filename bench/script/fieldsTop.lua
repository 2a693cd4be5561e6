-- fields.lua with its loop in the main chunk: three field reads and two writes a step, 1 million
-- steps (or the first argument).
local n = tonumber(arg[1]) or 1000000
local o = { total = 0, step = 1, delta = 7 }
local start = os.clock()
for i = 0, n - 1 do
   o.total = (o.total + o.step * 3) % 1000003
   o.step = (o.step + o.delta) % 1000
end
local result = o.total
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
