// Named settings of the installation, kept in a small text file in the user's configuration directory.
//
// File: $XDG_CONFIG_HOME/kavrel/settings (or ~/.config/kavrel/settings), UTF-8 text.
//
//   line          meaning
//   name=value    one setting; the name is letters, digits, '_', '.', ':' or '-';
//                 the value runs to the end of the line
//   # ...         a comment
//   anything else ignored
//
// Lines end in '\n'. A rewrite goes to "settings.tmp" first and then replaces the file.
#include "platform/platformWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platformFile.h"

namespace
{
   bool validName(const char* name)
   {
      if (!name || !name[0])
         return false;
      for (const char* p = name; *p; p++)
      {
         char c = *p;
         bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '.' || c == ':' || c == '-';
         if (!ok)
            return false;
      }
      return true;
   }

   std::string settingsDirectory()
   {
      const char* config = std::getenv("XDG_CONFIG_HOME");
      if (config && config[0] == '/')
         return std::string(config) + "/kavrel";
      const char* home = std::getenv("HOME");
      if (home && home[0])
         return std::string(home) + "/.config/kavrel";
      return std::string();
   }

   std::vector<std::string> readLines(const std::string& path)
   {
      std::vector<std::string> lines;
      FILE* file = std::fopen(path.c_str(), "r");
      if (!file)
         return lines;
      std::string line;
      int c;
      while ((c = std::fgetc(file)) != EOF)
      {
         if (c == '\n')
         {
            lines.push_back(line);
            line.clear();
         }
         else
            line += char(c);
      }
      if (!line.empty())
         lines.push_back(line);
      std::fclose(file);
      return lines;
   }

   /// The value's position in `line` when it sets `name`, else npos.
   size_t valueOf(const std::string& line, const char* name)
   {
      size_t length = std::strlen(name);
      if (line.size() > length && line.compare(0, length, name) == 0 && line[length] == '=')
         return length + 1;
      return std::string::npos;
   }
}

bool Platform::readSetting(const char* name, char* value, U32 valueSize)
{
   if (value && valueSize)
      value[0] = 0;
   if (!validName(name) || !value || !valueSize)
      return false;
   std::string directory = settingsDirectory();
   if (directory.empty())
      return false;
   for (const std::string& line : readLines(directory + "/settings"))
   {
      size_t at = valueOf(line, name);
      if (at == std::string::npos)
         continue;
      std::string found = line.substr(at);
      if (found.size() + 1 > valueSize)
         return false;
      std::memcpy(value, found.c_str(), found.size() + 1);
      return true;
   }
   return false;
}

bool Platform::writeSetting(const char* name, const char* value)
{
   if (!validName(name) || !value || std::strpbrk(value, "\r\n"))
      return false;
   std::string directory = settingsDirectory();
   if (directory.empty())
      return false;
   std::string path = directory + "/settings";
   Platform::createPath(path.c_str());

   std::vector<std::string> lines = readLines(path);
   bool replaced = false;
   for (std::string& line : lines)
      if (valueOf(line, name) != std::string::npos)
      {
         line = std::string(name) + "=" + value;
         replaced = true;
      }
   if (!replaced)
      lines.push_back(std::string(name) + "=" + value);

   // What a copy killed while saving here left.
   Platform::removeStaleScratchFiles(path.substr(0, path.rfind('/')).c_str(), false);
   // A scratch name of this process's own: copies of the game writing at once never share one.
   char scratch[4096];
   if (!Platform::makeReplacementName(path.c_str(), scratch, sizeof(scratch)))
      return false;
   const std::string temporary = scratch;
   FILE* file = std::fopen(temporary.c_str(), "w");
   if (!file)
      return false;
   bool ok = true;
   for (const std::string& line : lines)
      ok &= std::fprintf(file, "%s\n", line.c_str()) >= 0;
   ok &= std::fclose(file) == 0;
   if (!ok || !Platform::fileReplace(temporary.c_str(), path.c_str()))
   {
      std::remove(temporary.c_str());
      return false;
   }
   return true;
}

bool Platform::isKoreanBuild()
{
   char value[32];
   if (!readSetting("Korean", value, sizeof(value)))
      return false;
   return std::strtol(value, nullptr, 0) != 0;
}
