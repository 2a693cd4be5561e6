// The script function "png2jpg": a PNG split into a JPEG colour image and a JPEG alpha image.
#include "dgl/bitmapTestSupport.h"

#include "console/core/console.h"

namespace
{
   // The console is started once for the program, as at start-up; its functions are registered statically.
   class ConsoleEnvironment : public ::testing::Environment
   {
   public:
      void SetUp() override
      {
         StringTable::create();
         Con::init();
      }
      void TearDown() override { Con::shutdown(); }
   };

   ::testing::Environment* const gConsoleEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

   class Png2JpgTest : public BitmapTest
   {
   protected:
      void TearDown() override
      {
         GBitmap::jpegWriteQuality = 90; // the quality at start-up, for the tests that follow
         BitmapTest::TearDown();
      }

      static std::string call(const std::vector<std::string>& args)
      {
         std::vector<const char*> argv;
         for (const std::string& arg : args)
            argv.push_back(arg.c_str());
         return Con::executeFunction(S32(argv.size()), argv.data());
      }
      static std::string quality(const char* file)
      {
         return capture(std::string("/usr/bin/identify -format %Q ") + file);
      }
   };
}

TEST_F(Png2JpgTest, SplitsColourAndAlpha)
{
   ASSERT_TRUE(run("mkdir -p art"));
   ASSERT_TRUE(convert("-size 32x24 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel PNG32:art/tree.png"));
   EXPECT_EQ(call({ "png2jpg", "art/tree.png", "75" }), "0");
   EXPECT_TRUE(errors().empty());
   EXPECT_EQ(quality("art/tree.jpg"), "75");
   EXPECT_EQ(quality("art/tree.alpha.jpg"), "60");
   EXPECT_EQ(capture("/usr/bin/identify -format %[channels] art/tree.alpha.jpg"), "gray");

   // The pair holds the PNG's colour and alpha.
   auto color = load("art/tree.jpg", &GBitmap::readJPEG);
   auto alpha = load("art/tree.alpha.jpg", &GBitmap::readJPEG);
   ASSERT_TRUE(color && alpha);
   EXPECT_EQ(color->getFormat(), RGB);
   EXPECT_EQ(alpha->getFormat(), Alpha);
   ColorI c;
   color->getColor(0, 0, c);
   EXPECT_GT(c.red, 200);
   EXPECT_LT(c.blue, 60);
   EXPECT_LT(alpha->getBits()[0], 12);
   EXPECT_GT(alpha->getBits()[31], 235);

   // Afterwards every JPEG written uses quality 60, until png2jpg runs again.
   EXPECT_EQ(GBitmap::jpegWriteQuality, 60);
   {
      FileStream out;
      ASSERT_TRUE(out.open("art/later.jpg", FileStream::Write));
      ASSERT_TRUE(color->writeJPEG(out));
   }
   EXPECT_EQ(quality("art/later.jpg"), "60");

   // An RGB source gives no alpha image; the default quality is 90, and it stays.
   ASSERT_TRUE(convert("-size 8x8 xc:green PNG24:art/plain.png"));
   EXPECT_EQ(call({ "png2jpg", "art/plain.png" }), "0");
   EXPECT_EQ(quality("art/plain.jpg"), "90");
   EXPECT_FALSE(exists("art/plain.alpha.jpg"));
   EXPECT_EQ(GBitmap::jpegWriteQuality, 90);
   EXPECT_EQ(call({ "png2jpg", "art/plain.png", "75" }), "0");
   EXPECT_EQ(GBitmap::jpegWriteQuality, 75);
   // Set before the file is opened: a failed conversion sets it too.
   EXPECT_EQ(call({ "png2jpg", "art/missing.png", "30" }), "-1");
   EXPECT_EQ(GBitmap::jpegWriteQuality, 30);
}

TEST_F(Png2JpgTest, WritesBesideAPngAtTheGameRoot)
{
   ASSERT_TRUE(convert("-size 4x3 xc:red -alpha set -channel A -fx 0.5 +channel PNG32:tree.png"));
   EXPECT_EQ(call({ "png2jpg", "tree.png", "75" }), "0");
   EXPECT_TRUE(errors().empty());
   EXPECT_EQ(quality("tree.jpg"), "75");
   EXPECT_EQ(quality("tree.alpha.jpg"), "60");
}

TEST_F(Png2JpgTest, Failures)
{
   EXPECT_EQ(call({ "png2jpg", "missing.png" }), "-1");
   EXPECT_TRUE(errorPrinted("Error: unable to open file: missing.png for reading"));

   writeFile("junk.png", "not a png");
   EXPECT_EQ(call({ "png2jpg", "junk.png" }), "-1");
   EXPECT_TRUE(errorPrinted("Error: unable to read junk.png as a .PNG"));

   ASSERT_TRUE(convert("-size 8x8 xc:gray -colorspace Gray -define png:color-type=0 grey.png"));
   EXPECT_EQ(call({ "png2jpg", "grey.png" }), "0");
   EXPECT_TRUE(errorPrinted("Error: grey.png is not a 24 or 32-bit .PNG"));
}

TEST_F(Png2JpgTest, ReadsAndWritesOnlyInsideTheGameDirectory)
{
   // A folder outside the game directory, reached by absolute names, ".." and symbolic links.
   char outsideTemplate[] = "/tmp/kavrelPng2JpgXXXXXX";
   ASSERT_NE(mkdtemp(outsideTemplate), nullptr);
   const std::string outside = outsideTemplate;
   ASSERT_TRUE(convert("-size 8x8 xc:green PNG24:" + outside + "/source.png"));
   ASSERT_TRUE(convert("-size 8x8 xc:green PNG24:" + outside + "/away.png"));
   writeFile(outside + "/victim.jpg", "keep");
   ASSERT_TRUE(run("mkdir -p art && ln -s " + outside + "/victim.jpg art/linked.jpg && ln -s " + outside + " away"));
   ASSERT_TRUE(convert("-size 8x8 xc:green PNG24:art/linked.png"));
   ASSERT_TRUE(run("ln -s " + outside + "/victim.jpg rootLinked.jpg"));
   ASSERT_TRUE(convert("-size 8x8 xc:green PNG24:rootLinked.png"));

   struct Case
   {
      const char* name;
      const char* error;
   };
   const std::string absolute = outside + "/source.png";
   const Case cases[] = {
      { absolute.c_str(), "unable to open file: " },
      { "../outside.png", "unable to open file: ../outside.png for reading" },
      { "away/away.png", "unable to open file: away/away.png for reading" },
      { "art/linked.png", "unable to open file: art/linked.jpg for writing" },
      { "rootLinked.png", "unable to open file: rootLinked.jpg for writing" },
   };
   for (const Case& c : cases)
   {
      clearErrors();
      EXPECT_EQ(call({ "png2jpg", c.name }), "-1") << c.name;
      EXPECT_TRUE(errorPrinted(c.error)) << c.name;
      // The refusal itself is silent: only the conversion's own message.
      EXPECT_FALSE(errorPrinted("game directory")) << c.name;
   }
   EXPECT_EQ(readFile(outside + "/victim.jpg"), "keep");
   EXPECT_FALSE(exists(outside + "/source.jpg"));
   EXPECT_FALSE(exists(outside + "/away.jpg"));
   run("rm -rf " + outside);
}
