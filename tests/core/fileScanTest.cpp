// Directory scans into interned vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/fileScan.h"
#include "core/stringTable.h"

namespace fs = std::filesystem;

TEST(FileScan, DumpPathAndDirectoriesIntern)
{
   StringTable::create();
   // mkdtemp writes the name it chose over the X characters, so this has to be a writable array.
   char pattern[] = "/tmp/kavrelFileScanXXXXXX";
   ASSERT_NE(mkdtemp(pattern), nullptr);
   const std::string root = pattern;
   fs::create_directories(root + "/a/b");
   std::ofstream(root + "/a/one.cs") << "12";
   std::ofstream(root + "/a/b/two.cs") << "345";

   Vector<FileInfo> files;
   Platform::dumpPath((root + "/a").c_str(), files);
   ASSERT_EQ(files.size(), 2u);
   // A directory lists its entries in no fixed order; the sizes 2 and 3 tell the two files apart.
   std::sort(files.begin(), files.end(), [](const FileInfo& x, const FileInfo& y) { return x.fileSize < y.fileSize; });
   // Compares pointers, not text: equal interned strings share one address.
   EXPECT_EQ(files[0].pFullPath, gStringTable->insert((root + "/a").c_str()));
   EXPECT_EQ(files[0].pFileName, gStringTable->insert("ONE.CS")); // interned, so case folds
   EXPECT_EQ(files[0].fileSize, 2u);
   EXPECT_EQ(files[1].pFullPath, gStringTable->insert((root + "/a/b").c_str()));
   EXPECT_EQ(files[1].fileSize, 3u);

   files.clear();
   // Depth 0 stays in the folder itself, so b/two.cs is left out.
   Platform::dumpPath((root + "/a").c_str(), files, 0);
   EXPECT_EQ(files.size(), 1u);

   Vector<StringTableEntry> directories;
   EXPECT_TRUE(Platform::dumpDirectories((root + "/a").c_str(), directories, -1, true));
   ASSERT_EQ(directories.size(), 1u);
   // The result is relative to the scanned folder, which is not listed itself. A folder that does
   // not exist makes the scan return false.
   EXPECT_STREQ(directories[0], "/b");
   EXPECT_FALSE(Platform::dumpDirectories((root + "/none").c_str(), directories));

   fs::remove_all(root);
}
