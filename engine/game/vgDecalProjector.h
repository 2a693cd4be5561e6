// vgDecalProjector: a placed object that lays one decal where a ray along its z axis meets the
// terrain or an interior; the server finds the spot, every client lays the decal there. Its decal
// is its datablock, a DecalData.
#pragma once

#include "game/gameBase.h"

class DecalData;

class vgDecalProjector : public GameBase
{
   typedef GameBase Parent;

public:
   static constexpr F32 DropDistance = 100.0f;

   vgDecalProjector();
   ~vgDecalProjector() override;
   DECLARE_CONOBJECT(vgDecalProjector);

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   void setTransform(const MatrixF& mat) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;

   /// Server: casts the ray and keeps the hit; a client only forgets its drop.
   void findDropPoint();
   /// Client: replaces this projector's decal.
   void placeDecal();

   bool isDropValid() const { return mDropValid; }
   const Point3F& getDropPoint() const { return mDropPoint; }
   const Point3F& getDropNormal() const { return mDropNormal; }
   DecalData* getDecalData() const { return mDecalData; }

private:
   /// The key the decal manager files this projector's decal under: the object's id.
   U32 ownerKey() const { return getId(); }

   DecalData* mDecalData = nullptr; ///< the datablock seen as a DecalData; null for another kind
   bool mNeedsFirstDrop = true;
   bool mDropValid = false;
   Point3F mDropPoint = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mDropNormal = Point3F(0.0f, 0.0f, 0.0f);
};
