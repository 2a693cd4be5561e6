// Static shapes: mission-placed game shapes with a powered flag and lighting fields, and the always-ghosted kind.
#pragma once

#include "game/shapeBase.h"

class StaticShapeData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   StaticShapeData();
   DECLARE_CONOBJECT(StaticShapeData);
   static void declareFields();

   bool noIndividualDamage = false;
   /// Extra type bits (the low 24) for every shape that uses the datablock.
   S32 dynamicType = 0;
};

/// A static shape datablock whose shapes every client always has.
class ScopeAlwaysShapeData : public StaticShapeData
{
   typedef StaticShapeData Parent;

public:
   DECLARE_CONOBJECT(ScopeAlwaysShapeData);
};

/// A shape that does not move by itself; it follows its mount point when mounted.
class StaticShape : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum StaticShapeMasks
   {
      PositionMask = Parent::NextFreeMask,
      LightingMask = Parent::NextFreeMask << 1,
      NextFreeMask = Parent::NextFreeMask << 2,
   };
   /// Light-group lists longer than this are cut on the wire.
   static constexpr U32 MaxLightGhosts = 7;

   StaticShape();
   DECLARE_CONOBJECT(StaticShape);
   static void declareFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void afterInspectorApply() override;
   void setTransform(const MatrixF& mat) override;
   void processTick(const Move* move) override;
   void interpolateBetweenTicks(F32 delta) override;
   void onUnmount(ShapeBase* mountObject, S32 node) override;
   void renderShadow(F32 distance, F32 fogAmount) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   bool isPowered() const { return mPowered; }
   void setPowered(bool powered) { mPowered = powered; }

protected:
   StaticShapeData* mDataBlock = nullptr;
   bool mPowered = false;
};

/// A static shape ghosted to every client regardless of scope, and a shadow receiver.
class ScopeAlwaysShape : public StaticShape
{
   typedef StaticShape Parent;

public:
   ScopeAlwaysShape();
   DECLARE_CONOBJECT(ScopeAlwaysShape);
};
