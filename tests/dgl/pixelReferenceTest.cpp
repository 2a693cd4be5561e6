// A frame that differs from its reference is kept where no other run or test writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dgl/pixelTestSupport.h"

namespace
{
   /// The path a failed comparison names for the frame it kept, or empty.
   std::string keptPath(const ::testing::AssertionResult& result)
   {
      const std::string message = result.message();
      const std::string marker = "; the frame is in ";
      const size_t at = message.find(marker);
      return at == std::string::npos ? std::string() : message.substr(at + marker.size());
   }
}

TEST(PixelReference, AFrameThatDiffersIsKeptInAFolderOfThisRunAndTestWithoutOverwriting)
{
   const char* updating = std::getenv("KAVREL_UPDATE_REFERENCES");
   if (updating && !std::strcmp(updating, "1"))
      GTEST_SKIP() << "updating references: the frame would become one";
   GBitmap frame(4, 4, false, RGB);
   const ::testing::AssertionResult first = matchesReferenceImage(frame, "noSuchReference", 0);
   const ::testing::AssertionResult second = matchesReferenceImage(frame, "noSuchReference", 0);
   ASSERT_FALSE(first);
   ASSERT_FALSE(second);
   const std::filesystem::path firstPath = keptPath(first);
   const std::filesystem::path secondPath = keptPath(second);
   ASSERT_FALSE(firstPath.empty()) << first.message();
   ASSERT_FALSE(secondPath.empty()) << second.message();
   EXPECT_NE(firstPath, secondPath);
   EXPECT_TRUE(std::filesystem::is_regular_file(firstPath));
   EXPECT_TRUE(std::filesystem::is_regular_file(secondPath));

   // <build>/pixelTests/<this run's folder>/<this test>/
   const std::filesystem::path testFolder = firstPath.parent_path();
   const std::filesystem::path runFolder = testFolder.parent_path();
   ASSERT_EQ(testFolder.filename(),
             "PixelReference.AFrameThatDiffersIsKeptInAFolderOfThisRunAndTestWithoutOverwriting");
   EXPECT_EQ(secondPath.parent_path(), testFolder);
   EXPECT_EQ(runFolder.parent_path(), std::filesystem::path(KAVREL_BINARY_DIR) / "pixelTests");
   EXPECT_EQ(runFolder.filename().string().rfind("test_dgl-", 0), 0u) << runFolder;

   std::error_code ignored;
   std::filesystem::remove_all(testFolder, ignored);
   // Only when no other test of this run kept a frame there.
   std::filesystem::remove(runFolder, ignored);
}
