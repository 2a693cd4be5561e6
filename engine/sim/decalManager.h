// Decals: textured quads laid on the client's surfaces, their datablock, and the manager that ages, fades and draws them.
#pragma once

#include "console/core/consoleTypes.h"
#include "console/objects/simDatablock.h"
#include "sim/sceneObject.h"

DefineConsoleType(TypeDecalDataPtr) // DecalData*

   /// One kind of decal, sent to clients with the other datablocks.
   class DecalData : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   DecalData();
   ~DecalData() override;
   DECLARE_CONOBJECT(DecalData);
   static void declareFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[256]) override;

   /// The largest half size and life span taken from a server: far beyond any sensible decal.
   static constexpr F32 MaxSize = 1.0e4f;
   static constexpr S32 MaxLifeSpan = 24 * 60 * 60 * 1000;

   /// Whether a texture name stays inside the game tree: relative, without "..", drive or
   /// network prefixes or back slashes.
   static bool isGameTreeName(const char* name);

   F32 sizeX = 1.0f;
   F32 sizeY = 1.0f;
   StringTableEntry textureName;
   bool selfIlluminated = false;
   S32 lifeSpan;
   void* texture = nullptr; ///< from WorldObjectHooks::loadTexture, on clients
};

/// One placed decal.
struct DecalInstance
{
   DecalData* decalData;
   Point3F corners[4];
   U32 ownerKey;        ///< 0: none; never matched
   U32 allocTime;       ///< virtual milliseconds
   F32 fade;            ///< 0..1
   DecalInstance* next; ///< free-list link
};

/// One vertex of a drawn decal: 24 bytes, as the vertex arrays take it.
struct DecalVertex
{
   F32 x, y, z;
   F32 s, t;
   U8 color[4];
};

/// Decals drawn with one texture and blend mode; indices count from the batch's first vertex.
struct DecalBatch
{
   DecalData* data;
   bool selfIlluminated;
   U32 firstVertex;
   U32 firstIndex;
   U32 indexCount;
};

/// The client scene's one owner of placed decals.
class DecalManager : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      InstanceBlockSize = 256
   };

   DecalManager();
   ~DecalManager() override;
   DECLARE_CONOBJECT(DecalManager);
   static void consoleInit();

   void addDecal(const Point3F& pos, Point3F normal, DecalData* data);
   void addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, const Point3F& scale, DecalData* data);
   void addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, const Point3F& scale, DecalData* data,
                 U32 ownerKey);
   void addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, DecalData* data);
   void removeDecal(U32 ownerKey);
   void dataDeleted(DecalData* data);
   void freeOldestDecal();

   /// Ages the decals (fade and expiry) at the virtual time now.
   void ageDecals(U32 now);

   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   const Vector<DecalInstance*>& getDecals() const { return mDecals; }
   /// The vertices, indices and batches that draw the decals in order: a new batch at each change
   /// of datablock or blend mode, and where 16-bit indices would run out.
   void buildBatches(Vector<DecalVertex>& vertices, Vector<U16>& indices, Vector<DecalBatch>& batches) const;

   static bool smDecalsOn;
   static S32 smMaxNumDecals;
   static S32 smDecalTimeout;

private:
   DecalInstance* allocateInstance();
   void freeInstance(DecalInstance* instance);
   /// Makes room under the count limit; false when no decal may be added.
   bool makeRoom();
   void appendDecal(DecalInstance* instance, const Point3F& p, const Point3F& x, const Point3F& y);
   /// Removes, keeping order, every decal the test picks.
   template <class Test> void removeWhere(Test test);

   Vector<DecalInstance*> mDecals;
   bool mNeedsSort = false;
   Vector<DecalInstance*> mInstanceBlocks;
   DecalInstance* mFreeInstances = nullptr;
};

extern DecalManager* gDecalManager;
