// The particle emitter node and its datablock.
//
// Datablock (ParticleEmitterNodeData::packData, after GameBaseData's):
//   timeMultiple   raw F32
//
// Ghost update (ParticleEmitterNode::packUpdate, after GameBase's, whatever the mask):
//   transform      16 raw F32, row-major
//   scale          3 raw F32
//   flag [emitter datablock id - 3, 10 bits]
// The velocity stays behind: a client copy emits with velocity 1.
#include "fx/particleEmitterNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "sim/netConnection.h"

// Keeps a particle emitter running at a placed object. The server's node sends its transform,
// scale and the id of its emitter datablock; on a client, unpackUpdate stores the id, and onAdd
// resolves it and creates the emitter. advanceTime then feeds that emitter every frame, with the
// frame time stretched by the node datablock's multiple. On removal or a swap the node lets the
// emitter go, and it lives on until its particles are gone.
IMPLEMENT_CO_DATABLOCK_V1(ParticleEmitterNodeData);
IMPLEMENT_CO_NETOBJECT_V1(ParticleEmitterNode);

//--- the datablock -------------------------------------------------------------------------------------

ParticleEmitterNodeData::ParticleEmitterNodeData() = default;

void ParticleEmitterNodeData::declareFields()
{
   Parent::declareFields();
   addField("timeMultiple", TypeF32, Offset(timeMultiple, ParticleEmitterNodeData));
}

bool ParticleEmitterNodeData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A copy from a server takes the multiple its server holds; the server checked its own.
   if (!packed && (timeMultiple < MinTimeMultiple || timeMultiple > MaxTimeMultiple))
   {
      Con::warnf("ParticleEmitterNodeData::onAdd(%s): timeMultiple must be between 0.01 and 100",
                 getName() ? getName() : "");
      // The value is already known to be out of range, so one test picks the nearer bound: 0
      // becomes 0.01 and 500 becomes 100.
      timeMultiple = timeMultiple < MinTimeMultiple ? MinTimeMultiple : MaxTimeMultiple;
   }
   return true;
}

void ParticleEmitterNodeData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // Sent as a raw float, so the client gets the server's exact value.
   stream->write(timeMultiple);
}

void ParticleEmitterNodeData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&timeMultiple);
}

//--- the node ------------------------------------------------------------------------------------------

ParticleEmitterNode::ParticleEmitterNode()
{
   // Lets the server send this node to clients, whose copies answer true to isGhost and own the
   // emitters.
   mNetFlags |= Ghostable;
   mTypeMask |= EnvironmentObjectType;
}

void ParticleEmitterNode::declareFields()
{
   Parent::declareFields();
   addField("emitter", TypeParticleEmitterDataPtr, Offset(mEmitterDatablock, ParticleEmitterNode));
   addField("velocity", TypeF32, Offset(mVelocity, ParticleEmitterNode));
}

// A datablock of another class leaves mNodeData null and is refused; advanceTime tests for that
// null. The script callback comes last, once the new datablock is in place.
bool ParticleEmitterNode::onNewDataBlock(GameBaseData* dataBlock)
{
   mNodeData = dynamic_cast<ParticleEmitterNodeData*>(dataBlock);
   if (!mNodeData || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

bool ParticleEmitterNode::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A node set up by script already has the pointer from its `emitter` field. A client copy has
   // just the id from unpackUpdate, where 0 means none was sent.
   if (!mEmitterDatablock && mEmitterDatablockId != 0)
   {
      mEmitterDatablock = dynamic_cast<ParticleEmitterData*>(Sim::findObjectById(SimObjectId(mEmitterDatablockId)));
      if (!mEmitterDatablock)
         Con::errorf("ParticleEmitterNode::onAdd: Invalid packet, bad datablockId(mEmitterDatablock): %d",
                     mEmitterDatablockId);
   }
   if (!mEmitterDatablock)
      return false;
   if (isGhost())
   {
      ParticleEmitter* emitter = new ParticleEmitter;
      // The emitter gets its datablock before it is registered, so its own onAdd can already use
      // it.
      emitter->onNewDataBlock(mEmitterDatablock);
      if (!emitter->registerObject())
      {
         Con::warnf("Could not register base emitter for particle of class: %s",
                    mDataBlock && mDataBlock->getName() ? mDataBlock->getName() : "");
         delete emitter;
         return false;
      }
      // Stored only after registration succeeded; until then the emitter belongs to this method,
      // which deletes it on failure.
      mEmitter = emitter;
   }
   // The node has no shape of its own, so it takes a unit cube around its origin. The box must be
   // set before the world box is worked out from it and the node enters the scene.
   mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
   updateWorldBox();
   addToScene();
   return true;
}

void ParticleEmitterNode::onRemove()
{
   removeFromScene();
   // The pointer may already be null here if the emitter was deleted before the node.
   if (isGhost() && mEmitter)
   {
      mEmitter->deleteWhenEmpty();
      mEmitter = nullptr;
   }
   Parent::onRemove();
}

// Puts the emitter in the node's own group, so that clearing the group takes both. It relies on
// onAdd having created the emitter; without one, nothing is added.
void ParticleEmitterNode::onGroupAdd()
{
   Parent::onGroupAdd();
   if (getGroup() && mEmitter)
      getGroup()->addObject(mEmitter);
}

void ParticleEmitterNode::setEmitterDataBlock(ParticleEmitterData* data)
{
   // Only client copies hold an emitter, so a call on the server's node ends here.
   if (!data || !mEmitter)
      return;
   mEmitterDatablock = data;
   ParticleEmitter* emitter = new ParticleEmitter;
   emitter->onNewDataBlock(data);
   if (!emitter->registerObject())
   {
      Con::warnf("Could not register base emitter for particle of class: %s",
                 mDataBlock && mDataBlock->getName() ? mDataBlock->getName() : "");
      delete emitter;
      return;
   }
   // The old emitter is let go only once its replacement is registered, so a failed registration
   // leaves it emitting.
   mEmitter->deleteWhenEmpty();
   mEmitter = emitter;
}

void ParticleEmitterNode::advanceTime(F32 seconds)
{
   Parent::advanceTime(seconds);
   if (!mEmitter || !mNodeData)
      return;
   const MatrixF& transform = getTransform();
   const Point3F position = transform.getPosition();
   // Column 2 is the node's local z axis in world space: particles are thrown around the direction
   // the node's top points to.
   const Point3F axis = transform.getColumn(2);
   // A multiple past the node's own bound (as a server may hold it) would have the emitter step
   // through hours of particles in one frame.
   const F32 multiple = std::min(mNodeData->timeMultiple, ParticleEmitterNodeData::MaxTimeMultiple);
   // Seconds to emitter milliseconds: a frame of 0.025 s at a multiple of 2 gives 50 ms. The
   // conversion below drops any fraction.
   const F32 scaled = seconds * multiple * 1000.0f;
   // Held within range: a frame time out of it would make the conversion undefined.
   const U32 ms = scaled > 0.0f && scaled < 4.0e9f ? U32(scaled) : 0;
   // Start and end are the same point, so the particles of one frame are not spread along a path.
   mEmitter->emitParticles(position, position, axis, axis * mVelocity, ms);
}

// The mask is not consulted: any update carries the full state, in the order unpackUpdate reads
// it.
U32 ParticleEmitterNode::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   const MatrixF& transform = getTransform();
   for (U32 i = 0; i < 16; i++)
      stream->write(transform.m[i]);
   const Point3F& scale = getScale();
   stream->write(scale.x);
   stream->write(scale.y);
   stream->write(scale.z);
   writeDataBlockId(stream, mEmitterDatablock);
   return retMask;
}

void ParticleEmitterNode::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   MatrixF transform;
   for (U32 i = 0; i < 16; i++)
      stream->read(&transform.m[i]);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   // Stays 0 when the packet names no datablock, the value onAdd takes as none.
   SimObjectId id = 0;
   readDataBlockId(stream, &id);
   // Everything is read into locals first, so a broken packet changes none of the fields set
   // below.
   if (!stream->isValid())
   {
      NetConnection::setLastError("Invalid packet ParticleEmitterNode::unpackUpdate()");
      return;
   }
   // Only the number is kept; onAdd does the lookup.
   mEmitterDatablockId = S32(id);
   setScale(scale);
   setTransform(transform);
}

ConsoleMethod(ParticleEmitterNode, setEmitterDataBlock, void, 3, 3, "(data)")
{
   // An id is tried before a name. Text without leading digits parses as 0 and falls through to
   // the name lookup.
   SimObject* found = Sim::findObjectById(SimObjectId(std::atoi(argv[2])));
   if (!found)
      found = Sim::findObject(argv[2]);
   // An object of another class, or none at all, leaves the node as it was, without a message.
   if (ParticleEmitterData* data = dynamic_cast<ParticleEmitterData*>(found))
      object->setEmitterDataBlock(data);
}
