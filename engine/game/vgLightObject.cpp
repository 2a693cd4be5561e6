// Light objects: their datablock and update, registration with the light manager (the dynamic
// lights of a frame, or the static ones the scene relight bakes), following a shape's mount point,
// emitter colours and the editor's spot cone.
//
// Datablock (vgLightObjectData::packData), after fxLightData's:
//   bytes StaticLight, SpotLight; F32 SpotAngle
//   bytes AdvancedLightingModel, EffectsDTSObjects, CastsShadows, DiffuseRestrictZone, AmbientRestrictZone
//   F32 LocalAmbientAmount; bytes SmoothSpotLight, DoubleSidedAmbient
//   string LightingModelName (255); byte UseNormals; S32 MountPoint; mount transform (affine)
//
// Ghost update (vgLightObject::packUpdate), after fxLight's:
//   flag (mask & 0x1): ParticleColorAttenuation (F32)
//   flag (mask & 0x4): flag (emitter ghost index >= 0), index (12 bits)
//   flag (mask & 0x8): flag (attached ghost index >= 0), index (12 bits)
#include "game/vgLightObject.h"

#include <algorithm>
#include <cmath>

#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/fxBase/fxWireValues.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "lighting/lightManager.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"

// Describes lights by datablock and turns each light object into a LightInfo for the light
// manager. On the server, packUpdate translates the emitter's name and the attached object into
// ghost indices, and processTick has them sent again until they exist. The client keeps those
// indices and resolves them only when needed: updateAttachment moves the light with its target,
// registerLights borrows the emitter's colour. registerLights is the centre: it animates the
// light, fills mLight from the datablock, finds its zones and hands it over, either for a frame or
// for the scene relight.
IMPLEMENT_CO_DATABLOCK_V1(vgLightObjectData);
IMPLEMENT_CO_DATABLOCK_V1(vgUniversalStaticLightData);
IMPLEMENT_CO_NETOBJECT_V1(vgLightObject);
IMPLEMENT_CO_NETOBJECT_V1(vgUniversalStaticLight);

namespace
{
   LightEmitterHooks gEmitterHooks;

   const char* const StockModelName = "VG - Original Stock (Rivudide Vodi)";
   const char* const AdvancedModelName = "VG - Original Advanced (Rivudide Vodi)";

   using fxWire::readByte;
   using fxWire::writeByte;

   /// The ghost index on a connection (12 bits), or -1.
   void writeGhostIndex(BitStream* stream, S32 index)
   {
      // An index of -1 costs the flag alone; 37 costs the flag and 12 bits. The 12 bits hold 0 to
      // 4095.
      if (stream->writeFlag(index >= 0))
         stream->writeInt(U32(index), vgLightObject::GhostIndexBits);
   }

   S32 readGhostIndex(BitStream* stream)
   {
      return stream->readFlag() ? S32(stream->readInt(vgLightObject::GhostIndexBits)) : -1;
   }
}

//--- the datablock -------------------------------------------------------------------------------------

vgLightObjectData::vgLightObjectData()
{
   lightingModelName = gStringTable->insert("");
}

void vgLightObjectData::declareFields()
{
   Parent::declareFields();
   addField("StaticLight", TypeBool, Offset(staticLight, vgLightObjectData));
   addField("SpotLight", TypeBool, Offset(spotLight, vgLightObjectData));
   addField("SpotAngle", TypeF32, Offset(spotAngle, vgLightObjectData));
   addField("AdvancedLightingModel", TypeBool, Offset(advancedLightingModel, vgLightObjectData));
   addField("EffectsDTSObjects", TypeBool, Offset(effectsDTSObjects, vgLightObjectData));
   addField("CastsShadows", TypeBool, Offset(castsShadows, vgLightObjectData));
   addField("DiffuseRestrictZone", TypeBool, Offset(diffuseRestrictZone, vgLightObjectData));
   addField("AmbientRestrictZone", TypeBool, Offset(ambientRestrictZone, vgLightObjectData));
   addField("LocalAmbientAmount", TypeF32, Offset(localAmbientAmount, vgLightObjectData));
   addField("SmoothSpotLight", TypeBool, Offset(smoothSpotLight, vgLightObjectData));
   addField("DoubleSidedAmbient", TypeBool, Offset(doubleSidedAmbient, vgLightObjectData));
   addField("LightingModelName", TypeString, Offset(lightingModelName, vgLightObjectData));
   addField("UseNormals", TypeBool, Offset(useNormals, vgLightObjectData));
   addField("MountPoint", TypeS32, Offset(mountPoint, vgLightObjectData));
   // Position and rotation are two views of the one mountTransform matrix, so both fields share
   // its offset and their types pick out the part to edit.
   addField("MountPosition", TypeMatrixPosition, Offset(mountTransform, vgLightObjectData));
   addField("MountRotation", TypeMatrixRotation, Offset(mountTransform, vgLightObjectData));
}

void vgLightObjectData::packData(BitStream* stream)
{
   // unpackData must read the same fields in the same order and width. Nothing in the stream marks
   // a field, so a change on one side alone shifts everything after it.
   Parent::packData(stream);
   writeByte(stream, staticLight);
   writeByte(stream, spotLight);
   stream->write(spotAngle);
   for (bool value :
        { advancedLightingModel, effectsDTSObjects, castsShadows, diffuseRestrictZone, ambientRestrictZone })
      writeByte(stream, value);
   stream->write(localAmbientAmount);
   writeByte(stream, smoothSpotLight);
   writeByte(stream, doubleSidedAmbient);
   stream->writeString(lightingModelName);
   writeByte(stream, useNormals);
   stream->write(mountPoint);
   stream->writeAffineTransform(mountTransform.m);
}

void vgLightObjectData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   staticLight = readByte(stream);
   spotLight = readByte(stream);
   stream->read(&spotAngle);
   for (bool* value :
        { &advancedLightingModel, &effectsDTSObjects, &castsShadows, &diffuseRestrictZone, &ambientRestrictZone })
      *value = readByte(stream);
   stream->read(&localAmbientAmount);
   smoothSpotLight = readByte(stream);
   doubleSidedAmbient = readByte(stream);
   // Read into the string table, so the datablock holds a shared entry and has no buffer of its
   // own to free.
   lightingModelName = stream->readSTString(true);
   useNormals = readByte(stream);
   stream->read(&mountPoint);
   // A mount point past the shape's is held where the mount transform is looked up.
   stream->readAffineTransform(mountTransform.m);
}

//--- the light object ------------------------------------------------------------------------------------

vgLightObject::vgLightObject()
{
   mParticleEmitterName = gStringTable->insert("");
}

vgLightObject::~vgLightObject()
{
   mAttachedObject = nullptr;
   mEmitter = nullptr;
}

void vgLightObject::setEmitterHooks(const LightEmitterHooks* hooks)
{
   // The hooks are copied, so the caller's struct need not outlive the call. Null puts back a
   // default set, and the code below tests each hook before calling it.
   gEmitterHooks = hooks ? *hooks : LightEmitterHooks();
}

const LightEmitterHooks& vgLightObject::getEmitterHooks()
{
   return gEmitterHooks;
}

// Gives the light's own LightInfo only when its datablock is static and lit and the object is
// enabled; otherwise null. The pointer belongs to the light object, and its contents are what
// registerLights last left there.
LightInfo* vgLightObject::getLightGroupLight(SimObject* ghost)
{
   vgLightObject* light = dynamic_cast<vgLightObject*>(ghost);
   if (!light || !light->mLightData || !light->mLightData->staticLight || !light->mLightData->lightOn ||
       !light->isEnabled())
      return nullptr;
   return &light->mLight;
}

void vgLightObject::declareFields()
{
   Parent::declareFields();
   addField("ParticleColorAttenuation", TypeF32, Offset(mParticleColorAttenuation, vgLightObject));
   addField("ParticleEmitterName", TypeString, Offset(mParticleEmitterName, vgLightObject));
}

bool vgLightObject::onAdd()
{
   if (!Parent::onAdd())
      return false;
   markDirty(0xFFFFFFFF);
   return true;
}

void vgLightObject::afterInspectorApply()
{
   Parent::afterInspectorApply();
   markDirty(0xFFFFFFFF);
}

bool vgLightObject::onNewDataBlock(GameBaseData* dataBlock)
{
   // With a datablock of another kind mLightData becomes null and the call fails; registerLights
   // then returns at once, before it reads any setting.
   mLightData = dynamic_cast<vgLightObjectData*>(dataBlock);
   if (!mLightData)
      return false;
   return Parent::onNewDataBlock(dataBlock);
}

void vgLightObject::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   // -1 marks the zone as unknown, which makes registerLights on a client look it up again for the
   // new position.
   mZone = -1;
}

void vgLightObject::processTick(const Move* move)
{
   Parent::processTick(move);
   if (isGhost())
      return;
   // Until the emitter node and the attached object have ghosts, the indices are sent again.
   if (mHasEmitter && mEmitterGhostIndex == -1 && Sim::findObject(mParticleEmitterName))
      markDirty(EmitterMask);
   if (mAttachedObject && mAttachedGhostIndex == -1)
      markDirty(AttachMask);
}

void vgLightObject::attachToObject(GameBase* object)
{
   if (isGhost() || !object)
      return;
   // Has the light tick after its target, so that within a tick it follows a target that has
   // already moved. detachFromObject undoes this ordering.
   processAfter(object);
   mAttachedObject = object;
   markDirty(AttachMask);
}

void vgLightObject::detachFromObject()
{
   if (isGhost())
      return;
   clearProcessAfter();
   mAttachedObject = nullptr;
   mAttachedGhostIndex = -1;
   markDirty(AttachMask);
}

// Client side of a detach, reached when the update carries no attached index. The light is not
// moved back: it stays where updateAttachment last put it.
void vgLightObject::dropAttachment()
{
   mAttachedGhostIndex = -1;
   mAttachedObject = nullptr;
   mAttached = false;
}

void vgLightObject::updateAttachment()
{
   if (mAttachedGhostIndex == -1)
      return;
   if (!mAttachedObject)
   {
      // The target's ghost may reach the client later than this light's update. Until it resolves,
      // each call tries again and leaves the light where it is.
      GameConnection* connection = GameConnection::getConnectionToServer();
      if (connection)
         mAttachedObject = dynamic_cast<GameBase*>(connection->resolveGhost(mAttachedGhostIndex));
      if (!mAttachedObject)
         return;
   }
   if (ShapeBase* shape = dynamic_cast<ShapeBase*>(mAttachedObject.get()))
   {
      MatrixF mount;
      shape->getRenderMountTransform(U32(mLightData ? mLightData->mountPoint : 0), &mount);
      // The datablock's transform is applied in the mount point's space. With an unrotated mount
      // at (10, 0, 2) and an offset of (0, 0, 1) the light stands at (10, 0, 3); if the mount
      // turns, the offset turns with it.
      const MatrixF transform = mLightData ? mount * mLightData->mountTransform : mount;
      mAnimPosition = transform.getPosition();
      setTransform(transform);
      setRenderTransform(transform);
      return;
   }
   mAnimPosition = mAttachedObject->getPosition();
   // A target that is no ShapeBase has no mount points, so only its position is taken and the
   // light keeps its own rotation.
   MatrixF transform = getTransform();
   transform.setPosition(mAnimPosition);
   setTransform(transform);
   setRenderTransform(transform);
}

void vgLightObject::registerLights(LightManager* manager, bool lightingScene)
{
   if (!mEnable || !mLightData)
      return;
   vgLightObjectData* d = mLightData;
   mAttachNode = d->mountPoint;
   mAttachTransform = d->mountTransform;
   if (lightingScene)
   {
      // The relight bakes the light as it stands, not as it happens to be animated.
      const bool saved[5] = { d->animColour, d->animBrightness, d->animRadius, d->animOffsets, d->animRotation };
      // These flags sit in the datablock, which other lights may share. They are cleared around
      // this one animateLight call and restored at once; a return in between would stop the
      // animation of every light using the datablock.
      d->animColour = d->animBrightness = d->animRadius = d->animOffsets = d->animRotation = false;
      animateLight();
      d->animColour = saved[0];
      d->animBrightness = saved[1];
      d->animRadius = saved[2];
      d->animOffsets = saved[3];
      d->animRotation = saved[4];
   }
   else
      animateLight();

   if (!d->lightOn)
      return;
   // A static light registers for the relight, and for frames only if it has effectsDTSObjects. A
   // dynamic light registers for frames and is left out of the relight.
   if (d->staticLight ? !(d->effectsDTSObjects || lightingScene) : lightingScene)
      return;

   LightInfo& light = mLight;
   light.pos = mAnimPosition;
   light.color = mAnimColour;
   light.ambient = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   light.radius = mAnimRadius;
   light.castsShadows = d->castsShadows;
   light.diffuseRestrictZone = d->diffuseRestrictZone;
   light.ambientRestrictZone = d->ambientRestrictZone;
   light.localAmbientAmount = d->localAmbientAmount;
   light.smoothSpotLight = d->smoothSpotLight;
   light.doubleSidedAmbient = d->doubleSidedAmbient;
   light.useNormals = d->useNormals;
   light.particleLight = false;
   light.cacheable = true;
   // Only the rotation is kept, as light.pos already carries the position.
   light.spotMatrix = getTransform();
   light.spotMatrix.setPosition(Point3F(0.0f, 0.0f, 0.0f));
   // A name in the datablock wins; the AdvancedLightingModel flag only chooses between the two
   // built-in names when none is given.
   if (d->lightingModelName && d->lightingModelName[0])
      light.lightingModelName = d->lightingModelName;
   else
      light.lightingModelName = gStringTable->insert(d->advancedLightingModel ? AdvancedModelName : StockModelName);

   // Runs on a client after a setTransform and not again until the next one. zone starts at 0, so
   // that is the result if findZone leaves it untouched.
   if (isGhost() && mZone == -1 && gClientSceneGraph)
   {
      SceneObject* owner = nullptr;
      U32 zone = 0;
      gClientSceneGraph->findZone(getPosition(), owner, zone);
      mZone = S32(zone);
      light.changeCount++;
   }
   light.zone = mZone;
   light.secondZone = -1;
   // Takes the first zone the object touches besides its own. In zones 4, 7 and 9 with mZone 4 the
   // second zone is 7 and 9 is passed over; a light within one zone keeps -1.
   for (const SceneObjectRef* ref = mZoneRefHead; ref; ref = ref->nextInObj)
      if (S32(ref->zone) != mZone)
      {
         light.secondZone = S32(ref->zone);
         break;
      }

   if (mEmitterGhostIndex >= 0)
   {
      bool clamp = true;
      if (!mEmitter)
      {
         clamp = false;
         GameConnection* connection = GameConnection::getConnectionToServer();
         SimObject* node = connection ? connection->resolveGhost(mEmitterGhostIndex) : nullptr;
         // Unlike packUpdate, which accepts any network object when no isEmitterNode hook is set,
         // this side needs the hook to take a node. An unresolved node is looked for again at the
         // next registration.
         if (node && gEmitterHooks.isEmitterNode && gEmitterHooks.isEmitterNode(node))
            mEmitter = node;
      }
      ColorF average(0.0f, 0.0f, 0.0f, 1.0f);
      if (mEmitter && gEmitterHooks.getAverageParticleColour &&
          gEmitterHooks.getAverageParticleColour(mEmitter, &average))
      {
         // The particles' average replaces the animated colour: an average of (0.8, 0.4, 0) with
         // an attenuation of 0.5 gives (0.4, 0.2, 0). Without a node or the hook, the animated
         // colour stands.
         light.color = average * mParticleColorAttenuation;
         if (clamp)
            light.color.clamp();
      }
      light.particleLight = true;
   }

   // The filter sees the final colour, after the emitter's, and comes before the black test so
   // that a light it turns black is dropped. An unknown zone of -1 is passed as 0, since as a U32
   // it would become 4294967295.
   if (const auto filter = getLightManagerHooks().filterLightColor)
      filter(light.color, light.ambient, U32(std::max(light.zone, 0)));
   if (light.color.red == 0.0f && light.color.green == 0.0f && light.color.blue == 0.0f)
      return;

   if (d->spotLight)
   {
      // Subtracting two transformed points cancels the translation and leaves the rotated axis.
      // Unrotated, direction is (0, 0, -1), against the z axis, and the plane through light.pos
      // has the normal (0, 0, 1), so its positive side is where the cone opens.
      Point3F origin(0.0f, 0.0f, 0.0f), axis(0.0f, 0.0f, 1.0f);
      getTransform().mulP(origin);
      getTransform().mulP(axis);
      light.direction = origin - axis;
      light.spotAngle = d->spotAngle;
      Point3F normal = -light.direction;
      normal.normalize();
      light.spotPlane = PlaneF(light.pos, normal);
      light.type = d->staticLight ? LightInfo::StaticSpot : LightInfo::Spot;
   }
   else
      light.type = d->staticLight ? LightInfo::StaticPoint : LightInfo::Point;
   // The manager is given the address of the member, not of a local, so the LightInfo still exists
   // after this method returns.
   manager->addLight(&light);
}

U32 vgLightObject::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & fxLightConfigChangeMask))
      stream->write(mParticleColorAttenuation);
   if (stream->writeFlag(mask & EmitterMask))
   {
      // Found afresh at each emitter update. processTick reads it and asks for another update only
      // while a usable node was found but has no index.
      mHasEmitter = false;
      if (!mParticleEmitterName || !mParticleEmitterName[0])
         mEmitterGhostIndex = -1;
      else if (SimObject* found = Sim::findObject(mParticleEmitterName))
      {
         NetObject* node = dynamic_cast<NetObject*>(found);
         if (node && (!gEmitterHooks.isEmitterNode || gEmitterHooks.isEmitterNode(found)))
         {
            mHasEmitter = true;
            const S32 index = conn ? conn->getGhostIndex(node) : -1;
            if (index >= 0)
               mEmitterGhostIndex = index;
            else
               node->setScopeAlways();
         }
      }
      writeGhostIndex(stream, mEmitterGhostIndex);
   }
   if (stream->writeFlag(mask & AttachMask))
   {
      // Without a target or a connection the index is -1, which the client takes as a detach.
      mAttachedGhostIndex = mAttachedObject && conn ? conn->getGhostIndex(mAttachedObject) : -1;
      writeGhostIndex(stream, mAttachedGhostIndex);
   }
   return retMask;
}

void vgLightObject::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (stream->readFlag())
   {
      stream->read(&mParticleColorAttenuation);
   }
   if (stream->readFlag())
   {
      const S32 index = readGhostIndex(stream);
      // The cached node belongs to the old index. Dropping it makes registerLights resolve the new
      // one; an unchanged index keeps the node and saves the lookup.
      if (index != mEmitterGhostIndex)
         mEmitter = nullptr;
      mEmitterGhostIndex = index;
   }
   if (stream->readFlag())
   {
      const S32 index = readGhostIndex(stream);
      if (index < 0)
         dropAttachment();
      else
      {
         // As with the emitter, a new index drops the cached object, and updateAttachment resolves
         // it when next called.
         if (index != mAttachedGhostIndex)
            mAttachedObject = nullptr;
         mAttachedGhostIndex = index;
         mAttached = true;
      }
   }
}

bool vgLightObject::queueRenderImages(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZone)
{
   // The flare or the editor icon, and in the editor the spot cone, share one translucent image.
   return Parent::queueRenderImages(state, stateKey, startZone, modifyBaseZone);
}

void vgLightObject::renderObject(SceneState* state, SceneRenderImage* image)
{
   // In the editor the parent draws even with the flare off, so that the light can be seen and
   // picked out there.
   if (mLightData && (mLightData->flareOn || missionEditorActive))
      Parent::renderObject(state, image);
   if (!missionEditorActive || !mLightData || !mLightData->spotLight)
      return;
   glBlendFunc(GL_ONE, GL_ZERO);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   // From here the lines are in the light's own space, with z as the cone's axis.
   dgl::multMatrix(getTransform());
   const F32 r = mLightData->radius;
   // spotAngle is the full opening in degrees, so half of it is turned into radians. With 90
   // degrees and a radius of 10, a is 45 degrees and s and c are both about 7.07. As s and c come
   // from one angle, each edge line is as long as the radius.
   const F32 a = mLightData->spotAngle * F32(M_PI) / 180.0f * 0.5f;
   const F32 s = r * std::sin(a), c = r * std::cos(a);
   glBegin(GL_LINES);
   glColor3f(0.0f, 1.0f, 0.0f);
   glVertex3f(0.0f, 0.0f, 0.0f);
   glVertex3f(0.0f, 0.0f, r);
   glColor3f(1.0f, 1.0f, 0.0f);
   const Point3F edges[4] = { Point3F(s, 0.0f, c), Point3F(-s, 0.0f, c), Point3F(0.0f, s, c), Point3F(0.0f, -s, c) };
   for (const Point3F& edge : edges)
   {
      glVertex3f(0.0f, 0.0f, 0.0f);
      glVertex3f(edge.x, edge.y, edge.z);
   }
   glEnd();
   glPopMatrix();
}

ConsoleMethod(vgLightObject, attachToObject, void, 3, 3, "(SimObject obj) Attach to the SimObject obj.")
{
   // argv[1] is the light itself, so the target is argv[2]. A name that finds nothing, or an
   // object that is no GameBase, is ignored and an existing attachment stays.
   if (GameBase* target = dynamic_cast<GameBase*>(Sim::findObject(argv[2])))
      object->attachToObject(target);
}

ConsoleMethod(vgLightObject, detachFromObject, void, 2, 2,
              "() Detach from the object previously set by attachToObject.")
{
   // Takes effect on the server's object only; called on a ghost, the method returns at once.
   object->detachFromObject();
}
