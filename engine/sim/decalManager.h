// Decals: textured quads laid on the client's surfaces, and the manager that ages, fades and draws them.
#pragma once

#include "sim/sceneObject.h"

/// What the manager needs of one kind of decal. The datablock that scripts write and servers send
/// (`DecalData`, a game datablock) carries it; the manager, below the game, sees only this part.
struct DecalKind
{
   F32 sizeX = 1.0f;               ///< half width along the quad's first axis
   F32 sizeY = 1.0f;               ///< half height along its second axis
   bool selfIlluminated = false;   ///< drawn with additive blending
   S32 lifeSpan = 0;               ///< milliseconds
   void* texture = nullptr;        ///< from WorldObjectHooks::loadTexture, on clients
   SimObject* datablock = nullptr; ///< the datablock that carries these values: decals sort by its id
};

/// One placed decal.
struct DecalInstance
{
   DecalKind* decalData;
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
   DecalKind* data;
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

   void addDecal(const Point3F& pos, Point3F normal, DecalKind* data);
   void addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, const Point3F& scale, DecalKind* data);
   void addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, const Point3F& scale, DecalKind* data,
                 U32 ownerKey);
   void addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, DecalKind* data);
   void removeDecal(U32 ownerKey);
   void dataDeleted(DecalKind* data);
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
