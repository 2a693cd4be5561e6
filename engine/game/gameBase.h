// The root of every ticked game object and of its datablock: process-list membership, moves, ghost updates.
#pragma once

#include "console/objects/simDatablock.h"
#include "game/gameProcess.h"
#include "sim/sceneObject.h"

class BitStream;
class GameConnection;
struct Move;

/// Static data of a game object, sent whole to every client. Its name's namespace (then its
/// className's, then its class's) receives the script callbacks of the objects that use it.
class GameBaseData : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   GameBaseData();
   DECLARE_CONOBJECT(GameBaseData);
   static void declareFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[256]) override;
   void unpackData(BitStream* stream) override;

   bool packed = false; ///< received from the server and not yet preloaded
   StringTableEntry category;
   StringTableEntry className;
};

/// A game object: it ticks every 32 ms in the process list of its side (with a move when a client
/// controls it), interpolates between ticks on the client, and sends its scale and datablock.
class GameBase : public SceneObject, public ProcessLink
{
   typedef SceneObject Parent;
   friend class ProcessList;

public:
   enum GameBaseMasks
   {
      ScaleMask = BIT(0),
      InitialUpdateMask = BIT(1),
      DataBlockMask = BIT(2),
      EditedMask = BIT(3),
      ControlMask = BIT(4),
      NextFreeMask = BIT(5),
   };

   GameBase();
   ~GameBase() override;
   DECLARE_CONOBJECT(GameBase);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void afterInspectorApply() override;

   //--- virtual operations of game objects, in this order ------------------------------------------
   virtual bool onNewDataBlock(GameBaseData* dataBlock);
   /// One 32 ms tick; `move` is null for objects no client drives.
   virtual void processTick(const Move* move);
   /// The render state between the previous tick (1) and the last one (0).
   virtual void interpolateBetweenTicks(F32 delta);
   virtual void advanceTime(F32 seconds);
   virtual void reservedSlot62(S32) {}
   /// The whole state of a control object for its own client.
   virtual void writeControlState(GameConnection* conn, BitStream* stream) {}
   virtual void readControlState(GameConnection* conn, BitStream* stream) {}
   /// A checksum of the control state: the client reports its prediction's, the server compares.
   virtual U32 getPacketDataChecksum(GameConnection* conn) { return 0; }
   virtual void setControllingClient(GameConnection* client);

   F32 computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   GameBaseData* getDataBlock() const { return mDataBlock; }
   bool setDataBlock(GameBaseData* dataBlock);
   GameConnection* getControllingClient() const { return mControllingClient; }
   bool isTickEnabled() const { return mTickEnabled; }
   void setTickEnabled(bool enabled) { mTickEnabled = enabled; }
   F32 getDelta() const { return mDelta; }

   //--- the process list ---------------------------------------------------------------------------
   /// Ticks after `object` from the next ordering on; a link back from `object` to this is dropped.
   void processAfter(GameBase* object);
   void clearProcessAfter();
   GameBase* getProcessAfter() const { return mAfterObject.get(); }
   U32 getProcessTag() const { return mProcessTag; }
   /// The process list of this object's side.
   ProcessList* getProcessList() const;

   //--- script callbacks on the datablock (server objects only) ------------------------------------
   void scriptOnAdd();
   void scriptOnNewDataBlock();
   void scriptOnRemove();

   /// Datablock references on the wire: a presence flag, then the id minus 3 in 10 bits.
   static void writeDataBlockId(BitStream* stream, SimDataBlock* dataBlock);
   /// The id read (0 for none); false when the flag promised one that is out of range.
   static bool readDataBlockId(BitStream* stream, SimObjectId* id);

protected:
   /// Out of the ring; the object ticks no more until linked again.
   void leaveProcessList() { unlinkFromProcessList(); }

   GameBaseData* mDataBlock = nullptr;
   StringTableEntry mNameTag;
   U32 mProcessTag = 0;
   SimObjectPtr<GameBase> mAfterObject;
   GameConnection* mControllingClient = nullptr;
   bool mTickEnabled = true;
   F32 mDelta = 0;
};

/// The console type of a GameBaseData pointer field.
DefineConsoleType(TypeGameBaseDataPtr)
   /// Whether the object is a game datablock of the class registered under `className` or of one
   /// derived from it.
   bool isDataBlockOfClass(SimObject* object, const char* className);
/// The console types of fields that name an effect datablock. The effect classes are built above
/// the game objects that name them, so these types check the class by its registered name.
DefineConsoleType(TypeExplosionDataPtr) DefineConsoleType(TypeDebrisDataPtr)
   DefineConsoleType(TypeParticleEmitterDataPtr) DefineConsoleType(TypeSplashDataPtr)
