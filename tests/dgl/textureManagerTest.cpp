// The texture manager on a real GL context: sharing, holds, kinds, mip reduction, preferences, listeners, device changes and bad files.
#include "dgl/pixelTestSupport.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/chunkedTextureManager.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/platformMemory.h"
#include "support/printedLines.h"

namespace
{
   /// Red across, green down, blue 64: every pixel tells where it came from.
   GBitmap* makeRamp(U32 width, U32 height, BitmapFormat format = RGB)
   {
      GBitmap* bitmap = new GBitmap(width, height, false, format);
      for (U32 y = 0; y < height; y++)
         for (U32 x = 0; x < width; x++)
            bitmap->setColor(x, y,
                             ColorI(U8(x * 255 / std::max(width - 1, 1u)), U8(y * 255 / std::max(height - 1, 1u)), 64,
                                    U8(255 - x * 255 / std::max(width - 1, 1u))));
      return bitmap;
   }

   /// Writes a bitmap as a PNG or JPEG file by the name's extension, making its directory.
   bool writeBitmapFile(GBitmap* bitmap, const std::string& fileName)
   {
      std::unique_ptr<GBitmap> owned(bitmap);
      std::error_code error;
      std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), error);
      FileStream stream;
      if (!stream.open(fileName.c_str(), FileStream::Write))
         return false;
      if (fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".jpg") == 0)
         return bitmap->writeJPEG(stream);
      return bitmap->writePNG(stream);
   }

   std::string call(std::vector<const char*> argv)
   {
      return Con::executeFunction(S32(argv.size()), argv.data());
   }

   struct EventLog
   {
      std::vector<std::pair<int, U32>> events; ///< (listener, event)
   };

   template <int Id> void recordEvent(U32 event, void* userData)
   {
      static_cast<EventLog*>(userData)->events.push_back({ Id, event });
   }

   class TextureManagerPixelTest : public PixelTest
   {
   protected:
      void TearDown() override
      {
         TextureManager::mipReduction = 0;
         TextureManager::prefs = TextureManager::Preferences();
         TextureManager::useSmallTextures = false;
         PixelTest::TearDown();
      }
   };
}

TEST_F(TextureManagerPixelTest, OneObjectPerNameKindAndClamp)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(16, 16), "art/stone.png"));
   TextureHandle a("art/stone", HeldMipTexture);
   TextureHandle b("art/stone", HeldMipTexture);
   ASSERT_TRUE(a);
   EXPECT_EQ(a.getObject(), b.getObject());
   EXPECT_EQ(a.getObject()->refCount, 2);
   EXPECT_STREQ(a.getName(), "art/stone");

   TextureHandle plain("art/stone", NoMipTexture);
   TextureHandle clamped("art/stone", HeldMipTexture, true);
   EXPECT_NE(plain.getObject(), a.getObject());
   EXPECT_NE(clamped.getObject(), a.getObject());
   EXPECT_NE(plain.getGLName(), a.getGLName());

   // A copy counts; assigning another object releases the first.
   TextureHandle copy = plain;
   EXPECT_EQ(plain.getObject()->refCount, 2);
   copy = a;
   EXPECT_EQ(plain.getObject()->refCount, 1);
   EXPECT_EQ(a.getObject()->refCount, 3);
}

TEST_F(TextureManagerPixelTest, HeldTexturesStayUntilTheHoldsAreCleared)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(16, 16), "held.png"));
   ASSERT_TRUE(writeBitmapFile(makeRamp(16, 16), "kept.png"));
   {
      TextureHandle held("held", HeldMipTexture);
      TextureHandle plain("kept", NoMipTexture);
      ASSERT_TRUE(held && plain);
   }
   // The plain texture went with its last handle; the held one stays cached.
   EXPECT_EQ(TextureManager::findTexture("kept", NoMipTexture, false), nullptr);
   TextureObject* cached = TextureManager::findTexture("held", HeldMipTexture, false);
   ASSERT_NE(cached, nullptr);
   EXPECT_EQ(cached->refCount, 0);
   TextureHandle again("held", HeldMipTexture);
   EXPECT_EQ(again.getObject(), cached);

   // With a handle left the hold only ends; the texture goes with that handle.
   EXPECT_EQ(call({ "clearTextureHolds" }), "0");
   EXPECT_FALSE(cached->holding);
   again.unlock();
   EXPECT_EQ(TextureManager::findTexture("held", HeldMipTexture, false), nullptr);

   {
      TextureHandle held("held", HeldMipTexture);
   }
   EXPECT_EQ(call({ "clearTextureHolds" }), "1");
   EXPECT_EQ(TextureManager::findTexture("held", HeldMipTexture, false), nullptr);
}

// 256 x 256 with a reduction of 2: levels 2-8 reach GL as 0-6 and the small name holds 6-8.
TEST_F(TextureManagerPixelTest, MipReductionAndTheSmallName)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(256, 256), "big.png"));
   call({ "setOpenGLMipReduction", "2" });
   TextureHandle handle("big", HeldMipTexture);
   ASSERT_TRUE(handle);
   TextureObject* object = handle.getObject();
   EXPECT_EQ(object->uploadedWidth, 64u);
   EXPECT_EQ(object->uploadedHeight, 64u);
   EXPECT_EQ(handle.getWidth(), 256u);
   EXPECT_EQ(levelParameter(object->glName, 0, GL_TEXTURE_WIDTH), 64);
   EXPECT_EQ(levelParameter(object->glName, 6, GL_TEXTURE_WIDTH), 1);
   EXPECT_EQ(textureParameter(object->glName, GL_TEXTURE_MAX_LEVEL), 6);
   EXPECT_EQ(textureParameter(object->glName, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);

   ASSERT_NE(object->smallGLName, 0u);
   EXPECT_EQ(levelParameter(object->smallGLName, 0, GL_TEXTURE_WIDTH), 4);
   EXPECT_EQ(levelParameter(object->smallGLName, 2, GL_TEXTURE_WIDTH), 1);
   EXPECT_EQ(textureParameter(object->smallGLName, GL_TEXTURE_MAX_LEVEL), 2);
   EXPECT_EQ(handle.getGLName(), object->glName);
   TextureManager::useSmallTextures = true;
   EXPECT_EQ(handle.getGLName(), object->smallGLName);

   // Kinds without reduction, or without a small name, ignore both.
   TextureHandle unreduced("big", UnreducedMipTexture);
   EXPECT_EQ(unreduced.getUploadedWidth(), 256u);
   EXPECT_EQ(unreduced.getObject()->smallGLName, 0u);
   TextureHandle plain("big", NoMipTexture);
   EXPECT_EQ(textureParameter(plain.getObject()->glName, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
   EXPECT_EQ(levelParameter(plain.getObject()->glName, 1, GL_TEXTURE_WIDTH), 0);
}

TEST_F(TextureManagerPixelTest, ReductionScriptFunctionsClamp)
{
   struct Case
   {
      const char* function;
      const char* value;
      const S32* setting;
      S32 expected;
   };
   const Case cases[] = {
      { "setOpenGLMipReduction", "9", &TextureManager::mipReduction, 5 },
      { "setOpenGLMipReduction", "-3", &TextureManager::mipReduction, 0 },
      { "setOpenGLSkyMipReduction", "4", &TextureManager::skyMipReduction, 4 },
      { "setOpenGLInteriorMipReduction", "7", &TextureManager::interiorMipReduction, 5 },
   };
   for (const Case& c : cases)
   {
      call({ c.function, c.value });
      EXPECT_EQ(*c.setting, c.expected) << c.function << " " << c.value;
   }
   TextureManager::skyMipReduction = TextureManager::interiorMipReduction = 0;

   call({ "setOpenGLTextureCompressionHint", "gl_nicest" });
   EXPECT_EQ(TextureManager::compressionHint, U32(GL_NICEST));
   call({ "setOpenGLTextureCompressionHint", "whatever" });
   EXPECT_EQ(TextureManager::compressionHint, U32(GL_DONT_CARE));
   call({ "setOpenGLTextureCompressionHint", "GL_FASTEST" });
}

TEST_F(TextureManagerPixelTest, HalfIntensityKindsHalveAndInvertLevelZero)
{
   GBitmap* source = new GBitmap(4, 4, false, RGB);
   std::memset(source->getWritableBits(), 200, 4 * 4 * 3);
   TextureHandle half(nullptr, source, HalfIntensityTexture, false);
   EXPECT_EQ(readTextureLevel(half.getGLName(), 0, GL_RGB), std::vector<U8>(48, 100));
   EXPECT_EQ(textureParameter(half.getGLName(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

   source = new GBitmap(4, 4, false, RGB);
   std::memset(source->getWritableBits(), 200, 4 * 4 * 3);
   TextureHandle inverted(nullptr, source, InvertedHalfIntensityTexture, false);
   EXPECT_EQ(readTextureLevel(inverted.getGLName(), 0, GL_RGB), std::vector<U8>(48, (255 - 200) >> 1));

   // Made from a file, both come back the same after a device change (the file is read again).
   GBitmap* grey = new GBitmap(4, 4, false, RGB);
   std::memset(grey->getWritableBits(), 200, 4 * 4 * 3);
   ASSERT_TRUE(writeBitmapFile(grey, "art/grey.png"));
   TextureHandle halfFile("art/grey", HalfIntensityTexture);
   TextureHandle invertedFile("art/grey", InvertedHalfIntensityTexture);
   ASSERT_TRUE(halfFile && invertedFile);
   TextureManager::flush();
   EXPECT_EQ(readTextureLevel(halfFile.getGLName(), 0, GL_RGB), std::vector<U8>(48, 100));
   EXPECT_EQ(readTextureLevel(invertedFile.getGLName(), 0, GL_RGB), std::vector<U8>(48, (255 - 200) >> 1));
}

TEST_F(TextureManagerPixelTest, FormatsFiltersAndWrapFollowThePreferences)
{
   TextureManager::prefs.force16BitTexture = true;
   TextureHandle sixteen(nullptr, makeRamp(8, 8, RGBA), NoMipTexture, false);
   EXPECT_EQ(levelParameter(sixteen.getGLName(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA4);
   TextureManager::prefs.force16BitTexture = false;

   TextureManager::prefs.allowCompression = true;
   TextureHandle chain(nullptr, makeRamp(16, 16), UnreducedMipTexture, false);
   TextureHandle single(nullptr, makeRamp(16, 16), NoMipTexture, false);
   U32 source, internal, type;
   GBitmap withMips(16, 16, true, RGB);
   TextureManager::getGLFormats(&withMips, source, internal, type);
   if (gGLState.textureCompression)
   {
      EXPECT_EQ(internal, U32(GL_COMPRESSED_RGB_ARB));
      EXPECT_EQ(levelParameter(chain.getGLName(), 0, GL_TEXTURE_COMPRESSED), gGLState.s3tcCompression ? 1 : 0);
   }
   EXPECT_EQ(levelParameter(single.getGLName(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
   TextureManager::prefs.allowCompression = false;

   // Trilinear by preference; anisotropy by preference times the driver's maximum, plus one.
   TextureManager::prefs.textureTrilinear = true;
   TextureManager::prefs.textureAnisotropy = 0.5f;
   TextureHandle trilinear(nullptr, makeRamp(16, 16), UnreducedMipTexture, false);
   EXPECT_EQ(textureParameter(trilinear.getGLName(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
   EXPECT_EQ(textureParameter(trilinear.getGLName(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
   if (gGLState.anisotropicFilter)
   {
      EXPECT_FLOAT_EQ(textureParameterF(trilinear.getGLName(), GL_TEXTURE_MAX_ANISOTROPY_EXT),
                      std::min(gGLState.maxAnisotropy * 0.5f + 1.0f, gGLState.maxAnisotropy));
   }

   trilinear.setFilterNearest();
   EXPECT_EQ(textureParameter(trilinear.getGLName(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
   EXPECT_EQ(textureParameter(trilinear.getGLName(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);

   const GLint clampMode = gGLState.edgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
   TextureHandle clamped(nullptr, makeRamp(8, 8), NoMipTexture, true);
   EXPECT_EQ(textureParameter(clamped.getGLName(), GL_TEXTURE_WRAP_S), clampMode);
   EXPECT_EQ(textureParameter(clamped.getGLName(), GL_TEXTURE_WRAP_T), clampMode);
   clamped.setClamp(false);
   EXPECT_EQ(textureParameter(clamped.getGLName(), GL_TEXTURE_WRAP_S), GL_REPEAT);
   EXPECT_FALSE(clamped.getObject()->clamp);
}

TEST_F(TextureManagerPixelTest, ListenersAreCalledInOrderAndKeysAreNeverReused)
{
   EventLog log;
   const S32 first = TextureManager::registerEventCallback(&recordEvent<1>, &log);
   const S32 second = TextureManager::registerEventCallback(&recordEvent<2>, &log);
   const S32 third = TextureManager::registerEventCallback(&recordEvent<3>, &log);
   TextureManager::unregisterEventCallback(second);
   const S32 fourth = TextureManager::registerEventCallback(&recordEvent<4>, &log);
   EXPECT_TRUE(first != second && second != third && fourth > third);

   TextureManager::flush();
   // A second kill and a resurrection without a kill change nothing.
   TextureManager::resurrectTextures();
   TextureManager::killTextures();
   TextureManager::killTextures();
   TextureManager::resurrectTextures();
   const std::vector<std::pair<int, U32>> expected = { { 1, 0 }, { 3, 0 }, { 4, 0 }, { 1, 1 }, { 3, 1 }, { 4, 1 } };
   ASSERT_EQ(log.events.size(), 2 * expected.size());
   const std::vector<std::pair<int, U32>> firstSix(log.events.begin(), log.events.begin() + 6);
   EXPECT_EQ(firstSix, expected);
   for (S32 key : { first, third, fourth })
      TextureManager::unregisterEventCallback(key);
}

TEST_F(TextureManagerPixelTest, MissingAndDamagedFilesGiveEmptyHandles)
{
   TextureHandle missing("nowhere/nothing", NoMipTexture);
   EXPECT_FALSE(missing);
   EXPECT_EQ(missing.getGLName(), 0u);

   // A file that is there but cannot be read is said as a texture not located, and only so.
   std::ofstream("damaged.png") << "\x89PNG\r\n\x1a\n but then nothing a reader can use";
   PrintedLines printed;
   TextureHandle damaged("damaged", NoMipTexture);
   EXPECT_FALSE(damaged);
   EXPECT_TRUE(printed.contains("Could not locate texture: damaged"));
   EXPECT_FALSE(printed.containsText("damaged.png"));

   // A ".dbm" file whose format code is outside the table reads as one byte a pixel and is
   // uploaded as grey, not ending the program.
   {
      // version 3, format 9, 16 pixel bytes, the pixels, 4 x 4, one level, the 12 offsets.
      std::vector<U32> head = { 3, 9, 16, 0x80808080, 0x80808080, 0x80808080, 0x80808080, 4, 4, 1, 0 };
      head.resize(head.size() + 11, 0xFFFFFFFF);
      std::ofstream("oddformat.dbm", std::ios::binary)
         .write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size() * 4));
   }
   TextureHandle odd("oddformat.dbm", NoMipTexture);
   ASSERT_TRUE(odd);
   EXPECT_GT(levelParameter(odd.getGLName(), 0, GL_TEXTURE_LUMINANCE_SIZE), 0);

   // A name with nothing behind it is no texture at all.
   EXPECT_FALSE(TextureHandle("", NoMipTexture));
   EXPECT_FALSE(TextureHandle(nullptr, NoMipTexture));
}

TEST_F(TextureManagerPixelTest, AMissingTextureIsLookedForAgainOnlyWhenAFolderOfItsWalkChanged)
{
   namespace fs = std::filesystem;
   // Folders left alone for an hour: what is missing there is believed missing.
   const fs::file_time_type hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
   const auto age = [&hourAgo](const char* folder) { fs::last_write_time(folder, hourAgo); };
   fs::create_directories("old/deep");
   std::ofstream("old/deep/broken.png") << "\x89PNG\r\n\x1a\n but then nothing a reader can use";
   age("old/deep");
   age("old");
   fs::create_directory("fresh");
   // The resource manager's list of files asked for and not found since it was last read (it hands
   // its names over to the caller) counts the looks for each name.
   const auto looks = [](std::vector<const char*> names)
   {
      Vector<char*> missing;
      gResourceManager->getMissingFileList(missing);
      std::vector<size_t> counts(names.size(), 0);
      for (char* file : missing)
      {
         for (size_t i = 0; i < names.size(); i++)
            counts[i] += std::string(file).find(names[i]) != std::string::npos;
         kvFree(file);
      }
      return counts;
   };
   gResourceManager->setMissingFileLogging(true);
   gResourceManager->clearMissingFileList();

   // The walk goes up the parents: old/deep/gone, then old/gone.
   EXPECT_FALSE(TextureHandle("old/deep/gone", NoMipTexture));
   const size_t goneFiles = looks({ "gone" })[0];
   EXPECT_GT(goneFiles, 0u);
   // Asked again, of any kind: not looked for (a file slipped in behind the folder's stamps stays
   // unseen), but its files are logged again as the look logged them, to be asked for.
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "old/deep/gone.png"));
   age("old/deep");
   EXPECT_FALSE(TextureHandle("old/deep/gone", NoMipTexture));
   EXPECT_FALSE(TextureHandle("old/deep/gone", HeldMipTexture, true));
   EXPECT_EQ(looks({ "gone" })[0], goneFiles) << "a miss in folders that did not change is not looked for again";
   fs::remove("old/deep/gone.png");
   age("old/deep");

   // A file made since in a folder of the walk, the parent's here, is found at the next ask.
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "old/gone.png"));
   TextureHandle found("old/deep/gone", NoMipTexture);
   ASSERT_TRUE(found);
   EXPECT_STREQ(found.getName(), "old/gone");

   // A file there that did not read is no miss: mended (the folders as they were), it reads.
   age("old");
   clearErrors();
   EXPECT_FALSE(TextureHandle("old/deep/broken", NoMipTexture));
   EXPECT_FALSE(errorPrinted("broken.png"));
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "old/deep/broken.png"));
   age("old/deep");
   EXPECT_TRUE(TextureHandle("old/deep/broken", NoMipTexture));

   // Names asked for under one shared reading of their folders (a button's state images) are
   // remembered alike; a file made after the reading is found by a later lookup.
   {
      TextureManager::SharedFolderLook shared;
      EXPECT_FALSE(TextureHandle("old/deep/first", NoMipTexture));
      EXPECT_FALSE(TextureHandle("old/deep/second", NoMipTexture));
   }
   const std::vector<size_t> twins = looks({ "first", "second" });
   EXPECT_GT(twins[0], 0u);
   EXPECT_GT(twins[1], 0u);
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "old/deep/first.png"));
   age("old/deep");
   EXPECT_FALSE(TextureHandle("old/deep/first", NoMipTexture));
   EXPECT_FALSE(TextureHandle("old/deep/second", NoMipTexture));
   EXPECT_EQ(looks({ "first", "second" }), twins);
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "old/deep/second.png"));
   EXPECT_TRUE(TextureHandle("old/deep/second", NoMipTexture));

   // A folder changed within the last two seconds could hide a change of the same clock step: its
   // misses are looked for every time.
   EXPECT_FALSE(TextureHandle("fresh/gone", NoMipTexture));
   EXPECT_GT(looks({ "fresh/gone" })[0], 0u);
   EXPECT_FALSE(TextureHandle("fresh/gone", NoMipTexture));
   EXPECT_GT(looks({ "fresh/gone" })[0], 0u);
   gResourceManager->setMissingFileLogging(false);
   gResourceManager->clearMissingFileList();
}

TEST_F(TextureManagerPixelTest, AMissNoConnectionCollectedIsLookedForAgainWhenOneCollectsMissingFiles)
{
   namespace fs = std::filesystem;
   // A folder left alone for an hour: a miss there is believed.
   fs::create_directories("quiet");
   const fs::file_time_type hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
   fs::last_write_time("quiet", hourAgo);
   const auto logged = []
   {
      Vector<char*> missing;
      gResourceManager->getMissingFileList(missing);
      size_t count = 0;
      for (char* file : missing)
      {
         count += std::string(file).find("quiet/gone") != std::string::npos;
         kvFree(file);
      }
      return count;
   };

   // Missed while no connection collects what it lacks (a ghost's first update, say).
   gResourceManager->setMissingFileLogging(false);
   EXPECT_FALSE(TextureHandle("quiet/gone", NoMipTexture));
   // A connection then collects the files an object lacks: the name is looked for again and its
   // files are logged, to be asked for.
   gResourceManager->setMissingFileLogging(true);
   gResourceManager->clearMissingFileList();
   EXPECT_FALSE(TextureHandle("quiet/gone", NoMipTexture));
   const size_t files = logged();
   EXPECT_GT(files, 0u);
   // A miss the connection heard of is believed again (a file slipped in behind the folder's stamps
   // stays unseen), and its files are logged again.
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "quiet/gone.png"));
   fs::last_write_time("quiet", hourAgo);
   EXPECT_FALSE(TextureHandle("quiet/gone", NoMipTexture));
   EXPECT_EQ(logged(), files);
   gResourceManager->setMissingFileLogging(false);
   gResourceManager->clearMissingFileList();
}

TEST_F(TextureManagerPixelTest, EveryMissIsSaidAndWhileAConnectionCollectsItsFilesAreLoggedToBeAskedFor)
{
   namespace fs = std::filesystem;
   fs::create_directories("still/deep");
   for (const char* folder : { "still/deep", "still" })
      fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
   const auto logged = []
   {
      Vector<char*> missing;
      gResourceManager->getMissingFileList(missing);
      const size_t count = missing.size();
      for (char* file : missing)
         kvFree(file);
      return count;
   };
   const struct
   {
      const char* what;
      bool collecting; // a connection collects the files it lacks
      bool filesLogged;
      bool withoutFile; // counted as a load that went on without its file
   } rows[] = {
      { "a first miss", false, false, false },
      { "a name known missing", false, false, false },
      { "a name known missing from before the connection collected: looked for again", true, true, true },
      { "a name known missing while the connection collects", true, true, true },
      { "the same once the connection has stopped collecting", false, false, false },
   };
   for (const auto& row : rows)
   {
      SCOPED_TRACE(row.what);
      gResourceManager->setMissingFileLogging(row.collecting);
      gResourceManager->clearMissingFileList();
      const U32 without = gResourceManager->getLoadsWithoutFileCount();
      PrintedLines printed;
      EXPECT_FALSE(TextureHandle("still/deep/gone", NoMipTexture));
      // Said once, for the name asked for, not for the parents looked in.
      EXPECT_EQ(printed.texts(), std::vector<std::string>{ "Could not locate texture: still/deep/gone" });
      EXPECT_EQ(logged() > 0, row.filesLogged);
      EXPECT_EQ(gResourceManager->getLoadsWithoutFileCount() - without, row.withoutFile ? 1u : 0u);
   }
   gResourceManager->setMissingFileLogging(false);
}

TEST_F(TextureManagerPixelTest, TexturesLoadWhateverTheOthersHoldAndHeldOnesStayUntilCleared)
{
   // Five 1024 x 1024 RGBA images, four megabytes each: every one loads beside the others.
   const char* const names[] = { "big/a", "big/b", "big/c", "big/d", "big/e" };
   for (const char* name : names)
      ASSERT_TRUE(writeBitmapFile(makeRamp(1024, 1024, RGBA), (std::string(name) + ".png").c_str()));
   ASSERT_TRUE(writeBitmapFile(makeRamp(1024, 1024, RGBA), "big/held.png"));
   ASSERT_TRUE(TextureHandle("big/held", HeldMipTexture));

   clearErrors();
   std::vector<std::unique_ptr<TextureHandle>> handles;
   for (const char* name : names)
   {
      handles.push_back(std::make_unique<TextureHandle>(name, NoMipTexture));
      EXPECT_TRUE(*handles.back()) << name;
   }
   EXPECT_TRUE(ChunkedTextureHandle("big/e"));
   EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
   // A held texture without handles lives on until the holds are cleared.
   EXPECT_NE(TextureManager::findTexture("big/held", HeldMipTexture, false), nullptr);
   EXPECT_GE(TextureManager::clearTextureHolds(), 1u);
   EXPECT_EQ(TextureManager::findTexture("big/held", HeldMipTexture, false), nullptr);
}

TEST_F(TextureManagerPixelTest, ATextureFoundHigherUpIsSharedUnderItsOwnName)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "game/shared.png"));
   TextureHandle deep("game/missions/desert/shared", NoMipTexture);
   ASSERT_TRUE(deep);
   EXPECT_STREQ(deep.getName(), "game/shared");
   TextureHandle direct("game/shared", NoMipTexture);
   EXPECT_EQ(direct.getObject(), deep.getObject());

   // A name of 1,200 characters and more is tried like any other the resource manager can find.
   std::string longName = "game";
   for (int i = 0; i < 6; i++)
      longName += "/" + std::string(200, char('a' + i));
   longName += "/long";
   ASSERT_GT(longName.size(), 1200u);
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), longName + ".png"));
   TextureHandle found(longName.c_str(), NoMipTexture);
   ASSERT_TRUE(found);
   EXPECT_EQ(std::string(found.getName()), longName);
   TextureHandle fromParent((longName.substr(0, longName.size() - 5) + "/deeper/long").c_str(), NoMipTexture);
   EXPECT_EQ(fromParent.getObject(), found.getObject());
}

// The colour JPEG takes its alpha from the companion ".alpha.jpg" of the same size.
TEST_F(TextureManagerPixelTest, AlphaCompanionMergesIntoRGBA)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(32, 32), "leaf.jpg"));
   GBitmap* alpha = new GBitmap(32, 32, false, Alpha);
   for (U32 y = 0; y < 32; y++)
      for (U32 x = 0; x < 32; x++)
         *alpha->getAddress(x, y) = (x / 8 + y / 8) % 2 ? 255 : 0;
   ASSERT_TRUE(writeBitmapFile(alpha, "leaf.alpha.jpg"));
   ASSERT_TRUE(writeBitmapFile(makeRamp(32, 32), "bark.jpg"));
   ASSERT_TRUE(writeBitmapFile(new GBitmap(16, 16, false, Alpha), "bark.alpha.jpg"));

   std::unique_ptr<GBitmap> merged(TextureManager::loadBitmapInstance("leaf", false));
   ASSERT_TRUE(merged);
   EXPECT_EQ(merged->getFormat(), RGBA);
   ColorI c;
   merged->getColor(2, 2, c);
   EXPECT_LT(c.alpha, 20);
   merged->getColor(12, 2, c);
   EXPECT_GT(c.alpha, 235);
   std::unique_ptr<GBitmap> unmatched(TextureManager::loadBitmapInstance("bark", false));
   ASSERT_TRUE(unmatched);
   EXPECT_EQ(unmatched->getFormat(), RGB);

   TextureHandle leaf("leaf", NoMipTexture);
   ASSERT_TRUE(leaf);
   beginFrame(ColorI(0, 0, 255));
   drawTexturedQuad(leaf.getGLName(), RectI(0, 0, 64, 64), 1.0f, 1.0f, true);
   EXPECT_TRUE(frameMatches("textureAlphaJpg", 6));
}

// The display device goes and comes back: every kind that can be re-made is, and draws the same.
TEST_F(TextureManagerPixelTest, DeviceChangeKillsAndResurrectsTextures)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(32, 32), "wall.png"));
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "gone.png"));
   TextureHandle fromFile("wall", HeldMipTexture);
   TextureHandle kept("wall", NoMipKeepBitmapTexture);
   TextureHandle registered("registered", makeRamp(16, 16, RGBA));
   TextureHandle bitmapOnly("wall", BitmapOnlyTexture);
   TextureHandle doomed("gone", NoMipTexture);
   ASSERT_TRUE(fromFile && kept && registered && bitmapOnly && doomed);
   EXPECT_EQ(bitmapOnly.getGLName(), 0u);
   ASSERT_NE(bitmapOnly.getBitmap(), nullptr);

   auto draw = [&]()
   {
      beginFrame(ColorI(30, 30, 30));
      drawTexturedQuad(fromFile.getGLName(), RectI(0, 0, 32, 32));
      drawTexturedQuad(kept.getGLName(), RectI(32, 0, 32, 32));
      drawTexturedQuad(registered.getGLName(), RectI(0, 32, 32, 32), 1.0f, 1.0f, true);
   };
   draw();
   EXPECT_TRUE(frameMatches("textureDeviceChange"));

   EventLog log;
   const S32 key = TextureManager::registerEventCallback(&recordEvent<1>, &log);
   std::filesystem::remove("gone.png");
   ASSERT_TRUE(forceDeviceChange());
   TextureManager::unregisterEventCallback(key);
   EXPECT_EQ(log.events, (std::vector<std::pair<int, U32>>{ { 1, 0 }, { 1, 1 } }));
   EXPECT_FALSE(TextureManager::isKilled());

   for (const TextureHandle* h : { &fromFile, &kept, &registered })
   {
      EXPECT_NE(h->getGLName(), 0u);
      EXPECT_TRUE(glIsTexture(h->getGLName()));
   }
   EXPECT_NE(kept.getBitmap(), nullptr);
   EXPECT_NE(registered.getBitmap(), nullptr);
   EXPECT_NE(bitmapOnly.getBitmap(), nullptr);
   // The texture whose file went is reported and stays without a GL name.
   EXPECT_EQ(doomed.getGLName(), 0u);
   EXPECT_TRUE(errorPrinted("Error resurrecting the texture cache."));

   draw();
   EXPECT_TRUE(frameMatches("textureDeviceChange"));
}

// A program's scripts may load fonts and bitmaps before its window opens: the first context gets
// them uploaded, or they would draw as blank blocks.
TEST_F(TextureManagerPixelTest, TexturesMadeBeforeTheFirstContextAreUploadedWithIt)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(32, 32), "wall.png"));
   stopOffscreenGL();
   TextureManager::preDestroy();
   TextureManager::destroy();
   TextureManager::create();
   ASSERT_FALSE(OpenGL::isLoaded());

   TextureHandle fromFile("wall", HeldMipTexture);
   TextureHandle kept("wall", NoMipKeepBitmapTexture);
   TextureHandle registered("registered", makeRamp(16, 16, RGBA));
   ASSERT_TRUE(fromFile && kept && registered);
   EXPECT_EQ(fromFile.getGLName(), 0u);

   {
      // No context was deleted, so the manager is neither said killed nor said resurrected.
      PrintedLines printed;
      startOffscreenGL();
      EXPECT_FALSE(printed.contains("Killing the texture manager..."));
      EXPECT_FALSE(printed.contains("Resurrecting the texture manager..."));
   }
   ASSERT_TRUE(OpenGL::isLoaded());
   for (const TextureHandle* h : { &fromFile, &kept, &registered })
   {
      ASSERT_NE(h->getGLName(), 0u);
      EXPECT_TRUE(glIsTexture(h->getGLName()));
   }
   beginFrame(ColorI(30, 30, 30));
   drawTexturedQuad(fromFile.getGLName(), RectI(0, 0, 32, 32));
   drawTexturedQuad(kept.getGLName(), RectI(32, 0, 32, 32));
   drawTexturedQuad(registered.getGLName(), RectI(0, 32, 32, 32), 1.0f, 1.0f, true);
   EXPECT_TRUE(frameMatches("textureDeviceChange"));
}

TEST_F(TextureManagerPixelTest, RefreshUploadsTheChangedBitmap)
{
   TextureHandle handle(nullptr, makeRamp(8, 8), NoMipKeepBitmapTexture, false);
   GBitmap* bitmap = handle.getBitmap();
   ASSERT_NE(bitmap, nullptr);
   std::memset(bitmap->getWritableBits(), 77, 8 * 8 * 3);
   ASSERT_TRUE(handle.refresh());
   EXPECT_EQ(readTextureLevel(handle.getGLName(), 0, GL_RGB), std::vector<U8>(8 * 8 * 3, 77));

   // Whole images instead of updates give the same.
   TextureManager::prefs.disableSubImage = true;
   GBitmap other(8, 8, false, RGB);
   std::memset(other.getWritableBits(), 99, 8 * 8 * 3);
   ASSERT_TRUE(handle.refresh(&other));
   EXPECT_EQ(readTextureLevel(handle.getGLName(), 0, GL_RGB), std::vector<U8>(8 * 8 * 3, 99));
}

// While the device is away nothing reaches GL; the resurrection makes what was asked for meanwhile.
TEST_F(TextureManagerPixelTest, ATextureAskedForWhileKilledIsMadeAtTheResurrection)
{
   ASSERT_TRUE(writeBitmapFile(makeRamp(8, 8), "late.png"));
   TextureManager::killTextures();
   TextureHandle late("late", NoMipTexture);
   ASSERT_TRUE(late);
   EXPECT_EQ(late.getGLName(), 0u);
   EXPECT_EQ(late.getWidth(), 8u);
   TextureManager::resurrectTextures();
   EXPECT_NE(late.getGLName(), 0u);
   EXPECT_TRUE(glIsTexture(late.getGLName()));
}
