// The foliage replicator: its settings, the ghost update, and the seeded placement of its sprites.
//
// Ghost update (fxFoliageReplicator::packUpdate), after NetObject's (nothing): flag (mask & 0x1),
// then when set ("byte" 8 bits, "32" 32 bits, flag 1 bit):
//   transform (position 3 x F32, rotation quaternion); UseDebugInfo flag; DebugBoxHeight F32
//   Seed, FoliageCount, FoliageRetries 32; FoliageFile string (255)
//   InnerRadiusX, InnerRadiusY, OuterRadiusX, OuterRadiusY 32
//   MinWidth, MaxWidth, MinHeight, MaxHeight F32; FixAspectRatio, FixSizeToMax byte; OffsetZ F32
//   RandomFlip, UseCulling byte; CullResolution 32
//   ViewDistance, ViewClosest, FadeInRegion, FadeOutRegion, AlphaCutoff, GroundAlpha F32
//   SwayOn, SwaySync flags; SwayMagSide, SwayMagFront, MinSwayTime, MaxSwayTime F32
//   LightOn, LightSync flags; MinLuminance, MaxLuminance, LightTime F32
//   AllowOnTerrain, AllowOnInteriors, AllowOnStatics, AllowOnWater, AllowWaterSurface flags
//   AllowedTerrainSlope 32; HideFoliage, ShowPlacementArea flags; PlacementAreaHeight 32
//   PlacementColour 4 bytes (channel x 255 + 0.5)
#include "fx/fxFoliageReplicator.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/scriptFiles.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fx/contentBudget.h"
#include "game/fxBase/fxWireValues.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/container.h"
#include "sim/netConnection.h"

// Scatters sprites over the ground round a placed object, from settings the server holds and its
// ghosts receive. packUpdate sends the settings whole; unpackUpdate stores them on the ghost and,
// once mReplicationStarted is set, calls createFoliage. That build reseeds mRandom, drops and
// sizes the sprites, gives them light and sway phases, then fits the object box and cuts the tree.
// mItems, mFoliageCount and the shared ContentBudget must move together, so teardown goes through
// destroyFoliage. When the ground changes, rebuildAll builds anew, while replantAll only shifts
// heights.
IMPLEMENT_CO_NETOBJECT_V1(fxFoliageReplicator);

namespace foliage
{
   using fxWire::readByte;
   using fxWire::writeByte;
}

fxFoliageReplicator::fxFoliageReplicator()
{
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   // Both copies draw a seed here, but a ghost's is overwritten by the server's in unpackUpdate,
   // so clients build from one seed.
   mSettings.seed = gRandGen.randI(0, 1000000000);
   mSettings.foliageFile = gStringTable->insert("");
}

fxFoliageReplicator::~fxFoliageReplicator()
{
   // After onRemove has emptied a ghost, this call finds empty lists and a zero count, so nothing
   // is deleted or given back twice.
   destroyFoliage();
}

// The fields are offsets into mSettings, the same struct that packUpdate sends. Sending an edit is
// a separate step: afterInspectorApply or restartServerReplicators sets the mask bit.
void fxFoliageReplicator::declareFields()
{
   Parent::declareFields();
   typedef fxFoliageReplicator F;
   addGroup("Debugging");
   addField("UseDebugInfo", TypeBool, Offset(mSettings.useDebugInfo, F));
   addField("DebugBoxHeight", TypeF32, Offset(mSettings.debugBoxHeight, F));
   addField("HideFoliage", TypeBool, Offset(mSettings.hideFoliage, F));
   ReplicatorPlacement::addRingFields<F>();
   endGroup("Debugging");
   addGroup("Media");
   addField("Seed", TypeS32, Offset(mSettings.seed, F));
   addField("FoliageFile", TypeFilename, Offset(mSettings.foliageFile, F));
   addField("FoliageCount", TypeS32, Offset(mSettings.foliageCount, F));
   addField("FoliageRetries", TypeS32, Offset(mSettings.foliageRetries, F));
   endGroup("Media");
   addGroup("Area");
   ReplicatorPlacement::addRadiusFields<F>();
   endGroup("Area");
   addGroup("Dimensions");
   addField("MinWidth", TypeF32, Offset(mSettings.minWidth, F));
   addField("MaxWidth", TypeF32, Offset(mSettings.maxWidth, F));
   addField("MinHeight", TypeF32, Offset(mSettings.minHeight, F));
   addField("MaxHeight", TypeF32, Offset(mSettings.maxHeight, F));
   addField("FixAspectRatio", TypeBool, Offset(mSettings.fixAspectRatio, F));
   addField("FixSizeToMax", TypeBool, Offset(mSettings.fixSizeToMax, F));
   addField("OffsetZ", TypeF32, Offset(mSettings.offsetZ, F));
   addField("RandomFlip", TypeBool, Offset(mSettings.randomFlip, F));
   endGroup("Dimensions");
   addGroup("Culling");
   addField("UseCulling", TypeBool, Offset(mSettings.useCulling, F));
   addField("CullResolution", TypeS32, Offset(mSettings.cullResolution, F));
   addField("ViewDistance", TypeF32, Offset(mSettings.viewDistance, F));
   addField("ViewClosest", TypeF32, Offset(mSettings.viewClosest, F));
   addField("FadeInRegion", TypeF32, Offset(mSettings.fadeInRegion, F));
   addField("FadeOutRegion", TypeF32, Offset(mSettings.fadeOutRegion, F));
   addField("AlphaCutoff", TypeF32, Offset(mSettings.alphaCutoff, F));
   addField("GroundAlpha", TypeF32, Offset(mSettings.groundAlpha, F));
   endGroup("Culling");
   addGroup("Animation");
   addField("SwayOn", TypeBool, Offset(mSettings.swayOn, F));
   addField("SwaySync", TypeBool, Offset(mSettings.swaySync, F));
   addField("SwayMagSide", TypeF32, Offset(mSettings.swayMagSide, F));
   addField("SwayMagFront", TypeF32, Offset(mSettings.swayMagFront, F));
   addField("MinSwayTime", TypeF32, Offset(mSettings.minSwayTime, F));
   addField("MaxSwayTime", TypeF32, Offset(mSettings.maxSwayTime, F));
   endGroup("Animation");
   addGroup("Lighting");
   addField("LightOn", TypeBool, Offset(mSettings.lightOn, F));
   addField("LightSync", TypeBool, Offset(mSettings.lightSync, F));
   addField("MinLuminance", TypeF32, Offset(mSettings.minLuminance, F));
   addField("MaxLuminance", TypeF32, Offset(mSettings.maxLuminance, F));
   addField("LightTime", TypeF32, Offset(mSettings.lightTime, F));
   endGroup("Lighting");
   addGroup("Restrictions");
   ReplicatorPlacement::addSurfaceFields<F>();
   addField("AllowedTerrainSlope", TypeS32, Offset(mSettings.allowedTerrainSlope, F));
   endGroup("Restrictions");
}

bool fxFoliageReplicator::onAdd()
{
   if (!Parent::onAdd())
      return false;
   Sim::getfxFoliageSet()->addObject(this);
   // A unit box serves until createFoliage has sprites to measure. It must be set before
   // updateWorldBox, which works from it.
   mObjBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjBox.max.set(0.5f, 0.5f, 0.5f);
   updateWorldBox();
   setRenderTransform(getTransform());
   addToScene();
   mAddedToScene = true;
   if (isGhost())
   {
      // A texture missing while the client may still ask for it fails the add, so that it is.
      const U32 mark = NetConnection::missingFilesMark();
      // The mark is taken before the load, so the test below asks only about files found lacking
      // since then, not those of earlier objects.
      loadTexture();
      if (!mTexture && NetConnection::lacksFilesSince(mark))
         return false;
      // In the editor every update rebuilds at once; in the game the client script starts it.
      if (missionEditorActive)
         mReplicationStarted = true;
   }
   return true;
}

// Undoes onAdd, with the parent's removal last. Only a ghost builds sprites, so only a ghost has
// them and a texture to drop; destroyFoliage also returns their share of the budget.
void fxFoliageReplicator::onRemove()
{
   Sim::getfxFoliageSet()->removeObject(this);
   removeFromScene();
   mAddedToScene = false;
   if (isGhost())
   {
      destroyFoliage();
      mTexture = TextureHandle();
   }
   Parent::onRemove();
}

void fxFoliageReplicator::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // One bit covers all the settings, so editing a single field resends the whole block and makes
   // a started ghost rebuild.
   markDirty(FoliageReplicationMask);
}

void fxFoliageReplicator::loadTexture()
{
   // Cleared first, so that an empty or refused name leaves no texture instead of the previous
   // one.
   mTexture = TextureHandle();
   StringTableEntry name = mSettings.foliageFile;
   if (!name || !name[0])
      return;
   // The name comes from the server: only the game's own tree may be read.
   if (!ResourceManager::isValidWriteFileName(name))
   {
      Con::errorf("fxFoliageReplicator: refused the foliage texture name '%s'", name);
      return;
   }
   mTexture = TextureHandle(name, HeldMipTexture, false);
}

// Stores the reciprocals of the fade regions: the defaults 10 and 1 give 0.1 and 1.0, the members'
// initial values. They do not follow mSettings by themselves, so unpackUpdate calls this right
// after assigning it.
void fxFoliageReplicator::storeFadeGradients()
{
   mFadeInGradient = 1.0f / mSettings.fadeInRegion;
   mFadeOutGradient = 1.0f / mSettings.fadeOutRegion;
}

//--- the ghost update -----------------------------------------------------------------------------------

U32 fxFoliageReplicator::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   using foliage::writeByte;
   // The parent writes first, as it reads first in unpackUpdate. From here on each write needs its
   // read at the same place and of the same width, or everything after it is misread.
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // writeFlag returns the bit it wrote, so a clear mask costs one bit and ends the update.
   if (!stream->writeFlag(mask & FoliageReplicationMask))
      return retMask;
   const Settings& s = mSettings;
   stream->writeAffineTransform(getTransform().m);
   stream->writeFlag(s.useDebugInfo);
   stream->write(s.debugBoxHeight);
   stream->write(s.seed);
   stream->write(s.foliageCount);
   stream->write(s.foliageRetries);
   stream->writeString(s.foliageFile ? s.foliageFile : "");
   s.writeRadii(stream);
   for (F32 value : { s.minWidth, s.maxWidth, s.minHeight, s.maxHeight })
      stream->write(value);
   writeByte(stream, s.fixAspectRatio);
   writeByte(stream, s.fixSizeToMax);
   stream->write(s.offsetZ);
   writeByte(stream, s.randomFlip);
   writeByte(stream, s.useCulling);
   stream->write(s.cullResolution);
   for (F32 value : { s.viewDistance, s.viewClosest, s.fadeInRegion, s.fadeOutRegion, s.alphaCutoff, s.groundAlpha })
      stream->write(value);
   stream->writeFlag(s.swayOn);
   stream->writeFlag(s.swaySync);
   for (F32 value : { s.swayMagSide, s.swayMagFront, s.minSwayTime, s.maxSwayTime })
      stream->write(value);
   stream->writeFlag(s.lightOn);
   stream->writeFlag(s.lightSync);
   for (F32 value : { s.minLuminance, s.maxLuminance, s.lightTime })
      stream->write(value);
   s.writeSurfaces(stream);
   stream->write(s.allowedTerrainSlope);
   stream->writeFlag(s.hideFoliage);
   s.writeRing(stream);
   return retMask;
}

void fxFoliageReplicator::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   using foliage::readByte;
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   // Everything is read into a copy, so that an update found bad at the end leaves mSettings, the
   // transform and the standing sprites as they were.
   Settings s = mSettings;
   MatrixF transform;
   stream->readAffineTransform(transform.m);
   s.useDebugInfo = stream->readFlag();
   stream->read(&s.debugBoxHeight);
   stream->read(&s.seed);
   stream->read(&s.foliageCount);
   stream->read(&s.foliageRetries);
   s.foliageFile = stream->readSTString();
   s.readRadii(stream);
   for (F32* value : { &s.minWidth, &s.maxWidth, &s.minHeight, &s.maxHeight })
      stream->read(value);
   s.fixAspectRatio = readByte(stream);
   s.fixSizeToMax = readByte(stream);
   stream->read(&s.offsetZ);
   s.randomFlip = readByte(stream);
   s.useCulling = readByte(stream);
   stream->read(&s.cullResolution);
   for (F32* value :
        { &s.viewDistance, &s.viewClosest, &s.fadeInRegion, &s.fadeOutRegion, &s.alphaCutoff, &s.groundAlpha })
      stream->read(value);
   s.swayOn = stream->readFlag();
   s.swaySync = stream->readFlag();
   for (F32* value : { &s.swayMagSide, &s.swayMagFront, &s.minSwayTime, &s.maxSwayTime })
      stream->read(value);
   s.lightOn = stream->readFlag();
   s.lightSync = stream->readFlag();
   for (F32* value : { &s.minLuminance, &s.maxLuminance, &s.lightTime })
      stream->read(value);
   s.readSurfaces(stream);
   stream->read(&s.allowedTerrainSlope);
   s.hideFoliage = stream->readFlag();
   s.readRing(stream);
   if (!stream->isValid())
   {
      Con::errorf("fxFoliageReplicator::unpackUpdate - bad foliage update");
      stream->setError();
      return;
   }
   // From here the order counts: the gradients read mSettings, and the build at the end needs the
   // new settings and transform in place.
   mSettings = s;
   storeFadeGradients();
   setTransform(transform);
   // A ghost's first update comes before its add, which loads the texture when files are asked for.
   if (isGhost() && isProperlyAdded())
      loadTexture();
   mCuller.debugBoxHeight = mSettings.debugBoxHeight;
   // Before the start only the settings are kept, and startClientReplication builds from them
   // later. After it, an update that gets this far asks for a full rebuild, whichever setting
   // changed.
   if (mReplicationStarted)
      createFoliage();
}

//--- building -------------------------------------------------------------------------------------------

bool fxFoliageReplicator::placeOne(Point3F& point)
{
   // One attempt a drop, so that the build's attempts are counted whatever the retries per sprite.
   const ReplicatorPlacement::Rules rules = mSettings.rules(1);
   RayInfo hit;
   // Zero or negative retries mean no drop at all, and the sprite fails. mAttemptsLeft is shared
   // by the whole build: 100000 sprites at 1000 retries could use up exactly its 100000000, while
   // at the default 100 they need at most a tenth.
   for (S32 attempt = 0; attempt < mSettings.foliageRetries; attempt++)
   {
      // Retries times sprites unbounded would cast rays for hours: the build stops casting at the budget.
      if (mAttemptsLeft == 0)
         return false;
      // Counted before the drop, so hits and misses both cost one. At zero the remaining sprites
      // of this build fail without casting a ray.
      mAttemptsLeft--;
      if (ReplicatorPlacement::drop(gClientContainer, mRandom, getRenderTransform(), rules, hit))
      {
         point = hit.point;
         return true;
      }
   }
   return false;
}

// Replaces a ghost's sprites and tree with a fresh build. A missing file name or no allowed
// surface returns before the teardown and leaves the old sprites standing; a bad culling
// resolution returns after it and leaves none.
void fxFoliageReplicator::createFoliage()
{
   if (!isGhost())
      return;
   const Settings& s = mSettings;
   if (!s.foliageFile || !s.foliageFile[0])
      return;
   if (!s.anySurfaceAllowed())
   {
      Con::warnf("fxFoliageReplicator - Could not place Foliage, All alloweds are off!");
      return;
   }
   // The old sprites must go first: this gives back their budget, which the loop below takes
   // again.
   destroyFoliage();
   if (!s.useCulling)
      Con::printf("fxFoliageReplicator - Culling has been disabled!");

   // The area is measured by the larger outer radius, and the limit equals that radius: the
   // default 128 gives a diameter of 256 and a limit of 128.
   const F32 diameter = 2.0f * F32(std::max(s.outerRadiusX, s.outerRadiusY));
   const F32 limit = diameter * 0.5f;
   // The arithmetic below relies on these bounds: a zero resolution never reaches the division,
   // and diameter over resolution is at least 2, so mLevels is at least 1.
   if (F32(s.cullResolution) > limit || s.cullResolution < 8)
   {
      Con::warnf("fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!");
      Con::warnf("fxFoliageReplicator - Culling Resolution *must* be >=8 or <= %0.2f!", limit);
      return;
   }
   const U32 started = Platform::getRealMilliseconds();
   // The number of halvings that bring a cell down to CullResolution or less, rounded up: 256 / 64
   // = 4 gives 2 levels, and 200 / 64 = 3.125 also gives 2.
   mLevels = U32(std::ceil(std::log2(diameter / F32(s.cullResolution))));
   mPotentialNodes = 0;
   // Adds up a full quad tree, root included: 2 levels give 1 + 4 + 16 = 21 nodes.
   for (U32 level = 0, nodes = 1; level <= mLevels; level++, nodes *= 4)
      mPotentialNodes += nodes;

   // Reseeding lets a rebuild on the same ground and settings repeat itself. The order of draws is
   // part of the result: drop, height, width and flip for each sprite, then light, then sway. One
   // draw more or less shifts the values after it.
   mRandom.setSeed(s.seed);
   mAttemptsLeft = MaxBuildAttempts;
   // Built up to what a client builds of one replicator; the count itself stays the server's.
   const S32 sprites = std::clamp(s.foliageCount, 0, MaxFoliageCount);
   for (S32 sprite = 0; sprite < sprites; sprite++)
   {
      // Past the client's total over all replicators this one places fewer.
      if (!ContentBudget::take(ContentBudget::FoliageSprites, true))
         break;
      Point3F point;
      // A sprite that finds no place is skipped, not replaced, so fewer than the requested count
      // may stand.
      if (!placeOne(point))
      {
         Con::warnf("fxFoliageReplicator - Could not find satisfactory position for Foliage!");
         // Given back at once, because destroyFoliage later returns only mFoliageCount, which
         // leaves failed sprites out.
         ContentBudget::give(ContentBudget::FoliageSprites, true);
         continue;
      }
      Item* item = new Item;
      // The offset is added after the ground is found; replant adds the same offset to its new
      // ground height.
      point.z += s.offsetZ;
      item->transform.setPosition(point);
      if (s.fixSizeToMax)
      {
         item->height = s.maxHeight;
         item->width = s.maxWidth;
      }
      else
      {
         // Spread between the limits: with the defaults 1 and 5, a draw of 0.25 gives 1 + 0.25 x 4
         // = 2.
         item->height = s.minHeight + mRandom.randF() * (s.maxHeight - s.minHeight);
         // A fixed aspect draws no width: the sequence after it stays that of the heights.
         item->width = s.fixAspectRatio ? item->height : s.minWidth + mRandom.randF() * (s.maxWidth - s.minWidth);
      }
      // This matters for the maximum-size case, where the height replaces MaxWidth: the defaults 3
      // and 5 give a sprite 5 wide and 5 high.
      if (s.fixAspectRatio)
         item->width = item->height;
      // A draw of 0.5 or more flips. With RandomFlip off the right-hand side is not evaluated and
      // draws nothing, so the switch also changes the sprites that follow.
      item->flipped = s.randomFlip && mRandom.randF() * 1000.0f >= 500.0f;
      // A size that is no finite number would make the culling box, and with it the object box and
      // every cell of the tree, NaN: every sprite filed in every cell, memory growing as 4^levels.
      // The sprite keeps its size (drawn, it covers nothing); only its box takes 1.
      const F32 boxHeight = std::isfinite(item->height) ? item->height : 1.0f;
      const F32 w = (std::isfinite(item->width) ? item->width : 1.0f) * 0.5f;
      // A sway that is no finite number would widen the box into every cell of the tree, as a size would.
      const F32 swayX = s.swayOn && std::isfinite(s.swayMagSide) ? std::fabs(s.swayMagSide) : 0.0f;
      const F32 swayY = s.swayOn && std::isfinite(s.swayMagFront) ? std::fabs(s.swayMagFront) : 0.0f;
      // The box is in world coordinates, centred on the point in x and y and rising from it in z.
      // Sway widens it on both sides, with the sign dropped so that a negative magnitude cannot
      // shrink it: width 3 with the default SwayMagSide 0.1 reaches 1.6 either way in x.
      item->cullBox.min.set(point.x - w - swayX, point.y - 0.5f - swayY, point.z);
      item->cullBox.max.set(point.x + w + swayX, point.y + 0.5f + swayY, point.z + boxHeight);
      mItems.push_back(item);
      // Kept equal to the number of items and of budget units held, since destroyFoliage gives
      // back exactly this many.
      mFoliageCount++;
   }
   if (s.lightOn)
   {
      // Light and sway are drawn after the placement loop, so switching them leaves positions and
      // sizes alone. The rate crosses 719 table entries in LightTime seconds: the default 5 gives
      // 143.8 entries a second.
      for (Item* item : mItems)
         if (s.lightSync)
         {
            mGlobalLightPhase = 0.0f;
            mGlobalLightRate = 719.0f / s.lightTime;
         }
         else
         {
            item->lightPhase = mRandom.randF() * 719.0f;
            item->lightRate = 719.0f / s.lightTime;
         }
   }
   if (s.swayOn)
      for (Item* item : mItems)
      {
         if (s.swaySync)
         {
            mGlobalSwayPhase = 0.0f;
            // Drawn once per item although shared, so the last draw stands and the rate depends on
            // the sprite count as well as the seed. A draw of 0.5 between the defaults 3 and 10
            // gives 6.5 seconds, about 110.6 entries a second.
            mGlobalSwayRate = 719.0f / (s.minSwayTime + mRandom.randF() * (s.maxSwayTime - s.minSwayTime));
         }
         else
         {
            item->swayPhase = mRandom.randF() * 719.0f;
            item->swayRate = 719.0f / (s.minSwayTime + mRandom.randF() * (s.maxSwayTime - s.minSwayTime));
         }
      }

   // The box can be fitted only once the cull boxes are final. The unchanged transform is set
   // again after it, so that what depends on the object box can follow, and the tree is cut last.
   mObjBox = spriteBounds();
   setTransform(getTransform());
   buildTree();
   Con::printf("fxFoliageReplicator - Lev: %d  PotNodes: %d  Used: %d  Objs: %d  Time: %0.4fs.", mLevels,
               mPotentialNodes, mUsedNodes - 1, mLeafReferences,
               F32(Platform::getRealMilliseconds() - started) * 0.001f);
   // An estimate from fixed sizes per node and sprite; it does not follow changes to Node or Item.
   Con::printf("fxFoliageReplicator - Approx. %0.2fMb allocated.",
               F32((mUsedNodes - 1) * 56 + mFoliageCount * 124) / 1048576.0f);
   // Stamped after the build, so that the build's own duration is not counted as time since the
   // last frame.
   mLastRenderTime = Platform::getVirtualMilliseconds();
}

void fxFoliageReplicator::destroyFoliage()
{
   mPotentialNodes = 0;
   mLeafReferences = 0;
   for (Item* item : mItems)
      delete item;
   for (Node* node : mNodes)
      delete node;
   mItems.clear();
   mNodes.clear();
   // The render list only borrows pointers to the items deleted above, so it must be emptied with
   // them.
   mCuller.renderList.clear();
   // The budget is returned before the count is zeroed; the other way round, nothing would be
   // given back.
   ContentBudget::give(ContentBudget::FoliageSprites, true, U32(mFoliageCount));
   mFoliageCount = 0;
   mUsedNodes = 0;
}

// Starts from the unit box, so with no sprites the result is the box onAdd sets. Cull boxes are in
// world coordinates, hence the subtraction: with the origin at z 100, a box from 99 to 104 becomes
// -1 to 4.
Box3F fxFoliageReplicator::spriteBounds() const
{
   Box3F grown(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
   const Point3F origin = getRenderTransform().getPosition();
   for (const Item* item : mItems)
   {
      grown.min.setMin(item->cullBox.min - origin);
      grown.max.setMax(item->cullBox.max - origin);
   }
   return grown;
}

// Moves standing sprites up or down to changed ground without drawing random numbers, so x, y,
// size and phases stay. Only the area's x and y are compared, edges included.
void fxFoliageReplicator::replant(const Box3F& area)
{
   if (!isGhost() || mItems.empty())
      return;
   bool moved = false;
   for (Item* item : mItems)
   {
      const Point3F at = item->position();
      if (at.x < area.min.x || at.x > area.max.x || at.y < area.min.y || at.y > area.max.y)
         continue;
      RayInfo hit;
      // Where no ground is found, the sprite keeps its old height.
      if (!ReplicatorPlacement::groundUnder(gClientContainer, at, mSettings, hit))
         continue;
      // The stored height already includes OffsetZ, so the offset is added to the new ground
      // before comparing: ground at 12, offset 0.5 and a sprite at 10 give a rise of 2.5.
      const F32 rise = hit.point.z + mSettings.offsetZ - at.z;
      if (rise == 0.0f)
         continue;
      item->transform.setPosition(Point3F(at.x, at.y, at.z + rise));
      item->cullBox.min.z += rise;
      item->cullBox.max.z += rise;
      moved = true;
   }
   if (!moved)
      return;
   // The cells were cut round the old heights: the tree is cut again round the new.
   for (Node* node : mNodes)
      delete node;
   // Only the tree is dropped. The items live on, so mFoliageCount and the budget stay untouched,
   // unlike in destroyFoliage.
   mNodes.clear();
   mCuller.renderList.clear();
   mLeafReferences = 0;
   mObjBox = spriteBounds();
   setTransform(getTransform());
   buildTree();
}

void fxFoliageReplicator::rebuildAll()
{
   if (SimSet* set = Sim::getfxFoliageSet())
      for (SimObject* object : *set)
         if (fxFoliageReplicator* replicator = dynamic_cast<fxFoliageReplicator*>(object))
            // A client's sprites wait for the mission's start; the build then finds the new ground.
            if (replicator->isGhost() && replicator->mReplicationStarted)
               replicator->createFoliage();
}

void fxFoliageReplicator::replantAll(const Box3F& area)
{
   // No test for ghosts or for a started build is needed here, since replant returns at once on a
   // server copy or one without sprites.
   if (SimSet* set = Sim::getfxFoliageSet())
      for (SimObject* object : *set)
         if (fxFoliageReplicator* replicator = dynamic_cast<fxFoliageReplicator*>(object))
            replicator->replant(area);
}

//--- the set of replicators -----------------------------------------------------------------------------

void fxFoliageReplicator::startClientReplication()
{
   SimSet* set = Sim::getfxFoliageSet();
   if (!set)
   {
      Con::warnf("fxFoliageReplicator - Cannot locate the 'fxFoliageSet', this is bad!");
      return;
   }
   for (SimObject* object : *set)
      if (fxFoliageReplicator* replicator = dynamic_cast<fxFoliageReplicator*>(object))
         if (replicator->isGhost())
         {
            // The flag stays set, so later updates rebuild by themselves in unpackUpdate. Outside
            // the editor, a ghost added afterwards waits until this function runs again.
            replicator->mReplicationStarted = true;
            replicator->createFoliage();
         }
   Con::printf("fxFoliageReplicator - Client Foliage Replication Startup is complete.");
}

void fxFoliageReplicator::restartServerReplicators()
{
   SimSet* set = Sim::getfxFoliageSet();
   if (!set)
   {
      Con::warnf("fxFoliageReplicator - Cannot locate the 'fxFoliageSet', this is bad!");
      return;
   }
   for (SimObject* object : *set)
      if (fxFoliageReplicator* replicator = dynamic_cast<fxFoliageReplicator*>(object))
         if (!replicator->isGhost())
         {
            Con::printf("fxFoliageReplicator - Restarting fxFoliageReplicator Object...");
            // Nothing is built here: the mark makes packUpdate send the settings again, and ghosts
            // that have started rebuild when they arrive.
            replicator->markDirty(FoliageReplicationMask);
         }
   Con::printf("fxFoliageReplicator - Client Foliage Sync has completed.");
}

// The argument limits count the function's own name, so 1 and 1 mean that script passes none.
ConsoleFunction(StartFoliageReplication, void, 1, 1, "StartFoliageReplication()")
{
   fxFoliageReplicator::startClientReplication();
}
