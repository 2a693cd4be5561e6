// The game connection's net events, server to client: datablocks, 2D and 3D sounds, the mission's CRC.
#pragma once

#include "math/matrixF.h"
#include "sim/netEvent.h"

// Declares events that each pair a small payload with the NetEvent overrides that carry it. On the
// sending side pack puts the payload in the stream; on the receiving side unpack rebuilds it and
// process then acts on it. Each constructor can be called without arguments, so a blank event can
// be made first and filled from the stream.
class SimDataBlock;

/// One datablock, during datablock transmission and in a demo's start block.
class SimDataBlockEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   SimDataBlockEvent(SimDataBlock* dataBlock = nullptr, U32 index = 0, U32 total = 0, U32 sequence = 0);
   // Needed because an event can be destroyed before processing hands mObject on, while it still
   // owns the object.
   ~SimDataBlockEvent() override;
   DECLARE_CONOBJECT(SimDataBlockEvent);

   void write(NetConnection* conn, BitStream* stream) override;
   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;
   void notifyDelivered(NetConnection* conn, bool madeIt) override;

   bool isValid() const { return mValid; }

private:
   /// The fields after the key flag, from `dataBlock`.
   void packFields(NetConnection* conn, BitStream* stream, SimDataBlock* dataBlock);

   // An id can be looked up again when needed, where a stored pointer would dangle if the
   // datablock were deleted while the event waited.
   SimObjectId mId;
   SimDataBlock* mObject = nullptr; ///< received, owned until processing hands it on
   U32 mIndex;
   U32 mTotal;
   U32 mSequence;
   bool mValid = false;
};

class Sim2DAudioEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   explicit Sim2DAudioEvent(SimObject* profile = nullptr);
   DECLARE_CONOBJECT(Sim2DAudioEvent);

   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;

   SimObject* getProfile() const { return mProfile; }

private:
   // Not owned: the class declares no destructor, so destroying the event leaves the profile
   // alone.
   SimObject* mProfile;
};

class Sim3DAudioEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   explicit Sim3DAudioEvent(SimObject* profile = nullptr, const MatrixF* transform = nullptr);
   DECLARE_CONOBJECT(Sim3DAudioEvent);

   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;

   SimObject* getProfile() const { return mProfile; }
   // The reference points into the event, so copy the matrix if it must outlive it.
   const MatrixF& getTransform() const { return mTransform; }

private:
   SimObject* mProfile;
   // Held by value, unlike the constructor's pointer, so the event doesn't depend on the caller's
   // matrix staying alive.
   MatrixF mTransform;
};

class SetMissionCRCEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   // An event built without a CRC holds 0xFFFFFFFF, not zero.
   explicit SetMissionCRCEvent(U32 crc = 0xFFFFFFFF) : mCrc(crc) {}
   DECLARE_CONOBJECT(SetMissionCRCEvent);

   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;

private:
   U32 mCrc;
};
