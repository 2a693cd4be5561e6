// Writes the seeds of the interior fuzz corpora with the engine's writers and the test builder's
// rooms: streams of one and two rooms at several versions, cut, with the vehicle block and with a
// static mesh; and the file mapToDif compiles from the compiler corpus's building.
//
// Usage: fuzz_makeInteriorSeeds <tests/fuzz/corpus>. Run it when an interior format changes; the
// output is committed like the other seeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "core/stringTable.h"
#include "seedFiles.h"
#include "interior/floorPlanRes.h"
#include "interior/forceField.h"
#include "interior/interior.h"
#include "interior/interiorSubObject.h"
#include "interior/interiorRes.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorResObjects.h"
#include "mapCompiler.h"              // tools/mapToDif
#include "interior/interiorBuilder.h" // tests/interior

namespace fs = std::filesystem;

namespace
{
   using SeedFiles::Bytes;
   const auto writeFile = SeedFiles::write;

   Bytes bytesOf(const std::function<void(Stream&)>& write)
   {
      return SeedFiles::bytesOf(write, 1 << 20);
   }
}

int main(int argc, char** argv)
{
   fs::path corpus;
   if (!SeedFiles::corpusArgument(argc, argv, corpus))
      return 2;
   StringTable::create();
   const fs::path streams = corpus / "interiorStream";

   for (U32 rooms : { 1u, 2u })
   {
      Interior* in = InteriorBuilder::buildRooms(rooms);
      for (U32 version : { 9u, 12u, 14u })
      {
         const Bytes bytes = bytesOf([&](Stream& s) { in->write(s, version); });
         writeFile(streams / ("rooms" + std::to_string(rooms) + "v" + std::to_string(version) + ".bin"), bytes);
         if (rooms == 2 && version == 14)
            writeFile(streams / "rooms2Cut.bin", Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
      }
      delete in;
   }

   Interior* withMesh = InteriorBuilder::buildRooms(1);
   InteriorBuilder::addStaticMesh(*withMesh);
   writeFile(streams / "rooms1MeshV14.bin", bytesOf([&](Stream& s) { withMesh->write(s); }));
   delete withMesh;

   Interior* withMirror = InteriorBuilder::buildRooms(1);
   MirrorSubObject* mirror = new MirrorSubObject;
   mirror->zoneIndex = 1;
   mirror->opacity = 0.5f;
   mirror->faceCount = 1;
   mirror->firstFace = 1;
   mirror->center = Point3F(10, 5, 5);
   withMirror->subObjects.push_back(mirror);
   writeFile(streams / "rooms1MirrorV14.bin", bytesOf([&](Stream& s) { withMirror->write(s); }));
   delete withMirror;

   InteriorResource* file = InteriorBuilder::buildResource(2);
   const Bytes whole = bytesOf([&](Stream& s) { file->write(s); });
   writeFile(corpus / "interiorResource" / "twoLevels.dif", whole);
   writeFile(corpus / "interiorResource" / "twoLevelsCut.dif",
             Bytes(whole.begin(), whole.begin() + whole.size() * 3 / 4));
   // A building compiled by mapToDif's compiler from the compiler's own seed: the demo's map has
   // grown to a house whose file would be a seed of a hundred kilobytes and more.
   InteriorMapResource map;
   const fs::path mapPath = corpus / "mapCompiler" / "demoBuilding.map";
   if (map.load(mapPath.string().c_str()))
      if (Interior* level = MapCompiler::compile(map))
      {
         InteriorResource building;
         building.detailLevels.push_back(level);
         writeFile(corpus / "interiorResource" / "demoBuilding.dif", bytesOf([&](Stream& s) { building.write(s); }));
      }

   InteriorResource empty;
   writeFile(corpus / "interiorResource" / "empty.dif", bytesOf([&](Stream& s) { empty.write(s); }));

   // A record seed: its kind's byte, then the record.
   auto record = [&](const char* name, U8 kind, const std::function<void(Stream&)>& write)
   {
      writeFile(corpus / "interiorRecords" / name, bytesOf(
                                                      [&](Stream& s)
                                                      {
                                                         s.write(kind);
                                                         write(s);
                                                      }));
   };
   record("trigger.bin", 0, [&](Stream& s) { file->getTrigger(0)->write(s); });
   record("path.bin", 1, [&](Stream& s) { file->getPath(0)->write(s); });
   record("specNode.bin", 2, [&](Stream& s) { file->getSpecNode(0)->write(s); });
   record("gameEntity.bin", 3, [&](Stream& s) { file->getGameEntity(0)->write(s); });
   record("dictionary.bin", 4, [&](Stream& s) { file->getGameEntity(0)->dictionary.write(s); });
   record("forceField.bin", 5, [&](Stream& s) { file->getForceField(0)->write(s); });
   delete file;

   FloorPlanResource plan;
   writeFile(corpus / "floorPlan" / "empty.flr", bytesOf([&](Stream& s) { plan.write(s); }));
   plan.mPlaneTable.push_back(PlaneF(0, 0, 1, 0));
   for (U32 i = 0; i < 4; i++)
      plan.mPointTable.push_back(Point3F(F32(i & 1), F32(i >> 1), 0)), plan.mPointLists.push_back(i);
   plan.mAreas.push_back({ 4, 0, 0 });
   writeFile(corpus / "floorPlan" / "square.flr", bytesOf([&](Stream& s) { plan.write(s); }));
   return 0;
}
