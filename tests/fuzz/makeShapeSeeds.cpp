// Writes the seeds of the shape fuzz corpora with the engine's writers and the demo's shapes:
// shapes and sequence files whole, cut, and damaged in each part; material lists of several
// versions; ".ifl" frame lists.
//
// Usage: fuzz_makeShapeSeeds <tests/fuzz/corpus>. Run it when a shape format changes; the output is
// committed like the other seeds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "seedFiles.h"
#include "demoShapes.h"
#include "ts/oldShapeWriter.h" // tests/ts
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeConstructor.h"

namespace fs = std::filesystem;

namespace
{
   using SeedFiles::Bytes;
   using SeedFiles::getU32;
   using SeedFiles::putU32;
   const auto writeFile = SeedFiles::write;

   template <class Writer> Bytes bytesOf(Writer&& writer)
   {
      return SeedFiles::bytesOf(writer, 4u << 20);
   }

   // The demo's small shapes, named: the later ones (the player, the vehicles) are tens of
   // kilobytes, which only slows the fuzzer, and a list that followed the demo's would leave
   // seeds behind when it changes.
   const char* const seedShapes[] = { "box", "crate", "windmill", "flag", nullptr };
}

int main(int argc, char** argv)
{
   fs::path corpus;
   if (!SeedFiles::corpusArgument(argc, argv, corpus))
      return 2;
   StringTable::create();

   Bytes windmill;
   for (const char* const* name = seedShapes; *name; name++)
   {
      TSShape* shape = DemoShapes::make(*name);
      const Bytes whole = bytesOf([&](Stream& s) { shape->write(s); });
      writeFile(corpus / "shapeReader" / (std::string(*name) + ".dts"), whole);
      if (!std::strcmp(*name, "windmill"))
      {
         windmill = whole;
         const Bytes dsq = bytesOf([&](Stream& s) { shape->exportSequences(s); });
         writeFile(corpus / "sequenceImport" / "spin.dsq", dsq);
         writeFile(corpus / "sequenceImport" / "spinCut.dsq", Bytes(dsq.begin(), dsq.begin() + dsq.size() / 2));
         Bytes badSet = dsq;
         // The sequence's rotation set claims 9 words.
         for (size_t at = dsq.size() - 4 * 30; at + 8 < dsq.size(); at += 4)
            if (getU32(dsq, at) == 0 && getU32(dsq, at + 4) == 1)
            {
               putU32(badSet, at + 4, 9);
               break;
            }
         writeFile(corpus / "sequenceImport" / "spinBadSet.dsq", badSet);
      }
      TSShape::readVersion = TSShape::currentVersion;
      writeFile(corpus / "shapeMaterialList" / (std::string(*name) + ".bin"),
                bytesOf(
                   [&](Stream& s)
                   {
                      s.write(U8(TSShape::currentVersion));
                      shape->materialList->write(s);
                   }));
      delete shape;
   }

   // The windmill cut in each part and damaged in its head, counts, guards and mesh records.
   const U32 total = getU32(windmill, 4);
   const size_t bufferEnd = 16 + size_t(total) * 4;
   // Named by part rather than by size, so that a changed windmill rewrites the same files.
   const std::pair<const char*, size_t> cuts[] = {
      { "2", 2 },
      { "10", 10 },
      { "200", 200 },
      { "BufferEnd", bufferEnd - 8 },
      { "AfterBuffer", bufferEnd + 20 },
      { "Tail", windmill.size() - 5 },
   };
   for (const auto& [name, cut] : cuts)
      writeFile(corpus / "shapeReader" / (std::string("windmillCut") + name + ".dts"),
                Bytes(windmill.begin(), windmill.begin() + std::min(cut, windmill.size())));
   struct Damage
   {
      const char* name;
      size_t at;
      U32 value;
   };
   const Damage damages[] = {
      { "Head", 4, 0x7FFFFFFF },       { "Start16", 8, 0xFFFF },
      { "NodeCount", 16, 1000 },       { "MeshCount", 16 + 15 * 4, 0 },
      { "Guard", 16 + 19 * 4, 7 },     { "Radius", 16 + 20 * 4, 0xFFFFFFFF },
      { "MeshType", 16 + 200 * 4, 9 }, { "SequenceCount", bufferEnd, 5000 },
   };
   for (const Damage& d : damages)
   {
      Bytes bytes = windmill;
      putU32(bytes, d.at, d.value);
      writeFile(corpus / "shapeReader" / (std::string("windmill") + d.name + ".dts"), bytes);
   }

   // Animated shapes: the demo's shapes with sequences, and the windmill with a cyclic sequence
   // lasting 1e-30 s, which once moved a played position past every integer.
   for (const char* const* name = seedShapes; *name; name++)
   {
      TSShape* shape = DemoShapes::make(*name);
      if (!shape->sequences.empty())
      {
         writeFile(corpus / "shapeAnimation" / (std::string(*name) + ".dts"),
                   bytesOf([&](Stream& s) { shape->write(s); }));
         if (!std::strcmp(*name, "windmill"))
         {
            shape->sequences[0].flags |= TSShape::Sequence::SeqCyclic;
            shape->sequences[0].duration = 1.0e-30f;
            writeFile(corpus / "shapeAnimation" / "windmillInstant.dts", bytesOf([&](Stream& s) { shape->write(s); }));
         }
      }
      delete shape;
   }

   // The sequential layout of old files: the box's tables as versions 13 and 17, with a skin.
   for (S32 version : { 13, 17 })
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("box", root, 1);
      b.meshes[b.objects[object].firstMesh] = OldShapeWriter::triangle(0.0f);
      b.addSubshape();
      b.addDetail("detail", 0, 0, 32.0f);
      OldShapeWriter writer(version);
      const TSShapeBuilder::Mesh skin = OldShapeWriter::rigidSkin(OldShapeWriter::triangle(0.0f));
      writer.skins.push_back(skin);
      writer.firstSkin = { 0 };
      const std::string old = writer.write(b, 1);
      writeFile(corpus / "shapeReader" / ("old" + std::to_string(version) + ".dts"), Bytes(old.begin(), old.end()));
   }

   // Material lists as older versions read them.
   for (U8 version : { U8(1), U8(4), U8(15), U8(24) })
   {
      Bytes bytes = { version, 1, 2, 0, 0, 0, 4, 'r', 'o', 'c', 'k', 9, 'w', 'a', 't', 'e', 'r', '.', 'i', 'f', 'l' };
      for (U32 i = 0; i < 40; i++)
         bytes.push_back(i % 4 == 0 ? U8(i / 4 % 2) : 0);
      writeFile(corpus / "shapeMaterialList" / ("version" + std::to_string(version) + ".bin"), bytes);
   }

   const char* const iflFiles[][2] = {
      { "frames.ifl", "wave1.png 3\nwave2\n\n  wave3.jpg 0\r\n\twave4 12\n" },
      { "blank.ifl", "\n\n   \n" },
      { "long.ifl", "frame 99999999999\nframe.a.b 2 extra words\n" },
   };
   for (const auto& file : iflFiles)
      writeFile(corpus / "iflReader" / file[0], Bytes(file[1], file[1] + std::strlen(file[1])));

   // The shape constructor datablock's wire form: compacted entries, a bare one, names outside
   // the game tree, and one cut short.
   auto constructor = [](const char* base, std::vector<const char*> entries, size_t keep = 0)
   {
      TSShapeConstructor block;
      block.baseShape = gStringTable->insert(base);
      for (size_t i = 0; i < entries.size(); i++)
         block.sequences[i] = gStringTable->insert(entries[i]);
      Bytes buffer(4096);
      BitStream s(buffer.data(), S32(buffer.size()));
      block.packData(&s);
      buffer.resize(keep ? keep : s.getPosition());
      return buffer;
   };
   const fs::path constructors = corpus / "shapeConstructor";
   writeFile(constructors / "runAndWalk.bin",
             constructor("shapes/player.dts", { "shapes/run.dsq  sprint", "", "shapes/walk.dsq\twalk" }));
   writeFile(constructors / "bare.bin", constructor("shapes/box.dts", {}));
   writeFile(constructors / "outsideTheTree.bin", constructor("../../etc/passwd", { "/etc/shadow", "a/../../b.dsq" }));
   writeFile(constructors / "cut.bin", constructor("shapes/player.dts", { "shapes/run.dsq" }, 12));

   StringTable::destroy();

   return 0;
}
