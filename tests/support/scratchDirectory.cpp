/*
 * Creates uniquely named folders under /tmp and cleans them up through one chain: create first
 * calls remove, and remove calls leave, so an object holds at most one folder. An empty mRoot or
 * mPreviousDir means there is nothing to delete or return to.
 */
#include "support/scratchDirectory.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

bool ScratchDirectory::create(const char* prefix)
{
   remove();
   std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
   // mkdtemp writes the chosen name over the X's in pattern, so mRoot is set only after it
   // succeeds.
   if (!mkdtemp(pattern.data()))
      return false;
   mRoot = pattern;
   return true;
}

bool ScratchDirectory::createAndEnter(const char* prefix)
{
   if (!create(prefix))
      return false;
   char cwd[4096];
   if (!getcwd(cwd, sizeof(cwd)))
      return false;
   mPreviousDir = cwd;
   return chdir(mRoot.c_str()) == 0;
}

bool ScratchDirectory::leave()
{
   if (mPreviousDir.empty())
      return true;
   const bool back = chdir(mPreviousDir.c_str()) == 0;
   mPreviousDir.clear();
   return back;
}

void ScratchDirectory::remove()
{
   // Step out first, or the process would be left in a deleted working directory.
   leave();
   if (mRoot.empty())
      return;
   std::error_code ignored;
   std::filesystem::remove_all(mRoot, ignored);
   mRoot.clear();
}

void ScratchDirectory::writeFile(const std::string& path, const std::string& content)
{
   const std::filesystem::path parent = std::filesystem::path(path).parent_path();
   std::error_code ignored;
   if (!parent.empty())
      std::filesystem::create_directories(parent, ignored);
   std::ofstream out(path, std::ios::binary);
   out << content;
}

std::string ScratchDirectory::readFile(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

bool ScratchDirectory::exists(const std::string& path)
{
   return access(path.c_str(), F_OK) == 0;
}
