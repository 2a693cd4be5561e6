-- concat.lua with its loop in the main chunk: a 100,000-character string built one character at a
-- time.
local start = os.clock()
local s = ""
for i = 0, 100000 - 1 do
   s = s .. (i % 10)
end
local result = #s .. " " .. s:sub(54322, 54333)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
