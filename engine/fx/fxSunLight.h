// A sun flare in the sky: a remote sprite far off in the sun's direction and a local one over
// everything that fades while the view to the sun is blocked; its channels follow key strings.
#pragma once

#include "dgl/textureHandle.h"
#include "game/fxBase/fxLight.h"
#include "math/color.h"
#include "sceneGraph/sceneState.h"
#include "sim/sceneObject.h"

class fxSunLight : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      fxSunLightConfigChangeMask = BIT(0),
   };
   /// Render image sort types of the two sprites.
   enum
   {
      LocalFlareSort = SceneRenderImage::SortLast,
      RemoteFlareSort = SceneRenderImage::SortFirst,
   };

   fxSunLight();
   ~fxSunLight() override;
   DECLARE_CONOBJECT(fxSunLight);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// Recounts the keys, restarts the channels on the virtual clock and repairs the blend mode.
   void resetAnimation();
   /// One animation step over the virtual time since the last one; moves the sun position.
   void animateSun();
   /// The sun's direction from the azimuth and elevation in degrees, folded over the poles and
   /// limited as drawn; the folded angles come back through the pointers when given.
   static Point3F sunDirection(F32 azimuth, F32 elevation, F32* drawnAzimuth = nullptr, F32* drawnElevation = nullptr);
   /// Takes azimuth and elevation from the scene's sun (special light 0).
   void followRealSun();
   /// Whether the local client's view reaches the sun position.
   bool isFlareVisible();
   /// Moves the local flare's fade by the last step's time towards shown or hidden.
   F32 advanceFlareFade();
   /// The sprites' half-size before fading: by the control object's eye distance to the sun.
   F32 flareHalfSize();

   void setFlareBitmaps(const char* local, const char* remote);
   /// Marks the settings for the next update on the server object.
   void settingsChanged();

   const TextureHandle& getLocalTexture() const { return mLocalFlareTexture; }
   const TextureHandle& getRemoteTexture() const { return mRemoteFlareTexture; }
   const Point3F& getSunPosition() const { return mSunPosition; }
   F32 getFlareFade() const { return mFlareFade; }
   const ColorF& getAnimColour() const { return mAnimColour; }
   F32 getAnimRotation() const { return mAnimRotation; }
   F32 getAnimSize() const { return mAnimSize; }
   F32 getAnimAzimuth() const { return mAnimAzimuth; }
   F32 getAnimElevation() const { return mAnimElevation; }

   // Script fields, in declaration order.
   bool mEnable = true;
   StringTableEntry mLocalFlareBitmap;
   StringTableEntry mRemoteFlareBitmap;
   F32 mSunAzimuth = 0.0f;
   F32 mSunElevation = 30.0f;
   bool mLockToRealSun = true;
   bool mFlareTP = true;
   ColorF mColour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 mBrightness = 1.0f;
   F32 mFlareSize = 1.0f;
   F32 mFadeTime = 0.1f;
   S32 mBlendMode = 0;
   bool mAnimColourOn = false, mAnimBrightnessOn = false, mAnimRotationOn = false, mAnimSizeOn = false,
        mAnimAzimuthOn = false, mAnimElevationOn = false;
   bool mLerpColour = true, mLerpBrightness = true, mLerpRotation = true, mLerpSize = true, mLerpAzimuth = true,
        mLerpElevation = true;
   bool mLinkFlareSize = false;
   bool mSingleColourKeys = true;
   ColorF mMinColour = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   ColorF mMaxColour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 mMinBrightness = 0.0f, mMaxBrightness = 1.0f;
   F32 mMinRotation = 0.0f, mMaxRotation = 359.0f;
   F32 mMinSize = 0.5f, mMaxSize = 1.0f;
   F32 mMinAzimuth = 0.0f, mMaxAzimuth = 359.0f;
   F32 mMinElevation = -30.0f, mMaxElevation = 210.0f;
   StringTableEntry mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRotationKeys, mSizeKeys, mAzimuthKeys,
      mElevationKeys;
   F32 mColourTime = 5.0f, mBrightnessTime = 5.0f, mRotationTime = 5.0f, mSizeTime = 5.0f, mAzimuthTime = 5.0f,
       mElevationTime = 5.0f;

private:
   typedef fxLight::Channel Channel;

   bool mAddedToScene = false;
   TextureHandle mLocalFlareTexture;
   TextureHandle mRemoteFlareTexture;
   F32 mLastStep = 0.0f;     ///< seconds of the last animation step, for the local fade
   U32 mLastAnimateTime = 0; ///< virtual milliseconds
   F32 mFlareFade = 0.0f;    ///< local flare: 0 hidden, 1 shown
   Point3F mSunPosition = Point3F(0.0f, 0.0f, 0.0f);
   ColorF mAnimColour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 mAnimBrightness = 1.0f, mAnimRotation = 0.0f, mAnimSize = 1.0f, mAnimAzimuth = 0.0f, mAnimElevation = 0.0f;
   Channel mColourChannel, mBrightnessChannel, mRotationChannel, mSizeChannel, mAzimuthChannel, mElevationChannel;
   U32 mRedCount = 0, mGreenCount = 0, mBlueCount = 0, mBrightnessCount = 0, mRotationCount = 0, mSizeCount = 0,
       mAzimuthCount = 0, mElevationCount = 0;
};
