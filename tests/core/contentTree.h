// Test fixture: a scratch content tree as the working directory, with the string table, the resource manager and captured console errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "core/stringTable.h"
#include "support/printedLines.h"
#include "support/scratchDirectory.h"

class ContentTreeTest : public ::testing::Test, protected ScratchDirectory
{
protected:
   void SetUp() override
   {
      StringTable::create();
      ASSERT_TRUE(createAndEnter("kavrelContent"));
      mPrinted.emplace();
      ResourceManager::create();
   }

   void TearDown() override
   {
      ResourceManager::destroy();
      mPrinted.reset();
      EXPECT_TRUE(leave());
      remove();
   }

   /// Runs a shell command in the tree; true when it exits with 0.
   static bool run(const std::string& command)
   {
      return std::system(command.c_str()) == 0;
   }

   /// Bytes that deflate somewhat but not entirely: text runs mixed with noise.
   static std::string makeContent(size_t size, unsigned seed)
   {
      std::string s;
      s.reserve(size);
      unsigned x = seed * 2654435761u + 1;
      while (s.size() < size)
      {
         x = x * 1103515245u + 12345u;
         if ((x >> 16) % 3 == 0)
            s += "the quick brown fox jumps over the lazy dog ";
         else
            s += char(x >> 24);
      }
      s.resize(size);
      return s;
   }

   /// Everything the stream delivers, read in chunks of `chunk` bytes.
   static std::string readAll(Stream* stream, U32 chunk = 1000)
   {
      std::string out;
      std::vector<char> buf(chunk);
      const U32 size = stream->getStreamSize();
      while (out.size() < size)
      {
         const U32 n = std::min<U32>(chunk, U32(size - out.size()));
         if (!stream->read(n, buf.data()))
            break;
         out.append(buf.data(), n);
      }
      return out;
   }

   /// The console errors printed since SetUp or clearErrors.
   std::vector<std::string> errors() const { return mPrinted->texts(Con::Error); }
   bool errorPrinted(const std::string& fragment) const { return mPrinted->containsText(fragment, Con::Error); }
   void clearErrors() { mPrinted->clear(); }

private:
   std::optional<PrintedLines> mPrinted;
};
