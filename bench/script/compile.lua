-- Compiling 100,000 statements, each with its own global name and string constant.
local n = tonumber(arg[1]) or 100000
local parts = { "local function big() if true then return ", n, " end\n" }
for i = 0, n - 1 do
   parts[#parts + 1] = string.format("v%d = \"s%d\" .. %d\n", i, i, i)
end
parts[#parts + 1] = "end\nreturn big()\n"
local text = table.concat(parts)

local start = os.clock()
local chunk = assert(load(text, "compile"))
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. chunk() .. " statements")
