// volumeLight: a light object that also shows a visible shaft, a textured foot and a fan of
// additive slices spreading away from a virtual light behind the foot.
#pragma once

#include "dgl/textureHandle.h"
#include "game/vgLightObject.h"

class volumeLight : public vgLightObject
{
   typedef vgLightObject Parent;

public:
   /// Slice counts are drawn as at most MaxSubdivisions: a server's huge count would stall every frame.
   static constexpr S32 MaxSubdivisions = 256;

   volumeLight();
   ~volumeLight() override;
   DECLARE_CONOBJECT(volumeLight);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   void initObjectBox() override;

   void setLightTexture(const char* name);
   void setLpDistance(F32 value);
   void setShootDistance(F32 value);
   void setXExtent(F32 value);
   void setYExtent(F32 value);
   void setSubdivideU(S32 value);
   void setSubdivideV(S32 value);
   void setFootColour(const ColorF& colour);
   void setTailColour(const ColorF& colour);

   StringTableEntry getTextureName() const { return mTextureName; }
   bool hasTexture() const { return bool(mLightTexture); }
   F32 getLpDistance() const { return mLpDistance; }
   F32 getShootDistance() const { return mShootDistance; }
   F32 getXExtent() const { return mXExtent; }
   F32 getYExtent() const { return mYExtent; }
   S32 getSubdivideU() const { return mSubdivideU; }
   S32 getSubdivideV() const { return mSubdivideV; }
   const ColorF& getFootColour() const { return mFootColour; }
   const ColorF& getTailColour() const { return mTailColour; }

private:
   void renderVolume();
   /// Renews the object box and the render transform after a size changed.
   void renewBox();
   void changed();

   bool mAdded = false;
   U32 mLastRenderTime = 0;
   TextureHandle mLightTexture;
   StringTableEntry mTextureName;
   F32 mLpDistance = 8.0f;
   F32 mShootDistance = 15.0f;
   F32 mXExtent = 6.0f;
   F32 mYExtent = 6.0f;
   S32 mSubdivideU = 32;
   S32 mSubdivideV = 32;
   ColorF mFootColour = ColorF(1.0f, 1.0f, 1.0f, 0.2f);
   ColorF mTailColour = ColorF(0.0f, 0.0f, 0.0f, 0.0f);
};
