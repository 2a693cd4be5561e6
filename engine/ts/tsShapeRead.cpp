// The ".dts" file (little-endian):
//   U32        bits 0-7 file version (19-25 here, 18 and older in tsShapeOldRead), bits 16-31 exporter version
//   U32 x 3    buffer head: total words, start of the 16-bit part, start of the 8-bit part (tsShapeAlloc)
//   buffer     the three parts, laid out as below
//   U32 n      sequences, then n sequence records with their name index (tsSequence)
//   ...        the material list (tsMaterialList)
//
// Buffer content, 32-bit part unless marked 16 or 8; "guard" is a checkpoint on all three parts:
//   S32 x 5    nodes, objects, decals, subshapes, animated materials
//   S32 x 5    v >= 22: rotation, translation, uniform, aligned, arbitrary scale keys
//   S32        v < 22: node states (keys = states - nodes, no scales)
//   S32        v >= 24: ground frames
//   S32 x 5    object states, decal states, triggers, details, meshes
//   S32        v < 23: skins
//   S32 x 3    names, smallest visible size (whole), smallest visible detail
//   guard  F32 x 11 radius, tube radius, centre, bounds
//   guard  nodes (5 words each)              guard  objects (6)
//   guard  decals (5)                         guard  animated materials (5)
//   guard  subshape first node, object, decal guard  subshape node, object, decal counts
//   guard  16: default rotations (4 S16), default translations (3 F32), key translations,
//          16: key rotations
//   guard  v >= 22: uniform, aligned, arbitrary factors, 16: arbitrary rotations, guard
//          v >= 24: ground translations, 16: ground rotations, guard
//          object states (3 words)   guard  decal states (1)   guard  triggers (2)
//   guard  details (7)               guard  per mesh: S32 type and its record (tsMesh)
//   guard  8: names, each ending in a zero byte
//   guard  v < 23: first skin and skin count per detail, guard, skin records, guard
// Every count is checked against what is left of its part before anything is reserved or
// copied; indices are checked by TSShape::validate once everything is read.
#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platformMemory.h"
#include "ts/tsDecalMesh.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeAlloc.h"
#include "ts/tsSkinMesh.h"

namespace
{
   /// n records of `words` 32-bit words, or null (with the read failed) when the part is short.
   const void* takeRecords32(TSShapeAlloc& alloc, S32 n, U32 words)
   {
      if (alloc.failed())
         return nullptr;
      if (n < 0 || U64(n) * words > alloc.left32())
      {
         alloc.fail("a table runs past the 32-bit part");
         return nullptr;
      }
      return alloc.skip32(U32(n) * words);
   }

   /// Copies n records into the block (the stream position when counting and asked for).
   template <class T> void copyRecords(TSShapeAlloc& alloc, TSBlockArray<T>& out, S32 n, bool pointIntoBuffer)
   {
      constexpr U32 words = sizeof(T) / 4;
      if (alloc.failed() || n < 0 || U64(n) * words > alloc.left32())
      {
         alloc.fail("a table runs past the 32-bit part");
         out = {};
         return;
      }
      out.set(static_cast<T*>(alloc.copy32(U32(n) * words, pointIntoBuffer)), n);
      if (!out.address)
         out.count = 0;
   }

   /// A region for n + extra records holding the first n from the stream.
   template <class T> void copyRecordsWithRoom(TSShapeAlloc& alloc, TSBlockArray<T>& out, S32 n, S32 extra)
   {
      constexpr U32 words = sizeof(T) / 4;
      const void* source = takeRecords32(alloc, n, words);
      if (!source)
      {
         out = {};
         return;
      }
      T* region = static_cast<T*>(alloc.reserve(sizeof(T) * (size_t(n) + size_t(extra))));
      if (region && n)
         std::memcpy(region, source, sizeof(T) * size_t(n));
      out.set(region ? region : const_cast<T*>(static_cast<const T*>(source)), n);
   }

   template <class T> bool readVector32(TSShapeAlloc& alloc, Vector<T>& out, S32 n)
   {
      constexpr U32 words = sizeof(T) / 4;
      if (alloc.failed() || n < 0 || U64(n) * words > alloc.left32())
      {
         alloc.fail("a key table runs past the 32-bit part");
         return false;
      }
      out.setSize(U32(n));
      return alloc.readInto32(out.address(), U32(n) * words);
   }

   bool readQuaternions(TSShapeAlloc& alloc, Vector<QuaternionS16>& out, S32 n)
   {
      if (alloc.failed() || n < 0 || U64(n) * 4 > alloc.left16())
      {
         alloc.fail("a rotation table runs past the 16-bit part");
         return false;
      }
      out.setSize(U32(n));
      return alloc.readInto16(out.address(), U32(n) * 4);
   }

   S32 subshapeOf(const TSBlockArray<S32>& first, const TSBlockArray<S32>& count, S32 item)
   {
      for (S32 ss = 0; ss < first.count && ss < count.count; ss++)
         if (item >= first[ss] && item < first[ss] + count[ss])
            return ss;
      return -1;
   }

   /// Whether mesh slot i lies in the record's mesh range and is finer than the skip detail.
   template <class Record> S32 skipTest(const Record& record, S32 i, S32 ssOf, S32 skipSubshape, S32 skipObjectDetail)
   {
      if (i < record.firstMesh)
         return -1; // before this record: try the next kind
      if (i >= record.firstMesh + record.meshCount)
         return -2; // past it: advance
      if (ssOf < skipSubshape)
         return 1;
      return ssOf == skipSubshape && i - record.firstMesh < skipObjectDetail ? 1 : 0;
   }
}

bool TSShape::checkSkip(S32 i, S32& curObject, S32& curDecal, S32 skipDetail) const
{
   if (skipDetail <= 0 || skipDetail >= details.count)
      return false;
   const S32 skipSubshape = details[skipDetail].subshape;
   const S32 skipObjectDetail = details[skipDetail].objectDetail;
   while (curObject < objects.count)
   {
      const S32 r = skipTest(objects[curObject], i, subshapeOf(subshapeFirstObject, subshapeObjectCount, curObject),
                             skipSubshape, skipObjectDetail);
      if (r == -2)
      {
         curObject++;
         continue;
      }
      if (r >= 0)
         return r == 1;
      break;
   }
   while (curDecal < decals.count)
   {
      const S32 r = skipTest(decals[curDecal], i, subshapeOf(subshapeFirstDecal, subshapeDecalCount, curDecal),
                             skipSubshape, skipObjectDetail);
      if (r == -2)
      {
         curDecal++;
         continue;
      }
      return r == 1;
   }
   return false;
}

bool TSShape::decodeBuffers(TSShapeAlloc& alloc, bool firstPass)
{
   const S32 v = readVersion;
   const S32 numNodes = alloc.get32();
   const S32 numObjects = alloc.get32();
   const S32 numDecals = alloc.get32();
   const S32 numSubShapes = alloc.get32();
   const S32 numIflMaterials = alloc.get32();
   S32 numRotations, numTranslations, numUniform = 0, numAligned = 0, numArbitrary = 0;
   if (v >= 22)
   {
      numRotations = alloc.get32();
      numTranslations = alloc.get32();
      numUniform = alloc.get32();
      numAligned = alloc.get32();
      numArbitrary = alloc.get32();
   }
   else
      numRotations = numTranslations = alloc.get32() - numNodes;
   const S32 numGroundFrames = v >= 24 ? alloc.get32() : 0;
   const S32 numObjectStates = alloc.get32();
   const S32 numDecalStates = alloc.get32();
   const S32 numTriggers = alloc.get32();
   const S32 numDetails = alloc.get32();
   const S32 numMeshes = alloc.get32();
   const S32 numSkins = v < 23 ? alloc.get32() : 0;
   const S32 numNames = alloc.get32();
   smallestVisibleSize = F32(alloc.get32());
   smallestVisibleDetail = alloc.get32();
   for (S32 count : { numNodes, numObjects, numDecals, numSubShapes, numIflMaterials, numRotations, numTranslations,
                      numUniform, numAligned, numArbitrary, numGroundFrames, numObjectStates, numDecalStates,
                      numTriggers, numDetails, numMeshes, numSkins, numNames })
      if (count < 0)
         alloc.fail("a negative count");
   if (numMeshes > S32(alloc.left32()) || numSkins > S32(alloc.left32()))
      alloc.fail("a count larger than the file");
   if (!alloc.checkGuards())
      return false;

   radius = alloc.getF32();
   tubeRadius = alloc.getF32();
   F32 box[9];
   alloc.readInto32(box, 9);
   center.set(box[0], box[1], box[2]);
   bounds.min.set(box[3], box[4], box[5]);
   bounds.max.set(box[6], box[7], box[8]);
   if (!alloc.checkGuards())
      return false;

   copyRecords(alloc, nodes, numNodes, false);
   alloc.checkGuards();
   copyRecordsWithRoom(alloc, objects, numObjects, numSkins);
   alloc.checkGuards();
   copyRecords(alloc, decals, numDecals, true);
   alloc.checkGuards();
   copyRecords(alloc, iflMaterials, numIflMaterials, false);
   alloc.checkGuards();
   copyRecords(alloc, subshapeFirstNode, numSubShapes, true);
   copyRecords(alloc, subshapeFirstObject, numSubShapes, true);
   copyRecords(alloc, subshapeFirstDecal, numSubShapes, true);
   alloc.checkGuards();
   copyRecords(alloc, subshapeNodeCount, numSubShapes, true);
   copyRecords(alloc, subshapeObjectCount, numSubShapes, true);
   copyRecords(alloc, subshapeDecalCount, numSubShapes, true);
   if (!alloc.checkGuards())
      return false;

   // Before version 16 a slot list says which mesh slots hold a record.
   S32 slotCount = numMeshes;
   const S32* slotList = nullptr;
   if (v < 16)
   {
      slotCount = alloc.getCount32(1, "mesh slot");
      slotList = static_cast<const S32*>(takeRecords32(alloc, std::max(slotCount, 0), 1));
      if (!slotList)
         return false;
   }

   if (U64(numNodes) * 4 > alloc.left16())
      alloc.fail("default rotations run past the 16-bit part");
   else
      defaultRotations.set(static_cast<QuaternionS16*>(alloc.copy16(U32(numNodes) * 4, false)), numNodes);
   copyRecords(alloc, defaultTranslations, numNodes, false);
   readVector32(alloc, keyTranslations, numTranslations);
   readQuaternions(alloc, keyRotations, numRotations);
   if (!alloc.checkGuards())
      return false;
   if (v >= 22)
   {
      readVector32(alloc, keyUniformScales, numUniform);
      readVector32(alloc, keyAlignedScales, numAligned);
      readVector32(alloc, keyArbitraryScaleFactors, numArbitrary);
      readQuaternions(alloc, keyArbitraryScaleRotations, numArbitrary);
      alloc.checkGuards();
   }
   else
   {
      keyUniformScales.clear();
      keyAlignedScales.clear();
      keyArbitraryScaleFactors.clear();
      keyArbitraryScaleRotations.clear();
   }
   groundTranslations.clear();
   groundRotations.clear();
   if (v >= 24)
   {
      readVector32(alloc, groundTranslations, numGroundFrames);
      readQuaternions(alloc, groundRotations, numGroundFrames);
      alloc.checkGuards();
   }
   copyRecordsWithRoom(alloc, objectStates, numObjectStates, numSkins);
   alloc.checkGuards();
   copyRecords(alloc, decalStates, numDecalStates, false);
   alloc.checkGuards();
   readVector32(alloc, triggers, numTriggers);
   alloc.checkGuards();
   copyRecords(alloc, details, numDetails, true);
   if (!alloc.checkGuards())
      return false;

   subshapeFirstTranslucent.set(static_cast<S32*>(alloc.reserve(sizeof(S32) * numSubShapes)), numSubShapes);
   detailAlphaIn.set(static_cast<F32*>(alloc.reserve(sizeof(F32) * numDetails)), numDetails);
   detailAlphaOut.set(static_cast<F32*>(alloc.reserve(sizeof(F32) * numDetails)), numDetails);
   objectMergeSlots.setSize(numObjects);
   for (S32& slot : objectMergeSlots)
      slot = -1;
   envMapHalfDetails = v >= 23;

   // Meshes, then (older files) skins, share arrays through the registry by slot.
   const U64 skinSlots = U64(numSkins) * U64(numDetails);
   if (skinSlots > alloc.left32())
      alloc.fail("too many skin slots");
   const S32 tableSize = slotCount + S32(std::max<U64>(skinSlots, numSkins));
   TSMesh** table = static_cast<TSMesh**>(alloc.reserve(sizeof(TSMesh*) * tableSize));
   meshes.set(table, slotCount);
   meshTypes.setSize(alloc.failed() ? 0 : tableSize);
   for (U8& type : meshTypes)
      type = TSMesh::NullMeshType;
   Vector<TSMeshRegistryEntry> registry;
   registry.setSize(std::max(slotCount, numSkins));
   const S32 skipDetail = std::max(0, std::min(smSkipLoadDLs, smallestVisibleDetail));
   S32 curObject = 0, curDecal = 0;
   for (S32 i = 0; i < slotCount && !alloc.failed(); i++)
   {
      if (slotList && slotList[i] < 0)
         continue;
      TSMeshDecodeContext context{ alloc, registry, i, checkSkip(i, curObject, curDecal, skipDetail), v };
      const U32 type = U32(alloc.get32());
      bool ok = true;
      TSMesh* mesh = type == TSMesh::DecalMeshType ? reinterpret_cast<TSMesh*>(TSDecalMesh::decodeDecal(context, ok))
                                                   : TSMesh::decodeMesh(type, context, ok);
      if (table)
      {
         table[i] = mesh;
         meshTypes[i] = U8(mesh ? type : TSMesh::NullMeshType);
      }
      if (!ok)
         return false;
   }
   if (!alloc.checkGuards())
      return false;

   if (U32(numNames) > alloc.left8())
      alloc.fail("more names than bytes");
   if (!firstPass)
      names.setSize(numNames);
   for (S32 n = 0; n < numNames && !alloc.failed(); n++)
   {
      U32 length = 0;
      const U8* text = nullptr;
      // A name ends at its zero byte, which must lie inside the 8-bit part.
      for (;; length++)
      {
         const void* at = alloc.skip8(1);
         if (!at)
            return false;
         if (!text)
            text = static_cast<const U8*>(at);
         if (*static_cast<const S8*>(at) == 0)
            break;
      }
      if (gStringTable)
      {
         if (!firstPass)
            names[n] = gStringTable->insert(reinterpret_cast<const char*>(text));
      }
      else
      {
         char* copy = static_cast<char*>(alloc.copyIn(text, length + 1));
         if (!firstPass)
            names[n] = copy;
      }
   }
   if (!alloc.checkGuards())
      return false;

   if (v < 23)
   {
      const S32* firstSkin = static_cast<const S32*>(takeRecords32(alloc, numDetails, 1));
      const S32* skinCountOf = static_cast<const S32*>(takeRecords32(alloc, numDetails, 1));
      if (!alloc.checkGuards())
         return false;
      for (S32 d = 0; d < numDetails; d++)
         if (firstSkin[d] < 0)
         {
            alloc.fail("a detail starts at a negative skin");
            return false;
         }
      for (TSMeshRegistryEntry& entry : registry)
         entry = TSMeshRegistryEntry();
      const S32 skinSkip = skipDetail > 0 && skipDetail < numDetails ? firstSkin[skipDetail] : 0;
      for (S32 j = 0; j < numSkins; j++)
      {
         TSMeshDecodeContext context{ alloc, registry, j, j < skinSkip, v };
         bool ok = true;
         TSMesh* skin = TSMesh::decodeMesh(TSMesh::SkinMeshType, context, ok);
         if (table)
         {
            table[slotCount + j] = skin;
            meshTypes[slotCount + j] = U8(skin ? TSMesh::SkinMeshType : TSMesh::NullMeshType);
         }
         if (!ok)
            return false;
      }
      if (!alloc.checkGuards())
         return false;
      meshes.count = slotCount + numSkins;
      if (!firstPass)
         convertSkinsToObjects(slotCount, numSkins, firstSkin, skinCountOf, numDetails);
   }

   // Versions 22 and 23 hold no ground frames: their sequences get no ground motion.
   if ((v == 22 || v == 23) && !firstPass)
      for (Sequence& sequence : sequences)
         sequence.firstGroundFrame = sequence.groundFrameCount = 0;

   if (v < 22 && !firstPass)
   {
      for (Sequence& sequence : sequences)
      {
         const S32 first = S32(groundTranslations.size());
         for (S32 i = 0; i < sequence.groundFrameCount; i++)
         {
            const S64 at = S64(sequence.firstGroundFrame) + i - numNodes;
            if (at < 0 || at >= S64(keyTranslations.size()) || at >= S64(keyRotations.size()))
            {
               alloc.fail("a ground frame names a missing node state");
               return false;
            }
            groundTranslations.push_back(keyTranslations[U32(at)]);
            groundRotations.push_back(keyRotations[U32(at)]);
         }
         sequence.firstGroundFrame = first;
         sequence.baseRotation -= numNodes;
         sequence.baseTranslation -= numNodes;
         sequence.baseScale = 0;
      }
   }
   return !alloc.failed();
}

void TSShape::convertSkinsToObjects(S32 firstSkinSlot, S32 skinCount, const S32* firstSkin, const S32* skinCountOf,
                                    S32 detailCount)
{
   TSMesh** area = meshes.address + firstSkinSlot;
   S32 remaining = 0;
   for (S32 s = 0; s < skinCount; s++)
      remaining += area[s] ? 1 : 0;
   Vector<TSMesh*> collected;
   const S32 oldObjectCount = objects.count;
   S32 newObjects = 0;
   while (remaining > 0)
   {
      Object object{ 0, 0, firstSkinSlot + S32(collected.size()), -1, -1, -1 };
      bool found = false;
      for (S32 d = 0; d < detailCount; d++)
      {
         TSMesh* skin = nullptr;
         for (S64 s = firstSkin[d]; s < S64(firstSkin[d]) + skinCountOf[d] && s < skinCount; s++)
            if (area[s])
            {
               skin = area[s];
               area[s] = nullptr;
               remaining--;
               found = true;
               break;
            }
         collected.push_back(skin);
         object.meshCount++;
      }
      while (object.meshCount > 0 && !collected.last())
      {
         collected.pop_back();
         object.meshCount--;
      }
      // Skins outside every detail's range are never taken: stop rather than loop.
      if (!found)
         break;
      if (object.meshCount > 0)
         objects[oldObjectCount + newObjects++] = object;
   }
   for (S32 s = 0; s < skinCount; s++)
      if (area[s])
         area[s]->~TSMesh();
   for (U32 k = 0; k < collected.size(); k++)
   {
      area[k] = collected[k];
      meshTypes[firstSkinSlot + k] = U8(collected[k] ? TSMesh::SkinMeshType : TSMesh::NullMeshType);
   }
   for (S32 k = S32(collected.size()); k < skinCount; k++)
      meshTypes[firstSkinSlot + k] = TSMesh::NullMeshType;
   meshes.count = firstSkinSlot + S32(collected.size());
   if (subshapeObjectCount.count == 1)
      subshapeObjectCount[0] += newObjects;
   objects.count += newObjects;
   for (S32 k = objectStates.count - 1; k >= oldObjectCount; k--)
      objectStates[k + newObjects] = objectStates[k];
   for (S32 k = oldObjectCount; k < oldObjectCount + newObjects; k++)
      objectStates[k] = { 1.0f, 0, 0 };
   objectStates.count += newObjects;
   for (Sequence& sequence : sequences)
      sequence.baseObjectState += newObjects;
}

bool TSShape::decodeBuffersAndInit(const U8* buffer32, U32 words32, const U8* buffer16, U32 count16, const U8* buffer8,
                                   U32 count8, bool report)
{
   TSShapeAlloc alloc;
   alloc.startReading(buffer32, words32, buffer16, count16, buffer8, count8, true);
   if (decodeBuffers(alloc, true))
   {
      memoryBlock = alloc.allocateShapeMemory();
      alloc.startReading(buffer32, words32, buffer16, count16, buffer8, count8, false);
      decodeBuffers(alloc, false);
   }
   else
   {
      // Nothing of the counting pass points into the block: forget its views of the buffer.
      clearLoaded();
   }
   // A buffer whose counts run past its end is refused without a message, as its meshes are.
   if (alloc.failed())
      return false;
   if (!validate(report))
      return false;
   init();
   return true;
}

bool TSShape::readSequencesAndMaterials(Stream& stream)
{
   // A sequence or material list that does not read is a damaged file: refused without a word, not
   // loaded half-read.
   U32 count = 0;
   if (!stream.read(&count))
      return false;
   // A sequence record takes at least 60 bytes.
   const U32 left =
      stream.hasCapability(Stream::StreamPosition) ? stream.getStreamSize() - stream.getPosition() : 0xFFFFFFFFu;
   if (count > left / 60 || count > MaxSequences)
      return false;
   sequences.setSize(count);
   for (Sequence& sequence : sequences)
      sequence = Sequence();
   for (U32 i = 0; i < count; i++)
      if (!sequences[i].read(stream, true))
         return false;
   delete materialList;
   materialList = new TSMaterialList;
   return materialList->read(stream);
}

bool TSShape::read(Stream& stream)
{
   U32 header = 0;
   if (!stream.read(&header))
   {
      Con::errorf("Error: bad shape file.");
      return false;
   }
   readVersion = S32(header & 0xFF);
   exporterVersion = S32(header >> 16);
   if (readVersion > currentVersion)
   {
      Con::errorf("Error: attempt to load a version %i dts-shape, can currently only load version %i and before.",
                  readVersion, currentVersion);
      return false;
   }
   fileVersion = readVersion;
   if (readVersion < 19)
      return readOldShape(stream);

   U32 head[3] = {};
   stream.read(&head[0]);
   stream.read(&head[1]);
   stream.read(&head[2]);
   const U32 left =
      stream.hasCapability(Stream::StreamPosition) ? stream.getStreamSize() - stream.getPosition() : MaxBufferBytes;
   if (stream.getStatus() != Stream::StreamOk)
   {
      Con::errorf("Error: bad shape file.");
      return false;
   }
   const U32 total = head[0], start16 = head[1], start8 = head[2];
   if (start16 > start8 || start8 > total || total > MaxBufferBytes / 4 || total > left / 4)
   {
      Con::errorf("Error: bad shape file (buffer head %u, %u, %u).", total, start16, start8);
      return false;
   }
   U8* buffer = static_cast<U8*>(Memory::alloc(size_t(total) * 4 + 4));
   bool ok = stream.read(total * 4, buffer);
   if (!ok)
      Con::errorf("Error: bad shape file (short buffer).");
   ok = ok && readSequencesAndMaterials(stream);
   ok = ok && decodeBuffersAndInit(buffer, start16, buffer + size_t(start16) * 4, (start8 - start16) * 2,
                                   buffer + size_t(start8) * 4, (total - start8) * 4, true);
   Memory::free(buffer);
   return ok;
}

TSShape* TSShape::constructFromStream(Stream* stream)
{
   TSShape* shape = new TSShape;
   if (!stream || !shape->read(*stream))
   {
      delete shape;
      return nullptr;
   }
   return shape;
}

namespace
{
   ResourceInstance* createShape(Stream* stream)
   {
      return TSShape::constructFromStream(stream);
   }
}

void installShapeResources()
{
   AssertFatal(gResourceManager, "installShapeResources: no resource manager");
   gResourceManager->registerExtension(".dts", createShape);
   Con::addVariable("$pref::TS::skipLoadDLs", TypeS32, &TSShape::smSkipLoadDLs);
   Con::addVariable("$pref::TS::UseTriangles", TypeBool, &TSShape::smUseTriangles);
}
