// Test fixture: a scratch content tree as the working directory, with the string table, the resource manager and captured console errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/conOutput.h"
#include "support/scratchDirectory.h"

class ContentTreeTest : public ::testing::Test, protected ScratchDirectory
{
protected:
   void SetUp() override
   {
      StringTable::create();
      ASSERT_TRUE(createAndEnter("kavrelContent"));
      sErrors().clear();
      mPreviousSink = Con::getOutputSink();
      Con::setOutputSink(&captureSink);
      ResourceManager::create();
   }

   void TearDown() override
   {
      ResourceManager::destroy();
      Con::setOutputSink(mPreviousSink);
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

   static bool errorPrinted(const std::string& fragment)
   {
      for (const std::string& e : sErrors())
      {
         if (e.find(fragment) != std::string::npos)
            return true;
      }
      return false;
   }

   static std::vector<std::string>& sErrors()
   {
      static std::vector<std::string> errors;
      return errors;
   }

private:
   static void captureSink(Con::ConsoleLogLevel level, Con::ConsoleLogEntryType, const char* format, va_list args)
   {
      char line[4096];
      vsnprintf(line, sizeof(line), format, args);
      if (level == Con::Error)
         sErrors().push_back(line);
   }

   Con::OutputSink mPreviousSink = nullptr;
};
