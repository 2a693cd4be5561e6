// A placed object that emits particles continuously from its position (smoke stacks, fires,
// fountains), and its datablock with the time multiplier.
#pragma once

#include "console/objects/simBase.h"
#include "fx/particleEmitter.h"
#include "game/gameBase.h"

class ParticleEmitterNodeData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   static constexpr F32 MinTimeMultiple = 0.01f;
   static constexpr F32 MaxTimeMultiple = 100.0f;

   ParticleEmitterNodeData();
   DECLARE_CONOBJECT(ParticleEmitterNodeData);
   static void declareFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 timeMultiple = 1.0f;
};

/// The server object carries the placement and the emitter datablock; each client copy owns one
/// emitter and feeds it every frame.
class ParticleEmitterNode : public GameBase
{
   typedef GameBase Parent;

public:
   ParticleEmitterNode();
   DECLARE_CONOBJECT(ParticleEmitterNode);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   void onGroupAdd() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void advanceTime(F32 seconds) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   /// Swaps this client copy's emitter for one of `data`; the old one's particles die out.
   void setEmitterDataBlock(ParticleEmitterData* data);

   ParticleEmitterData* getEmitterDataBlock() const { return mEmitterDatablock; }
   ParticleEmitter* getEmitter() const { return mEmitter.get(); }
   F32 getEmitterVelocity() const { return mVelocity; }

private:
   ParticleEmitterNodeData* mNodeData = nullptr;
   ParticleEmitterData* mEmitterDatablock = nullptr;
   S32 mEmitterDatablockId = 0;
   /// Client copies only; the connection's group may delete it first.
   SimObjectPtr<ParticleEmitter> mEmitter;
   F32 mVelocity = 1.0f;
};
