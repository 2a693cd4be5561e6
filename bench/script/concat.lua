-- A 100,000-character string built one character at a time.
local function build(n)
   local s = ""
   for i = 0, n - 1 do
      s = s .. (i % 10)
   end
   return #s .. " " .. s:sub(54322, 54333)
end

local start = os.clock()
local result = build(100000)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
