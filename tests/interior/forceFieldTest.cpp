// Force fields: the record read and written back to its bytes, its colour bytes, a refused
// version, and damaged tables refused; a file with a damaged force field is refused whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/memStream.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "interior/forceField.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorRes.h"
#include "support/capturedOutput.h"

namespace forceFieldTest
{
   // The sizes are compared first because std::equal takes its length from a alone and would run
   // past the end of a shorter b.
   template <class T> bool sameTable(const Vector<T>& a, const Vector<T>& b)
   {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
   }

   // Runs the given writer, which must succeed, and cuts the 64 KB buffer down to the bytes
   // written, so that results can be compared whole or indexed from the end.
   std::vector<U8> fieldBytesOf(const std::function<bool(Stream&)>& write)
   {
      std::vector<U8> bytes(1 << 16);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(write(out));
      bytes.resize(out.getPosition());
      return bytes;
   }

   // Gives null when the record is refused. The position goes to end in either case, so a test can
   // also see how far a failed read got.
   std::unique_ptr<ForceField> readField(const std::vector<U8>& bytes, U32* end = nullptr)
   {
      MemStream in(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
      auto field = std::make_unique<ForceField>();
      const bool ok = field->read(in);
      if (end)
         *end = in.getPosition();
      return ok ? std::move(field) : nullptr;
   }
}

using namespace forceFieldTest;

TEST(ForceField, RecordsReadBackToTheirBytes)
{
   std::unique_ptr<ForceField> built(InteriorBuilder::buildForceField());
   ForceField empty;
   // Only the name is set here and the tables stay empty, so this record covers counts of zero.
   empty.fieldName = gStringTable->insert("bare", false);
   for (ForceField* field : { built.get(), &empty })
   {
      const std::vector<U8> bytes = fieldBytesOf([&](Stream& s) { return field->write(s); });
      U32 end = 0;
      std::unique_ptr<ForceField> back = readField(bytes, &end);
      ASSERT_NE(back, nullptr);
      // The reader has to stop exactly at the record's end, since in a file other data can follow
      // it.
      EXPECT_EQ(end, bytes.size());
      EXPECT_STREQ(back->fieldName, field->fieldName);
      EXPECT_EQ(back->controlTriggers.size(), field->controlTriggers.size());
      EXPECT_TRUE(sameTable(back->nodeList, field->nodeList));
      EXPECT_TRUE(sameTable(back->faceList, field->faceList));
      EXPECT_TRUE(sameTable(back->pointList, field->pointList));
      // Writing the copy again covers the members not compared one by one above, such as the
      // planes, the bounds and the tint.
      EXPECT_EQ(fieldBytesOf([&](Stream& s) { return back->write(s); }), bytes);
   }
}

TEST(ForceField, ColourBytes)
{
   std::unique_ptr<ForceField> built(InteriorBuilder::buildForceField());
   const std::vector<U8> bytes = fieldBytesOf([&](Stream& s) { return built->write(s); });
   // The tint is the last thing in the record, one byte per channel in the order red, green, blue,
   // alpha.
   const std::vector<U8> tail(bytes.end() - 4, bytes.end());
   EXPECT_EQ(tail, (std::vector<U8>{ 255, 128, 0, 64 }));
   std::unique_ptr<ForceField> back = readField(bytes);
   ASSERT_NE(back, nullptr);
   EXPECT_NEAR(back->tint.red, 1.0f, 1e-6f);
   // Byte 128 comes back as 128 / 255, about 0.502, and the alpha byte 64 as about 0.251.
   EXPECT_NEAR(back->tint.green, 0.502f, 1e-3f);
   EXPECT_NEAR(back->tint.blue, 0.0f, 1e-6f);
   EXPECT_NEAR(back->tint.alpha, 0.251f, 1e-3f);
}

TEST(ForceField, RefusedRecords)
{
   // An index outside its table is refused, like a short stream without a message.
   struct Damage
   {
      const char* name;
      std::function<void(ForceField&)> change;
   };
   // Each change goes just outside a table of the built box, which has 6 nodes, 6 planes, 8
   // points, 6 surfaces, 24 winding entries and 1 solid leaf. Node 2 normally leads on to node 3,
   // so a child of 1 points backwards. Surface 5 starts at winding entry 20, so a count of 5 ends
   // at 25, one past the table.
   const Damage damages[] = {
      { "node child before its parent", [](ForceField& f) { f.nodeList[2].backIndex = 1; } },
      { "solid leaf past the table", [](ForceField& f) { f.nodeList[5].backIndex = 0xC005; } },
      { "node plane past the table", [](ForceField& f) { f.nodeList[0].planeIndex = 6; } },
      { "winding point past the table", [](ForceField& f) { f.windingList[3] = 8; } },
      { "surface winding past the table", [](ForceField& f) { f.faceList[5].windingCount = 5; } },
      { "leaf surface past the table", [](ForceField& f) { f.leafSurfaceList[0] = 6; } },
      { "leaf range past the table", [](ForceField& f) { f.solidLeafList[0].surfaceCount = 7; } },
   };
   for (const Damage& d : damages)
   {
      SCOPED_TRACE(d.name);
      // A fresh field for each case keeps one damage from hiding the next.
      std::unique_ptr<ForceField> field(InteriorBuilder::buildForceField());
      d.change(*field);
      // The writer accepts the damaged field, as the helper expects success, so it is the reader
      // that has to refuse it.
      const std::vector<U8> bytes = fieldBytesOf([&](Stream& s) { return field->write(s); });
      CapturedOutput output;
      EXPECT_EQ(readField(bytes), nullptr);
      EXPECT_EQ(output.all(), "");
   }

   std::unique_ptr<ForceField> field(InteriorBuilder::buildForceField());
   std::vector<U8> bytes = fieldBytesOf([&](Stream& s) { return field->write(s); });
   {
      // Version 1 is refused before the name is read.
      std::vector<U8> other = bytes;
      other[0] = 1;
      CapturedOutput output;
      U32 end = 0;
      EXPECT_EQ(readField(other, &end), nullptr);
      // The read stopped right after the 4-byte version word.
      EXPECT_EQ(end, 4u);
      EXPECT_NE(output.all().find("ForceField::read: incompatible file version found."), std::string::npos);
   }
   {
      // A trigger count past the stream's end, and a plane naming a normal past the table.
      std::vector<U8> huge = bytes;
      // The name is stored as a length byte at offset 4 and its characters. For "gateField" that
      // is 9, which puts the 4-byte trigger count at 4 + 1 + 9 = 14.
      const U32 countAt = 4 + 1 + huge[4];
      huge[countAt] = huge[countAt + 1] = huge[countAt + 2] = huge[countAt + 3] = 0xFF;
      std::vector<U8> badNormal = bytes;
      // Walks from the trigger count to the first plane's normal index. The two names take 12 and
      // 13 bytes, which leads from 18 to 43; the box and sphere take 24 + 16, the normal count 4,
      // the six normals 72 and the plane count 4, which ends at 163. A change to the record's
      // layout has to be followed here.
      U32 at = countAt + 4;
      for (StringTableEntry name : field->controlTriggers)
         at += 1 + U32(std::strlen(name));
      at += 24 + 16 + 4 + 12 * field->planeList.size() + 4;
      // The index is 16 bits, low byte first. With six normals the valid ones are 0 to 5, so 6 is
      // the first one outside.
      badNormal[at] = U8(field->planeList.size()), badNormal[at + 1] = 0;
      CapturedOutput output;
      EXPECT_EQ(readField(huge), nullptr);
      EXPECT_EQ(readField(badNormal), nullptr);
      EXPECT_EQ(output.all(), "");
   }
   // Shorter than the version word too: no version was read, so none is reported.
   for (size_t cut : { size_t(0), size_t(3), size_t(10), bytes.size() / 2, bytes.size() - 1 })
   {
      // A cut at 10 falls inside the name, and the last cut drops only the tint's alpha byte.
      CapturedOutput output;
      EXPECT_EQ(readField(std::vector<U8>(bytes.begin(), bytes.begin() + cut)), nullptr) << cut;
      EXPECT_EQ(output.all(), "") << cut;
   }
   {
      // One plane more than a U16 normal index can name is not written, without a message.
      field->planeList.setSize(0x10001);
      std::vector<U8> out(1 << 16);
      MemStream stream(U32(out.size()), out.data());
      CapturedOutput output;
      EXPECT_FALSE(field->write(stream));
      EXPECT_EQ(output.all(), "");
   }
}

TEST(ForceField, DamagedFieldRefusesTheFile)
{
   std::unique_ptr<InteriorResource> built(InteriorBuilder::buildResource(1));
   // The field has eight points, so winding entry 100 names none of them. The file is still
   // written, and the damage shows only when it is read.
   built->forceFields[0]->windingList[0] = 100;
   const std::vector<U8> bytes = fieldBytesOf([&](Stream& s) { return built->write(s); });
   MemStream in(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
   CapturedOutput output;
   InteriorResource file;
   EXPECT_FALSE(file.read(in));
   // Unlike a force field read alone, which is refused silently, the resource reports which field
   // failed.
   EXPECT_NE(output.all().find("Unable to read field 0 in interior resource"), std::string::npos) << output.all();
}

namespace forceFieldTest
{
   // Adds nothing to PixelTest; it gives the force field's pixel tests a suite name of their own.
   class ForceFieldPixelTest : public PixelTest
   {
   };
}

TEST_F(ForceFieldPixelTest, DrawnAsTintedStrips)
{
   std::unique_ptr<ForceField> field(InteriorBuilder::buildForceField());
   // The eye is outside the unit box, beyond its x = 1, y = 0 and z = 1 faces, and looks at the
   // centre, so those three faces are towards it.
   beginView(lookAt(Point3F(1.6f, -0.6f, 1.5f), Point3F(0.5f, 0.5f, 0.5f)));
   field->render(0.5f);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   // The state it changed is put back.
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
   EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
   EXPECT_TRUE(frameMatches("forceFieldTint"));
}
