// Sequences and sequence files: a windmill's ".dsq" imported into another windmill, node
// mapping by name, key rebasing by scale kind, trigger order, and refused imports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/contentTree.h"
#include "demoShapes.h"
#include "shapeTestSupport.h"
#include "ts/tsShapeBuilder.h"

using namespace ShapeTest;

namespace
{
   class SequenceTest : public ContentTreeTest
   {
   };

   // Writes the shape's sequences through a fixed one-megabyte buffer and keeps just the bytes up
   // to the stream's position, so the unused tail of the buffer never reaches an import. A failed
   // export is recorded but does not stop the caller.
   std::string exported(const TSShape& shape)
   {
      std::vector<char> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(shape.exportSequences(out));
      return std::string(buffer.data(), out.getPosition());
   }

   // Takes the bytes by value: the stream reads straight from this copy, which stays alive until
   // the import returns, and the caller's string can be used again.
   bool import(TSShape& shape, std::string bytes)
   {
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      return shape.importSequences(in);
   }

   /// The rotation keys a sequence gives a node, keyframe by keyframe.
   std::vector<QuaternionS16> keysOf(const TSShape& shape, const TSShape::Sequence& s, S32 node)
   {
      // Rotation keys lie in one run of keyframeCount keys for each member of rotationSet, in
      // ascending node order. The member's rank is therefore the number of set nodes below it.
      // With baseRotation 2, 4 keyframes and rank 1, the keys are 6 to 9. The node must be in the
      // set; otherwise the rank points at another member's run or past the last one.
      std::vector<QuaternionS16> keys;
      S32 member = 0;
      for (S32 n = s.rotationSet.start(); n < node; s.rotationSet.next(n))
         member++;
      for (S32 k = 0; k < s.keyframeCount; k++)
         keys.push_back(shape.keyRotations[s.baseRotation + member * s.keyframeCount + k]);
      return keys;
   }

   /// A sequence file written by hand: node names, then the given key tables and sequences.
   struct DsqWriter
   {
      std::string bytes;
      void u32(U32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
      void f32(F32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
      void name(const char* text)
      {
         // The length goes first and no terminating zero is written. Since strlen measures the
         // text, a name with a zero byte inside has to be put together by hand.
         u32(U32(std::strlen(text)));
         bytes += text;
      }
      void set(const std::vector<U32>& words)
      {
         // A set is a zero word, the number of 32-bit words, then the words with one bit per node.
         // The mask { 3 } names file nodes 0 and 1, while { 0 } is a one-word set without members.
         u32(0);
         u32(U32(words.size()));
         for (U32 w : words)
            u32(w);
      }
      /// A version-25 sequence record over node set `nodes`, its bases and flags.
      void sequence(const char* seqName, U32 flags, S32 keyframes, std::vector<U32> nodes, S32 baseScale,
                    S32 firstTrigger, S32 triggerCount)
      {
         name(seqName);
         u32(flags);
         u32(U32(keyframes));
         f32(1.0f);
         u32(0); // priority
         u32(0); // first ground frame
         u32(0); // ground frames
         // The first five are the rotation, translation, scale, object state and decal state
         // bases. They count from the start of the file's own tables, and the import has to move
         // them behind the keys the shape already holds.
         for (S32 base : { 0, 0, baseScale, 0, 0, firstTrigger, triggerCount })
            u32(U32(base));
         f32(0.0f);
         set(nodes);
         set(nodes);
         set((flags & 7) ? nodes : std::vector<U32>{});
         // Rotation, translation and scale sets come first, the scale set being filled only when
         // one of the low three flag bits is on. These five empty sets complete the eight that a
         // record of this version carries.
         for (S32 i = 0; i < 5; i++)
            set({});
      }
   };

   /// The header of a version-25 file naming nodes, with no keys but `aligned` aligned scales.
   DsqWriter header(const std::vector<const char*>& nodes, U32 rotations, U32 aligned)
   {
      // Stops after the key tables. A test that wants a complete file goes on with a zero word,
      // the sequence count, the sequence records, the trigger count and the triggers.
      DsqWriter w;
      w.u32(25);
      w.u32(U32(nodes.size()));
      for (const char* node : nodes)
         w.name(node);
      w.u32(0);
      w.u32(1);
      w.u32(rotations);
      // The two words 0 and 0x7FFF0000 are, in little-endian order, the 16-bit values 0, 0, 0,
      // 32767: a quaternion without rotation.
      for (U32 i = 0; i < rotations; i++)
         for (U32 j = 0; j < 2; j++)
            w.u32(0x7FFF0000u * j);
      // Translations get the same count as rotations, because a sequence record written here uses
      // one node set for both.
      w.u32(rotations);
      for (U32 i = 0; i < rotations * 3; i++)
         w.f32(0.0f);
      w.u32(0);
      w.u32(aligned);
      for (U32 i = 0; i < aligned * 3; i++)
         w.f32(1.0f);
      w.u32(0); // arbitrary scales
      w.u32(0); // ground frames
      return w;
   }

   /// A shape with nodes named as given (repeats allowed) and one aligned-scale key.
   ShapePtr shapeWithNodes(const std::vector<const char*>& nodes)
   {
      TSShapeBuilder b;
      for (const char* node : nodes)
         b.addNode(node, -1, Point3F(0, 0, 0));
      b.addSubshape();
      // This key and the trigger below give the shape tables that are not empty, so a base that
      // was not moved on import (0) differs from one that was (1).
      b.keyAlignedScales.push_back(Point3F(2, 2, 2));
      b.triggers.push_back({ 1, 0.25f });
      return ShapePtr(b.build(new TSMaterialList));
   }
}

TEST_F(SequenceTest, WindmillSequenceFileImportedIntoAnotherWindmillRebasesAndPlaysAlike)
{
   ShapePtr source(DemoShapes::make("windmill"));
   const std::string dsq = exported(*source);
   ShapePtr target(DemoShapes::make("windmill"));
   // Both sizes are taken before the import, since they are the offsets by which the imported
   // bases must move.
   const U32 keysBefore = target->keyRotations.size();
   const U32 triggersBefore = target->triggers.size();
   ASSERT_TRUE(import(*target, dsq)) << ::testing::PrintToString(errors());
   ASSERT_EQ(target->sequences.size(), 2u);
   // These references are taken after the import, because adding a sequence may move the table's
   // storage.
   const TSShape::Sequence& original = target->sequences[0];
   const TSShape::Sequence& imported = target->sequences[1];
   // An equal index means the import found the name already in the shape and did not add a second
   // copy.
   EXPECT_EQ(imported.nameIndex, original.nameIndex);
   EXPECT_EQ(imported.baseRotation, original.baseRotation + S32(keysBefore));
   EXPECT_EQ(imported.firstTrigger, S32(triggersBefore));
   EXPECT_TRUE(imported.rotationSet == original.rotationSet);
   EXPECT_EQ(imported.flags, original.flags);
   EXPECT_EQ(imported.dirtyFlags, TSShape::Sequence::TransformDirty);
   const S32 hub = target->findNode(target->findName("HUB"));
   // With a negative node keysOf would count no members and compare the first member's keys, so
   // the test stops here.
   ASSERT_GE(hub, 0);
   EXPECT_EQ(keysOf(*target, imported, hub), keysOf(*target, original, hub));
   EXPECT_EQ(target->triggers[imported.firstTrigger].state, target->triggers[original.firstTrigger].state);

   // The shape with its imported sequence still writes and reads back whole.
   ShapePtr back = readShape(bytesOf(*target));
   // Reading back also shows that the moved bases and the grown tables agree with each other.
   ASSERT_TRUE(back);
   expectSameTables(*target, *back);
}

TEST_F(SequenceTest, RepeatedNodeNamesMapToSuccessiveShapeNodesAndAThirdIsRefused)
{
   ShapePtr shape = shapeWithNodes({ "arm", "body", "arm" });
   DsqWriter twice = header({ "arm", "arm" }, 2, 0);
   twice.u32(0);
   twice.u32(1);
   // Mask 3 selects both file nodes. The first "arm" maps to shape node 0 and the second to node
   // 2, so node 1 ("body") must stay out of the set. One keyframe on two nodes uses the two
   // rotation keys of the header.
   twice.sequence("swing", 0, 1, { 3 }, 0, 0, 0);
   twice.u32(0);
   ASSERT_TRUE(import(*shape, twice.bytes)) << ::testing::PrintToString(errors());
   const TSShape::Sequence& s = shape->sequences.last();
   EXPECT_TRUE(s.rotationSet.test(0));
   EXPECT_TRUE(s.rotationSet.test(2));
   EXPECT_FALSE(s.rotationSet.test(1));

   // Counted after the good import, so that names added by it do not hide one left behind by the
   // two refused imports below.
   const U32 names = shape->names.size();
   DsqWriter thrice = header({ "arm", "arm", "arm" }, 0, 0);
   EXPECT_FALSE(import(*shape, thrice.bytes));
   EXPECT_TRUE(errorPrinted("sequence node \"arm\" duplicated more in sequence than in shape."));
   EXPECT_EQ(shape->sequences.size(), 1u);

   DsqWriter unknown = header({ "tail" }, 0, 0);
   EXPECT_FALSE(import(*shape, unknown.bytes));
   EXPECT_TRUE(errorPrinted("sequence node \"tail\" not found in base shape."));
   EXPECT_EQ(shape->names.size(), names);
}

TEST_F(SequenceTest, ScaleBaseMovesByTheTableOfItsKindAndTriggersFollowTheShapes)
{
   struct Case
   {
      U32 flags;
      S32 expectedBase;
   };
   // The shape holds one aligned key and no other scales; the file adds two aligned keys.
   const Case cases[] = { { TSShape::Sequence::ScaleAligned, 1 }, { 0, 0 } };
   for (const Case& c : cases)
   {
      ShapePtr shape = shapeWithNodes({ "root" });
      DsqWriter w = header({ "root" }, 1, 2);
      w.u32(0);
      w.u32(1);
      w.sequence("grow", c.flags, 1, { 1 }, 0, 0, 1);
      w.u32(1);
      w.u32(7);
      w.f32(0.5f);
      ASSERT_TRUE(import(*shape, w.bytes)) << ::testing::PrintToString(errors());
      const TSShape::Sequence& s = shape->sequences.last();
      // The file's base is 0 in both cases. An aligned sequence moves past the shape's one aligned
      // key to 1; without a scale flag that key must not be counted and the base stays 0.
      EXPECT_EQ(s.baseScale, c.expectedBase);
      // The shape's own trigger keeps slot 0, so the file's first trigger lands in slot 1.
      EXPECT_EQ(s.firstTrigger, 1);
      EXPECT_EQ(shape->triggers[1].state, 7u);
      EXPECT_EQ(shape->keyAlignedScales.size(), 3u);
   }
}

TEST_F(SequenceTest, RefusedImportsLeaveTheShapeAsItWas)
{
   struct Case
   {
      const char* what;
      std::string bytes;
      const char* message;
   };
   DsqWriter newer;
   newer.u32(26);
   DsqWriter longName;
   longName.u32(25);
   longName.u32(1);
   // All 300 characters follow the length, so the name itself is refused and not a file that ends
   // early.
   longName.name(std::string(300, 'x').c_str());
   DsqWriter zeroByte;
   zeroByte.u32(25);
   zeroByte.u32(1);
   // The length 5 is written by hand, as name() would stop at the zero byte and write 2.
   zeroByte.u32(5);
   zeroByte.bytes += std::string("ro\0ot", 5);
   DsqWriter keysMissing = header({ "root" }, 1, 0);
   keysMissing.u32(0);
   keysMissing.u32(1);
   // Four keyframes on one node need four rotation keys, but the header supplies one.
   keysMissing.sequence("spin", 0, 4, { 1 }, 0, 0, 0);
   keysMissing.u32(0);
   DsqWriter cut = header({ "root" }, 1, 0);
   // The header ends in two zero counts of four bytes each; removing 6 bytes leaves half of the
   // first.
   cut.bytes.resize(cut.bytes.size() - 6);
   // Bases that the shape's own tables would move past the integers.
   DsqWriter scaleBase = header({ "root" }, 1, 1);
   scaleBase.u32(0);
   scaleBase.u32(1);
   // The node set is empty, so no keys are asked for and the base alone is at fault: S32_MAX plus
   // the shape's one aligned key does not fit an S32.
   scaleBase.sequence("spin", TSShape::Sequence::ScaleAligned, 1, { 0 }, S32_MAX, 0, 0);
   scaleBase.u32(0);
   DsqWriter triggerBase = header({ "root" }, 1, 0);
   triggerBase.u32(0);
   triggerBase.u32(1);
   // The same overflow for triggers: the shape already has one, and S32_MAX + 1 is out of range.
   triggerBase.sequence("spin", 0, 1, { 0 }, 0, S32_MAX, 1);
   triggerBase.u32(0);
   const Case cases[] = {
      { "scale base", scaleBase.bytes, "a key base out of range" },
      { "trigger base", triggerBase.bytes, "a trigger or ground frame base out of range" },
      { "newer", newer.bytes, "shape exporter newer than running executable." },
      { "long name", longName.bytes, "Sequence import failed: bad node name." },
      { "zero byte", zeroByte.bytes, "Sequence import failed: bad node name." },
      { "keys missing", keysMissing.bytes, "Sequence import failed" },
      { "cut", cut.bytes, "Sequence import failed" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      // Each case gets a fresh shape, so that leftovers of one refusal cannot show up in the next.
      ShapePtr shape = shapeWithNodes({ "root" });
      clearErrors();
      EXPECT_FALSE(import(*shape, c.bytes));
      EXPECT_TRUE(errorPrinted(c.message)) << ::testing::PrintToString(errors());
      EXPECT_EQ(errors().size(), 1u) << "one line for one refusal: " << ::testing::PrintToString(errors());
      EXPECT_TRUE(shape->sequences.empty());
      // Several of these files carry a rotation key ahead of the damaged part; it must not stay in
      // the shape.
      EXPECT_TRUE(shape->keyRotations.empty());
      EXPECT_EQ(shape->triggers.size(), 1u);
      EXPECT_TRUE(shape->validate());
   }
}
