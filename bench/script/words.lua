-- Word and field functions over lists of 2000 items. Lua has no such functions; they are written
-- here for lists with single separators (space for words, tab for fields).

-- Start and end of item `index` of `text`, or nil.
local function unitBounds(text, index, sep)
   local start = 1
   for _ = 1, index do
      local found = string.find(text, sep, start, true)
      if not found then
         return nil
      end
      start = found + 1
   end
   local stop = string.find(text, sep, start, true)
   return start, (stop or #text + 1) - 1
end

local function getUnit(text, index, sep)
   local first, last = unitBounds(text, index, sep)
   if not first then
      return ""
   end
   return string.sub(text, first, last)
end

local function getUnitCount(text, sep)
   if text == "" then
      return 0
   end
   local count = 1
   local start = 1
   while true do
      local found = string.find(text, sep, start, true)
      if not found then
         return count
      end
      count = count + 1
      start = found + 1
   end
end

local function setUnit(text, index, replace, sep)
   local first, last = unitBounds(text, index, sep)
   if not first then
      return text .. sep .. replace
   end
   return string.sub(text, 1, first - 1) .. replace .. string.sub(text, last + 1)
end

local function words(n)
   local list = "w0"
   local fields = "f0"
   for i = 1, n - 1 do
      list = list .. " w" .. i
      fields = fields .. "\tf" .. i
   end
   local total = 0
   for i = 0, n - 1 do
      total = (total + #getUnit(list, i, " ") + getUnitCount(list, " ")) % 1000003
      list = setUnit(list, i, "v" .. i * 2, " ")
      total = (total + #getUnit(fields, i, "\t") + getUnitCount(fields, "\t")) % 1000003
      fields = setUnit(fields, i, "g" .. i % 7, "\t")
   end
   return total .. " " .. getUnit(list, 1234, " ") .. " " .. getUnit(fields, 1234, "\t") .. " " .. #list .. " " .. #fields
end

local start = os.clock()
local result = words(2000)
print(string.format("ms %d", math.floor((os.clock() - start) * 1000)))
print("result " .. result)
