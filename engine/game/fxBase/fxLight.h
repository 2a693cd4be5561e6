// fxLight: a placed point light whose colour, brightness, radius, offset and rotation follow key
// strings over time, with its datablock, a camera-facing flare that fades when the view to it is
// blocked and an editor icon; the base of the lighting pack's light objects.
#pragma once

#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "math/color.h"
#include "math/matrixF.h"
#include "sceneGraph/lightInfo.h"

class fxLightData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   fxLightData();
   DECLARE_CONOBJECT(fxLightData);
   static void declareFields();
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   /// The channel value of a key level: min + level x (max - min) x 0.04 (A min, Z max).
   static F32 keyValue(F32 level, F32 min, F32 max) { return min + level * (max - min) * 0.04f; }
   /// A key's level: A (or a) 0 .. Z 25; other characters extrapolate.
   static F32 keyLevel(char key);

   bool lightOn = true;
   F32 radius = 10.0f;
   F32 brightness = 1.0f;
   ColorF colour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   bool flareOn = false;
   bool flareTP = true;
   StringTableEntry flareBitmap;
   ColorF flareColour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   bool constantSizeOn = false;
   F32 constantSize = 1.0f;
   F32 nearSize = 3.0f;
   F32 farSize = 0.5f;
   F32 nearDistance = 10.0f;
   F32 farDistance = 30.0f;
   F32 fadeTime = 0.1f;
   S32 blendMode = 0;
   bool animColour = false;
   bool animBrightness = false;
   bool animRadius = false;
   bool animOffsets = false;
   bool animRotation = false;
   bool linkFlare = true;
   bool linkFlareSize = false;
   ColorF minColour = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   ColorF maxColour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 minBrightness = 0.0f;
   F32 maxBrightness = 1.0f;
   F32 minRadius = 0.1f;
   F32 maxRadius = 20.0f;
   Point3F startOffset = Point3F(-5.0f, 0.0f, 0.0f);
   Point3F endOffset = Point3F(5.0f, 0.0f, 0.0f);
   F32 minRotation = 0.0f;
   F32 maxRotation = 359.0f;
   bool singleColourKeys = true;
   StringTableEntry redKeys;
   StringTableEntry greenKeys;
   StringTableEntry blueKeys;
   StringTableEntry brightnessKeys;
   StringTableEntry radiusKeys;
   StringTableEntry offsetKeys;
   StringTableEntry rotationKeys;
   F32 colourTime = 5.0f;
   F32 brightnessTime = 5.0f;
   F32 radiusTime = 5.0f;
   F32 offsetTime = 5.0f;
   F32 rotationTime = 5.0f;
   bool lerpColour = true;
   bool lerpBrightness = true;
   bool lerpRadius = true;
   bool lerpOffset = true;
   bool lerpRotation = true;
};

class fxLight : public GameBase
{
   typedef GameBase Parent;

public:
   enum fxLightMasks
   {
      fxLightConfigChangeMask = BIT(0),
      fxLightAttachChange = BIT(1),
   };

   fxLight();
   ~fxLight() override;
   DECLARE_CONOBJECT(fxLight);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   bool queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   /// The editor's icon of every light, loaded by ghosts.
   static constexpr const char* IconTextureName = "common/lighting/fxlighticon.png";

   virtual void initObjectBox();
   /// Moves the light with what it is attached to; nothing here.
   virtual void updateAttachment() {}
   virtual GameBase* getAttachedObject() { return nullptr; }

   /// Recounts the keys, restarts the channels and repairs the datablock's flare values.
   void resetAnimation();
   /// One animation step over the real time since the last one.
   void animateLight();
   void setEnable(bool enable);
   /// This light's flare texture (kept per light: the datablock is shared); ghosts load it.
   void setFlareBitmap(const char* name);
   StringTableEntry getFlareBitmap() const { return mFlareBitmap; }
   /// Whether the local client's view reaches `position`, `attached` not counting as a blocker.
   bool isFlareVisible(const Point3F& position, GameBase* attached);
   /// Moves the flare's fade towards shown or hidden over the time since the last render;
   /// rendering runs it once a frame.
   F32 advanceFlareFade();
   F32 getFlareFade() const { return mFlareFade; }
   /// The flare's half-size by the distance from the camera, before fading.
   F32 flareHalfSize(F32 distance) const;
   const TextureHandle& getFlareTexture() const { return mFlareTexture; }
   const TextureHandle& getIconTexture() const { return mIconTexture; }

   /// The tick count the animation runs on (the virtual clock in ms), replaceable by tests.
   static U32 getTickCount();
   static void setTickCountSource(U32 (*source)());

   fxLightData* getLightData() const { return mLightDataBlock; }
   bool isEnabled() const { return mEnable; }
   const ColorF& getAnimColour() const { return mAnimColour; }
   F32 getAnimBrightness() const { return mAnimBrightness; }
   F32 getAnimRadius() const { return mAnimRadius; }
   const Point3F& getAnimPosition() const { return mAnimPosition; }
   const Point3F& getAnimOffset() const { return mAnimOffset; }
   F32 getAnimRotation() const { return mAnimRotation; }
   LightInfo& getLight() { return mLight; }

   /// One key-driven channel's clock; the sun light's channels run on these too.
   struct Channel
   {
      F32 elapsed = 0.0f;
      F32 rate = 0.0f; ///< keys per second
   };
   /// Advances a channel by dt; the key position p (integer part i, the next key j, fraction f).
   static void advanceChannel(Channel& channel, F32 time, F32 dt, bool lerp, F32& p);
   /// The value at key position p of a key string with `count` keys.
   static F32 channelValue(StringTableEntry keys, U32 count, F32 p, bool lerp, F32 min, F32 max);
   /// Advances a channel and reads its value, or `fallback` when the string has no keys.
   static F32 runChannel(Channel& channel, F32 time, F32 dt, bool lerp, StringTableEntry keys, U32 count, F32 min,
                         F32 max, F32 fallback);
   /// The key strings of a colour channel; with `single` the red keys drive all three.
   struct ColourKeys
   {
      StringTableEntry red, green, blue;
      U32 redCount, greenCount, blueCount;
      bool single;
   };
   /// Advances the colour channel and sets the components its keys drive between `min` and `max`;
   /// true when all three were set.
   static bool runColourChannel(Channel& channel, F32 time, F32 dt, bool lerp, const ColourKeys& keys,
                                const ColorF& min, const ColorF& max, ColorF& colour);

protected:
   fxLightData* mLightDataBlock = nullptr;
   bool mAddedToScene = false;
   TextureHandle mIconTexture;
   TextureHandle mFlareTexture;
   StringTableEntry mFlareBitmap = nullptr;
   F32 mFlareFade = 0.0f; ///< 0 hidden, 1 fully shown
   LightInfo mLight;
   U32 mLastAnimateTime = 0;
   U32 mLastRenderTime = 0;
   bool mAttached = false;
   S32 mAttachNode = 0;
   MatrixF mAttachTransform = MatrixF(true);
   bool mEnable = true;
   F32 mIconSize = 1.0f;
   ColorF mAnimColour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 mAnimBrightness = 1.0f;
   F32 mAnimRadius = 10.0f;
   Point3F mAnimPosition = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mAnimOffset = Point3F(0.0f, 0.0f, 0.0f);
   F32 mAnimRotation = 0.0f;
   Channel mColourChannel, mBrightnessChannel, mRadiusChannel, mOffsetChannel, mRotationChannel;
   U32 mRedKeys = 0, mGreenKeys = 0, mBlueKeys = 0, mBrightnessKeys = 0, mRadiusKeys = 0, mOffsetKeys = 0,
       mRotationKeys = 0;
};
