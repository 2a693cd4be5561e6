// Projectiles: the datablock, flight with arming and bounces, explosions, trails, light and sound, and
// the ghost update.
//
// Network form of ProjectileData (ProjectileData::packData), after GameBaseData's:
//   string       projectileShapeName
//   flag         faceViewer
//   flag         scale is not 1 1 1; then three F32
//   7 + 6 refs   particleEmitter, particleWaterEmitter, explosion, waterExplosion, splash, sound,
//                decals[0..5]: each a flag, then the id - 3 in 10 bits
//   flag         hasLight; then lightRadius / 20 (float 8), red, green, blue of lightColor (float 7)
//   flag         hasWaterLight; then red, green, blue of waterLightColor (float 7)
//   12 bits      lifetime, armingDelay, fadeDelay (ticks)
//   flag         isBallistic; then F32 gravityMod, bounceElasticity, bounceFriction
//
// Ghost update (Projectile::packUpdate), after GameBase's:
//   flag   first update: position (compressed point, 0.01); flag speed above 0.02, then the direction
//          (normal vector, 10 bits) and speed x 32 (13 bits, at most 8191); currTick (12 bits); flag
//          shooter ghosted, then its ghost index (13 bits) and sourceSlot (2 bits)
//   flag   exploded: explosion position and normal (6 F32), the hit type mask (U32)
//   flag   bounced: position and velocity (6 F32)
#include "game/projectile.h"

#include <algorithm>
#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "game/shapeBase.h"
#include "math/mRandomGenerator.h"
#include "platform/platformString.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/dataBlockPtrType.h"
#include "game/decalData.h"
#include "sim/netConnection.h"
#include "water/waterBlock.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Holds the settings shared by a kind of projectile and the object that flies by them, on the
// server and as a ghost on clients. Both sides run the same processTick: it moves the shot, casts
// a ray along the step and ends in a bounce or, once armed, in onCollision and explode. The
// server's explode calls the script, marks the explosion for packUpdate and posts the deletion; a
// ghost's explode, reached from its own tick or from unpackUpdate, makes the visible effects.
// mHidden lets the first explosion alone count. Between ticks, mDeltaBase and mBackDelta give the
// drawn position, which trail, sound and light follow.
IMPLEMENT_CO_DATABLOCK_V1(ProjectileData);
IMPLEMENT_CO_NETOBJECT_V1(Projectile);

ConsoleDatablockType(ProjectileData, TypeProjectileDataPtr, sizeof(ProjectileData*), "ProjectileData");

ConsoleGetType(TypeProjectileDataPtr)
{
   return DataBlockPtrType::getText(*static_cast<ProjectileData**>(dptr));
}

ConsoleSetType(TypeProjectileDataPtr)
{
   DataBlockPtrType::set<ProjectileData>(dptr, argc, argv, "ProjectileData");
}

// Posted by explode with a delay, so that the exploded shot outlives the moment of its explosion
// and an update can still carry it to the clients.
void ObjectDeleteEvent::process(SimObject* object)
{
   object->deleteObject();
}

namespace
{
   // One tick of 32 ms in seconds, the same 32 that the time validators take as their factor.
   const F32 TickSeconds = 0.032f;
   /// 9.81 x 0.032: a ballistic projectile's fall per tick.
   const F32 GravityPerTick = 0.31392f;
   // Enough for speed x 32 up to 8191, a little under 256 units a second in steps of 1/32.
   const S32 SpeedBits = 13;
   const S32 SlotBits = 2;
   const S32 SourceIndexBits = 13;

   // Brings a value into the 0 to 1 that writeFloat expects. Anything not finite gives 0, even
   // plus infinity, since a NaN would make the outcome of the comparisons depend on their order.
   F32 clampUnit(F32 value)
   {
      return std::isfinite(value) ? getMax(0.0f, getMin(1.0f, value)) : 0.0f;
   }

   /// A rotation whose Y axis is `forward` (normalised).
   MatrixF facing(const Point3F& forward)
   {
      Point3F y = forward;
      y.normalize();
      Point3F up(0.0f, 0.0f, 1.0f);
      // A direction close to vertical has almost no cross product with a vertical up, and the X
      // axis could not be normalised, so another up is taken. For (0, 0, 1) the axes come out as x
      // = (0, 1, 0), y = (0, 0, 1), z = (1, 0, 0).
      if (std::fabs(mDot(y, up)) > 0.999f)
         up.set(1.0f, 0.0f, 0.0f);
      Point3F x = mCross(y, up);
      x.normalize();
      // Needs no normalising: x and y are of unit length and at right angles.
      const Point3F z = mCross(x, y);
      MatrixF m(true);
      m.setColumn(0, x);
      m.setColumn(1, y);
      m.setColumn(2, z);
      return m;
   }

   // Writes the resolved object if there is one, else the id as it was received, so a datablock
   // whose references are still unresolved can be packed too. An id outside the datablock range
   // goes out as a cleared flag, the same as no reference.
   void writeRef(BitStream* stream, SimDataBlock* data, S32 id)
   {
      if (data)
         GameBase::writeDataBlockId(stream, data);
      else if (stream->writeFlag(id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast)))
         stream->writeInt(U32(id - S32(DataBlockObjectIdFirst)), DataBlockObjectIdBitSize);
   }

   // A reference that was not sent comes back as 0, which resolve and onAdd take for none.
   S32 readRef(BitStream* stream)
   {
      SimObjectId id = 0;
      GameBase::readDataBlockId(stream, &id);
      return S32(id);
   }

   // False means one thing: an id was given and names no object of class T. A pointer already set,
   // as on the server, is kept, and an id of 0 counts as success with the pointer left null.
   template <class T> bool resolve(T*& into, S32 id)
   {
      if (into || id == 0)
         return true;
      into = dynamic_cast<T*>(Sim::findObjectById(SimObjectId(id)));
      return into != nullptr;
   }
}

//--- ProjectileData ----------------------------------------------------------------------------------

ProjectileData::ProjectileData()
{
   projectileShapeName = gStringTable->insert("");
}

void ProjectileData::declareFields()
{
   Parent::declareFields();
   // A validator names the one field it checks: one each.
   static FRangeValidator lightRadiusRange(1.0f, 20.0f);
   static FRangeValidator velInheritRange(0.0f, 1.0f);
   static FRangeValidator muzzleRange(0.0f, 10000.0f);
   // The factor 32 turns script milliseconds into ticks, which is how processTick compares them:
   // 3200 is held as 100 ticks.
   static IRangeValidatorScaled lifetimeRange(32, 0, MaxTicks);
   static IRangeValidatorScaled armingRange(32, 0, MaxTicks);
   static IRangeValidatorScaled fadeRange(32, 0, MaxTicks);
   // Stops short of 1, so that a bounce takes some speed from the shot.
   static FRangeValidator elasticityRange(0.0f, 0.999f);
   static FRangeValidator frictionRange(0.0f, 1.0f);
   static FRangeValidator gravityRange(0.0f, 1.0f);

   addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, ProjectileData));
   addField("particleWaterEmitter", TypeParticleEmitterDataPtr, Offset(particleWaterEmitter, ProjectileData));
   addField("projectileShapeName", TypeFilename, Offset(projectileShapeName, ProjectileData));
   addField("scale", TypePoint3F, Offset(scale, ProjectileData));
   addField("sound", TypeAudioProfilePtr, Offset(sound, ProjectileData));
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, ProjectileData));
   addField("waterExplosion", TypeExplosionDataPtr, Offset(waterExplosion, ProjectileData));
   addField("splash", TypeSplashDataPtr, Offset(splash, ProjectileData));
   addField("decals", TypeDecalDataPtr, Offset(decals, ProjectileData), NumDecals);
   addField("hasLight", TypeBool, Offset(hasLight, ProjectileData));
   addFieldWithValidator("lightRadius", TypeF32, Offset(lightRadius, ProjectileData), &lightRadiusRange);
   addField("lightColor", TypeColorF, Offset(lightColor, ProjectileData));
   addField("hasWaterLight", TypeBool, Offset(hasWaterLight, ProjectileData));
   addField("waterLightColor", TypeColorF, Offset(waterLightColor, ProjectileData));
   addField("isBallistic", TypeBool, Offset(isBallistic, ProjectileData));
   addFieldWithValidator("velInheritFactor", TypeF32, Offset(velInheritFactor, ProjectileData), &velInheritRange);
   addFieldWithValidator("muzzleVelocity", TypeF32, Offset(muzzleVelocity, ProjectileData), &muzzleRange);
   addFieldWithValidator("lifetime", TypeS32, Offset(lifetime, ProjectileData), &lifetimeRange);
   addFieldWithValidator("armingDelay", TypeS32, Offset(armingDelay, ProjectileData), &armingRange);
   addFieldWithValidator("fadeDelay", TypeS32, Offset(fadeDelay, ProjectileData), &fadeRange);
   addFieldWithValidator("bounceElasticity", TypeF32, Offset(bounceElasticity, ProjectileData), &elasticityRange);
   addFieldWithValidator("bounceFriction", TypeF32, Offset(bounceFriction, ProjectileData), &frictionRange);
   addFieldWithValidator("gravityMod", TypeF32, Offset(gravityMod, ProjectileData), &gravityRange);
}

// Turns the ids left by unpackData into pointers. A bad id is logged and its pointer stays null,
// but the datablock is still added: the effect is missing and the rest works.
bool ProjectileData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   struct Ref
   {
      GameBaseData** data;
      S32 id;
      const char* name;
      const char* className; ///< the class a received id must name, as the field's type asks
   };
   // The five references share one treatment, so the table holds the address of each pointer and
   // the loop stores what it finds straight into the member.
   const Ref refs[] = {
      { &particleEmitter, particleEmitterId, "particleEmitter", "ParticleEmitterData" },
      { &particleWaterEmitter, particleWaterEmitterId, "particleWaterEmitter", "ParticleEmitterData" },
      { &explosion, explosionId, "explosion", "ExplosionData" },
      { &waterExplosion, waterExplosionId, "waterExplosion", "ExplosionData" },
      { &splash, splashId, "splash", "SplashData" },
   };
   for (const Ref& ref : refs)
   {
      if (*ref.data || ref.id == 0)
         continue;
      SimObject* found = Sim::findObjectById(SimObjectId(ref.id));
      // The class is tested by name before the static_cast, which by itself would accept a
      // datablock of another class.
      if (isDataBlockOfClass(found, ref.className))
         *ref.data = static_cast<GameBaseData*>(found);
      else
         Con::errorf("ProjectileData::onAdd: Invalid packet, bad datablockId(%s): %d", ref.name, ref.id);
   }
   // The sound is not held as a GameBaseData pointer like those in the table, so it goes through
   // resolve and its dynamic_cast.
   if (!resolve(sound, soundId))
      Con::errorf("ProjectileData::onAdd: Invalid packet, bad datablockid(sound): %d", soundId);
   // packData hands the colour parts to writeFloat as they are, so they have to lie in 0 to 1 from
   // here on.
   lightColor.clamp();
   waterLightColor.clamp();
   return true;
}

bool ProjectileData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // -1 stands for no such sequence. Set first, so that a datablock without a shape has it too;
   // onAdd and advanceTime test for it.
   activateSeq = maintainSeq = -1;
   if (projectileShapeName && projectileShapeName[0])
   {
      // The resource manager finds only names inside the game tree.
      projectileShape = gResourceManager ? gResourceManager->load(projectileShapeName, false) : nullptr;
      if (projectileShape.isNull())
      {
         Str::format(errorBuffer, 256, "ProjectileData::load: Couldn't load shape \"%s\"", projectileShapeName);
         return false;
      }
      TSShape* shape = projectileShape;
      activateSeq = shape->findSequence(shape->findName("activate"));
      maintainSeq = shape->findSequence(shape->findName("maintain"));
      // The textures are loaded now, while a client that lacks them can still ask for them; a shot's
      // first flight would find them missing for good.
      if (!server && !ShapeBaseData::hasMaterials(projectileShape))
         return false;
      // The instance is built for the loading it causes and dropped at once; each ghost makes its
      // own in onAdd.
      if (!server && TextureManager::isCreated())
         delete new TSShapeInstance(projectileShape, true);
   }
   // Decals are looked up here, not in onAdd with the other references. A bad id is logged and
   // does not fail the preload.
   for (U32 i = 0; i < NumDecals; i++)
      if (!resolve(decals[i], decalId[i]))
         Con::errorf("ProjectileData::preload Invalid packet, bad datablockId(decals): 0x%x", decalId[i]);
   // On a client the decals are moved to the front, so that explode can pick any index below
   // decalCount and find one there. With slots 1 and 4 set they move to 0 and 1, the count is 2
   // and the rest are cleared. The write position never passes the read position, so no decal is
   // overwritten unread.
   if (!server)
   {
      decalCount = 0;
      for (U32 i = 0; i < NumDecals; i++)
         if (decals[i])
            decals[decalCount++] = decals[i];
      for (U32 i = decalCount; i < NumDecals; i++)
         decals[i] = nullptr;
   }
   return true;
}

// The order and the bit widths must match unpackData step by step, since nothing in the stream
// marks a field. velInheritFactor and muzzleVelocity are not sent.
void ProjectileData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeString(projectileShapeName);
   stream->writeFlag(faceViewer);
   if (stream->writeFlag(scale != Point3F(1.0f, 1.0f, 1.0f)))
   {
      stream->write(scale.x);
      stream->write(scale.y);
      stream->write(scale.z);
   }
   writeRef(stream, particleEmitter, particleEmitterId);
   writeRef(stream, particleWaterEmitter, particleWaterEmitterId);
   writeRef(stream, explosion, explosionId);
   writeRef(stream, waterExplosion, waterExplosionId);
   writeRef(stream, splash, splashId);
   writeRef(stream, sound, soundId);
   for (U32 i = 0; i < NumDecals; i++)
      writeRef(stream, decals[i], decalId[i]);
   if (stream->writeFlag(hasLight))
   {
      // The radius goes out as a share of 20 in 8 bits, so it arrives in steps of about 0.08, and
      // anything above 20 arrives as 20.
      stream->writeFloat(clampUnit(lightRadius * 0.05f), 8);
      stream->writeFloat(lightColor.red, 7);
      stream->writeFloat(lightColor.green, 7);
      stream->writeFloat(lightColor.blue, 7);
   }
   if (stream->writeFlag(hasWaterLight))
   {
      stream->writeFloat(waterLightColor.red, 7);
      stream->writeFloat(waterLightColor.green, 7);
      stream->writeFloat(waterLightColor.blue, 7);
   }
   // Clamped before the cast: a negative number of ticks would turn into a huge unsigned one and
   // lose its upper bits in the stream.
   stream->writeInt(U32(getMax(0, getMin(S32(MaxTicks), lifetime))), TickBits);
   stream->writeInt(U32(getMax(0, getMin(S32(MaxTicks), armingDelay))), TickBits);
   stream->writeInt(U32(getMax(0, getMin(S32(MaxTicks), fadeDelay))), TickBits);
   if (stream->writeFlag(isBallistic))
   {
      stream->write(gravityMod);
      stream->write(bounceElasticity);
      stream->write(bounceFriction);
   }
}

void ProjectileData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   char name[256];
   stream->readString(name);
   projectileShapeName = gStringTable->insert(name);
   faceViewer = stream->readFlag();
   // The sender leaves out a scale of 1 1 1, so it has to be set before the flag is read.
   scale.set(1.0f, 1.0f, 1.0f);
   if (stream->readFlag())
   {
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
   }
   // References are kept as ids at this point. onAdd looks up the emitters, explosions, splash and
   // sound, and preload the decals.
   particleEmitterId = readRef(stream);
   particleWaterEmitterId = readRef(stream);
   explosionId = readRef(stream);
   waterExplosionId = readRef(stream);
   splashId = readRef(stream);
   soundId = readRef(stream);
   for (U32 i = 0; i < NumDecals; i++)
      decalId[i] = readRef(stream);
   hasLight = stream->readFlag();
   if (hasLight)
   {
      lightRadius = stream->readFloat(8) * 20.0f;
      lightColor.red = stream->readFloat(7);
      lightColor.green = stream->readFloat(7);
      lightColor.blue = stream->readFloat(7);
   }
   hasWaterLight = stream->readFlag();
   if (hasWaterLight)
   {
      waterLightColor.red = stream->readFloat(7);
      waterLightColor.green = stream->readFloat(7);
      waterLightColor.blue = stream->readFloat(7);
   }
   lifetime = S32(stream->readInt(TickBits));
   armingDelay = S32(stream->readInt(TickBits));
   fadeDelay = S32(stream->readInt(TickBits));
   isBallistic = stream->readFlag();
   if (isBallistic)
   {
      stream->read(&gravityMod);
      stream->read(&bounceElasticity);
      stream->read(&bounceFriction);
   }
}

//--- Projectile: life cycle --------------------------------------------------------------------------

Projectile::Projectile()
{
   mTypeMask |= ProjectileObjectType;
   mNetFlags |= Ghostable;
   mLight.type = LightInfo::Point;
}

Projectile::~Projectile()
{
   // Made for ghosts alone, in onAdd; elsewhere the pointer is null and the delete does nothing.
   delete mShapeInstance;
   mShapeInstance = nullptr;
}

void Projectile::declareFields()
{
   Parent::declareFields();
   addGroup("Physics");
   // Both fields are the live flight state under another name: read during flight, they give the
   // present position and velocity, not the starting ones.
   addField("initialPosition", TypePoint3F, Offset(mCurrPosition, Projectile));
   addField("initialVelocity", TypePoint3F, Offset(mCurrVelocity, Projectile));
   endGroup("Physics");
   addGroup("Source");
   addField("sourceObject", TypeS32, Offset(mSourceObjectId, Projectile));
   addField("sourceSlot", TypeS32, Offset(mSourceSlot, Projectile));
   endGroup("Source");
}

bool Projectile::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<ProjectileData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

// Keeps the delete notification in step with the pointer: the old shooter's is cleared before the
// new one's is asked for. Passing null lets the shooter go.
void Projectile::setSourceObject(ShapeBase* object)
{
   if (mSourceObject)
      clearNotify(mSourceObject);
   mSourceObject = object;
   if (object)
      deleteNotify(object);
}

void Projectile::onWatchedObjectDeleted(SimObject* object)
{
   // processTick calls the shooter at each tick it is held, so the pointer must not outlive the
   // object.
   if (object == mSourceObject)
   {
      mSourceObject = nullptr;
      mSourceObjectId = 0;
   }
   Parent::onWatchedObjectDeleted(object);
}

bool Projectile::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   const ShapeBaseHooks& hooks = ShapeBase::getHooks();
   if (isGhost())
   {
      if (TSShape* shape = mDataBlock->projectileShape)
      {
         mShapeInstance = new TSShapeInstance(mDataBlock->projectileShape, true);
         // The activate animation starts with the shot. A shape without it gets no thread, and
         // advanceTime then plays nothing, not even maintain.
         if (mDataBlock->activateSeq != -1)
         {
            mActivateThread = mShapeInstance->addThread();
            mActivateThread->setTimeScale(1.0f);
            mShapeInstance->setSequence(mActivateThread, mDataBlock->activateSeq, 0.0f);
         }
         (void)shape;
      }
      // Gives null for an emitter that is not set, not supported or could not be made; the shot
      // then flies without that trail.
      auto makeEmitter = [&](GameBaseData* data) -> SimObject*
      {
         if (!data || !hooks.makeParticleEmitter)
            return nullptr;
         SimObject* emitter = hooks.makeParticleEmitter(data);
         if (!emitter)
            Con::warnf("Could not register particle emitter for particle of class: %s",
                       mDataBlock->getName() ? mDataBlock->getName() : mDataBlock->getIdString());
         return emitter;
      };
      mParticleEmitter = makeEmitter(mDataBlock->particleEmitter);
      mParticleWaterEmitter = makeEmitter(mDataBlock->particleWaterEmitter);
      if (mDataBlock->hasLight)
         Sim::getLightSet()->addObject(this);
   }
   else
   {
      // The server finds the shooter by the id the script gave. -1 says there is none and is
      // quiet; another id that finds no shape is logged, and the shot is added without a shooter.
      ShapeBase* source =
         mSourceObjectId > 0 ? dynamic_cast<ShapeBase*>(Sim::findObjectById(SimObjectId(mSourceObjectId))) : nullptr;
      if (!source && mSourceObjectId != -1)
         Con::errorf("Projectile::onAdd: mSourceObjectId is invalid");
      setSourceObject(source);
      mCurrTick = 0;
   }
   // Makes the shot tick after its shooter, so that its ray meets a shooter that has already
   // moved.
   if (mSourceObject)
      processAfter(mSourceObject);

   // The box takes the shape's bounds as they are; without a shape it shrinks to a point at the
   // object's origin.
   if (TSShape* shape = mDataBlock->projectileShape)
      mObjBox = shape->bounds;
   else
      mObjBox = Box3F(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
   updateWorldBox();
   addToScene();
   return true;
}

void Projectile::onRemove()
{
   const ShapeBaseHooks& hooks = ShapeBase::getHooks();
   for (SimObjectPtr<SimObject>* emitter : { &mParticleEmitter, &mParticleWaterEmitter })
   {
      // The emitter is not deleted outright: it goes when its particles are gone, so the trail
      // already in the air can fade out. The shot lets go of it here.
      if (*emitter && hooks.deleteEmitterWhenEmpty)
         hooks.deleteEmitterWhenEmpty(*emitter);
      *emitter = nullptr;
   }
   // A sound that loops would otherwise play on after the shot is gone.
   if (mSound != NULL_AUDIOHANDLE)
      alxStop(mSound);
   mSound = NULL_AUDIOHANDLE;
   removeFromScene();
   Parent::onRemove();
}

//--- flight ------------------------------------------------------------------------------------------

void Projectile::processTick(const Move* move)
{
   // One tick on either side: count the age, apply gravity, cast the ray from the old position to
   // the new, deal with a contact, then store the step for drawing. Anything that may delete the
   // shot has to be followed by a return or a test.
   Parent::processTick(move);
   mCurrTick++;
   // The shooter is spared for the first ticks, while the shot is still close to it. After that it
   // is let go, and the shot can hit it like anything else.
   if (mCurrTick > SourceIgnoreTicks)
   {
      if (mSourceObject)
         setSourceObject(nullptr);
      mSourceObjectId = 0;
   }
   // The server alone ends a shot by age, and without an explosion. With a lifetime of 0 the first
   // tick already does it, as 1 >= 0.
   if (!isGhost() && mDataBlock && mCurrTick >= U32(mDataBlock->lifetime))
   {
      deleteObject();
      return;
   }
   // An exploded shot stays where it is until its delete event comes.
   if (mHidden || !mDataBlock)
      return;

   Point3F p0 = mCurrPosition;
   // Gravity is applied before the step, so the step already has it: from rest with a gravityMod
   // of 1, the first tick gives a fall speed of 0.31392 and a drop of about 0.01.
   if (mDataBlock->isBallistic)
      mCurrVelocity.z -= mDataBlock->gravityMod * GravityPerTick;
   Point3F p1 = p0 + mCurrVelocity * TickSeconds;

   // The shot may start inside or next to its shooter, so the ray must not see it. Each way out of
   // the code below has to turn the collision on again.
   if (mSourceObject)
      mSourceObject->disableCollision();
   RayInfo info;
   Container* container = getContainer();
   if (container && container->castRay(p0, p1, CollisionMask, &info))
   {
      const U32 hitType = info.object ? info.object->getTypeMask() : 0;
      // The ghost casts the same ray, but only the fixed world is sure to stand at the same place
      // there. A contact with anything else, or with no known object, is sent.
      if (!isGhost() && !(hitType & (StaticObjectType | TerrainObjectType | InteriorObjectType)))
         markDirty(BounceMask);

      // Strictly greater: with a delay of 10, ticks 1 to 10 leave the shot unarmed and tick 11 is
      // the first that can explode. With 0 the first tick can.
      if (mCurrTick > U32(mDataBlock->armingDelay))
      {
         MatrixF mat(true);
         mat.setPosition(info.point);
         // The object is moved to the contact before the scripts run, so that they find it there
         // and at rest.
         Parent::setTransform(mat);
         mCurrPosition = info.point;
         mCurrVelocity.set(0.0f, 0.0f, 0.0f);
         // The two returns below leave before the call at the end of the contact code, so the
         // shooter's collision is turned on here.
         if (mSourceObject)
            mSourceObject->enableCollision();
         // The scripts called may delete the shot.
         SimObjectPtr<Projectile> self(this);
         onCollision(info.point, info.normal, info.object);
         if (!self)
            return;
         explode(info.point, info.normal, hitType);
         if (!self)
            return;
      }
      else if (mDataBlock->isBallistic)
      {
         // Mirrors the velocity at the surface, then takes friction off the part along the surface
         // and elasticity off the whole. (10, 0, -10) on a floor with friction 0.2 and elasticity
         // 0.5: mirrored (10, 0, 10), along the surface (10, 0, 0), result (8, 0, 10) x 0.5 = (4,
         // 0, 5).
         const Point3F v = mCurrVelocity;
         const Point3F reflected = v - info.normal * (2.0f * mDot(v, info.normal));
         const Point3F tangential = reflected - info.normal * mDot(reflected, info.normal);
         mCurrVelocity = (reflected - tangential * mDataBlock->bounceFriction) * mDataBlock->bounceElasticity;
         // The rest of the tick counts in whole ticks: only a contact at the tick's very start
         // flies on; otherwise the shot waits off the surface, and the next tick's ray tests its
         // new course (a part-tick move here would cross what lies behind untested).
         const F32 remaining = std::trunc(1.0f - info.t);
         // Stands off the surface, so that the next ray does not begin on it and report the same
         // contact again.
         p0 = info.point + info.normal * 0.05f;
         p1 = p0 + mCurrVelocity * (TickSeconds * remaining);
      }
   }
   if (mSourceObject)
      mSourceObject->enableCollision();
   if (isGhost())
      updateSound();

   // The step is stored as its end and the way back to its start, before mCurrPosition is
   // overwritten. From x = 0 to x = 3: base 3, back -3, so interpolateBetweenTicks draws a delta
   // of 0.25 at 2.25.
   mDeltaBase = p1;
   mBackDelta = mCurrPosition - p1;
   mCurrPosition = p1;
   // The object's own transform carries the position alone; the drawn direction comes from
   // interpolateBetweenTicks.
   MatrixF mat(true);
   mat.setPosition(p1);
   Parent::setTransform(mat);
}

void Projectile::onCollision(const Point3F& position, const Point3F& normal, SceneObject* hit)
{
   // Collisions are a matter for the server's scripts; a ghost's contact goes on to explode
   // without a call.
   if (isGhost() || !hit || !mDataBlock)
      return;
   char fade[32], pos[96], norm[96];
   Str::format(fade, sizeof(fade), "%g", F64(mFadeValue));
   Str::format(pos, sizeof(pos), "%g %g %g", F64(position.x), F64(position.y), F64(position.z));
   Str::format(norm, sizeof(norm), "%g %g %g", F64(normal.x), F64(normal.y), F64(normal.z));
   // Called on the datablock, with the shot's id and the id of what was hit as arguments. The
   // script may delete the shot, so the caller has to hold a guarded pointer.
   Con::executef(mDataBlock, "onCollision", Con::getIntArg(S32(getId())), Con::getIntArg(S32(hit->getId())), fade, pos,
                 norm);
}

void Projectile::explode(const Point3F& position, const Point3F& normal, U32 collideType)
{
   // A ghost can explode by its own tick and then be told of it by the server; the second call
   // ends here, so the effects are made once.
   if (mHidden || !mDataBlock)
      return;
   mHidden = true;
   if (!isGhost())
   {
      // Lifted a little off the surface. The ghost uses the sent position as it comes, without
      // lifting it again.
      mExplosionPosition = position + normal * 0.01f;
      mExplosionNormal = normal;
      mCollideType = collideType;
      char pos[96], fade[32];
      Str::format(pos, sizeof(pos), "%g %g %g", F64(mExplosionPosition.x), F64(mExplosionPosition.y),
                  F64(mExplosionPosition.z));
      Str::format(fade, sizeof(fade), "%g", F64(mFadeValue));
      SimObjectPtr<Projectile> self(this);
      Con::executef(mDataBlock, "onExplode", Con::getIntArg(S32(getId())), pos, fade);
      // The script may have deleted the shot, and from then on no member may be touched.
      if (!self)
         return;
      // packUpdate sends the explosion when both this mask and mHidden are set; mHidden has been
      // set above.
      markDirty(ExplosionMask);
      Sim::postEvent(this, new ObjectDeleteEvent, Sim::getCurrentTime() + DeleteDelayMs);
      return;
   }

   mExplosionPosition = position;
   mExplosionNormal = normal;
   mCollideType = collideType;
   // The water explosion needs both a datablock for it and a contact under water; otherwise the
   // ordinary one serves, even below the surface.
   GameBaseData* data =
      mDataBlock->waterExplosion && pointInWater(position) ? mDataBlock->waterExplosion : mDataBlock->explosion;
   const ShapeBaseHooks& hooks = ShapeBase::getHooks();
   if (data && hooks.makeProjectileExplosion && !hooks.makeProjectileExplosion(data, position, normal, collideType))
      Con::errorf("Projectile(%s)::explode: couldn't register explosion",
                  mDataBlock->getName() ? mDataBlock->getName() : mDataBlock->getIdString());
   // Decals go on terrain and buildings, not on things that may move away from under them.
   // decalCount is set by a client's preload.
   if (mDataBlock->decalCount > 0 && (collideType & (TerrainObjectType | InteriorObjectType)) && gDecalManager)
   {
      // floor, so that every decal can be chosen: ceil(r x count) - 1 picks -1, outside the list, for r = 0.
      // The decal is only seen: the effects' generator, so it cannot shift the simulation's numbers.
      const U32 index = getMin(U32(gEffectRandGen.randF() * F32(mDataBlock->decalCount)), mDataBlock->decalCount - 1);
      if (DecalData* decal = mDataBlock->decals[index])
         gDecalManager->addDecal(position, normal, decal);
   }
   // With mHidden set, this stops the flight sound.
   updateSound();
}

// Warns and reports no impact, with both results set, so that a caller that reads them anyway
// finds zeros.
bool Projectile::calculateImpact(F32, Point3F& point, F32& impactTime)
{
   Con::warnf("Projectile::calculateImpact: Should never be called");
   point.set(0.0f, 0.0f, 0.0f);
   impactTime = 0.0f;
   return false;
}

void Projectile::interpolateBetweenTicks(F32 delta)
{
   Parent::interpolateBetweenTicks(delta);
   if (mHidden || !mDataBlock)
      return;
   // A delta of 1 is the start of the last step and 0 its end.
   const Point3F pos = mDeltaBase + mBackDelta * delta;
   const Point3F& v = mCurrVelocity;
   // With each part of the velocity at 0.01 or less there is no usable direction, so the shot is
   // drawn pointing up.
   MatrixF mat = v.x * v.x <= 0.0001f && v.y * v.y <= 0.0001f && v.z * v.z <= 0.0001f
                    ? facing(Point3F(0.0f, 0.0f, 1.0f))
                    : facing(v);
   mat.setPosition(pos);
   setRenderTransform(mat);

   // The tick being shown, which lags behind mCurrTick by delta: 76 - 0.5 gives 75. With a
   // lifetime of 100 and a fadeDelay of 50, tick 75 gives 1 - 25 / 100 = 0.75.
   const S32 k = S32(F32(mCurrTick) - delta);
   // A lifetime of no ticks would divide by zero: such a shot is gone at once.
   if (k > mDataBlock->fadeDelay)
      mFadeValue = mDataBlock->lifetime > 0 ? 1.0f - F32(k - mDataBlock->fadeDelay) / F32(mDataBlock->lifetime) : 0.0f;
   else
      mFadeValue = 1.0f;
   updateSound();
}

void Projectile::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (mHidden || dt == 0.0f || !mDataBlock)
      return;
   if (mShapeInstance && mActivateThread)
   {
      TSShape* shape = mDataBlock->projectileShape;
      // Moves a thread on and says true as long as more than dt is left to play; otherwise it
      // leaves the thread alone. At position 0.9 of a 2 second sequence 0.2 seconds are left: a dt
      // of 0.05 adds 0.025, a dt of 0.25 gives false. Testing the duration first avoids a division
      // by zero.
      auto advance = [&](TSThread* thread, S32 seq)
      {
         const F32 duration = shape->sequences[seq].duration;
         if (duration > 0.0f && (1.0f - thread->getPos()) * duration > dt)
         {
            mShapeInstance->advancePos(thread, dt * thread->getTimeScale() / duration);
            return true;
         }
         return false;
      };
      // Once activate has no more than dt left, maintain takes over, if the shape has it. Its
      // thread is made at that moment and kept.
      if (!advance(mActivateThread, mDataBlock->activateSeq) && mDataBlock->maintainSeq != -1)
      {
         if (!mMaintainThread)
         {
            mMaintainThread = mShapeInstance->addThread();
            mMaintainThread->setTimeScale(1.0f);
            mShapeInstance->setSequence(mMaintainThread, mDataBlock->maintainSeq, 0.0f);
         }
         advance(mMaintainThread, mDataBlock->maintainSeq);
      }
   }
   const Point3F pos = getRenderPosition();
   // A last position at the world's origin counts as none yet. The trail then begins where the
   // shot is now, instead of as a streak from the origin.
   if (mLastEmitPos.lenSquared() < 1e-8f)
      mLastEmitPos = pos;
   // The time goes over in whole milliseconds, cut off: 0.0125 seconds are 12.
   emitParticles(mLastEmitPos, pos, mCurrVelocity, U32(dt * 1000.0f));
   mLastEmitPos = pos;
}

//--- trails, sound, water ----------------------------------------------------------------------------

bool Projectile::pointInWater(const Point3F& point) const
{
   // Each side asks its own scene graph, so that the test also works where server and client share
   // a process.
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   if (!graph)
      return false;
   Vector<SceneObject*> list;
   graph->getWaterObjectList(list);
   for (SceneObject* object : list)
      if (WaterBlock* water = dynamic_cast<WaterBlock*>(object); water && water->isPointSubmergedSimple(point, true))
         return true;
   return false;
}

void Projectile::emitParticles(const Point3F& from, const Point3F& to, const Point3F& velocity, U32 ms)
{
   const ShapeBaseHooks& hooks = ShapeBase::getHooks();
   if (mHidden || !hooks.emitParticles)
      return;
   // Particles leave against the flight. A shot that hardly moves has no such direction, and
   // straight up takes its place.
   Point3F axis = -velocity;
   if (axis.lenSquared() < 1e-8f)
      axis.set(0.0f, 0.0f, 1.0f);
   else
      axis.normalize();
   const bool fromWet = pointInWater(from);
   const bool toWet = pointInWater(to);
   // The trail depends on both ends of the step: both dry or both wet use one emitter for the
   // whole way, and a mixed step is split at the surface.
   if (!fromWet && !toWet)
   {
      if (mParticleEmitter)
         hooks.emitParticles(mParticleEmitter, from, to, axis, velocity, ms);
      return;
   }
   if (fromWet && toWet)
   {
      if (mParticleWaterEmitter)
         hooks.emitParticles(mParticleWaterEmitter, from, to, axis, velocity, ms);
      return;
   }
   // Without both emitters a step across the surface leaves neither trail nor splash.
   if (!mParticleEmitter || !mParticleWaterEmitter)
      return;
   // The ray goes from the dry end to the wet one, whether the shot enters the water or leaves it,
   // so it meets the surface from outside either way.
   const Point3F& dry = fromWet ? to : from;
   const Point3F& wet = fromWet ? from : to;
   RayInfo info;
   if (!gClientContainer.castRay(dry, wet, WaterObjectType, &info))
      return;
   if (mDataBlock->splash && hooks.makeSplash)
   {
      MatrixF mat = getTransform();
      mat.setPosition(info.point);
      hooks.makeSplash(mDataBlock->splash, mat, info.point);
   }
   // The two trails meet at the surface point: the ordinary emitter covers the dry part, the water
   // emitter the wet part.
   hooks.emitParticles(mParticleEmitter, dry, info.point, axis, velocity, ms);
   hooks.emitParticles(mParticleWaterEmitter, info.point, wet, axis, velocity, ms);
}

// Called at every change that can matter to the sound: it starts it, moves it along with the drawn
// shot, and stops it once the shot has exploded.
void Projectile::updateSound()
{
   if (!mDataBlock || !mDataBlock->sound)
      return;
   if (mHidden)
   {
      if (mSound != NULL_AUDIOHANDLE)
         alxStop(mSound);
      mSound = NULL_AUDIOHANDLE;
      return;
   }
   if (mSound == NULL_AUDIOHANDLE)
      mSound = alxPlayProfile(mDataBlock->sound, &getRenderTransform());
   // Starting may have failed and left no handle; the next call then tries again.
   if (mSound != NULL_AUDIOHANDLE)
      alxSourceTransform(mSound, getRenderTransform());
}

//--- drawing and lights ------------------------------------------------------------------------------

void Projectile::registerLights(LightManager* manager, bool lightingScene)
{
   // A moving light must not go into the lighting computed for the scene itself, and a shot that
   // has exploded gives no light.
   if (lightingScene || !mDataBlock || !mDataBlock->hasLight || mHidden)
      return;
   const Point3F pos = getRenderPosition();
   mLight.type = LightInfo::Point;
   mLight.pos = pos;
   mLight.radius = mDataBlock->lightRadius;
   // hasWaterLight changes the colour under water and no more; without hasLight the shot has no
   // light at all.
   mLight.color = mDataBlock->hasWaterLight && pointInWater(pos) ? mDataBlock->waterLightColor : mDataBlock->lightColor;
   const LightManagerHooks& hooks = getLightManagerHooks();
   // The manager gets a pointer to a member, which stays valid after this call returns.
   if (hooks.addLight)
      hooks.addLight(manager, &mLight);
}

bool Projectile::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   // At 1/255 or less the shot could not change an 8 bit colour, so no image is queued.
   if (mHidden || mFadeValue <= 1.0f / 255.0f || !state->isObjectRendered(this))
      return false;
   SceneRenderImage* image = state->insertObjectImage(this, true, SceneRenderImage::SortPoint);
   // Shots of one datablock share a key.
   image->textureSortKey = U32(mDataBlock ? mDataBlock->getId() : 0);
   image->poly[0] = getRenderPosition();
   return false;
}

void Projectile::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mDataBlock)
      return;
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   const Point3F pos = getRenderPosition();
   MatrixF mat = getRenderTransform();
   // Turns the Y axis towards the camera. facing gives a rotation alone, so the position has to be
   // set again.
   if (mDataBlock->faceViewer)
   {
      mat = facing(state->getCameraPosition() - pos);
      mat.setPosition(pos);
   }
   dgl::multMatrix(mat);
   glScalef(mDataBlock->scale.x, mDataBlock->scale.y, mDataBlock->scale.z);
   if (mShapeInstance)
   {
      const F32 dist = (pos - state->getCameraPosition()).len();
      const F32 fog = state->getHazeAndFog(dist, pos.z - state->getCameraPosition().z);
      mShapeInstance->setCurrentDetail(0);
      mShapeInstance->animate();
      // A fading shot has the fog worked into its alpha, and fog itself is switched off so that it
      // does not count twice: a fog of 0.2 and a fade of 0.75 give 0.6. An unfaded shot stays
      // opaque and takes the fog colour.
      if (mFadeValue != 1.0f)
      {
         const F32 alpha = (1.0f - fog) * mFadeValue;
         mShapeInstance->setAlphaAlways(alpha < 0.99f, alpha);
         TSShapeInstance::setupFog(0.0f, Point3F(0.0f, 0.0f, 0.0f));
      }
      else
      {
         mShapeInstance->setAlphaAlways(false, 1.0f);
         const ColorF& colour = state->getFogColor();
         TSShapeInstance::setupFog(fog, Point3F(colour.red, colour.green, colour.blue));
      }
      mShapeInstance->render();
      // Put back, so that the fade does not carry over into a later draw.
      mShapeInstance->setAlphaAlways(false, 1.0f);
   }
   // Undone before the boxes are drawn: they use the unscaled render transform and plain world
   // space.
   glPopMatrix();
   if (!mShapeInstance)
   {
      // Without a shape: the object box in object space and the world box.
      glPushMatrix();
      dgl::multMatrix(getRenderTransform());
      glColor3f(1.0f, 0.0f, 1.0f);
      renderWireBox((mObjBox.max - mObjBox.min) * 0.5f, mObjBox.getCenter());
      glPopMatrix();
      glColor3f(0.0f, 1.0f, 1.0f);
      const Box3F& world = getRenderWorldBox();
      renderWireBox((world.max - world.min) * 0.5f, world.getCenter());
   }
}

//--- the ghost update --------------------------------------------------------------------------------

F32 Projectile::computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips)
{
   F32 priority = Parent::computeGhostPriority(query, updateMask, updateSkips);
   // A player's own shots come sooner. This holds for the first ticks, as processTick lets go of
   // the shooter after SourceIgnoreTicks.
   if (query && mSourceObject && query->camera == mSourceObject)
      priority += 0.2f;
   return priority;
}

U32 Projectile::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->writeCompressedPoint(mCurrPosition);
      const F32 speed = mCurrVelocity.len();
      // Below this speed the division would give no sound direction; the flag stays cleared and
      // the ghost starts with no velocity.
      if (stream->writeFlag(speed > 0.02f))
      {
         stream->writeNormalVector(mCurrVelocity / speed, 10);
         // A speed of 100 goes out as 3200. Anything from about 256 up is cut to 8191, so the
         // ghost flies slower than the server's shot until a bounce update corrects it.
         stream->writeInt(U32(getMin(speed * 32.0f, 8191.0f)), SpeedBits);
      }
      stream->writeInt(getMin(mCurrTick, U32(ProjectileData::MaxTicks)), ProjectileData::TickBits);
      // Ghost indices belong to one connection, so the shooter's is asked for anew for each
      // client.
      const S32 ghostIndex = mSourceObject ? conn->getGhostIndex(mSourceObject) : -1;
      if (stream->writeFlag(ghostIndex != -1))
      {
         stream->writeInt(U32(ghostIndex), SourceIndexBits);
         stream->writeInt(U32(mSourceSlot) & 3, SlotBits);
      }
      else if (mSourceObject)
         // The shooter is not on this client yet: the first update comes again with it.
         retMask |= InitialUpdateMask;
   }
   if (stream->writeFlag((mask & ExplosionMask) && mHidden))
   {
      stream->write(mExplosionPosition.x);
      stream->write(mExplosionPosition.y);
      stream->write(mExplosionPosition.z);
      stream->write(mExplosionNormal.x);
      stream->write(mExplosionNormal.y);
      stream->write(mExplosionNormal.z);
      stream->write(mCollideType);
   }
   // Sent in full floats, not compressed as in the first update, so the ghost goes on from the
   // server's own numbers.
   if (stream->writeFlag(mask & BounceMask))
   {
      stream->write(mCurrPosition.x);
      stream->write(mCurrPosition.y);
      stream->write(mCurrPosition.z);
      stream->write(mCurrVelocity.x);
      stream->write(mCurrVelocity.y);
      stream->write(mCurrVelocity.z);
   }
   // Carries the bits that must be sent again, the parent's among them.
   return retMask;
}

void Projectile::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   // Once the parent has refused the packet, the stream's position cannot be relied on, so nothing
   // more is read.
   if (NetConnection::getLastError()[0])
      return;
   auto refuse = []() { NetConnection::setLastError("Invalid packet Projectile::unpackUpdate()"); };
   if (stream->readFlag())
   {
      Point3F pos;
      stream->readCompressedPoint(&pos);
      Point3F velocity(0.0f, 0.0f, 0.0f);
      if (stream->readFlag())
      {
         stream->readNormalVector(&velocity, 10);
         // Undoes the packing: 3200 / 32 gives 100 along the unit direction.
         velocity *= F32(stream->readInt(SpeedBits)) / 32.0f;
      }
      const U32 tick = stream->readInt(ProjectileData::TickBits);
      S32 ghostIndex = -1;
      S32 slot = -1;
      if (stream->readFlag())
      {
         ghostIndex = S32(stream->readInt(SourceIndexBits));
         slot = S32(stream->readInt(SlotBits));
      }
      mCurrVelocity = velocity;
      mDeltaBase = pos;
      // Taken before mCurrPosition is replaced, so that drawing slides from the old position to
      // the new one.
      mBackDelta = mCurrPosition - pos;
      mCurrPosition = pos;
      MatrixF mat = getTransform();
      mat.setPosition(pos);
      Parent::setTransform(mat);
      mCurrTick = tick;
      // The index may name no ghost, or one that is not a shape; the shot then flies without a
      // shooter.
      ShapeBase* source = ghostIndex != -1 ? dynamic_cast<ShapeBase*>(conn->resolveGhost(ghostIndex)) : nullptr;
      setSourceObject(source);
      // On a ghost this holds the shooter's ghost index on the connection, not an object id as on
      // the server.
      mSourceObjectId = source ? ghostIndex : -1;
      mSourceSlot = source ? slot : -1;
   }
   if (stream->readFlag())
   {
      // Read in full before anything is done with it. The normal may be at most 1000 long, 1.0e6
      // when squared, and a NaN is refused as well.
      Point3F pos, normal;
      U32 type = 0;
      stream->read(&pos.x);
      stream->read(&pos.y);
      stream->read(&pos.z);
      stream->read(&normal.x);
      stream->read(&normal.y);
      stream->read(&normal.z);
      stream->read(&type);
      // The explosion and its decal are placed there, as sent.
      if (!normal.isFinite() || !(normal.lenSquared() <= 1.0e6f))
         return refuse();
      // Does nothing if the ghost's own tick has exploded it already.
      explode(pos, normal, type);
   }
   if (stream->readFlag())
   {
      Point3F pos, velocity;
      stream->read(&pos.x);
      stream->read(&pos.y);
      stream->read(&pos.z);
      stream->read(&velocity.x);
      stream->read(&velocity.y);
      stream->read(&velocity.z);
      // Only the flight state is replaced. The next tick starts from it, and sets the transform
      // and the drawn step itself.
      mCurrPosition = pos;
      mCurrVelocity = velocity;
   }
}
