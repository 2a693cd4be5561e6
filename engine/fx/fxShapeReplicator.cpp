// The shape replicator: its settings, the ghost update, and the copies it drops onto the ground.
//
// Ghost update (fxShapeReplicator::packUpdate), after NetObject's (nothing):
//   flag (mask & 0x2), then when set: receiveSunLight, useAdaptiveSelfIllumination,
//       useCustomAmbientLighting, customAmbientSelfIllumination flags; customAmbientLighting 4 bytes;
//       receiveLMLighting, useLightingOcclusion flags; light count (3 bits, at most 7) and each
//       light's ghost index (12 bits)
//   flag (mask & 0x1), then when set: transform (position 3 x F32, rotation quaternion);
//       Seed, ShapeCount, ShapeRetries 32; ShapeFile string (255);
//       InnerRadiusX, InnerRadiusY, OuterRadiusX, OuterRadiusY 32; FixShapeAspect flag;
//       ShapeScaleMin, ShapeScaleMax, ShapeRotateMin, ShapeRotateMax 3 x F32 each;
//       OffsetZ sign flag + 31 bits; AllowOnTerrain, AllowOnInteriors, AllowOnStatics, AllowOnWater,
//       AllowWaterSurface flags; AllowedTerrainSlope sign flag + 31 bits; AlignToTerrain flag;
//       TerrainAlignment 3 x F32; HideReplications, Interactions, ShowPlacementArea flags;
//       PlacementAreaHeight 32; PlacementColour 4 bytes (channel x 255 + 0.5)
#include "fx/fxShapeReplicator.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/builtins/mathTypes.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/contentBudget.h"
#include "game/shapeBase.h"
#include "math/quaternionF.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

// Scatters copies of one shape over the ground around a placed object, following a seed and a set
// of placement rules. The copies are not sent over the network: the ghost update carries the
// settings, and each side builds its own through rebuild, which destroys the old set before
// createShapes makes a new one. The server builds only when Interactions is on. On a ghost,
// mReplicationStarted holds back the builds that updates and rebuildAll would start. Client copies
// are counted against ContentBudget, so each successful take needs one matching give.
IMPLEMENT_CO_NETOBJECT_V1(fxShapeReplicatedStatic);
IMPLEMENT_CO_NETOBJECT_V1(fxShapeReplicator);

namespace shapeReplicator
{
   // Three bits hold 0 to 7, so this and MaxLights must change together.
   constexpr U32 LightCountBits = 3;
   constexpr U32 MaxLights = 7;
}

void fxShapeReplicatedStatic::setTransform(const MatrixF& mat)
{
   SceneObject::setTransform(mat);
   // The render transform follows at once, so a copy placed by createShapes or shifted by replant
   // is drawn where it stands.
   setRenderTransform(mat);
}

fxShapeReplicator::fxShapeReplicator()
{
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   // Only a default: a Seed set as a field, or one read by unpackUpdate, replaces it.
   mSettings.seed = gRandGen.randI(0, 1000000000);
   mSettings.shapeFile = gStringTable->insert("");
}

fxShapeReplicator::~fxShapeReplicator()
{
   // After onRemove the list is already empty, and this second run frees nothing and gives nothing
   // back to the budget.
   destroyShapes();
}

void fxShapeReplicator::declareFields()
{
   Parent::declareFields();
   typedef fxShapeReplicator F;
   addGroup("Debugging");
   addField("HideReplications", TypeBool, Offset(mSettings.hideReplications, F));
   ReplicatorPlacement::addRingFields<F>();
   endGroup("Debugging");
   addGroup("Media");
   addField("ShapeFile", TypeFilename, Offset(mSettings.shapeFile, F));
   endGroup("Media");
   addGroup("Replications");
   addField("Seed", TypeS32, Offset(mSettings.seed, F));
   addField("ShapeCount", TypeS32, Offset(mSettings.shapeCount, F));
   addField("ShapeRetries", TypeS32, Offset(mSettings.shapeRetries, F));
   endGroup("Replications");
   addGroup("Placement Radius");
   ReplicatorPlacement::addRadiusFields<F>();
   endGroup("Placement Radius");
   addGroup("Restraints");
   ReplicatorPlacement::addSurfaceFields<F>();
   addField("AlignToTerrain", TypeBool, Offset(mSettings.alignToTerrain, F));
   addField("Interactions", TypeBool, Offset(mSettings.interactions, F));
   addField("AllowedTerrainSlope", TypeS32, Offset(mSettings.allowedTerrainSlope, F));
   addField("TerrainAlignment", TypePoint3F, Offset(mSettings.terrainAlignment, F));
   endGroup("Restraints");
   addGroup("Object Transforms");
   addField("FixShapeAspect", TypeBool, Offset(mSettings.fixShapeAspect, F));
   addField("ShapeScaleMin", TypePoint3F, Offset(mSettings.shapeScaleMin, F));
   addField("ShapeScaleMax", TypePoint3F, Offset(mSettings.shapeScaleMax, F));
   addField("ShapeRotateMin", TypePoint3F, Offset(mSettings.shapeRotateMin, F));
   addField("ShapeRotateMax", TypePoint3F, Offset(mSettings.shapeRotateMax, F));
   addField("OffsetZ", TypeS32, Offset(mSettings.offsetZ, F));
   endGroup("Object Transforms");
   // Handed on to every copy.
   addLightingFields();
}

bool fxShapeReplicator::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Server objects and ghosts both join this set; startClientReplication, rebuildAll and
   // replantAll find replicators only through it.
   Sim::getfxReplicatorSet()->addObject(this);
   // This unit box is the replicator's own and does not cover the area its copies fill.
   mObjBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjBox.max.set(0.5f, 0.5f, 0.5f);
   updateWorldBox();
   // Only the editor shows the replicator itself.
   if (missionEditorActive)
   {
      setRenderTransform(getTransform());
      addToScene();
      mAddedToScene = true;
      if (isGhost())
         mReplicationStarted = true;
   }
   // A ghost builds nothing here, even when the editor has just set mReplicationStarted; that flag
   // only lets the next update or rebuildAll build.
   if (!isGhost())
      rebuild();
   return true;
}

void fxShapeReplicator::onRemove()
{
   Sim::getfxReplicatorSet()->removeObject(this);
   // The editor can take the object out of the scene and put it back at any time, so the flag, not
   // the editor's present state, decides whether there is something to remove.
   if (mAddedToScene)
   {
      removeFromScene();
      mAddedToScene = false;
   }
   destroyShapes();
   Parent::onRemove();
}

void fxShapeReplicator::onEditorEnable()
{
   // The object may already have been added by onAdd, and must not enter the scene twice.
   if (!mAddedToScene)
   {
      setRenderTransform(getTransform());
      addToScene();
      mAddedToScene = true;
   }
}

void fxShapeReplicator::onEditorDisable()
{
   if (mAddedToScene)
   {
      removeFromScene();
      mAddedToScene = false;
   }
}

void fxShapeReplicator::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // Rebuilds this side's copies right away; the two masks then send the settings, so that ghosts
   // already started rebuild theirs too.
   rebuild();
   markDirty(ReplicationMask | LightingMask);
}

//--- the copies -----------------------------------------------------------------------------------------

Euler3F fxShapeReplicator::terrainAngles(const Point3F& normal, const Point3F& alignment)
{
   // The components of the normal are used directly as radians, weighted axis by axis. A normal of
   // (0.6, 0, 0.8) with an alignment of (1, 1, 0) gives the angles (0.6, 0, 0), and an alignment
   // of zero on an axis switches that axis off.
   return Euler3F(normal.x * alignment.x, normal.y * alignment.y, normal.z * alignment.z);
}

void fxShapeReplicator::rebuild()
{
   // Comes before the test, so a server object whose Interactions was just switched off also loses
   // its old copies.
   destroyShapes();
   if (isGhost() || mSettings.interactions)
      createShapes();
}

void fxShapeReplicator::destroyShapes()
{
   // Gives back one unit for each listed copy. A copy that failed while being built never reached
   // the list, and createShapes returns its unit itself.
   if (isGhost())
      ContentBudget::give(ContentBudget::ReplicatedShapes, true, U32(mCopies.size()));
   for (fxShapeReplicatedStatic* copy : mCopies)
   {
      // Undoes the lock createShapes put on the finished copy.
      copy->setLocked(false);
      if (copy->isProperlyAdded())
         copy->unregisterObject();
      delete copy;
   }
   // Without this a second call would free the same copies and return their units twice.
   mCopies.clear();
}

void fxShapeReplicator::createShapes()
{
   const Settings& s = mSettings;
   const char* name = getName() ? getName() : "";
   // Since rebuild has already destroyed the old copies, hiding them or clearing the shape name
   // leaves the replicator empty.
   if (s.hideReplications || !s.shapeFile || !s.shapeFile[0])
      return;
   if (!s.anySurfaceAllowed())
   {
      Con::warnf("[%s] - Could not place object, All alloweds are off!", name);
      return;
   }
   // The name may come from a server: only the game's own tree may be read, other names silently not.
   if (isGhost() && !ResourceManager::isValidWriteFileName(s.shapeFile))
      return;
   // Reseeding at each build makes it repeatable. The draws form one sequence: for each copy first
   // the drop, then the rotation, then the scale. Adding, removing or reordering a draw therefore
   // changes that copy and all those after it.
   mRandom.setSeed(s.seed);
   // A client builds up to its bounds of one replicator; the counts themselves stay the server's.
   const S32 count = isGhost() ? std::clamp(s.shapeCount, 0, MaxShapeCount) : std::max(s.shapeCount, 0);
   const S32 retries = isGhost() ? std::clamp(s.shapeRetries, 0, MaxRetries) : s.shapeRetries;
   // The count is never negative here, so the cast cannot turn it into a huge size: a ShapeCount
   // of -5 reserves 0 and the loop does not run.
   mCopies.reserve(size_t(count));
   // Each side looks for ground among its own objects.
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   const ReplicatorPlacement::Rules rules = s.rules(retries);
   for (S32 index = 0; index < count; index++)
   {
      // Past the client's total over all replicators this one places fewer: the counts come from a
      // server. The server places what its own mission asks for.
      if (isGhost() && !ContentBudget::take(ContentBudget::ReplicatedShapes, true))
         break;
      fxShapeReplicatedStatic* copy = new fxShapeReplicatedStatic;
      // The copy takes the lighting fields as they stand now; a later change reaches it only
      // through another rebuild.
      copy->mReceiveLMLighting = mReceiveLMLighting;
      copy->mReceiveSunLight = mReceiveSunLight;
      copy->mUseAdaptiveSelfIllumination = mUseAdaptiveSelfIllumination;
      copy->mUseCustomAmbientLighting = mUseCustomAmbientLighting;
      copy->mCustomAmbientSelfIllumination = mCustomAmbientSelfIllumination;
      copy->mCustomAmbientLighting = mCustomAmbientLighting;
      copy->mLightGroupName = mLightGroupName;
      copy->mUseLightingOcclusion = mUseLightingOcclusion;
      copy->setShapeName(s.shapeFile);
      // The client marks its copy as a ghost by hand, since no update created it. The server
      // clears Ghostable, so that its copies are not sent to clients that build their own.
      if (isGhost())
         copy->setNetFlags(copy->getNetFlags() | IsGhost);
      else
         copy->setNetFlags(copy->getNetFlags() & ~Ghostable);
      // All copies use the same shape file, so one failure ends the whole build. The unit for this
      // copy is returned here, and destroyShapes returns those of the copies already listed.
      if (!copy->registerObject())
      {
         Con::warnf("[%s] - Could not load shape file '%s'!", name, s.shapeFile);
         if (isGhost())
            ContentBudget::give(ContentBudget::ReplicatedShapes, true);
         delete copy;
         destroyShapes();
         return;
      }

      RayInfo hit;
      // A failed drop costs only this copy, so the replicator may end with fewer than ShapeCount.
      // The random numbers it used stay used, and the next copy continues the sequence from there.
      if (!ReplicatorPlacement::drop(container, mRandom, getRenderTransform(), rules, hit))
      {
         Con::warnf("[%s: %d] - Could not find satisfactory position for shape '%s' on %s!", name, getId(), s.shapeFile,
                    isGhost() ? "Client" : "Server");
         // A registered object has to leave the simulation before it is deleted.
         copy->unregisterObject();
         delete copy;
         if (isGhost())
            ContentBudget::give(ContentBudget::ReplicatedShapes, true);
         continue;
      }
      Point3F position = hit.point;
      // The offset goes along the world's z and not along the surface normal, on slopes too.
      position.z += F32(s.offsetZ);
      Euler3F angles;
      // Aligned copies draw no random numbers for rotation and the others draw three, so switching
      // AlignToTerrain also moves the copies that follow.
      if (s.alignToTerrain)
         angles = terrainAngles(hit.normal, s.terrainAlignment);
      else
      {
         Point3F drawn;
         // Draws z first and x last; the order is part of the seeded sequence. The limits are in
         // degrees and the factor is pi/180: from 0 to 360, a draw of 0.25 gives 90 degrees, or
         // about 1.5708 radians.
         for (S32 axis = 2; axis >= 0; axis--)
            drawn[axis] =
               (s.shapeRotateMin[axis] + mRandom.randF() * (s.shapeRotateMax[axis] - s.shapeRotateMin[axis])) *
               0.017453292f;
         angles = Euler3F(drawn);
      }
      // The matrix of the angles' quaternion: the transpose of the Euler matrix.
      MatrixF transform(true);
      QuaternionF(angles).setMatrix(&transform);
      transform.setPosition(position);
      copy->setTransform(transform);

      Point3F scale;
      // With FixShapeAspect only the x range counts and one number is drawn instead of three: from
      // 1 to 3, a draw of 0.5 scales the copy by 2 on all axes.
      scale.x = s.shapeScaleMin.x + mRandom.randF() * (s.shapeScaleMax.x - s.shapeScaleMin.x);
      if (s.fixShapeAspect)
         scale.y = scale.z = scale.x;
      else
      {
         scale.y = s.shapeScaleMin.y + mRandom.randF() * (s.shapeScaleMax.y - s.shapeScaleMin.y);
         scale.z = s.shapeScaleMin.z + mRandom.randF() * (s.shapeScaleMax.z - s.shapeScaleMin.z);
      }
      copy->setScale(scale);
      copy->setLocked(true);
      // From here on destroyShapes owns the copy; the failure paths above had to free it
      // themselves.
      mCopies.push_back(copy);
   }
}

void fxShapeReplicator::startClientReplication()
{
   SimSet* set = Sim::getfxReplicatorSet();
   if (!set)
      return;
   for (SimObject* object : *set)
      if (fxShapeReplicator* replicator = dynamic_cast<fxShapeReplicator*>(object))
         if (replicator->isGhost())
         {
            // Set before the rebuild and kept, so that later updates build at once. Until then
            // unpackUpdate only stores the settings.
            replicator->mReplicationStarted = true;
            replicator->rebuild();
         }
   Con::printf("Client Replication Startup has Happened!");
}

void fxShapeReplicator::rebuildAll()
{
   SimSet* set = Sim::getfxReplicatorSet();
   if (!set)
      return;
   for (SimObject* object : *set)
      if (fxShapeReplicator* replicator = dynamic_cast<fxShapeReplicator*>(object))
         // A client's copies wait for the mission's start; the build then finds the new ground.
         if (!replicator->isGhost() || replicator->mReplicationStarted)
            replicator->rebuild();
}

void fxShapeReplicator::replantAll(const Box3F& area)
{
   SimSet* set = Sim::getfxReplicatorSet();
   if (!set)
      return;
   for (SimObject* object : *set)
      if (fxShapeReplicator* replicator = dynamic_cast<fxShapeReplicator*>(object))
         replicator->replant(area);
}

// Moves existing copies up or down to the present ground. Unlike rebuild it draws no random
// numbers and leaves the budget alone, so each copy keeps its x, y, rotation and scale.
void fxShapeReplicator::replant(const Box3F& area)
{
   if (mCopies.empty())
      return;
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   for (fxShapeReplicatedStatic* copy : mCopies)
   {
      MatrixF transform = copy->getTransform();
      const Point3F at = transform.getPosition();
      // Only x and y are compared, with the edges included; the height of the area plays no part.
      if (at.x < area.min.x || at.x > area.max.x || at.y < area.min.y || at.y > area.max.y)
         continue;
      RayInfo hit;
      // With its collision on, the copy could be found as its own ground. It is switched on again
      // before the result is tested, so that the early continue cannot leave it off.
      copy->disableCollision();
      const bool found = ReplicatorPlacement::groundUnder(container, at, mSettings, hit);
      copy->enableCollision();
      // With no allowed ground below, the copy stays at its old height.
      if (!found)
         continue;
      // The same offset as in createShapes: ground at 12 with an OffsetZ of -1 puts the copy at
      // 11, and one already there is left untouched.
      const F32 z = hit.point.z + F32(mSettings.offsetZ);
      if (z == at.z)
         continue;
      transform.setPosition(Point3F(at.x, at.y, z));
      copy->setTransform(transform);
   }
}

ConsoleFunction(StartClientReplication, void, 1, 1, "StartClientReplication()")
{
   fxShapeReplicator::startClientReplication();
}

//--- the ghost update -----------------------------------------------------------------------------------

U32 fxShapeReplicator::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // The lighting block comes first, and each block has its own flag, so one can be sent without
   // the other. unpackUpdate must read them in this order.
   if (stream->writeFlag(mask & LightingMask))
   {
      stream->writeFlag(mReceiveSunLight);
      stream->writeFlag(mUseAdaptiveSelfIllumination);
      stream->writeFlag(mUseCustomAmbientLighting);
      stream->writeFlag(mCustomAmbientSelfIllumination);
      stream->write(mCustomAmbientLighting);
      stream->writeFlag(mReceiveLMLighting);
      stream->writeFlag(mUseLightingOcclusion);
      // The indices belong to one connection, so the server collects them anew for each. A ghost
      // writes those it was given.
      if (!isGhost())
         collectLightGhostIndices(conn);
      // With nine lights the count is sent as 7 and the loop writes just the first seven, so the
      // count and the list agree.
      const U32 count = std::min(U32(mLightGhostIndices.size()), shapeReplicator::MaxLights);
      stream->writeInt(count, shapeReplicator::LightCountBits);
      for (U32 i = 0; i < count; i++)
         stream->writeInt(U32(mLightGhostIndices[i]), NetConnection::GhostIdBitSize);
   }
   if (stream->writeFlag(mask & ReplicationMask))
   {
      const Settings& s = mSettings;
      stream->writeAffineTransform(getTransform().m);
      stream->write(s.seed);
      stream->write(s.shapeCount);
      stream->write(s.shapeRetries);
      stream->writeString(s.shapeFile ? s.shapeFile : "");
      s.writeRadii(stream);
      stream->writeFlag(s.fixShapeAspect);
      // The same four points in the same order are read in unpackUpdate.
      for (const Point3F* point : { &s.shapeScaleMin, &s.shapeScaleMax, &s.shapeRotateMin, &s.shapeRotateMax })
         for (U32 axis = 0; axis < 3; axis++)
            stream->write((*point)[axis]);
      stream->writeSignedInt(s.offsetZ, 32);
      s.writeSurfaces(stream);
      stream->writeSignedInt(s.allowedTerrainSlope, 32);
      stream->writeFlag(s.alignToTerrain);
      for (U32 axis = 0; axis < 3; axis++)
         stream->write(s.terrainAlignment[axis]);
      stream->writeFlag(s.hideReplications);
      stream->writeFlag(s.interactions);
      s.writeRing(stream);
   }
   return retMask;
}

void fxShapeReplicator::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (stream->readFlag())
   {
      mReceiveSunLight = stream->readFlag();
      mUseAdaptiveSelfIllumination = stream->readFlag();
      mUseCustomAmbientLighting = stream->readFlag();
      mCustomAmbientSelfIllumination = stream->readFlag();
      stream->read(&mCustomAmbientLighting);
      mReceiveLMLighting = stream->readFlag();
      mUseLightingOcclusion = stream->readFlag();
      mLightGhostIndices.clear();
      const U32 count = stream->readInt(shapeReplicator::LightCountBits);
      // Stops as soon as the stream runs dry, so no indices are collected from missing data.
      for (U32 i = 0; i < count && stream->isValid(); i++)
         mLightGhostIndices.push_back(S32(stream->readInt(NetConnection::GhostIdBitSize)));
   }
   if (!stream->readFlag())
      return;
   // Reads into a copy, so a block that breaks off leaves mSettings, the transform and the
   // standing copies as they were.
   Settings s = mSettings;
   MatrixF transform;
   stream->readAffineTransform(transform.m);
   stream->read(&s.seed);
   stream->read(&s.shapeCount);
   stream->read(&s.shapeRetries);
   s.shapeFile = stream->readSTString();
   s.readRadii(stream);
   s.fixShapeAspect = stream->readFlag();
   for (Point3F* point : { &s.shapeScaleMin, &s.shapeScaleMax, &s.shapeRotateMin, &s.shapeRotateMax })
      for (U32 axis = 0; axis < 3; axis++)
         stream->read(&(*point)[axis]);
   s.offsetZ = stream->readSignedInt(32);
   s.readSurfaces(stream);
   s.allowedTerrainSlope = stream->readSignedInt(32);
   s.alignToTerrain = stream->readFlag();
   for (U32 axis = 0; axis < 3; axis++)
      stream->read(&s.terrainAlignment[axis]);
   s.hideReplications = stream->readFlag();
   s.interactions = stream->readFlag();
   s.readRing(stream);
   if (!stream->isValid())
   {
      stream->setError();
      return;
   }
   // Counts beyond what a client builds are held where the copies are made.
   mSettings = s;
   setTransform(transform);
   // Before the start the settings are just kept; startClientReplication builds from the latest
   // ones.
   if (mReplicationStarted)
      rebuild();
}

//--- the placement rings --------------------------------------------------------------------------------

bool fxShapeReplicator::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, false, SceneRenderImage::SortNormal);
   // False whether or not an image was queued, as on the earlier returns.
   return false;
}

void fxShapeReplicator::renderObject(SceneState* state, SceneRenderImage*)
{
   // Returns before PROFILE_START, because leaving after it would skip PROFILE_END.
   if (!mSettings.showPlacementArea)
      return;
   PROFILE_START("ShapeReplicator_renderObject");
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glMatrixMode(GL_MODELVIEW);
   // The phase grows by 20 with each draw and wraps at 360: 340 is followed by 0, so 18 draws make
   // a full cycle.
   ReplicatorPlacement::renderRings(getTransform(), mSettings.rules(mSettings.shapeRetries),
                                    mSettings.placementAreaHeight, mSettings.placementColour, mRingPhase);
   // The rings turn by frames drawn, not by time.
   mRingPhase = (mRingPhase + 20) % 360;
   // Undoes the push above, then leaves modelview as the current matrix mode.
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
   PROFILE_END();
}
