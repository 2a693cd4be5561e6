// A placed textured square standing in the object's XZ plane that spins about its up axis.
#pragma once

#include "dgl/textureHandle.h"
#include "math/color.h"
#include "sim/sceneObject.h"

class fxRenderObject : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      fxRenderObjectMask = BIT(0),
   };

   fxRenderObject();
   ~fxRenderObject() override;
   DECLARE_CONOBJECT(fxRenderObject);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   void onEditorEnable() override {}
   void onEditorDisable() override {}
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// Turns by the game time since the last call; nothing without a texture (the clock still
   /// moves on). Rendering runs it once a frame.
   void advanceSpin();
   F32 getSpinAngle() const { return mSpinAngle; }
   const TextureHandle& getTexture() const { return mTexture; }

   F32 mQuadSize = 5.0f;
   F32 mQuadRotateSpeed = 90.0f; ///< degrees per second
   StringTableEntry mTextureName;
   ColorI mObjColor = ColorI(255, 0, 0, 255); ///< carried along; the square is drawn white

private:
   void initObjectBox();
   /// Loads the named texture; a name outside the game's tree is refused.
   void loadTexture();

   U32 mLastRenderTime = 0; ///< virtual milliseconds
   TextureHandle mTexture;
   F32 mSpinAngle = 0.0f; ///< degrees, not wrapped
};
