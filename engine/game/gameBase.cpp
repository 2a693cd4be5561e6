// Game base objects and datablocks: namespaces, process-list membership, ghost priority and the base ghost update.
//
// Ghost update (GameBase::packUpdate):
//   flag          ScaleMask: then the scale as three raw F32 (x, y, z)
//   flag          DataBlockMask with a datablock: then its id - 3 in 10 bits
#include "game/gameBase.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "platform/platformString.h"
#include "sim/dataBlockPtrType.h"
#include "sim/netConnection.h"

// Ties simulation objects to the datablock that configures them and mirrors both from server to
// client ghosts. Script names are resolved to datablock pointers by the field types, and a
// datablock links its callback namespaces when it registers. An object then joins the process list
// of its side, server or ghost, and later changes set mask bits that packUpdate turns into stream
// data for unpackUpdate. A datablock that arrives this way goes through setDataBlock to the
// virtual onNewDataBlock, the same hook that onAdd runs for server objects. computeGhostPriority
// weighs how urgently an object's update should be sent to a given camera.
IMPLEMENT_CO_DATABLOCK_V1(GameBaseData);
IMPLEMENT_CO_NETOBJECT_V1(GameBase);

//--- the datablock pointer type ----------------------------------------------------------------------

ConsoleDatablockType(GameBaseDataPtr, TypeGameBaseDataPtr, sizeof(GameBaseData*), "GameBaseData");

ConsoleGetType(TypeGameBaseDataPtr)
{
   return DataBlockPtrType::getText(*static_cast<GameBaseData**>(dptr));
}

ConsoleSetType(TypeGameBaseDataPtr)
{
   DataBlockPtrType::set<GameBaseData>(dptr, argc, argv, "GameBaseData");
}

// A null object fails the cast and an unregistered class name yields no class rep, so both give
// false and callers can pass a lookup result unchecked.
bool isDataBlockOfClass(SimObject* object, const char* className)
{
   const AbstractClassRep* wanted = AbstractClassRep::findClassRep(className);
   return dynamic_cast<GameBaseData*>(object) && wanted && object->getClassRep() &&
          object->getClassRep()->isClass(wanted);
}

namespace
{
   /// Sets the field to the named or numbered datablock when its class is `className` or derives
   /// from it; otherwise clears it with the message naming the class. The field holds a pointer to
   /// that class, which derives from GameBaseData alone, so the two pointers are the same address.
   void setEffectData(void* dptr, S32 argc, const char** argv, const char* className)
   {
      if (argc != 1)
      {
         Con::printf("Cannot set multiple args to a single pointer.");
         return;
      }
      GameBaseData*& data = *static_cast<GameBaseData**>(dptr);
      // Cleared before the lookup, so an empty, unknown or wrong-class name leaves null and not
      // the previous datablock. The argument count is tested earlier, so that failure keeps the
      // old value.
      data = nullptr;
      if (!argv[0] || !argv[0][0])
         return;
      SimObject* found = Sim::findObject(argv[0]);
      if (isDataBlockOfClass(found, className))
         data = static_cast<GameBaseData*>(found);
      else
         Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], className);
   }
}

#define EFFECT_DATA_PTR_TYPE(className)                                                           \
   ConsoleDatablockType(className##Ptr, Type##className##Ptr, sizeof(GameBaseData*), #className); \
   ConsoleGetType(Type##className##Ptr)                                                           \
   {                                                                                              \
      return DataBlockPtrType::getText(*static_cast<GameBaseData**>(dptr));                       \
   }                                                                                              \
   ConsoleSetType(Type##className##Ptr)                                                           \
   {                                                                                              \
      setEffectData(dptr, argc, argv, #className);                                                \
   }

// The class is checked by its name as text and the field is handled as a GameBaseData pointer, so
// none of these four types has to be defined here.
EFFECT_DATA_PTR_TYPE(ExplosionData)
EFFECT_DATA_PTR_TYPE(DebrisData)
EFFECT_DATA_PTR_TYPE(ParticleEmitterData)
EFFECT_DATA_PTR_TYPE(SplashData)
#undef EFFECT_DATA_PTR_TYPE

//--- GameBaseData ------------------------------------------------------------------------------------

GameBaseData::GameBaseData()
{
   category = gStringTable->insert("", true);
   className = gStringTable->insert("");
}

void GameBaseData::declareFields()
{
   Parent::declareFields();
   addField("category", TypeCaseString, Offset(category, GameBaseData));
   addField("className", TypeString, Offset(className, GameBaseData));
}

bool GameBaseData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   const char* name = getName();
   if (name && name[0])
   {
      // Callbacks are found in the name's namespace, then className's, then the class's.
      bool linked;
      // A className equal to the class name, ignoring case, takes the shorter link, since linking
      // a namespace to itself would make no useful chain. With className "Lamp" and name
      // "RedLamp", a callback is sought in RedLamp, then Lamp, then the class.
      if (className && className[0] && Str::compareNoCase(className, getClassName()) != 0)
         linked = Con::linkNamespaces(getClassName(), className) && Con::linkNamespaces(className, name);
      else
         linked = Con::linkNamespaces(getClassName(), name);
      if (linked)
         mNameSpace = Con::lookupNamespace(name);
   }
   // Filled in only after the linking above, so an unset className ends up as the class name.
   if (!className || !className[0])
      className = gStringTable->insert(getClassName());
   return true;
}

bool GameBaseData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // The flag is set by unpackData and cleared here once the parent's preload succeeds; a failed
   // preload leaves it as it was.
   packed = false;
   return true;
}

void GameBaseData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   packed = true;
}

//--- GameBase ----------------------------------------------------------------------------------------

namespace
{
   // Weights of the ghost priority's terms.
   const F32 UpFov = 1.0f;
   const F32 UpDistance = 0.4f;
   const F32 UpVelocity = 0.4f;
   const F32 UpSkips = 0.2f;
   const F32 UpInterest = 0.2f;
}

GameBase::GameBase()
{
   mTypeMask |= GameBaseObjectType;
   mNetFlags |= Ghostable;
   mNameTag = gStringTable->insert("", true);
}

GameBase::~GameBase()
{
   // Repeats the unlinking of onRemove, so an object destroyed without passing through it does not
   // stay in a process list.
   unlinkFromProcessList();
   mAfterObject = nullptr;
}

void GameBase::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("dataBlock", TypeGameBaseDataPtr, Offset(mDataBlock, GameBase));
   addField("nameTag", TypeCaseString, Offset(mNameTag, GameBase));
   endGroup("Misc");
}

ProcessList* GameBase::getProcessList() const
{
   return isGhost() ? &gClientProcessList : &gServerProcessList;
}

bool GameBase::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   // A ghost skips onNewDataBlock here because setDataBlock already ran it when the datablock
   // arrived in an update. A server object set up before registration has only stored the pointer,
   // so it runs the hook now and joins its list only if that succeeds.
   if (isGhost())
   {
      gClientProcessList.addObject(this);
      return true;
   }
   if (!onNewDataBlock(mDataBlock))
      return false;
   gServerProcessList.addObject(this);
   return true;
}

void GameBase::onRemove()
{
   unlinkFromProcessList();
   Parent::onRemove();
}

void GameBase::afterInspectorApply()
{
   Parent::afterInspectorApply();
   markDirty(EditedMask);
}

bool GameBase::onNewDataBlock(GameBaseData* dataBlock)
{
   // The pointer is stored even when null, so a failed call leaves the object without a datablock;
   // the mask is set only for a real one.
   mDataBlock = dataBlock;
   if (!mDataBlock)
      return false;
   markDirty(DataBlockMask);
   return true;
}

void GameBase::processTick(const Move*)
{
   mDelta = 0;
}

void GameBase::interpolateBetweenTicks(F32 delta)
{
   mDelta = delta;
}

void GameBase::advanceTime(F32)
{
}

void GameBase::setControllingClient(GameConnection* client)
{
   // Both calls are made before the member changes, so a script still sees the old controller.
   // Passing from one client to another gives setControl "0" and then "1".
   if (isGhost())
   {
      if (mControllingClient)
         Con::executef(this, "setControl", "0");
      if (client)
         Con::executef(this, "setControl", "1");
   }
   mControllingClient = client;
   markDirty(ControlMask);
}

bool GameBase::setDataBlock(GameBaseData* dataBlock)
{
   // An unregistered server object only stores the pointer, as onAdd will run onNewDataBlock
   // later. Ghosts are excluded because their onAdd does not, so theirs must run at once.
   if (!isGhost() && !isProperlyAdded())
   {
      mDataBlock = dataBlock;
      return true;
   }
   // Assigning the current datablock again succeeds without running the hook or sending anything.
   if (mDataBlock == dataBlock)
      return true;
   return onNewDataBlock(dataBlock);
}

void GameBase::processAfter(GameBase* object)
{
   AssertFatal(object, "GameBase::processAfter - clearProcessAfter drops the link");
   mAfterObject = object;
   // A cycle of two is broken at the older link.
   if (object->mAfterObject.get() == this)
      object->mAfterObject = nullptr;
   // The list is marked dirty because its order depends on these links.
   getProcessList()->markDirty();
}

void GameBase::clearProcessAfter()
{
   mAfterObject = nullptr;
}

void GameBase::scriptOnAdd()
{
   if (!isGhost() && mDataBlock)
      Con::executef(mDataBlock, "onAdd", Con::getIntArg(S32(getId())));
}

void GameBase::scriptOnNewDataBlock()
{
   if (!isGhost() && mDataBlock)
      Con::executef(mDataBlock, "onNewDataBlock", Con::getIntArg(S32(getId())));
}

void GameBase::scriptOnRemove()
{
   if (!isGhost() && mDataBlock)
      Con::executef(mDataBlock, "onRemove", Con::getIntArg(S32(getId())));
}

F32 GameBase::computeGhostPriority(CameraScopeQuery* query, U32, U32 updateSkips)
{
   const Box3F& box = getWorldBox();
   Point3F center((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
   Point3F d(center.x - query->pos[0], center.y - query->pos[1], center.z - query->pos[2]);
   F32 dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
   // Keeps the division below from producing NaN when the camera sits exactly at the box centre;
   // the direction then stays a zero vector.
   if (dist == 0.0f)
      dist = 0.001f;
   d.x /= dist;
   d.y /= dist;
   d.z /= dist;
   // Falls from 1 at the camera to 0 at the visible distance and stays 0 beyond it. A visible
   // distance of 0 fails the comparison, so it is never divided by.
   const F32 wDistance = dist < query->visibleDistance ? 1.0f - dist / query->visibleDistance : 0.0f;
   const F32* dir = query->orientation;
   const bool inView = d.x * dir[0] + d.y * dir[1] + d.z * dir[2] > query->cosFov;

   // A view of no width or depth would divide by zero and make the priority NaN.
   const bool weighSpeed = inView && query->fov > 0.0f && query->visibleDistance > 0.0f;
   const U32 mask = getTypeMask();
   const bool projectile = !(mask & PlayerObjectType) && (mask & ProjectileObjectType);
   // Asked (a virtual call) only where one of the two weights below reads it.
   const Point3F velocity = weighSpeed || projectile ? getVelocity() : Point3F(0.0f, 0.0f, 0.0f);
   F32 wSpeed = 0.0f;
   if (weighSpeed)
   {
      // The length of the cross product of view direction and velocity is the speed across the
      // view; motion straight along the view adds nothing.
      const F32 cx = dir[1] * velocity.z - dir[2] * velocity.y;
      const F32 cy = dir[2] * velocity.x - dir[0] * velocity.z;
      const F32 cz = dir[0] * velocity.y - dir[1] * velocity.x;
      const F32 across = std::sqrt(cx * cx + cy * cy + cz * cz);
      // The field of view cancels out, leaving speed over visible distance: 50 across at a
      // distance of 200 gives 0.25, capped at 1.
      wSpeed = getMin(across * query->fov / (query->fov * query->visibleDistance), 1.0f);
   }

   F32 interest = 0.0f;
   if (mask & PlayerObjectType)
      interest = 0.75f;
   else if (mask & ProjectileObjectType)
   {
      // The direction runs from camera to object, so the negated dot product is the closing speed.
      // It is not capped: closing at 20 gives an interest of 4.3, or 0.86 after weighting.
      const F32 towards = -(d.x * velocity.x + d.y * velocity.y + d.z * velocity.z);
      interest = towards > 0.0f ? 0.3f + 0.2f * towards : 0.3f;
   }
   else if (mask & ItemObjectType)
      interest = 0.25f;

   // Each skipped update adds 0.1 without limit, so an object passed over 10 times gains as much
   // as being in view and cannot be starved for good.
   return UpFov * (inView ? 1.0f : 0.0f) + UpDistance * wDistance + UpVelocity * wSpeed +
          UpSkips * (F32(updateSkips) * 0.5f) + UpInterest * interest;
}

void GameBase::writeDataBlockId(BitStream* stream, SimDataBlock* dataBlock)
{
   // The flag's own value decides whether an id follows, so a null or out-of-range datablock costs
   // one bit. The id goes out relative to the first datablock id: 10 is sent as 7.
   if (stream->writeFlag(dataBlock && dataBlock->getId() >= DataBlockObjectIdFirst &&
                         dataBlock->getId() <= DataBlockObjectIdLast))
      stream->writeInt(dataBlock->getId() - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
}

bool GameBase::readDataBlockId(BitStream* stream, SimObjectId* id)
{
   *id = stream->readFlag() ? stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst : 0;
   // The id is assigned even when the stream has run out, so it may be used only if this returns
   // true. An id of 0 with a true result means no datablock was sent.
   return stream->isValid();
}

U32 GameBase::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   if (stream->writeFlag(mask & ScaleMask))
   {
      const Point3F& scale = getScale();
      stream->write(scale.x);
      stream->write(scale.y);
      stream->write(scale.z);
   }
   // Only a datablock in the datablock id range travels (a server object without one is a bug).
   const bool sendDataBlock = (mask & DataBlockMask) && mDataBlock && mDataBlock->getId() >= DataBlockObjectIdFirst &&
                              mDataBlock->getId() <= DataBlockObjectIdLast;
   // Written even when the datablock has not changed, since unpackUpdate reads both flags
   // unconditionally and in this order.
   if (stream->writeFlag(sendDataBlock))
      stream->writeInt(mDataBlock->getId() - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
   return 0;
}

void GameBase::unpackUpdate(NetConnection*, BitStream* stream)
{
   if (stream->readFlag())
   {
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      setScale(scale);
   }
   if (stream->readFlag())
   {
      const SimObjectId id = stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst;
      GameBaseData* dataBlock = dynamic_cast<GameBaseData*>(Sim::findObjectById(id));
      // Stream validity is tested first, so an id read past the end never reaches setDataBlock. An
      // unknown id, an object of another class or a refusal by a derived onNewDataBlock also marks
      // the packet invalid.
      if (!stream->isValid() || !dataBlock || !setDataBlock(dataBlock))
         NetConnection::setLastError("Invalid packet GameBase::unpackUpdate()");
   }
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(GameBase, getDataBlock, S32, 2, 2, "()Return the datablock this GameBase is using.")
{
   return object->getDataBlock() ? S32(object->getDataBlock()->getId()) : 0;
}

ConsoleMethod(GameBase, setDataBlock, bool, 3, 3, "(DataBlock db)Assign this GameBase to use the specified datablock.")
{
   // An object that exists but is not a GameBaseData casts to null and is reported as not found,
   // leaving the current datablock in place.
   GameBaseData* data = dynamic_cast<GameBaseData*>(Sim::findObject(argv[2]));
   if (!data)
   {
      Con::errorf("Could not find data block \"%s\"", argv[2]);
      return false;
   }
   return object->setDataBlock(data);
}
