// The shape constructor datablock: sequence files merged into a shape once at preload, renamed by
// their entries, failures reported; names outside the game tree refused; the wire form compacts
// the entries. Also the instance's materials and skins, which load through the same content tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/contentTree.h"
#include "demoShapes.h"
#include "shapeTestSupport.h"
#include "ts/tsShapeConstructor.h"
#include "ts/tsShapeInstance.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "dgl/textureObject.h"

using namespace ShapeTest;

namespace
{
   // Gives each test a content tree with two identical windmill shapes, a sequence file exported
   // from the windmill and a broken one. The shapes are separate files because a merge changes the
   // loaded shape, which datablocks with the same baseShape share.
   class ShapeConstructorTest : public ContentTreeTest
   {
   protected:
      void SetUp() override
      {
         ContentTreeTest::SetUp();
         installShapeResources();
         ShapePtr windmill(DemoShapes::make("windmill"));
         const std::string bytes = bytesOf(*windmill);
         writeFile(path("shapes/windmill.dts"), bytes);
         writeFile(path("shapes/other.dts"), bytes);
         std::vector<char> buffer(1 << 16);
         MemStream out(U32(buffer.size()), buffer.data());
         ASSERT_TRUE(windmill->exportSequences(out));
         writeFile(path("shapes/run.dsq"), std::string(buffer.data(), out.getPosition()));
         // The explicit length 11 keeps the zero bytes, at the first of which a plain literal
         // would end. The first word reads as version 24, which is not too new, so the import gets
         // past the version and fails on the text behind it.
         writeFile(path("shapes/bad.dsq"), std::string("\x18\x00\x00\x00garbage", 11));
         gResourceManager->setModPaths("shapes");
      }

      // The datablock fields hold string table entries, so test values are interned before they
      // are assigned.
      static StringTableEntry text(const char* value) { return gStringTable->insert(value); }

      // Lists the names in table order, which also shows the order in which the entries were
      // merged.
      static std::vector<std::string> sequenceNames(const TSShape& shape)
      {
         std::vector<std::string> names;
         for (const TSShape::Sequence& s : shape.sequences)
            names.push_back(shape.getName(s.nameIndex));
         return names;
      }
   };
}

TEST_F(ShapeConstructorTest, PreloadMergesRenamesAndMergesOnce)
{
   TSShapeConstructor first;
   first.baseShape = text("shapes/windmill.dts");
   first.sequences[0] = text("shapes/run.dsq  sprint");
   first.sequences[1] = text("shapes/run.dsq");
   first.sequences[2] = text("");
   first.sequences[3] = text("shapes/run.dsq\tjog"); // after an empty entry: ignored
   char error[256] = {};
   ASSERT_TRUE(first.preload(false, error)) << error;
   const TSShape& shape = *first.shape;
   // The shape's own "spin" comes first. Entry 0 is renamed to "sprint", and entry 1, which gives
   // no name, keeps the "spin" stored in the file.
   EXPECT_EQ(sequenceNames(shape), (std::vector<std::string>{ "spin", "sprint", "spin" }));
   EXPECT_TRUE(shape.sequencesMerged);

   // Another datablock on the same shape adds nothing.
   TSShapeConstructor second;
   // The same path yields the same loaded shape, already marked as merged, so "walk" is not added
   // and the count stays at 1 + 2.
   second.baseShape = text("shapes/windmill.dts");
   second.sequences[0] = text("shapes/run.dsq \t walk");
   ASSERT_TRUE(second.preload(false, error));
   EXPECT_EQ(&*second.shape, &shape);
   EXPECT_EQ(shape.sequences.size(), 3u);

   // A name after both a space and a tab starts after the later of them.
   ShapePtr windmill(DemoShapes::make("windmill"));
   // A new file is needed here: windmill.dts is loaded and marked, and would ignore further
   // entries.
   writeFile(path("shapes/third.dts"), bytesOf(*windmill));
   TSShapeConstructor third;
   third.baseShape = text("shapes/third.dts");
   third.sequences[0] = text("shapes/run.dsq\t \twalk");
   // Blanks after the file name and nothing more name the sequence "".
   third.sequences[1] = text("shapes/run.dsq  ");
   ASSERT_TRUE(third.preload(false, error));
   EXPECT_EQ(sequenceNames(*third.shape), (std::vector<std::string>{ "spin", "walk", "" }));
}

TEST_F(ShapeConstructorTest, MissingAndBrokenFilesFailThePreload)
{
   TSShapeConstructor missing;
   missing.baseShape = text("shapes/other.dts");
   // A missing file does not end the merge: entry 1 is still added after entry 0 fails, and entry
   // 2 is tried as well.
   missing.sequences[0] = text("shapes/nowhere.dsq fly");
   missing.sequences[1] = text("shapes/run.dsq");
   missing.sequences[2] = text("/etc/passwd");
   char error[256] = {};
   EXPECT_FALSE(missing.preload(false, error));
   // The buffer holds one message, that of the last failure, so entry 2 has replaced the text for
   // nowhere.dsq. The absolute path is reported like a file that is not there.
   EXPECT_STREQ(error, "Missing sequence /etc/passwd for shapes/other.dts");
   // The files that were there are merged; the shape is not marked, so a later preload retries.
   EXPECT_EQ(missing.shape->sequences.size(), 2u);
   EXPECT_FALSE(missing.shape->sequencesMerged);

   // Uses the shape that the datablock above still holds. As it was left unmarked, the entries are
   // tried again.
   TSShapeConstructor broken;
   broken.baseShape = text("shapes/other.dts");
   broken.sequences[0] = text("shapes/bad.dsq");
   broken.sequences[1] = text("shapes/run.dsq");
   EXPECT_FALSE(broken.preload(false, error));
   EXPECT_STREQ(error, "Load sequence shapes/bad.dsq failed for shapes/other.dts");
   // The count is still the 2 from before: the broken file added nothing, and run.dsq listed after
   // it was not merged a second time.
   EXPECT_EQ(broken.shape->sequences.size(), 2u);

   // Covers a file that does not exist, a path that climbs out of the tree and a sequence file
   // given as the shape.
   for (const char* base : { "shapes/nothing.dts", "../shapes/windmill.dts", "shapes/run.dsq", "" })
   {
      TSShapeConstructor refused;
      refused.baseShape = text(base);
      EXPECT_FALSE(refused.preload(false, error)) << base;
   }
}

TEST_F(ShapeConstructorTest, WireFormCompactsEntriesAndRefusesShortStreams)
{
   TSShapeConstructor sent;
   sent.baseShape = text("shapes/windmill.dts");
   sent.sequences[0] = text("shapes/run.dsq  sprint");
   // Entry 1 is left unset, so this one must arrive in slot 1. Without compaction the gap would
   // end the list at preload.
   sent.sequences[2] = text("shapes/walk.dsq");
   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   sent.packData(&out);

   TSShapeConstructor got;
   // A value from earlier use, which unpacking must clear although the stream says nothing about
   // slot 5.
   got.sequences[5] = text("stale.dsq");
   // The reader gets just the bytes that were written, so reading beyond them would make the
   // stream invalid.
   BitStream in(buffer, S32(out.getPosition()));
   got.unpackData(&in);
   ASSERT_TRUE(in.isValid());
   EXPECT_STREQ(got.baseShape, "shapes/windmill.dts");
   EXPECT_STREQ(got.sequences[0], "shapes/run.dsq  sprint");
   EXPECT_STREQ(got.sequences[1], "shapes/walk.dsq");
   for (U32 i = 2; i < TSShapeConstructor::MaxSequences; i++)
      EXPECT_STREQ(got.sequences[i], "") << i;

   clearErrors();
   TSShapeConstructor cut;
   // Half of the bytes end the stream in the middle of the data.
   BitStream shortIn(buffer, S32(out.getPosition() / 2));
   cut.unpackData(&shortIn);
   EXPECT_FALSE(shortIn.isValid());
   // Nothing read before the cut may be kept: a datablock that arrives incomplete ends up blank,
   // not half filled.
   EXPECT_STREQ(cut.baseShape, "");
   EXPECT_STREQ(cut.sequences[0], "");
   EXPECT_TRUE(errorPrinted("bad datablock"));
}

TEST_F(ShapeConstructorTest, ScriptFieldsNameEveryEntry)
{
   AbstractClassRep* rep = AbstractClassRep::findClassRep("TSShapeConstructor");
   ASSERT_NE(rep, nullptr);
   EXPECT_NE(rep->findField(text("baseShape")), nullptr);
   EXPECT_NE(rep->findField(text("sequence0")), nullptr);
   // The fields run from sequence0 to sequence126, 127 in all, so 127 is the first number without
   // a field.
   EXPECT_NE(rep->findField(text("sequence126")), nullptr);
   EXPECT_EQ(rep->findField(text("sequence127")), nullptr);
   TSShapeConstructor block;
   // The number is part of the field name, hence no array index is passed. The last slot is used
   // to show that name and slot agree at the far end.
   block.setDataField(text("sequence126"), nullptr, "shapes/run.dsq");
   EXPECT_STREQ(block.sequences[126], "shapes/run.dsq");
}

TEST_F(ShapeConstructorTest, InstanceMaterialsLoadAndReSkinFromTheUnskinnedNames)
{
   // The texture manager must exist before materials load. The inner block ends the instance and
   // the shape, and with them their hold on textures, before the manager is torn down below.
   TextureManager::create();
   {
      installBitmapResources();
      GBitmap* bitmap = DemoShapes::makeTexture("crate");
      writeFile(path("art/placeholder.txt"), "");
      for (const char* name : { "art/crate.png", "art/base.crate.png", "art/red.crate.png", "art/team.red.crate.png" })
      {
         FileStream out;
         ASSERT_TRUE(out.open(path(name).c_str(), FileStream::Write));
         ASSERT_TRUE(bitmap->writePNG(out));
      }
      // The bitmap belongs to this test and is no longer needed once the four files are written.
      delete bitmap;
      ShapePtr crate(DemoShapes::make("crate"));
      // Becomes material 1, next to the crate's own material 0. Its "base." prefix is the part a
      // skin name replaces; material 0 has none and keeps its texture under every skin.
      crate->materialList->push("base.crate", TSMaterialList::MatWrapS);
      writeFile(path("art/crate.dts"), bytesOf(*crate));
      gResourceManager->setModPaths("art;shapes");

      Resource<TSShape> shape(gResourceManager->load("art/crate.dts"));
      ASSERT_FALSE(shape.isNull());
      TSShapeInstance inst(shape, true);
      // Until the first reSkin the instance uses the shape's list itself and must not free it.
      ASSERT_EQ(inst.getMaterialList(), shape->materialList);
      EXPECT_FALSE(inst.ownMaterialList);
      const TextureObject* plain = inst.getMaterialList()->getMaterial(1).getObject();
      ASSERT_NE(plain, nullptr);
      EXPECT_STREQ(plain->name, "art/base.crate");

      // Asks the instance for its list on every call, since reSkin can put another list in place
      // of the one seen before.
      auto textureOf = [&](U32 i) { return inst.getMaterialList()->getMaterial(i).getObject(); };
      EXPECT_TRUE(inst.reSkin("red"));
      // The skinned list is the instance's own, so other users of the shape keep the unskinned
      // materials.
      EXPECT_TRUE(inst.ownMaterialList);
      EXPECT_NE(inst.getMaterialList(), shape->materialList);
      ASSERT_NE(textureOf(1), nullptr);
      EXPECT_STREQ(textureOf(1)->name, "art/red.crate");
      EXPECT_STREQ(textureOf(0)->name, "art/crate");
      // No "blue" textures: each material falls back to its unskinned texture.
      EXPECT_TRUE(inst.reSkin("blue"));
      // The result is base.crate and not the red.crate of the previous skin, because names are
      // always derived from the shape's unskinned ones.
      EXPECT_STREQ(textureOf(1)->name, "art/base.crate");
      // Any skin text is used. "art/../red.crate" is not read (it leaves the folder); the texture
      // manager's walk up the parents finds art/red.crate.
      EXPECT_TRUE(inst.reSkin("team.red"));
      // The skin text may itself contain a dot: "base" as a whole is replaced by "team.red".
      EXPECT_STREQ(textureOf(1)->name, "art/team.red.crate");
      EXPECT_TRUE(inst.reSkin("../red"));
      ASSERT_NE(textureOf(1), nullptr);
      EXPECT_STREQ(textureOf(1)->name, "art/red.crate");
   }
   // Runs after the block above has released the instance and the shape.
   TextureManager::preDestroy();
   TextureManager::destroy();
}
