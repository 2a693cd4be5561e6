// The script functions and methods as registered: argument limits (the name counts as one, 0 is no
// bound) and usage texts, character for character.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/core/namespace.h"
#include "core/stringTable.h"

namespace
{
   struct Registration
   {
      const char* className; ///< null: a global function
      const char* name;
      S32 minArgs;
      S32 maxArgs;
      const char* usage;
   };

   const Registration Registrations[] = {
      { "FileObject", "openForRead", 3, 3, "(string filename)" },
      { "FileObject", "openForReadLarge", 3, 3,
        "(string filename) As openForRead; a file larger than the load limit is read a window at a time." },
      { "FileObject", "openForWrite", 3, 3, "(string filename)" },
      { "FileObject", "openForAppend", 3, 3, "(string filename)" },
      { "FileObject", "isEOF", 2, 2, "Are we at the end of the file?" },
      { "FileObject", "readLine", 2, 2, "Read a line from the file." },
      { "FileObject", "writeLine", 3, 3, "(string text)Write a line to the file, if it was opened for writing." },
      { "FileObject", "close", 2, 2, "Close the file." },
      { "FileObject", "writeObject", 3, 4, "FileObject.writeObject(SimObject, object prepend)" },
   };
}

TEST(RegistrationTable, LimitsAndUsageTextsAreAsRegistered)
{
   for (const Registration& r : Registrations)
   {
      SCOPED_TRACE(std::string(r.className ? r.className : "") + "::" + r.name);
      Namespace* ns = r.className ? Namespace::find(gStringTable->insert(r.className)) : Namespace::global();
      ASSERT_NE(ns, nullptr);
      Namespace::Entry* entry = ns->lookup(gStringTable->insert(r.name));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->mMinArgs, r.minArgs);
      EXPECT_EQ(entry->mMaxArgs, r.maxArgs);
      EXPECT_STREQ(entry->mUsage, r.usage);
   }
}
