// Scratch folders for tests that touch files: made fresh under /tmp, entered if asked, removed afterwards.
#pragma once

#include <string>

class ScratchDirectory
{
public:
   ScratchDirectory() = default;
   ScratchDirectory(const ScratchDirectory&) = delete;
   ScratchDirectory& operator=(const ScratchDirectory&) = delete;
   ~ScratchDirectory() { remove(); }

   /// Makes a fresh /tmp/<prefix>XXXXXX; false when it cannot.
   bool create(const char* prefix);
   /// Makes one and makes it the working directory, remembering the one before.
   bool createAndEnter(const char* prefix);
   /// Back to the working directory from before createAndEnter; false when that fails.
   bool leave();
   /// Leaves it if entered, then deletes it with everything in it.
   void remove();

   const std::string& path() const { return mRoot; }
   std::string path(const std::string& relative) const { return mRoot + "/" + relative; }

   /// Writes a whole file, making its parent folders.
   static void writeFile(const std::string& path, const std::string& content);
   /// A whole file's bytes; empty when it cannot be read.
   static std::string readFile(const std::string& path);
   static bool exists(const std::string& path);

private:
   std::string mRoot;
   std::string mPreviousDir;
};
