// MaterialList: binary and text lists read, written back byte for byte, damaged lists refused, and the ".dml" resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/contentTree.h"
#include "core/memStream.h"
#include "dgl/materialList.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/textureManager.h"

namespace
{
   class MaterialListTest : public ContentTreeTest
   {
   protected:
      /// A stream over the bytes (kept alive by the fixture).
      MemStream& over(const std::string& bytes)
      {
         mBytes = bytes;
         mStream = std::make_unique<MemStream>(U32(mBytes.size()), mBytes.data(), true, false);
         return *mStream;
      }

      /// The bytes a writer produces.
      static std::string written(const MaterialList& list, bool (MaterialList::*writer)(Stream&) const)
      {
         std::vector<char> buffer(1 << 20);
         MemStream out(U32(buffer.size()), buffer.data());
         EXPECT_TRUE((list.*writer)(out));
         return std::string(buffer.data(), out.getPosition());
      }

      static std::string binary(const std::vector<std::string>& names, U32 count)
      {
         std::string bytes("\x01", 1);
         for (U32 i = 0; i < 4; i++)
            bytes += char(count >> (8 * i));
         for (const std::string& name : names)
            bytes += char(name.size()) + name;
         return bytes;
      }
      static std::string binary(const std::vector<std::string>& names) { return binary(names, U32(names.size())); }

      static std::vector<std::string> namesOf(const MaterialList& list)
      {
         std::vector<std::string> names;
         for (U32 i = 0; i < list.size(); i++)
            names.push_back(list.getMaterialName(i) ? list.getMaterialName(i) : "<none>");
         return names;
      }

      std::string mBytes;
      std::unique_ptr<MemStream> mStream;
   };

   typedef std::vector<std::string> Names;
}

TEST_F(MaterialListTest, BinaryListDropsDirectoriesAndWritesBackExactly)
{
   MaterialList list;
   ASSERT_TRUE(list.read(over(binary({ "textures/stone.png", "grass", "a\\b\\bark" }))));
   EXPECT_EQ(namesOf(list), (Names{ "stone.png", "grass", "bark" }));

   const std::string out = written(list, &MaterialList::write);
   EXPECT_EQ(out, binary({ "stone.png", "grass", "bark" }));

   // What the writer made reads back to the same list and writes the same bytes again.
   MaterialList again;
   ASSERT_TRUE(again.read(over(out)));
   EXPECT_EQ(namesOf(again), namesOf(list));
   EXPECT_EQ(written(again, &MaterialList::write), out);

   // Reading replaces what the list held.
   ASSERT_TRUE(again.read(over(binary({ "one" }))));
   EXPECT_EQ(namesOf(again), (Names{ "one" }));
}

TEST_F(MaterialListTest, DamagedBinaryListsAreRefused)
{
   struct Case
   {
      const char* what;
      std::string bytes;
   };
   std::string cut = binary({ "stone", "grass" });
   cut.resize(cut.size() - 2);
   const std::vector<Case> cases = {
      { "no count", std::string("\x01\x02\x00", 3) },
      { "a count past the names", binary({ "stone" }, 3) },
      { "a name cut short", cut },
      { "an empty name", binary({ "stone", "" }) },
      { "a count far beyond any list", binary({ "stone" }, 0xFFFFFFF0u) },
   };
   for (const Case& c : cases)
   {
      MaterialList list;
      EXPECT_FALSE(list.read(over(c.bytes))) << c.what;
   }
   EXPECT_FALSE(errorPrinted("too many materials"));

   // Any count the file holds reads, in either form.
   std::vector<std::string> many(70000, "m");
   MaterialList full;
   EXPECT_TRUE(full.read(over(binary(many))));
   EXPECT_EQ(full.size(), 70000u);
   std::string lines;
   for (U32 i = 0; i < 70000; i++)
      lines += "t\n";
   MaterialList text;
   EXPECT_TRUE(text.read(over(lines)));
   EXPECT_EQ(text.size(), 70000u);
}

TEST_F(MaterialListTest, TextListsEndAtAnEmptyLineOrTheStreamEnd)
{
   struct Case
   {
      const char* what;
      std::string text;
      Names names;
   };
   const std::vector<Case> cases = {
      { "an empty line ends the list", "a\r\nb\r\n\r\nc\r\n", { "a", "b" } },
      { "bare line feeds", "a\nb\n\nc\n", { "a", "b" } },
      { "no last line end", "a\nsub/dir\\b", { "a", "b" } },
      { "a zero first byte", std::string("\0a\nb\n", 5), {} },
      { "an empty first line", "\nb\n", {} },
      { "a carriage return first", "\r\nb\n", {} },
      { "nothing at all", "", {} },
   };
   for (const Case& c : cases)
   {
      MaterialList list;
      EXPECT_TRUE(list.readText(over(c.text))) << c.what;
      EXPECT_EQ(namesOf(list), c.names) << c.what;
   }

   // A text list given to the binary reader is read as text.
   MaterialList list;
   ASSERT_TRUE(list.read(over("rock\r\nmoss\r\n\r\n")));
   EXPECT_EQ(namesOf(list), (Names{ "rock", "moss" }));
   EXPECT_EQ(written(list, &MaterialList::writeText), "rock\r\nmoss\r\n\r\n");
}

TEST_F(MaterialListTest, LongTextLinesAreCutAtTheLineLimit)
{
   const std::string longName(MaterialList::MaxLineLength + 10, 'x');
   MaterialList list;
   ASSERT_TRUE(list.readText(over(longName + "\nnext\n")));
   ASSERT_EQ(list.size(), 3u);
   EXPECT_EQ(std::string(list.getMaterialName(0)), longName.substr(0, MaterialList::MaxLineLength));
   EXPECT_EQ(std::string(list.getMaterialName(1)), std::string(10, 'x'));
   EXPECT_STREQ(list.getMaterialName(2), "next");

   // The binary form keeps at most 255 characters of a name.
   std::string out = written(list, &MaterialList::write);
   MaterialList back;
   ASSERT_TRUE(back.read(over(out)));
   EXPECT_EQ(std::string(back.getMaterialName(0)), longName.substr(0, 255));
}

TEST_F(MaterialListTest, CopiesAndSetsOwnTheirNames)
{
   std::string name = "granite";
   const char* names[] = { name.c_str(), nullptr, "sand" };
   MaterialList list(3, names);
   name = "changed";
   MaterialList copy(list);
   list.set(1, names + 2);
   EXPECT_EQ(namesOf(copy), (Names{ "granite", "<none>", "sand" }));
   EXPECT_EQ(namesOf(list), (Names{ "sand" }));
   EXPECT_EQ(list.addMaterial("clay"), 1u);

   // A missing name is written with length 0.
   EXPECT_EQ(written(copy, &MaterialList::write), binary({ "granite", "", "sand" }));
   list.free();
   EXPECT_TRUE(list.empty());
}

TEST_F(MaterialListTest, DmlFilesAreTextResources)
{
   installMaterialListResource();
   ASSERT_TRUE(
      run("mkdir -p shapes && printf 'skin.png\\r\\nmetal\\\\bolt\\r\\n\\r\\nignored\\r\\n' > shapes/tank.dml"));
   ASSERT_TRUE(run("printf '\\001\\001\\000\\000\\000\\005stone' > shapes/binary.dml"));
   ASSERT_TRUE(gResourceManager->setModPaths("shapes"));

   Resource<MaterialList> list = gResourceManager->load("shapes/tank.dml");
   ASSERT_FALSE(list.isNull());
   EXPECT_EQ(namesOf(*list), (Names{ "skin.png", "bolt" }));

   // The resource reader takes every file as text: the binary marker is the first name's character.
   Resource<MaterialList> binaryList = gResourceManager->load("shapes/binary.dml");
   ASSERT_FALSE(binaryList.isNull());
   EXPECT_EQ(binaryList->size(), 1u);
}

namespace
{
   /// Texture loading needs a texture manager on a GL context.
   class MaterialListTextureTest : public PixelTest
   {
   protected:
      /// A small PNG in the content tree, found by the resource manager under `modPath`.
      static void writeTexture(const std::string& file, const ColorI& color)
      {
         GBitmap bitmap(4, 4, false, RGB);
         for (U32 y = 0; y < 4; y++)
            for (U32 x = 0; x < 4; x++)
               bitmap.setColor(x, y, color);
         ASSERT_TRUE(run("mkdir -p data/sub"));
         ASSERT_TRUE(writePNGFile(bitmap, file));
      }
   };
}

TEST_F(MaterialListTextureTest, LoadsEachNamedMaterialUnderThePath)
{
   writeTexture("data/rock.png", ColorI(100, 100, 100));
   writeTexture("data/sub/moss.png", ColorI(0, 200, 0));
   ASSERT_TRUE(gResourceManager->setModPaths("data"));

   const char* names[] = { "rock", "", "moss", "missing" };
   MaterialList list(4, names);
   EXPECT_FALSE(list.load("data"));
   ASSERT_TRUE(bool(list.getMaterial(0)));
   EXPECT_STREQ(list.getMaterial(0).getName(), "data/rock");
   EXPECT_EQ(list.getMaterial(0).getWidth(), 4u);
   EXPECT_FALSE(bool(list.getMaterial(1)));
   EXPECT_FALSE(bool(list.getMaterial(3)));
   // Without a path the name alone is asked for; moss is found in its own directory only.
   list.load(2, "data/sub");
   EXPECT_STREQ(list.getMaterial(2).getName(), "data/sub/moss");

   // Loading again finds the same texture objects; a new file fills the missing material.
   TextureObject* rock = list.getMaterial(0).getObject();
   TextureObject* moss = list.getMaterial(2).getObject();
   writeTexture("data/missing.png", ColorI(1, 2, 3));
   ASSERT_TRUE(gResourceManager->setModPaths("data"));
   list.load(0, "data");
   list.load(2, "data/sub");
   list.load(3, "data");
   EXPECT_EQ(list.getMaterial(0).getObject(), rock);
   EXPECT_EQ(list.getMaterial(2).getObject(), moss);
   EXPECT_EQ(rock->refCount, 1);
   EXPECT_TRUE(bool(list.getMaterial(3)));
   list.load(4, "data"); // out of range: nothing

   // A copy shares the texture objects; clearing textures keeps the names.
   MaterialList copy(list);
   EXPECT_EQ(copy.getMaterial(0).getObject(), rock);
   EXPECT_EQ(rock->refCount, 2);
   copy.clearTextures();
   EXPECT_EQ(rock->refCount, 1);
   EXPECT_EQ(copy.size(), 4u);
   EXPECT_STREQ(copy.getMaterialName(3), "missing");
   EXPECT_FALSE(bool(copy.getMaterial(0)));
   list.free();
   EXPECT_EQ(list.size(), 0u);
}

TEST_F(MaterialListTextureTest, KindAndClampFlagReachTheTextures)
{
   writeTexture("data/rock.png", ColorI(100, 100, 100));
   ASSERT_TRUE(gResourceManager->setModPaths("data"));

   const char* names[] = { "rock" };
   MaterialList list(1, names);
   list.setTextureType(HeldMipTexture);
   list.setClamp(true);
   ASSERT_TRUE(list.load("data"));
   EXPECT_EQ(list.getMaterial(0).getType(), HeldMipTexture);
   EXPECT_TRUE(list.getMaterial(0).getObject()->clamp);
   MaterialList copy(list);
   EXPECT_EQ(copy.getTextureType(), HeldMipTexture);
   EXPECT_TRUE(copy.getClamp());

   // A name that would not fit the texture name is refused, not cut.
   const std::string longName(MaterialList::MaxTextureNameLength, 'n');
   MaterialList tooLong;
   tooLong.addMaterial(longName.c_str());
   EXPECT_FALSE(tooLong.load("data"));
   EXPECT_TRUE(errorPrinted("texture name too long"));

   // Materials made from bitmaps and handles.
   GBitmap* bitmap = new GBitmap(2, 2, false, RGB);
   MaterialList made;
   EXPECT_EQ(made.addMaterial("made", bitmap, NoMipTexture, false), 0u);
   EXPECT_EQ(made.addMaterial(list.getMaterial(0), "shared"), 1u);
   EXPECT_EQ(made.getMaterial(0).getWidth(), 2u);
   EXPECT_EQ(made.getMaterial(1).getObject(), list.getMaterial(0).getObject());
}
