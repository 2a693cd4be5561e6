// The animated light and its datablock: key-driven channels, registration with the light manager,
// the flare and editor icon, the datablock and ghost update.
//
// Datablock (fxLightData::packData), after GameBaseData's:
//   byte LightOn; F32 Radius, Brightness; colour Colour (4 bytes)
//   string FlareBitmap (255); colour FlareColour
//   bytes FlareOn, FlareTP, ConstantSizeOn
//   F32 ConstantSize, NearSize, FarSize, NearDistance, FarDistance, FadeTime; S32 BlendMode
//   flags AnimColour, AnimBrightness, AnimRadius, AnimOffsets, AnimRotation, LinkFlare, LinkFlareSize
//   colours MinColour, MaxColour
//   F32 MinBrightness, MaxBrightness, MinRadius, MaxRadius, StartOffset xyz, EndOffset xyz,
//       MinRotation, MaxRotation
//   flag SingleColourKeys; strings Red, Green, Blue, Brightness, Radius, Offset, Rotation keys
//   F32 ColourTime, BrightnessTime, RadiusTime, OffsetTime, RotationTime
//   flags LerpColour, LerpBrightness, LerpRadius, LerpOffset, LerpRotation
//
// Ghost update (fxLight::packUpdate), after GameBase's:
//   flag (mask & 0x1): transform (affine), Enable (byte), IconSize (F32)
#include "game/fxBase/fxLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "game/fxBase/fxFlareSprite.h"
#include "game/fxBase/fxWireValues.h"
#include "game/shapeBase.h"
#include "lighting/lightManager.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/netConnection.h"

// Animates a point light from key strings in its datablock, passes it to the light manager and
// draws its flare or editor icon. registerLights drives the animation: animateLight turns elapsed
// time into the mAnim values, which mLight and later renderObject use. resetAnimation counts the
// keys and derives the channel rates, so it has to run after the datablock's keys or times change.
// Server-side changes mark fxLightConfigChangeMask, and unpackUpdate applies them to the ghost.
// The datablock is shared between lights, yet several methods write corrected values back into it.
IMPLEMENT_CO_DATABLOCK_V1(fxLightData);
IMPLEMENT_CO_NETOBJECT_V1(fxLight);

namespace
{
   // One source for all lights; null selects the platform's virtual clock.
   U32 (*gTickCountSource)() = nullptr;

   using fxWire::keyCount;
   using fxWire::MinChannelTime;
   using fxWire::readByte;
   using fxWire::writeByte;
}

//--- the datablock -------------------------------------------------------------------------------------

fxLightData::fxLightData()
{
   flareBitmap = gStringTable->insert("");
   // The levels are 0, 25 and 0, so an untouched channel rises and falls back once per period.
   redKeys = greenKeys = blueKeys = brightnessKeys = radiusKeys = offsetKeys = rotationKeys =
      gStringTable->insert("AZA");
}

F32 fxLightData::keyLevel(char key)
{
   // Letters count from A regardless of case: 'c' gives 2 and 'Z' gives 25. Other characters are
   // not limited here: '0' is 48 - 65 and gives -17.
   char upper = key;
   if (upper >= 'a' && upper <= 'z')
      upper = char(upper - 'a' + 'A');
   return F32(S8(upper - 'A'));
}

void fxLightData::declareFields()
{
   Parent::declareFields();
   addField("LightOn", TypeBool, Offset(lightOn, fxLightData));
   addField("Radius", TypeF32, Offset(radius, fxLightData));
   addField("Brightness", TypeF32, Offset(brightness, fxLightData));
   addField("Colour", TypeColorF, Offset(colour, fxLightData));
   addField("FlareOn", TypeBool, Offset(flareOn, fxLightData));
   addField("FlareTP", TypeBool, Offset(flareTP, fxLightData));
   addField("FlareBitmap", TypeFilename, Offset(flareBitmap, fxLightData));
   addField("FlareColour", TypeColorF, Offset(flareColour, fxLightData));
   addField("ConstantSizeOn", TypeBool, Offset(constantSizeOn, fxLightData));
   addField("ConstantSize", TypeF32, Offset(constantSize, fxLightData));
   addField("NearSize", TypeF32, Offset(nearSize, fxLightData));
   addField("FarSize", TypeF32, Offset(farSize, fxLightData));
   addField("NearDistance", TypeF32, Offset(nearDistance, fxLightData));
   addField("FarDistance", TypeF32, Offset(farDistance, fxLightData));
   addField("FadeTime", TypeF32, Offset(fadeTime, fxLightData));
   addField("BlendMode", TypeS32, Offset(blendMode, fxLightData));
   addField("AnimColour", TypeBool, Offset(animColour, fxLightData));
   addField("AnimBrightness", TypeBool, Offset(animBrightness, fxLightData));
   addField("AnimRadius", TypeBool, Offset(animRadius, fxLightData));
   addField("AnimOffsets", TypeBool, Offset(animOffsets, fxLightData));
   addField("AnimRotation", TypeBool, Offset(animRotation, fxLightData));
   addField("LinkFlare", TypeBool, Offset(linkFlare, fxLightData));
   addField("LinkFlareSize", TypeBool, Offset(linkFlareSize, fxLightData));
   addField("MinColour", TypeColorF, Offset(minColour, fxLightData));
   addField("MaxColour", TypeColorF, Offset(maxColour, fxLightData));
   addField("MinBrightness", TypeF32, Offset(minBrightness, fxLightData));
   addField("MaxBrightness", TypeF32, Offset(maxBrightness, fxLightData));
   addField("MinRadius", TypeF32, Offset(minRadius, fxLightData));
   addField("MaxRadius", TypeF32, Offset(maxRadius, fxLightData));
   addField("StartOffset", TypePoint3F, Offset(startOffset, fxLightData));
   addField("EndOffset", TypePoint3F, Offset(endOffset, fxLightData));
   addField("MinRotation", TypeF32, Offset(minRotation, fxLightData));
   addField("MaxRotation", TypeF32, Offset(maxRotation, fxLightData));
   addField("SingleColourKeys", TypeBool, Offset(singleColourKeys, fxLightData));
   addField("RedKeys", TypeString, Offset(redKeys, fxLightData));
   addField("GreenKeys", TypeString, Offset(greenKeys, fxLightData));
   addField("BlueKeys", TypeString, Offset(blueKeys, fxLightData));
   addField("BrightnessKeys", TypeString, Offset(brightnessKeys, fxLightData));
   addField("RadiusKeys", TypeString, Offset(radiusKeys, fxLightData));
   addField("OffsetKeys", TypeString, Offset(offsetKeys, fxLightData));
   addField("RotationKeys", TypeString, Offset(rotationKeys, fxLightData));
   addField("ColourTime", TypeF32, Offset(colourTime, fxLightData));
   addField("BrightnessTime", TypeF32, Offset(brightnessTime, fxLightData));
   addField("RadiusTime", TypeF32, Offset(radiusTime, fxLightData));
   addField("OffsetTime", TypeF32, Offset(offsetTime, fxLightData));
   addField("RotationTime", TypeF32, Offset(rotationTime, fxLightData));
   addField("LerpColour", TypeBool, Offset(lerpColour, fxLightData));
   addField("LerpBrightness", TypeBool, Offset(lerpBrightness, fxLightData));
   addField("LerpRadius", TypeBool, Offset(lerpRadius, fxLightData));
   addField("LerpOffset", TypeBool, Offset(lerpOffset, fxLightData));
   addField("LerpRotation", TypeBool, Offset(lerpRotation, fxLightData));
}

void fxLightData::packData(BitStream* stream)
{
   Parent::packData(stream);
   writeByte(stream, lightOn);
   stream->write(radius);
   stream->write(brightness);
   stream->write(colour);
   stream->writeString(flareBitmap);
   stream->write(flareColour);
   writeByte(stream, flareOn);
   writeByte(stream, flareTP);
   writeByte(stream, constantSizeOn);
   // The values go out in list order, so rearranging a list here changes the wire form and needs
   // the same change in unpackData.
   for (F32 value : { constantSize, nearSize, farSize, nearDistance, farDistance, fadeTime })
      stream->write(value);
   stream->write(blendMode);
   for (bool flag : { animColour, animBrightness, animRadius, animOffsets, animRotation, linkFlare, linkFlareSize })
      stream->writeFlag(flag);
   stream->write(minColour);
   stream->write(maxColour);
   for (F32 value : { minBrightness, maxBrightness, minRadius, maxRadius, startOffset.x, startOffset.y, startOffset.z,
                      endOffset.x, endOffset.y, endOffset.z, minRotation, maxRotation })
      stream->write(value);
   stream->writeFlag(singleColourKeys);
   for (StringTableEntry keys : { redKeys, greenKeys, blueKeys, brightnessKeys, radiusKeys, offsetKeys, rotationKeys })
      stream->writeString(keys);
   for (F32 value : { colourTime, brightnessTime, radiusTime, offsetTime, rotationTime })
      stream->write(value);
   for (bool flag : { lerpColour, lerpBrightness, lerpRadius, lerpOffset, lerpRotation })
      stream->writeFlag(flag);
}

void fxLightData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   lightOn = readByte(stream);
   stream->read(&radius);
   stream->read(&brightness);
   stream->read(&colour);
   flareBitmap = stream->readSTString();
   stream->read(&flareColour);
   flareOn = readByte(stream);
   flareTP = readByte(stream);
   constantSizeOn = readByte(stream);
   // These pointer lists mirror the value lists of packData, element by element.
   for (F32* value : { &constantSize, &nearSize, &farSize, &nearDistance, &farDistance, &fadeTime })
      stream->read(value);
   stream->read(&blendMode);
   for (bool* flag :
        { &animColour, &animBrightness, &animRadius, &animOffsets, &animRotation, &linkFlare, &linkFlareSize })
      *flag = stream->readFlag();
   stream->read(&minColour);
   stream->read(&maxColour);
   for (F32* value : { &minBrightness, &maxBrightness, &minRadius, &maxRadius, &startOffset.x, &startOffset.y,
                       &startOffset.z, &endOffset.x, &endOffset.y, &endOffset.z, &minRotation, &maxRotation })
      stream->read(value);
   singleColourKeys = stream->readFlag();
   for (StringTableEntry* keys :
        { &redKeys, &greenKeys, &blueKeys, &brightnessKeys, &radiusKeys, &offsetKeys, &rotationKeys })
      *keys = stream->readSTString(true);
   for (F32* value : { &colourTime, &brightnessTime, &radiusTime, &offsetTime, &rotationTime })
      stream->read(value);
   for (bool* flag : { &lerpColour, &lerpBrightness, &lerpRadius, &lerpOffset, &lerpRotation })
      *flag = stream->readFlag();

   // Only reports the short stream; whatever was read before this point stays in the fields.
   if (!stream->isValid())
      Con::errorf("fxLightData::unpackData - the datablock ends early");
}

//--- the light -----------------------------------------------------------------------------------------

U32 fxLight::getTickCount()
{
   // The journaled clock, so that a replay animates the light alike on any machine.
   return gTickCountSource ? gTickCountSource() : Platform::getVirtualMilliseconds();
}

// Lights that already exist keep times taken from the former clock, so their next step is measured
// across the two clocks unless resetAnimation runs first.
void fxLight::setTickCountSource(U32 (*source)())
{
   gTickCountSource = source;
}

fxLight::fxLight()
{
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   // ScopeAlways sends the light to clients without regard to distance.
   mNetFlags |= Ghostable | ScopeAlways;
   mLight.type = LightInfo::Point;
   resetAnimation();
}

fxLight::~fxLight() = default;

void fxLight::declareFields()
{
   Parent::declareFields();
   addField("Enable", TypeBool, Offset(mEnable, fxLight));
   addField("IconSize", TypeF32, Offset(mIconSize, fxLight));
}

bool fxLight::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The box and the render transform are set before the light enters the scene.
   initObjectBox();
   setRenderTransform(getTransform());
   addToScene();
   mAddedToScene = true;
   if (isGhost())
   {
      // A flare texture missing while the client may still ask for it fails the add, so that it is.
      const U32 mark = NetConnection::missingFilesMark();
      mIconTexture = TextureHandle(IconTextureName, NoMipTexture, true);
      // The parent's onAdd has run by now, so this call can load the texture that an earlier one
      // on the ghost had to put off.
      setFlareBitmap(mLightDataBlock ? mLightDataBlock->flareBitmap : nullptr);
      // All three conditions are needed: a light with no flare name, or one whose name was refused
      // without a file being noted as missing, is still added and simply has no flare.
      if (mFlareBitmap[0] && !mFlareTexture && NetConnection::lacksFilesSince(mark))
         return false;
      Sim::getLightSet()->addObject(this);
   }
   return true;
}

void fxLight::onRemove()
{
   removeFromScene();
   mAddedToScene = false;
   if (isGhost())
   {
      // Assigning empty handles lets go of the textures.
      mFlareTexture = TextureHandle();
      mIconTexture = TextureHandle();
      Sim::getLightSet()->removeObject(this);
   }
   Parent::onRemove();
}

void fxLight::afterInspectorApply()
{
   // The inspector may have changed any field, so the animation starts over and the ghosts are
   // sent the new state.
   resetAnimation();
   Parent::afterInspectorApply();
   markDirty(fxLightConfigChangeMask);
}

bool fxLight::onNewDataBlock(GameBaseData* dataBlock)
{
   // A datablock of another type casts to null and is refused. The member is replaced before the
   // parent is asked, so it already points at the new datablock if the parent says no.
   mLightDataBlock = dynamic_cast<fxLightData*>(dataBlock);
   if (!mLightDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   // The new datablock has its own key strings and times, so counts and rates are derived again
   // before the next animation step.
   resetAnimation();
   setFlareBitmap(mLightDataBlock->flareBitmap);
   scriptOnNewDataBlock();
   return true;
}

void fxLight::processTick(const Move* move)
{
   Parent::processTick(move);
}

void fxLight::setEnable(bool enable)
{
   // On a ghost the change is local, and the next configuration update from the server overwrites
   // it.
   mEnable = enable;
   if (!isGhost())
      markDirty(fxLightConfigChangeMask);
}

void fxLight::setFlareBitmap(const char* name)
{
   mFlareBitmap = gStringTable->insert(name ? name : "");
   // The name goes into the shared datablock, so other lights using it see the new name too,
   // though their loaded textures do not change here.
   if (mLightDataBlock)
      mLightDataBlock->flareBitmap = mFlareBitmap;
   if (isGhost())
   {
      // The old texture goes first, so an empty or refused name leaves the light without a flare.
      mFlareTexture = TextureHandle();
      // A ghost's first update comes before its add, which loads the texture when files are asked for.
      if (mFlareBitmap[0] && isProperlyAdded())
      {
         // The name comes from the server: only the game's own tree may be read.
         if (!ResourceManager::isValidWriteFileName(mFlareBitmap))
            Con::errorf("fxLight: refused the flare texture name '%s'", mFlareBitmap);
         else
            mFlareTexture = TextureHandle(mFlareBitmap, NoMipTexture, true);
      }
   }
   else
      markDirty(fxLightConfigChangeMask);
}

void fxLight::initObjectBox()
{
   // The box spans both the light's origin and its animated offset, with half a unit to spare. An
   // offset of (2, 0, -1) gives x from -0.5 to 2.5, y from -0.5 to 0.5 and z from -1.5 to 0.5.
   for (U32 axis = 0; axis < 3; axis++)
   {
      mObjBox.min[axis] = std::min(mAnimOffset[axis], 0.0f) - 0.5f;
      mObjBox.max[axis] = std::max(mAnimOffset[axis], 0.0f) + 0.5f;
   }
   updateWorldBox();
   updateRenderWorldBox();
}

// Restarts all channels from their first key and corrects some datablock values in place. Without
// a datablock only the offset, the elapsed times and the clocks are reset.
void fxLight::resetAnimation()
{
   mAnimOffset.set(0.0f, 0.0f, 0.0f);
   if (mLightDataBlock)
   {
      fxLightData* d = mLightDataBlock;
      mRedKeys = keyCount(d->redKeys);
      mGreenKeys = keyCount(d->greenKeys);
      mBlueKeys = keyCount(d->blueKeys);
      mBrightnessKeys = keyCount(d->brightnessKeys);
      mRadiusKeys = keyCount(d->radiusKeys);
      mOffsetKeys = keyCount(d->offsetKeys);
      mRotationKeys = keyCount(d->rotationKeys);
      // A channel without keys never reads them: its rate stays 0.
      // A time that is no number takes the lower limit too, as the animation step raises it.
      auto rate = [](U32 count, F32 time)
      { return count ? F32(count - 1) / (time > MinChannelTime ? time : MinChannelTime) : 0.0f; };
      // A rate is in keys per second: 3 keys over 5 seconds have 2 gaps, so 0.4, and the position
      // reaches 2, the last key, at the end of the period. The colour rate follows the red keys
      // alone, even when green and blue have strings of their own.
      mColourChannel.rate = rate(mRedKeys, d->colourTime);
      mBrightnessChannel.rate = rate(mBrightnessKeys, d->brightnessTime);
      mRadiusChannel.rate = rate(mRadiusKeys, d->radiusTime);
      mOffsetChannel.rate = rate(mOffsetKeys, d->offsetTime);
      mRotationChannel.rate = rate(mRotationKeys, d->rotationTime);
   }
   for (Channel* channel :
        { &mColourChannel, &mBrightnessChannel, &mRadiusChannel, &mOffsetChannel, &mRotationChannel })
      channel->elapsed = 0.0f;
   // Both clocks restart, so the next animation or fade step does not count the time before the
   // reset.
   mLastAnimateTime = mLastRenderTime = getTickCount();
   if (mLightDataBlock)
   {
      fxLightData* d = mLightDataBlock;
      // Keeps the near distance below the far one, so the flare has a range to change size over:
      // near 12 with far 10 becomes 9.999. A negative far distance is raised first, as the near
      // limit depends on it.
      if (d->farDistance < 0.0f)
         d->farDistance = 0.001f;
      if (d->nearDistance >= d->farDistance)
         d->nearDistance = d->farDistance - 0.001f;
      // The cast turns negative modes into huge numbers, so one comparison catches both ends.
      if (U32(d->blendMode) > 2)
         d->blendMode = 0;
   }
}

// Moves a channel on by dt seconds and gives its position in keys. time must be above 0, which
// animateLight ensures before any channel runs, because fmod by 0 is no number.
void fxLight::advanceChannel(Channel& channel, F32 time, F32 dt, bool lerp, F32& p)
{
   channel.elapsed += dt;
   if (channel.elapsed > time)
   {
      // With a period of 5, an elapsed time of 5.2 wraps to 0.2, and at 0.4 keys per second the
      // position is 0.08.
      channel.elapsed = std::fmod(channel.elapsed, time);
      // A whole number of periods lands on the end of the period, not its start.
      if (channel.elapsed == 0.0f)
         channel.elapsed = time;
   }
   p = channel.elapsed * channel.rate;
   // Without interpolation a key holds until the next one is reached. "AZA" over 5 seconds shows A
   // for the first 2.5 seconds and Z until the end, where the last A appears only at the exact end
   // of the period.
   if (!lerp)
      p = std::floor(p);
}

// count must be at least 1, because count - 1 would wrap around at 0; both callers test for that
// first.
F32 fxLight::channelValue(StringTableEntry keys, U32 count, F32 p, bool lerp, F32 min, F32 max)
{
   // Key positions past the string (a shorter string than the one that set the rate, or a string
   // changed since the last reset) read its last key.
   const U32 last = count - 1;
   // A channel time of 1e-39 makes the rate, and the position, infinite (or no number at 0 x inf):
   // the position is held to the keys before it becomes an index.
   auto key = [last](F32 at) { return at > 0.0f ? U32(std::min(at, F32(last))) : 0u; };
   const U32 i = key(std::floor(p));
   const U32 j = lerp ? key(std::ceil(p)) : i;
   // Blends the two neighbouring keys. For "AZA" at position 0.5, i is 0, j is 1 and f is 0.5,
   // giving level 12.5, which keyValue then places between min and max. On a whole position, or
   // past the last key, both indices agree and f stays 0, so an infinite position is never
   // subtracted from itself.
   const F32 f = lerp && j != i ? p - std::floor(p) : 0.0f;
   const F32 a = fxLightData::keyLevel(keys[i]);
   const F32 b = fxLightData::keyLevel(keys[j]);
   return fxLightData::keyValue(a + (b - a) * f, min, max);
}

// The channel advances even when it has no keys, so its phase keeps running; the caller's fallback
// is returned in that case.
F32 fxLight::runChannel(Channel& channel, F32 time, F32 dt, bool lerp, StringTableEntry keys, U32 count, F32 min,
                        F32 max, F32 fallback)
{
   F32 p = 0.0f;
   advanceChannel(channel, time, dt, lerp, p);
   return count ? channelValue(keys, count, p, lerp, min, max) : fallback;
}

// Drives three key strings from one clock and returns true only if all three components were set.
// On false, colour may be partly written, and the caller replaces it whole. As the rate comes from
// the red count, with 3 red keys and 5 green ones the position stops at 2 and the last two green
// keys are not reached.
bool fxLight::runColourChannel(Channel& channel, F32 time, F32 dt, bool lerp, const ColourKeys& keys, const ColorF& min,
                               const ColorF& max, ColorF& colour)
{
   F32 p = 0.0f;
   advanceChannel(channel, time, dt, lerp, p);
   bool r = false, g = false, b = false;
   if (keys.redCount)
   {
      colour.red = channelValue(keys.red, keys.redCount, p, lerp, min.red, max.red);
      r = true;
      // With single keys, red's string also drives green and blue, but each component keeps its
      // own minimum and maximum.
      if (keys.single)
      {
         colour.green = channelValue(keys.red, keys.redCount, p, lerp, min.green, max.green);
         colour.blue = channelValue(keys.red, keys.redCount, p, lerp, min.blue, max.blue);
         g = b = true;
      }
   }
   if (!keys.single)
   {
      if (keys.greenCount)
      {
         colour.green = channelValue(keys.green, keys.greenCount, p, lerp, min.green, max.green);
         g = true;
      }
      if (keys.blueCount)
      {
         colour.blue = channelValue(keys.blue, keys.blueCount, p, lerp, min.blue, max.blue);
         b = true;
      }
   }
   return r && g && b;
}

void fxLight::animateLight()
{
   const U32 now = getTickCount();
   // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 5 is
   // 11 ms, or 0.011 seconds.
   const F32 dt = F32(now - mLastAnimateTime) * 0.001f;
   // Stored before the datablock test, so a datablock that arrives late does not begin with one
   // huge step.
   mLastAnimateTime = now;
   if (!mLightDataBlock)
      return;
   fxLightData* d = mLightDataBlock;
   // Written as a negated comparison so that a time that is no number is raised as well. The
   // raised value is stored in the shared datablock, and advanceChannel relies on it as a divisor.
   for (F32* time : { &d->colourTime, &d->brightnessTime, &d->radiusTime, &d->offsetTime, &d->rotationTime })
      if (!(*time > MinChannelTime))
         *time = MinChannelTime;
   // The key counts are those of the last reset; a string edited since may be shorter.
   const U32 red = std::min(mRedKeys, keyCount(d->redKeys));
   const U32 green = std::min(mGreenKeys, keyCount(d->greenKeys));
   const U32 blue = std::min(mBlueKeys, keyCount(d->blueKeys));
   const U32 brightnessKeys = std::min(mBrightnessKeys, keyCount(d->brightnessKeys));
   const U32 radiusKeys = std::min(mRadiusKeys, keyCount(d->radiusKeys));
   const U32 offsetKeys = std::min(mOffsetKeys, keyCount(d->offsetKeys));
   const U32 rotationKeys = std::min(mRotationKeys, keyCount(d->rotationKeys));

   // Strings and counts are matched by position: red, green, blue in both groups, then the
   // single-key switch.
   const ColourKeys colourKeys = { d->redKeys, d->greenKeys, d->blueKeys, red, green, blue, d->singleColourKeys };
   // The plain colour is used when the animation is off or when any of the three components has no
   // keys.
   if (!d->animColour || !runColourChannel(mColourChannel, d->colourTime, dt, d->lerpColour, colourKeys, d->minColour,
                                           d->maxColour, mAnimColour))
      mAnimColour = d->colour;

   mAnimBrightness = d->brightness;
   if (d->animBrightness)
      mAnimBrightness = runChannel(mBrightnessChannel, d->brightnessTime, dt, d->lerpBrightness, d->brightnessKeys,
                                   brightnessKeys, d->minBrightness, d->maxBrightness, d->brightness);
   // Brightness is folded into the colour. All three components were set afresh just above, so the
   // factor does not build up from frame to frame.
   mAnimColour.red *= mAnimBrightness;
   mAnimColour.green *= mAnimBrightness;
   mAnimColour.blue *= mAnimBrightness;

   mAnimRadius = d->radius;
   if (d->animRadius)
      mAnimRadius = runChannel(mRadiusChannel, d->radiusTime, dt, d->lerpRadius, d->radiusKeys, radiusKeys,
                               d->minRadius, d->maxRadius, d->radius);

   mAnimRotation = 0.0f;
   // An animated rotation without keys rests at minRotation, while one that is switched off is 0.
   if (d->animRotation)
      mAnimRotation = runChannel(mRotationChannel, d->rotationTime, dt, d->lerpRotation, d->rotationKeys, rotationKeys,
                                 d->minRotation, d->maxRotation, d->minRotation);

   // Comes before the offset step, which adds to mAnimPosition. For an attached light the position
   // is not taken from the render transform below.
   if (mAttached)
      updateAttachment();

   mAnimOffset.set(0.0f, 0.0f, 0.0f);
   if (!mAttached)
      mAnimPosition = getRenderTransform().getPosition();
   if (d->animOffsets)
   {
      F32 p;
      advanceChannel(mOffsetChannel, d->offsetTime, dt, d->lerpOffset, p);
      if (offsetKeys)
      {
         // The three axes share one key string and one position, so the offset runs along the line
         // between startOffset and endOffset.
         for (U32 axis = 0; axis < 3; axis++)
            mAnimOffset[axis] =
               channelValue(d->offsetKeys, offsetKeys, p, d->lerpOffset, d->startOffset[axis], d->endOffset[axis]);
         // The offset is added in world axes; the light's own rotation does not turn it.
         mAnimPosition += mAnimOffset;
      }
   }
   // The box depends on the offset just computed, so it is rebuilt after each step.
   initObjectBox();
}

void fxLight::registerLights(LightManager* manager, bool lightingScene)
{
   // A disabled light does not animate, and its clock stands still. Unless resetAnimation runs
   // first, as it does in unpackUpdate, the first step after enabling covers the whole pause and
   // is wrapped into the period.
   if (!mEnable)
      return;
   animateLight();
   // The animation has already advanced by now, so the animated values stay current even when no
   // light is added.
   if (lightingScene || !mLightDataBlock || !mLightDataBlock->lightOn)
      return;
   mLight.pos = mAnimPosition;
   mLight.radius = mAnimRadius;
   mLight.color = mAnimColour;
   // The manager is given the address of a member, so this object has to outlive the manager's use
   // of it.
   manager->addLight(&mLight);
}

U32 fxLight::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // writeFlag returns the flag it wrote, so the block is sent only when the configuration bit is
   // set; unpackUpdate reads the same flag first.
   if (stream->writeFlag(mask & fxLightConfigChangeMask))
   {
      stream->writeAffineTransform(getTransform().m);
      writeByte(stream, mEnable);
      stream->write(mIconSize);
   }
   return retMask;
}

void fxLight::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   // The values are read into locals and copied only once the stream proves valid, so a broken
   // update leaves the switch, icon size and transform as they were.
   MatrixF transform;
   stream->readAffineTransform(transform.m);
   const bool enable = readByte(stream);
   F32 iconSize = 1.0f;
   stream->read(&iconSize);
   if (!stream->isValid())
   {
      Con::errorf("fxLight::unpackUpdate - bad light update");
      stream->setError();
      return;
   }
   mEnable = enable;
   mIconSize = iconSize;
   setTransform(transform);
   // Each configuration update restarts the animation on the client from the first key.
   resetAnimation();
}

//--- flare and icon ------------------------------------------------------------------------------------

bool fxLight::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // With the flare switched off, the light is queued only in the mission editor, where its icon
   // is drawn instead.
   if (!mLightDataBlock || (!mLightDataBlock->flareOn && !missionEditorActive))
      return false;
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, true, SceneRenderImage::SortLast);
   // The result is false on every path; the image has already been queued by the call above.
   return false;
}

// Casts a ray from the viewer's eye to the flare. The caller must have a datablock, as it is read
// here without a test.
bool fxLight::isFlareVisible(const Point3F& position, GameBase* attached)
{
   Point3F start;
   ShapeBase* control = fxFlareSprite::viewer(mLightDataBlock->flareTP, &start);
   if (!control)
      return false;
   const bool firstPerson = control->isFirstPerson();
   // In first person the ray starts at the viewer's own body, which would otherwise block it. The
   // object the light is attached to is left out for the same reason.
   if (firstPerson)
      control->disableCollision();
   if (attached)
      attached->disableCollision();
   // The light's own box, grown by its offset, must not stand in its own way.
   const Box3F box = mObjBox;
   mObjBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjBox.max.set(0.5f, 0.5f, 0.5f);
   updateWorldBox();
   RayInfo info;
   const U32 mask = StaticObjectType | TerrainObjectType | InteriorObjectType | ShapeBaseObjectType | PlayerObjectType |
                    StaticTSObjectType;
   const bool hit = gClientContainer.castRay(start, position, mask, &info);
   // The box and the collision switches changed above are all put back here. There must be no
   // early return between the two parts, or an object would stay without collision.
   mObjBox = box;
   updateWorldBox();
   if (firstPerson)
      control->enableCollision();
   if (attached)
      attached->enableCollision();
   return !hit;
}

F32 fxLight::advanceFlareFade()
{
   const U32 now = getTickCount();
   // Time counts from the last call, and renderObject calls this only while drawing a flare. After
   // a break the first step covers the whole gap, so the fade may finish at once.
   const F32 dt = F32(U32(now - mLastRenderTime)) * 0.001f;
   mLastRenderTime = now;
   if (!mLightDataBlock)
      return mFlareFade;
   // With a fadeTime of 0.5 and 50 ms between frames the step is 0.1, so a full fade takes ten
   // frames. A fadeTime of 0 with time passed gives an infinite step, which the limits below turn
   // into an immediate switch.
   const F32 step = dt / mLightDataBlock->fadeTime;
   F32 fade = mFlareFade;
   if (isFlareVisible(mAnimPosition, getAttachedObject()))
   {
      if (fade < 1.0f)
         fade = std::min(fade + step, 1.0f);
   }
   else if (fade > 0.0f)
      fade = std::max(fade - step, 0.0f);
   // The fade is kept from frame to frame: a step of 0/0 (a FadeTime of 0 and no time passed) or
   // of no number would leave it no number for good, so such a step is not taken.
   if (!std::isnan(fade))
      mFlareFade = fade;
   return mFlareFade;
}

F32 fxLight::flareHalfSize(F32 distance) const
{
   const fxLightData* d = mLightDataBlock;
   if (d->constantSizeOn)
      return d->constantSize;
   if (distance <= d->nearDistance)
      return d->nearSize;
   if (distance >= d->farDistance)
      return d->farSize;
   // Interpolates linearly between the two distances. With sizes 4 and 1 at distances 10 and 40, a
   // flare at distance 20 has 4 - 0.1 * 10 = 3.
   return d->nearSize + (d->farSize - d->nearSize) / (d->farDistance - d->nearDistance) * (distance - d->nearDistance);
}

void fxLight::renderObject(SceneState* state, SceneRenderImage*)
{
   const fxLightData* d = mLightDataBlock;
   if (!d || !mEnable || !d->lightOn)
      return;
   // The flare and the icon exclude each other, so only the texture about to be drawn has to be
   // present. This and the test above return before begin, so no matrix is left pushed.
   if (d->flareOn ? !mFlareTexture : !mIconTexture)
      return;

   const RectI viewport = fxFlareSprite::begin(state);
   Point3F screen;
   // Taken before faceCameraAt replaces the rotation in the model view.
   const bool onScreen = dgl::pointToScreen(mAnimPosition, screen);
   MatrixF at = getRenderTransform();
   at.setPosition(mAnimPosition);
   fxFlareSprite::faceCameraAt(at);
   // The flare is drawn over everything, since the ray test and the fade decide whether it shows.
   // end switches the depth test on again.
   glDisable(GL_DEPTH_TEST);
   fxFlareSprite::setBlendMode(d->blendMode, "fxLight");

   F32 size = 0.0f;
   if (d->flareOn)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      if (onScreen)
         size = flareHalfSize((mAnimPosition - state->getCameraPosition()).len());
      // Runs even when the flare is off screen and its size is 0, so the fade keeps up with time.
      size *= advanceFlareFade();
      // mAnimColour already includes the brightness, so a brighter light gives a larger flare too.
      // A colour of (1, 0.5, 0) scales the size by about 0.57.
      if (d->linkFlareSize)
         size *= fxFlareSprite::luminance(mAnimColour);
      glBindTexture(GL_TEXTURE_2D, mFlareTexture.getGLName());
      const ColorF& tint = d->linkFlare ? mAnimColour : d->flareColour;
      glColor3f(tint.red, tint.green, tint.blue);
   }
   else
   {
      // The icon does not follow the datablock's blend mode; it replaces the one set above.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      // The icon size is a full edge, while drawQuad takes half of one.
      size = mIconSize * 0.5f;
      glBindTexture(GL_TEXTURE_2D, mIconTexture.getGLName());
   }

   // A size of 0 skips the quad, but end must still run to pop the matrices that begin pushed.
   if (size > 0.0f)
      fxFlareSprite::drawQuad(size, mAnimRotation);
   fxFlareSprite::end(viewport);
}

ConsoleMethod(fxLight, setEnable, void, 3, 3, "(bool enabled)")
{
   object->setEnable(Str::toBool(argv[2]));
}

ConsoleMethod(fxLight, reset, void, 2, 2, "() Reset the light.")
{
   object->resetAnimation();
   // On the server the mark sends a configuration update, whose arrival resets the animation of
   // the ghosts as well. A reset on a ghost stays local.
   if (!object->isGhost())
      object->markDirty(fxLight::fxLightConfigChangeMask);
}
