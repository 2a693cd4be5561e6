-- Recursive calls: fib(27).
local function fib(n)
   if n < 2 then
      return n
   end
   return fib(n - 1) + fib(n - 2)
end

local n = tonumber(arg[1]) or 27
local start = os.clock()
local result = fib(n)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
