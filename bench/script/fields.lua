-- Field reads and writes of a table held in a local: each step reads three fields and writes two,
-- 1 million steps (or the first argument).
local function run(o, n)
   for i = 0, n - 1 do
      o.total = (o.total + o.step * 3) % 1000003
      o.step = (o.step + o.delta) % 1000
   end
   return o.total
end

local n = tonumber(arg[1]) or 1000000
local o = { total = 0, step = 1, delta = 7 }
local start = os.clock()
local result = run(o, n)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
