// The sun light and its flares: direction, animation on the virtual clock, the fade of the local
// flare and the ghost update.
//
// Ghost update (fxSunLight::packUpdate), after NetObject's (nothing):
//   flag (mask & 0x1), then when set:
//   transform            position 3 x F32, rotation as a quaternion
//   Enable               byte
//   LocalFlareBitmap     string (255)
//   RemoteFlareBitmap    string (255)
//   SunAzimuth, SunElevation           F32
//   FlareTP              byte
//   Colour               4 bytes (channel x 255 + 0.5)
//   Brightness, FlareSize, FadeTime    F32
//   BlendMode            32 bits
//   14 flags             AnimColour .. AnimElevation, LerpColour .. LerpElevation, LinkFlareSize,
//                        SingleColourKeys
//   MinColour, MaxColour 4 bytes each
//   10 x F32             Min/Max Brightness, Rotation, Size, Azimuth, Elevation
//   8 strings            Red, Green, Blue, Brightness, Rotation, Size, Azimuth, Elevation keys
//   6 x F32              Colour, Brightness, Rotation, Size, Azimuth, Elevation times
//   LockToRealSun        byte
#include "fx/fxSunLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/fxBase/fxFlareSprite.h"
#include "game/fxBase/fxWireValues.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "lighting/lightManager.h"
#include "math/mathUtils.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/netConnection.h"

// Draws a sun as two camera-facing flare sprites, one cut off by the depth buffer and one drawn
// over the scene and faded by a line-of-sight test. The server object holds the settings and sends
// them as one block; unpackUpdate stores them on the ghost, reloads the textures and restarts the
// animation. In a frame, queueRenderImages queues both flares, and renderObject advances the
// animation in the remote pass, leaving position, colour, size and time step in members that the
// local pass reads. The remote image therefore has to be drawn first. Script setters change a
// field and mark the block for sending.
IMPLEMENT_CO_NETOBJECT_V1(fxSunLight);

namespace sunLight
{
   // The second factor is 1/180, so 90 degrees become about 1.5708 radians.
   constexpr F32 DegreesToRadians = 3.14159265f * 0.0055555557f;

   using fxWire::keyCount;
   using fxWire::readByte;
   using fxWire::writeByte;

   /// A channel's time as the rate and the advance use it. One of 0 or less, or no number, would
   /// divide by zero or read before the first key: it takes the light's smallest time.
   F32 stepTime(F32 time)
   {
      // The comparison is also false for a value that is not a number, so that case takes the
      // smallest time too.
      return time > 0.0f ? time : fxWire::MinChannelTime;
   }

   /// Advances a channel by its time as set and reads its value, or `fallback` when the string has
   /// no keys.
   F32 runChannel(fxLight::Channel& channel, F32 time, F32 dt, bool lerp, StringTableEntry keys, U32 count, F32 min,
                  F32 max, F32 fallback)
   {
      return fxLight::runChannel(channel, stepTime(time), dt, lerp, keys, count, min, max, fallback);
   }
}

fxSunLight::fxSunLight()
{
   // Two of these types, StaticObjectType and StaticTSObjectType, are in the ray mask of
   // isFlareVisible, which is why that method has to shrink the sun's own box before it casts.
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   // Ghostable lets clients receive the object, and ScopeAlways keeps it in scope wherever the
   // player stands, as a sun has no place one could walk away from.
   mNetFlags |= Ghostable | ScopeAlways;
   mLocalFlareBitmap = mRemoteFlareBitmap = gStringTable->insert("common/lighting/corona");
   mRedKeys = mGreenKeys = mBlueKeys = mBrightnessKeys = mRotationKeys = mSizeKeys = gStringTable->insert("AZA");
   mAzimuthKeys = mElevationKeys = gStringTable->insert("AZ");
   // This has to follow the key strings, because the key counts and rates are computed from them.
   resetAnimation();
}

fxSunLight::~fxSunLight() = default;

// The fields are bound to the members by offset, so a write to one passes through neither
// settingsChanged nor resetAnimation. For edits made in the inspector, afterInspectorApply calls
// both.
void fxSunLight::declareFields()
{
   Parent::declareFields();
   addGroup("Debugging");
   addField("Enable", TypeBool, Offset(mEnable, fxSunLight));
   endGroup("Debugging");
   addGroup("Media");
   addField("LocalFlareBitmap", TypeFilename, Offset(mLocalFlareBitmap, fxSunLight));
   addField("RemoteFlareBitmap", TypeFilename, Offset(mRemoteFlareBitmap, fxSunLight));
   endGroup("Media");
   addGroup("Sun Orbit");
   addField("SunAzimuth", TypeF32, Offset(mSunAzimuth, fxSunLight));
   addField("SunElevation", TypeF32, Offset(mSunElevation, fxSunLight));
   addField("LockToRealSun", TypeBool, Offset(mLockToRealSun, fxSunLight));
   endGroup("Sun Orbit");
   addGroup("Lens Flare");
   addField("FlareTP", TypeBool, Offset(mFlareTP, fxSunLight));
   addField("Colour", TypeColorF, Offset(mColour, fxSunLight));
   addField("Brightness", TypeF32, Offset(mBrightness, fxSunLight));
   addField("FlareSize", TypeF32, Offset(mFlareSize, fxSunLight));
   addField("FadeTime", TypeF32, Offset(mFadeTime, fxSunLight));
   // A blend mode outside 0 to 2 can be stored here; resetAnimation turns it into 0.
   addField("BlendMode", TypeS32, Offset(mBlendMode, fxSunLight));
   endGroup("Lens Flare");
   addGroup("Animation Options");
   addField("AnimColour", TypeBool, Offset(mAnimColourOn, fxSunLight));
   addField("AnimBrightness", TypeBool, Offset(mAnimBrightnessOn, fxSunLight));
   addField("AnimRotation", TypeBool, Offset(mAnimRotationOn, fxSunLight));
   addField("AnimSize", TypeBool, Offset(mAnimSizeOn, fxSunLight));
   addField("AnimAzimuth", TypeBool, Offset(mAnimAzimuthOn, fxSunLight));
   addField("AnimElevation", TypeBool, Offset(mAnimElevationOn, fxSunLight));
   addField("LerpColour", TypeBool, Offset(mLerpColour, fxSunLight));
   addField("LerpBrightness", TypeBool, Offset(mLerpBrightness, fxSunLight));
   addField("LerpRotation", TypeBool, Offset(mLerpRotation, fxSunLight));
   addField("LerpSize", TypeBool, Offset(mLerpSize, fxSunLight));
   addField("LerpAzimuth", TypeBool, Offset(mLerpAzimuth, fxSunLight));
   addField("LerpElevation", TypeBool, Offset(mLerpElevation, fxSunLight));
   addField("LinkFlareSize", TypeBool, Offset(mLinkFlareSize, fxSunLight));
   addField("SingleColourKeys", TypeBool, Offset(mSingleColourKeys, fxSunLight));
   endGroup("Animation Options");
   addGroup("Animation Extents");
   addField("MinColour", TypeColorF, Offset(mMinColour, fxSunLight));
   addField("MaxColour", TypeColorF, Offset(mMaxColour, fxSunLight));
   addField("MinBrightness", TypeF32, Offset(mMinBrightness, fxSunLight));
   addField("MaxBrightness", TypeF32, Offset(mMaxBrightness, fxSunLight));
   addField("MinRotation", TypeF32, Offset(mMinRotation, fxSunLight));
   addField("MaxRotation", TypeF32, Offset(mMaxRotation, fxSunLight));
   addField("MinSize", TypeF32, Offset(mMinSize, fxSunLight));
   addField("MaxSize", TypeF32, Offset(mMaxSize, fxSunLight));
   addField("MinAzimuth", TypeF32, Offset(mMinAzimuth, fxSunLight));
   addField("MaxAzimuth", TypeF32, Offset(mMaxAzimuth, fxSunLight));
   addField("MinElevation", TypeF32, Offset(mMinElevation, fxSunLight));
   addField("MaxElevation", TypeF32, Offset(mMaxElevation, fxSunLight));
   endGroup("Animation Extents");
   addGroup("Animation Keys");
   addField("RedKeys", TypeString, Offset(mRedKeys, fxSunLight));
   addField("GreenKeys", TypeString, Offset(mGreenKeys, fxSunLight));
   addField("BlueKeys", TypeString, Offset(mBlueKeys, fxSunLight));
   addField("BrightnessKeys", TypeString, Offset(mBrightnessKeys, fxSunLight));
   addField("RotationKeys", TypeString, Offset(mRotationKeys, fxSunLight));
   addField("SizeKeys", TypeString, Offset(mSizeKeys, fxSunLight));
   addField("AzimuthKeys", TypeString, Offset(mAzimuthKeys, fxSunLight));
   addField("ElevationKeys", TypeString, Offset(mElevationKeys, fxSunLight));
   endGroup("Animation Keys");
   addGroup("Animation Times");
   addField("ColourTime", TypeF32, Offset(mColourTime, fxSunLight));
   addField("BrightnessTime", TypeF32, Offset(mBrightnessTime, fxSunLight));
   addField("RotationTime", TypeF32, Offset(mRotationTime, fxSunLight));
   addField("SizeTime", TypeF32, Offset(mSizeTime, fxSunLight));
   addField("AzimuthTime", TypeF32, Offset(mAzimuthTime, fxSunLight));
   addField("ElevationTime", TypeF32, Offset(mElevationTime, fxSunLight));
   endGroup("Animation Times");
}

bool fxSunLight::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The box reaches 100000 units to each side of the object, so that the sun is not culled when
   // the camera looks away from the place where the object stands. The flare is drawn at
   // mSunPosition, not there.
   mObjBox.min.set(-1.0e5f, -1.0e5f, -1.0e5f);
   mObjBox.max.set(1.0e5f, 1.0e5f, 1.0e5f);
   updateWorldBox();
   setRenderTransform(getTransform());
   addToScene();
   mAddedToScene = true;
   if (isGhost())
   {
      // A flare texture missing while the client may still ask for it fails the add, so that it is.
      const U32 mark = NetConnection::missingFilesMark();
      // The names are handed back to the method that stores them because it also loads the
      // textures. That works here and not earlier, as it loads nothing until the object counts as
      // added.
      setFlareBitmaps(mLocalFlareBitmap, mRemoteFlareBitmap);
      // An empty name means that no flare is wanted and does not count as lacking. A name that was
      // given but left an empty handle does.
      const bool lacksTexture =
         (mLocalFlareBitmap[0] && !mLocalFlareTexture) || (mRemoteFlareBitmap[0] && !mRemoteFlareTexture);
      // Both conditions are needed: a texture that failed without a missing file being noted since
      // the mark does not stop the sun from being added, and it then runs without that flare.
      if (lacksTexture && NetConnection::lacksFilesSince(mark))
         return false;
   }
   return true;
}

void fxSunLight::onRemove()
{
   removeFromScene();
   mAddedToScene = false;
   if (isGhost())
   {
      // Assigning empty handles gives up this object's hold on the textures; a server object has
      // none loaded.
      mLocalFlareTexture = TextureHandle();
      mRemoteFlareTexture = TextureHandle();
   }
   Parent::onRemove();
}

void fxSunLight::afterInspectorApply()
{
   // The counts and rates are derived from the keys and times, so edited values take effect after
   // this call. It also corrects the blend mode, and the corrected value is what goes to the
   // clients.
   resetAnimation();
   Parent::afterInspectorApply();
   settingsChanged();
}

void fxSunLight::settingsChanged()
{
   // Settings travel from the server to its ghosts, so a ghost has nothing to mark. That lets code
   // that runs on either side, such as followRealSun, call this method without a test of its own.
   if (!isGhost())
      markDirty(fxSunLightConfigChangeMask);
}

void fxSunLight::setFlareBitmaps(const char* local, const char* remote)
{
   // A null name is stored as an empty string, so later code can look at the first character
   // without testing the pointer.
   mLocalFlareBitmap = gStringTable->insert(local ? local : "");
   mRemoteFlareBitmap = gStringTable->insert(remote ? remote : "");
   // The server needs just the names: it marks them for sending and leaves the loading to the
   // ghosts.
   if (!isGhost())
   {
      settingsChanged();
      return;
   }
   // Returns an empty handle for an empty or a refused name, which renderObject takes as a flare
   // not to draw.
   auto load = [](StringTableEntry name)
   {
      if (!name[0])
         return TextureHandle();
      // The name comes from the server: only the game's own tree may be read.
      if (!ResourceManager::isValidWriteFileName(name))
      {
         Con::errorf("fxSunLight: refused the flare texture name '%s'", name);
         return TextureHandle();
      }
      return TextureHandle(name, NoMipTexture, true);
   };
   // The old textures go before the early return and before the loads, so a new name that is
   // empty, refused or not loaded yet does not leave the previous flare on screen.
   mLocalFlareTexture = TextureHandle();
   mRemoteFlareTexture = TextureHandle();
   // A ghost's first update comes before its add, which loads the textures when files are asked for.
   if (!isProperlyAdded())
      return;
   mLocalFlareTexture = load(mLocalFlareBitmap);
   mRemoteFlareTexture = load(mRemoteFlareBitmap);
}

//--- animation ------------------------------------------------------------------------------------------

void fxSunLight::resetAnimation()
{
   // The counts are cached here and have to be taken before the rates below, which use them.
   // animateSun compares them with the current strings again.
   mRedCount = sunLight::keyCount(mRedKeys);
   mGreenCount = sunLight::keyCount(mGreenKeys);
   mBlueCount = sunLight::keyCount(mBlueKeys);
   mBrightnessCount = sunLight::keyCount(mBrightnessKeys);
   mRotationCount = sunLight::keyCount(mRotationKeys);
   mSizeCount = sunLight::keyCount(mSizeKeys);
   mAzimuthCount = sunLight::keyCount(mAzimuthKeys);
   mElevationCount = sunLight::keyCount(mElevationKeys);
   // A channel without keys never reads them: its rate stays 0.
   auto rate = [](U32 count, F32 time) { return count ? F32(count - 1) / sunLight::stepTime(time) : 0.0f; };
   // A rate is the number of steps between keys divided by the channel's time: a count of 3 over 5
   // seconds gives (3 - 1) / 5 = 0.4 keys a second, and a single key gives 0. The three colour
   // strings share one channel, whose rate comes from the red count alone.
   mColourChannel.rate = rate(mRedCount, mColourTime);
   mBrightnessChannel.rate = rate(mBrightnessCount, mBrightnessTime);
   mRotationChannel.rate = rate(mRotationCount, mRotationTime);
   mSizeChannel.rate = rate(mSizeCount, mSizeTime);
   mAzimuthChannel.rate = rate(mAzimuthCount, mAzimuthTime);
   mElevationChannel.rate = rate(mElevationCount, mElevationTime);
   // The channels start again together. Since unpackUpdate ends in this method, a settings change
   // from the server restarts the animation on the client, whichever field was changed.
   for (Channel* channel : { &mColourChannel, &mBrightnessChannel, &mRotationChannel, &mSizeChannel, &mAzimuthChannel,
                             &mElevationChannel })
      channel->elapsed = 0.0f;
   // Without this, the first step after a reset would include the time that passed before it.
   mLastAnimateTime = Platform::getVirtualMilliseconds();
   // The cast turns a negative mode into a large number, so one test covers both ends: -1 becomes
   // 4294967295 and is replaced by 0.
   if (U32(mBlendMode) > 2)
      mBlendMode = 0;
}

// Takes degrees and returns the direction from the viewer to the sun. The angles are folded, then
// limited, then converted; the optional outputs receive the folded and limited angles, still in
// degrees.
Point3F fxSunLight::sunDirection(F32 azimuth, F32 elevation, F32* drawnAzimuth, F32* drawnElevation)
{
   F32 a = azimuth;
   F32 e = elevation;
   // Past the zenith or the nadir the sun stands on the other side.
   if (e < -90.0f || e > 90.0f)
   {
      // An elevation of 100 at azimuth 30 becomes 80 at azimuth 210, and -100 at azimuth 200
      // becomes -80 at azimuth 20. The half turn is added or subtracted so that an azimuth from 0
      // to 360 stays in that range.
      e = e < -90.0f ? -180.0f - e : 180.0f - e;
      a = a < 180.0f ? a + 180.0f : a - 180.0f;
   }
   // The azimuth is limited, not wrapped: 359.5 and 400 both give 359, and a negative one gives 0.
   a = std::min(a, 359.0f);
   // Written as a negated comparison so that an azimuth that is not a number also ends up as 0.
   if (!(a > 0.0f))
      a = 0.0f;
   // The fold above is done once, so a far-off elevation can still be large: 600 folds to -420 and
   // is cut to -360 here.
   e = std::clamp(e, -360.0f, 360.0f);
   // Either output pointer may be null when the caller does not want that angle.
   if (drawnAzimuth)
      *drawnAzimuth = a;
   if (drawnElevation)
      *drawnElevation = e;
   Point3F direction;
   MathUtils::vectorFromAngles(direction, a * sunLight::DegreesToRadians, e * sunLight::DegreesToRadians);
   return direction;
}

// Computes the state of one frame from the settings. renderObject calls it in the remote pass, and
// the results stay in members for both flares. A second call in the same frame would set mLastStep
// to the little time since the first and slow the local flare's fade.
void fxSunLight::animateSun()
{
   const U32 now = Platform::getVirtualMilliseconds();
   // The unsigned subtraction still gives the right difference when the millisecond clock wraps
   // around. A gap of 16 ms becomes 0.016 seconds.
   const F32 dt = F32(U32(now - mLastAnimateTime)) * 0.001f;
   mLastAnimateTime = now;
   // Kept for advanceFlareFade, which runs later in the frame, in the local pass.
   mLastStep = dt;
   // The key counts are those of the last reset; a string set since may be shorter.
   const U32 red = std::min(mRedCount, sunLight::keyCount(mRedKeys));
   const U32 green = std::min(mGreenCount, sunLight::keyCount(mGreenKeys));
   const U32 blue = std::min(mBlueCount, sunLight::keyCount(mBlueKeys));

   const fxLight::ColourKeys colourKeys = { mRedKeys, mGreenKeys, mBlueKeys, red, green, blue, mSingleColourKeys };
   // With the animation switched off the channel is not run at all, so its position stands still
   // and continues from there when switched on again. The plain colour is used then, and also when
   // the channel reports that it has no result.
   if (!mAnimColourOn || !fxLight::runColourChannel(mColourChannel, sunLight::stepTime(mColourTime), dt, mLerpColour,
                                                    colourKeys, mMinColour, mMaxColour, mAnimColour))
      mAnimColour = mColour;

   // The fixed brightness serves both with the animation off and as the fallback for a string
   // without keys.
   mAnimBrightness = mBrightness;
   if (mAnimBrightnessOn)
      mAnimBrightness = sunLight::runChannel(mBrightnessChannel, mBrightnessTime, dt, mLerpBrightness, mBrightnessKeys,
                                             std::min(mBrightnessCount, sunLight::keyCount(mBrightnessKeys)),
                                             mMinBrightness, mMaxBrightness, mBrightness);
   // Brightness is folded into the colour and leaves alpha alone: a red of 0.8 at brightness 0.5
   // is drawn as 0.4. The luminance used by LinkFlareSize therefore includes brightness as well.
   mAnimColour.red *= mAnimBrightness;
   mAnimColour.green *= mAnimBrightness;
   mAnimColour.blue *= mAnimBrightness;

   // There is no fixed rotation setting, so the flare is unturned while the animation is off.
   // Switched on without keys, it takes the minimum rotation.
   mAnimRotation = 0.0f;
   if (mAnimRotationOn)
      mAnimRotation = sunLight::runChannel(mRotationChannel, mRotationTime, dt, mLerpRotation, mRotationKeys,
                                           std::min(mRotationCount, sunLight::keyCount(mRotationKeys)), mMinRotation,
                                           mMaxRotation, mMinRotation);
   // The fixed size holds only while the animation is off; an animated size without keys falls
   // back to the minimum, not to FlareSize.
   mAnimSize = mFlareSize;
   if (mAnimSizeOn)
      mAnimSize =
         sunLight::runChannel(mSizeChannel, mSizeTime, dt, mLerpSize, mSizeKeys,
                              std::min(mSizeCount, sunLight::keyCount(mSizeKeys)), mMinSize, mMaxSize, mMinSize);
   // The 0 set here is not used for the direction: with the animation off, the call to
   // sunDirection below takes mSunAzimuth. The elevation works the same way.
   mAnimAzimuth = 0.0f;
   if (mAnimAzimuthOn)
      mAnimAzimuth = sunLight::runChannel(mAzimuthChannel, mAzimuthTime, dt, mLerpAzimuth, mAzimuthKeys,
                                          std::min(mAzimuthCount, sunLight::keyCount(mAzimuthKeys)), mMinAzimuth,
                                          mMaxAzimuth, mMinAzimuth);
   mAnimElevation = 0.0f;
   if (mAnimElevationOn)
      mAnimElevation = sunLight::runChannel(mElevationChannel, mElevationTime, dt, mLerpElevation, mElevationKeys,
                                            std::min(mElevationCount, sunLight::keyCount(mElevationKeys)),
                                            mMinElevation, mMaxElevation, mMinElevation);

   // Animated angles win over the fixed ones, and so also over the ones that followRealSun writes,
   // since it writes to the fixed fields.
   const Point3F direction =
      sunDirection(mAnimAzimuthOn ? mAnimAzimuth : mSunAzimuth, mAnimElevationOn ? mAnimElevation : mSunElevation);
   GameConnection* connection = GameConnection::getConnectionToServer();
   MatrixF eye;
   // The sun is placed relative to the camera, so it does not shift as the viewer moves. It stands
   // just inside the fog distance: at 1000 it is 999 units away. Without a connection, a scene
   // graph or a camera transform, the last position is kept.
   if (connection && gClientSceneGraph && connection->getControlCameraTransform(0.0f, &eye))
      mSunPosition = eye.getPosition() + direction * (gClientSceneGraph->getFogDistance() * 0.999f);
}

void fxSunLight::followRealSun()
{
   LightManager* manager = LightManager::getClient();
   // Without a light manager the angles set before stay in force.
   if (!manager)
      return;
   const LightInfo* sun = manager->getSpecialLight(0);
   F32 yaw = 0.0f, pitch = 0.0f;
   // The light's direction points away from the sun, so it is reversed to get the way towards it.
   const Point3F toSun = -sun->direction;
   MathUtils::anglesFromVector(toSun, yaw, pitch);
   // The last factor is 1/pi, which makes this a conversion from radians to degrees: 0.7854 gives
   // about 45. The fields hold degrees, as sunDirection expects.
   mSunElevation = pitch * 180.0f * 0.31830987f;
   mSunAzimuth = yaw * 180.0f * 0.31830987f;
   settingsChanged();
}

//--- the local flare's fade -----------------------------------------------------------------------------

bool fxSunLight::isFlareVisible()
{
   // Casts a ray from the viewer's eye to the sun position computed by animateSun and reports
   // whether nothing stands between. Collision and box are changed for the cast and put back
   // before returning.
   Point3F eye;
   ShapeBase* control = fxFlareSprite::viewer(mFlareTP, &eye);
   // Without a viewer the flare counts as hidden, so it fades out.
   if (!control)
      return false;
   // The answer is kept so that disabling and enabling collision stay paired around the cast.
   const bool firstPerson = control->isFirstPerson();
   // In first person the ray starts inside the player's own body, which would block it. In third
   // person the body stays solid and can hide the sun.
   if (firstPerson)
      control->disableCollision();
   // The sun's own box spans the world: it must not stand in its own way.
   const Box3F box = mObjBox;
   // A box of one unit around the object's position replaces the huge one while the ray is cast.
   mObjBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjBox.max.set(0.5f, 0.5f, 0.5f);
   // The world boxes are derived from the object box, so both have to be computed again after the
   // change, and once more after it is put back.
   updateWorldBox();
   updateRenderWorldBox();
   RayInfo info;
   const U32 mask = StaticObjectType | TerrainObjectType | InteriorObjectType | ShapeBaseObjectType | PlayerObjectType |
                    ItemObjectType | StaticTSObjectType;
   const bool hit = gClientContainer.castRay(eye, mSunPosition, mask, &info);
   // The full box has to return whether the ray hit or not; with the small one left in place, the
   // sun would be culled whenever the camera did not see the object's own position.
   mObjBox = box;
   updateWorldBox();
   updateRenderWorldBox();
   if (firstPerson)
      control->enableCollision();
   return !hit;
}

// Moves the fade towards 1 while the sun is seen and towards 0 while it is hidden, then returns
// it. A step of 0.05 seconds with a fade time of 0.5 moves it by 0.1, so a full fade takes ten
// such frames. It has to run once a frame, since each call applies the whole step.
F32 fxSunLight::advanceFlareFade()
{
   // A fade time of no number, or of 0 in a frame where no time passed, would make the fade none from
   // then on: such a step moves nothing.
   F32 step = mLastStep / mFadeTime;
   // A fade time of 0 in a frame where time did pass gives an infinite step instead, and the
   // limits below turn that into an immediate switch to 1 or 0.
   if (std::isnan(step))
      step = 0.0f;
   if (isFlareVisible())
   {
      if (mFlareFade < 1.0f)
         mFlareFade = std::min(mFlareFade + step, 1.0f);
   }
   else if (mFlareFade > 0.0f)
      mFlareFade = std::max(mFlareFade - step, 0.0f);
   return mFlareFade;
}

// Half the edge of the flare's quad in world units, before fade and luminance. A result of 0 means
// that the sun cannot be shown, and renderObject then draws nothing.
F32 fxSunLight::flareHalfSize()
{
   GameConnection* connection = GameConnection::getConnectionToServer();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   Point3F screen;
   // Tested below before it is used as a divisor; the negated comparison also refuses a scale that
   // is not a number.
   const F32 pixelScale = dgl::getPixelScale();
   if (!control || !(pixelScale > 0.0f) || !dgl::pointToScreen(mSunPosition, screen))
      return 0.0f;
   MatrixF eye;
   control->getEyeTransform(&eye);
   // Growing the quad with the distance keeps its size on screen the same however far out the sun
   // was placed. At distance 1000, a pixel scale of 500 and a size of 4, this gives 1000 / 500 x
   // 0.5 x 4 = 4.
   return (mSunPosition - eye.getPosition()).len() / pixelScale * 0.5f * mAnimSize;
}

//--- rendering ------------------------------------------------------------------------------------------

bool fxSunLight::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // A disabled sun returns before it takes the render pass, so nothing is queued, animated or
   // followed.
   if (!mEnable || !takeRenderPass(state, stateKey))
      return false;
   if (state->isObjectRendered(this))
   {
      // One object queues two images that differ in their sort type, which is how renderObject
      // tells the flares apart. The order in which they are drawn matters, as the local flare uses
      // what the remote pass computed.
      for (U32 sort : { U32(RemoteFlareSort), U32(LocalFlareSort) })
      {
         state->insertObjectImage(this, true, sort);
      }
   }
   // The angles are written while images are being queued, so animateSun already finds them when
   // the flares are drawn.
   if (mLockToRealSun)
      followRealSun();
   return false;
}

void fxSunLight::renderObject(SceneState* state, SceneRenderImage* image)
{
   // A call without an image counts as the remote flare and so also advances the animation.
   const bool local = image && image->sortType == LocalFlareSort;
   // This comes before the texture test below: the local flare needs the new position, colour and
   // time step even when there is no remote texture.
   if (!local)
      animateSun();
   const TextureHandle& texture = local ? mLocalFlareTexture : mRemoteFlareTexture;
   // Leaves before begin has changed any state, so there is nothing to restore. Without a local
   // texture the fade does not advance either.
   if (!texture)
      return;

   // The returned viewport has to reach end at the bottom, so there must be no return between the
   // two calls.
   const RectI viewport = fxFlareSprite::begin(state);
   F32 size = flareHalfSize();
   MatrixF at = getTransform();
   at.setPosition(mSunPosition);
   fxFlareSprite::faceCameraAt(at);
   // The flare must not write depth, or its whole quad would hide things drawn later behind it,
   // even where the texture is dark. Depth writing is switched on again below.
   glDepthMask(GL_FALSE);
   // The local flare lies over the whole scene, and the ray test decides whether it shows. The
   // remote one is left to the depth test, so hills and buildings cut into it piece by piece.
   if (local)
      glDisable(GL_DEPTH_TEST);
   else
      glEnable(GL_DEPTH_TEST);
   fxFlareSprite::setBlendMode(mBlendMode, "fxSunLight");
   // Multiplies the texture by the colour set with glColor3f; without it the animated colour might
   // not show.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

   // The fade shrinks the flare and leaves its colour alone. At a fade of 0 the size is 0 and the
   // quad is skipped.
   if (local)
      size *= advanceFlareFade();
   // A darker sun gets a smaller flare. As the colour already includes brightness, a brightness of
   // 0 makes the flare vanish.
   if (mLinkFlareSize)
      size *= fxFlareSprite::luminance(mAnimColour);
   // Only the drawing is skipped for an empty size; the state below is restored either way.
   if (size > 0.0f)
   {
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      glColor3f(mAnimColour.red, mAnimColour.green, mAnimColour.blue);
      fxFlareSprite::drawQuad(size, mAnimRotation);
   }
   glDepthMask(GL_TRUE);
   fxFlareSprite::end(viewport);
}

//--- the ghost update -----------------------------------------------------------------------------------

U32 fxSunLight::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // The flag is written even when nothing has changed, because the reader expects it. What
   // follows has to keep the same order and types as in unpackUpdate, since the stream carries no
   // field names.
   if (!stream->writeFlag(mask & fxSunLightConfigChangeMask))
      return retMask;
   stream->writeAffineTransform(getTransform().m);
   sunLight::writeByte(stream, mEnable);
   // A missing name is sent as an empty string, so the reader still finds a string in this place.
   stream->writeString(mLocalFlareBitmap ? mLocalFlareBitmap : "");
   stream->writeString(mRemoteFlareBitmap ? mRemoteFlareBitmap : "");
   stream->write(mSunAzimuth);
   stream->write(mSunElevation);
   sunLight::writeByte(stream, mFlareTP);
   stream->write(mColour);
   stream->write(mBrightness);
   stream->write(mFlareSize);
   stream->write(mFadeTime);
   stream->write(mBlendMode);
   // The order of this list is the wire format; a flag added or moved here needs the same change
   // in unpackUpdate.
   for (bool flag :
        { mAnimColourOn, mAnimBrightnessOn, mAnimRotationOn, mAnimSizeOn, mAnimAzimuthOn, mAnimElevationOn, mLerpColour,
          mLerpBrightness, mLerpRotation, mLerpSize, mLerpAzimuth, mLerpElevation, mLinkFlareSize, mSingleColourKeys })
      stream->writeFlag(flag);
   stream->write(mMinColour);
   stream->write(mMaxColour);
   for (F32 value : { mMinBrightness, mMaxBrightness, mMinRotation, mMaxRotation, mMinSize, mMaxSize, mMinAzimuth,
                      mMaxAzimuth, mMinElevation, mMaxElevation })
      stream->write(value);
   for (StringTableEntry keys :
        { mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRotationKeys, mSizeKeys, mAzimuthKeys, mElevationKeys })
      stream->writeString(keys ? keys : "");
   for (F32 value : { mColourTime, mBrightnessTime, mRotationTime, mSizeTime, mAzimuthTime, mElevationTime })
      stream->write(value);
   sunLight::writeByte(stream, mLockToRealSun);
   // The settings block goes out whole, so nothing of this class is left over for a later update;
   // the mask returned is the parent's.
   return retMask;
}

void fxSunLight::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   // The transform and the two bitmap names are held in locals until the whole update has been
   // read and the stream found valid.
   MatrixF transform;
   stream->readAffineTransform(transform.m);
   mEnable = sunLight::readByte(stream);
   StringTableEntry local = stream->readSTString();
   StringTableEntry remote = stream->readSTString();
   stream->read(&mSunAzimuth);
   stream->read(&mSunElevation);
   mFlareTP = sunLight::readByte(stream);
   stream->read(&mColour);
   stream->read(&mBrightness);
   stream->read(&mFlareSize);
   stream->read(&mFadeTime);
   stream->read(&mBlendMode);
   for (bool* flag : { &mAnimColourOn, &mAnimBrightnessOn, &mAnimRotationOn, &mAnimSizeOn, &mAnimAzimuthOn,
                       &mAnimElevationOn, &mLerpColour, &mLerpBrightness, &mLerpRotation, &mLerpSize, &mLerpAzimuth,
                       &mLerpElevation, &mLinkFlareSize, &mSingleColourKeys })
      *flag = stream->readFlag();
   stream->read(&mMinColour);
   stream->read(&mMaxColour);
   for (F32* value : { &mMinBrightness, &mMaxBrightness, &mMinRotation, &mMaxRotation, &mMinSize, &mMaxSize,
                       &mMinAzimuth, &mMaxAzimuth, &mMinElevation, &mMaxElevation })
      stream->read(value);
   // The argument asks for a case-sensitive table entry, as the script setters do, so key strings
   // that differ in case alone stay apart.
   for (StringTableEntry* keys : { &mRedKeys, &mGreenKeys, &mBlueKeys, &mBrightnessKeys, &mRotationKeys, &mSizeKeys,
                                   &mAzimuthKeys, &mElevationKeys })
      *keys = stream->readSTString(true);
   for (F32* value : { &mColourTime, &mBrightnessTime, &mRotationTime, &mSizeTime, &mAzimuthTime, &mElevationTime })
      stream->read(value);
   mLockToRealSun = sunLight::readByte(stream);

   // A broken stream has already overwritten the plain fields, so the counts, rates and blend mode
   // are still brought in line with them. The textures and the transform stay as they were.
   if (!stream->isValid())
   {
      resetAnimation();
      return;
   }
   // On the first update this stores the names without loading, as the ghost is not added yet;
   // onAdd then loads them. Later updates load straight away.
   setFlareBitmaps(local, remote);
   setTransform(transform);
   // Comes last because it needs the new keys, times and blend mode.
   resetAnimation();
}

//--- script interface -----------------------------------------------------------------------------------

ConsoleMethod(fxSunLight, setFlareBitmaps, void, 4, 4, "(local, remote)")
{
   // The first two entries of argv are the method name and the object, so the script's own
   // arguments start at 2. The 4 in the declaration counts all of them.
   object->setFlareBitmaps(argv[2], argv[3]);
}

ConsoleMethod(fxSunLight, reset, void, 2, 2, "()")
{
   // Restarts the animation of this object; the update marked next makes the ghosts restart theirs
   // when it arrives.
   object->resetAnimation();
   object->settingsChanged();
}

// The setters of one field each: name, field, how the argument reads.
#define SUN_SETTERS(X)                                                                  \
   X(setEnable, mEnable, Str::toBool(argv[2]), "(status)")                              \
   X(setSunAzimuth, mSunAzimuth, F32(Str::toFloat(argv[2])), "(azimuth)")               \
   X(setSunElevation, mSunElevation, F32(Str::toFloat(argv[2])), "(elevation)")         \
   X(setFlareTP, mFlareTP, Str::toBool(argv[2]), "(status)")                            \
   X(setFlareBrightness, mBrightness, F32(Str::toFloat(argv[2])), "(brightness)")       \
   X(setFlareSize, mFlareSize, F32(Str::toFloat(argv[2])), "(size)")                    \
   X(setFadeTime, mFadeTime, F32(Str::toFloat(argv[2])), "(time)")                      \
   X(setBlendMode, mBlendMode, S32(Str::toInt(argv[2])), "(mode)")                      \
   X(setUseColour, mAnimColourOn, Str::toBool(argv[2]), "(status)")                     \
   X(setUseBrightness, mAnimBrightnessOn, Str::toBool(argv[2]), "(status)")             \
   X(setUseRotation, mAnimRotationOn, Str::toBool(argv[2]), "(status)")                 \
   X(setUseSize, mAnimSizeOn, Str::toBool(argv[2]), "(status)")                         \
   X(setUseAzimuth, mAnimAzimuthOn, Str::toBool(argv[2]), "(status)")                   \
   X(setUseElevation, mAnimElevationOn, Str::toBool(argv[2]), "(status)")               \
   X(setLerpColour, mLerpColour, Str::toBool(argv[2]), "(status)")                      \
   X(setLerpBrightness, mLerpBrightness, Str::toBool(argv[2]), "(status)")              \
   X(setLerpRotation, mLerpRotation, Str::toBool(argv[2]), "(status)")                  \
   X(setLerpSize, mLerpSize, Str::toBool(argv[2]), "(status)")                          \
   X(setLerpAzimuth, mLerpAzimuth, Str::toBool(argv[2]), "(status)")                    \
   X(setLerpElevation, mLerpElevation, Str::toBool(argv[2]), "(status)")                \
   X(setLinkFlareSize, mLinkFlareSize, Str::toBool(argv[2]), "(status)")                \
   X(setSingleColourKeys, mSingleColourKeys, Str::toBool(argv[2]), "(status)")          \
   X(setMinBrightness, mMinBrightness, F32(Str::toFloat(argv[2])), "(brightness)")      \
   X(setMaxBrightness, mMaxBrightness, F32(Str::toFloat(argv[2])), "(brightness)")      \
   X(setMinRotation, mMinRotation, F32(Str::toFloat(argv[2])), "(rotation)")            \
   X(setMaxRotation, mMaxRotation, F32(Str::toFloat(argv[2])), "(rotation)")            \
   X(setMinSize, mMinSize, F32(Str::toFloat(argv[2])), "(size)")                        \
   X(setMaxSize, mMaxSize, F32(Str::toFloat(argv[2])), "(size)")                        \
   X(setMinAzimuth, mMinAzimuth, F32(Str::toFloat(argv[2])), "(azimuth)")               \
   X(setMaxAzimuth, mMaxAzimuth, F32(Str::toFloat(argv[2])), "(azimuth)")               \
   X(setMinElevation, mMinElevation, F32(Str::toFloat(argv[2])), "(elevation)")         \
   X(setMaxElevation, mMaxElevation, F32(Str::toFloat(argv[2])), "(elevation)")         \
   X(setRedKeys, mRedKeys, gStringTable->insert(argv[2], true), "(keys)")               \
   X(setGreenKeys, mGreenKeys, gStringTable->insert(argv[2], true), "(keys)")           \
   X(setBlueKeys, mBlueKeys, gStringTable->insert(argv[2], true), "(keys)")             \
   X(setBrightnessKeys, mBrightnessKeys, gStringTable->insert(argv[2], true), "(keys)") \
   X(setRotationKeys, mRotationKeys, gStringTable->insert(argv[2], true), "(keys)")     \
   X(setSizeKeys, mSizeKeys, gStringTable->insert(argv[2], true), "(keys)")             \
   X(setAzimuthKeys, mAzimuthKeys, gStringTable->insert(argv[2], true), "(keys)")       \
   X(setElevationKeys, mElevationKeys, gStringTable->insert(argv[2], true), "(keys)")

// Turns one row of the table above into a script method. It stores the value as given and derives
// nothing from it here: the ghosts work out key counts, rates and a valid blend mode when the
// update arrives, because unpackUpdate ends in resetAnimation.
#define SUN_SETTER(name, field, value, usage)         \
   ConsoleMethod(fxSunLight, name, void, 3, 3, usage) \
   {                                                  \
      object->field = value;                          \
      object->settingsChanged();                      \
   }
// Defines the methods for the rows of the table, so a new single-field setter needs just another
// row there.
SUN_SETTERS(SUN_SETTER)
#undef SUN_SETTER

// The colour setters: (r, g, b) with an alpha of 1.
#define SUN_COLOUR_SETTERS(X) X(setFlareColour, mColour) X(setMinColour, mMinColour) X(setMaxColour, mMaxColour)
#define SUN_COLOUR_SETTER(name, field)                                                                     \
   ConsoleMethod(fxSunLight, name, void, 5, 5, "(r,g,b)")                                                  \
   {                                                                                                       \
      object->field =                                                                                      \
         ColorF(F32(Str::toFloat(argv[2])), F32(Str::toFloat(argv[3])), F32(Str::toFloat(argv[4])), 1.0f); \
      object->settingsChanged();                                                                           \
   }
SUN_COLOUR_SETTERS(SUN_COLOUR_SETTER)
#undef SUN_COLOUR_SETTER

// The time setters change nothing for a time not above 0.
#define SUN_TIME_SETTERS(X)              \
   X(setColourTime, mColourTime)         \
   X(setBrightnessTime, mBrightnessTime) \
   X(setRotationTime, mRotationTime)     \
   X(setSizeTime, mSizeTime) X(setAzimuthTime, mAzimuthTime) X(setElevationTime, mElevationTime)
#define SUN_TIME_SETTER(name, field)                     \
   ConsoleMethod(fxSunLight, name, void, 3, 3, "(time)") \
   {                                                     \
      const F32 time = F32(Str::toFloat(argv[2]));       \
      if (!(time > 0.0f))                                \
         return;                                         \
      object->field = time;                              \
      object->settingsChanged();                         \
   }
SUN_TIME_SETTERS(SUN_TIME_SETTER)
#undef SUN_TIME_SETTER
