// Static shapes and always-scoped shapes: registration in the scene, mount following, their ghost update.
//
// Ghost update (StaticShape::packUpdate), after ShapeBase's:
//   flag   PositionMask: the transform (affine) and the scale (three F32)
//   flag   powered (every update)
//   flag   LightingMask: flags receiveSunLight, useAdaptiveSelfIllumination, useCustomAmbientLighting,
//          customAmbientSelfIllumination; customAmbientLighting (four F32); flags receiveLMLighting,
//          useLightingOcclusion; light-ghost count (3 bits, at most 7) and that many ghost indices (12)
#include "game/staticShape.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "game/moveManager.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Puts shapes that do not move by themselves into the scene and keeps each client's ghost in step
// with the server's object. Edits and script calls change the server's object; a dirty mask then
// picks the sections packUpdate writes, and unpackUpdate must read them back in exactly the same
// order. A datablock has to be accepted before onAdd can succeed. While mounted, a shape takes its
// place from the mount on each tick and each rendered frame, and the network carries its position
// again once it is unmounted.
IMPLEMENT_CO_DATABLOCK_V1(StaticShapeData);
IMPLEMENT_CO_DATABLOCK_V1(ScopeAlwaysShapeData);
IMPLEMENT_CO_NETOBJECT_V1(StaticShape);
IMPLEMENT_CO_NETOBJECT_V1(ScopeAlwaysShape);

namespace
{
   // Width of the light count in the stream, shared by packUpdate and unpackUpdate. Three bits
   // hold 0 to 7, so MaxLightGhosts must not go above 7. With five lights the list takes 3 + 5 *
   // 12 = 63 bits.
   const S32 LightCountBits = 3;
}

//--- datablocks --------------------------------------------------------------------------------------

StaticShapeData::StaticShapeData()
{
   // renderShadow draws nothing when this is false, and hands the two levels below on unchanged.
   shadowEnable = true;
   shadowCanMove = false;
   shadowCanAnimate = true;
   shadowBlobLevel = 0.7f;
   shadowMinLevel = 0.2f;
}

void StaticShapeData::declareFields()
{
   Parent::declareFields();
   addField("noIndividualDamage", TypeBool, Offset(noIndividualDamage, StaticShapeData));
   // Extra object type bits, merged into each shape's type mask by StaticShape::onAdd.
   addField("dynamicType", TypeS32, Offset(dynamicType, StaticShapeData));
}

//--- StaticShape -------------------------------------------------------------------------------------

StaticShape::StaticShape()
{
   mTypeMask |= StaticShapeObjectType | StaticObjectType;
   // Lit by its own lighting fields rather than the environment's ambient.
   mUseEnvironmentAmbient = false;
}

void StaticShape::declareFields()
{
   Parent::declareFields();
   addGroup("Lighting");
   addField("receiveSunLight", TypeBool, Offset(mReceiveSunLight, StaticShape));
   addField("receiveLMLighting", TypeBool, Offset(mReceiveLMLighting, StaticShape));
   addField("useAdaptiveSelfIllumination", TypeBool, Offset(mUseAdaptiveSelfIllumination, StaticShape));
   addField("useCustomAmbientLighting", TypeBool, Offset(mUseCustomAmbientLighting, StaticShape));
   addField("customAmbientSelfIllumination", TypeBool, Offset(mCustomAmbientSelfIllumination, StaticShape));
   addField("customAmbientLighting", TypeColorF, Offset(mCustomAmbientLighting, StaticShape));
   // Unlike the other fields of this group, the name is not written by packUpdate; a client
   // receives lights as ghost indices.
   addField("lightGroupName", TypeString, Offset(mLightGroupName, StaticShape));
   addField("useLightingOcclusion", TypeBool, Offset(mUseLightingOcclusion, StaticShape));
   endGroup("Lighting");
}

// Fails without a datablock, since the type bits come from it. They are merged before addToScene,
// so the shape enters the scene with its full mask.
bool StaticShape::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   // Only the low 24 bits can be set from script: 0x01000008 adds just 0x8, leaving the top eight
   // bits of the mask as they were.
   mTypeMask |= U32(mDataBlock->dynamicType) & 0xFFFFFF;
   addToScene();
   if (!isGhost())
      scriptOnAdd();
   return true;
}

// Undoes onAdd in reverse, so the script callback runs while the shape is still in the scene.
void StaticShape::onRemove()
{
   scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

bool StaticShape::onNewDataBlock(GameBaseData* dataBlock)
{
   // A datablock of another class makes the cast give null, and the change is refused with
   // mDataBlock left null.
   mDataBlock = dynamic_cast<StaticShapeData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

// An edit may touch any field, so the server marks every section for resending. A ghost has
// nothing to send.
void StaticShape::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (!isGhost())
      markDirty(0xFFFFFFFF);
}

// Marks the position for sending. Code that must move the shape without network traffic calls
// SceneObject::setTransform directly, as the mount following and unpackUpdate do.
void StaticShape::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   markDirty(PositionMask);
}

void StaticShape::processTick(const Move* move)
{
   Parent::processTick(move);
   // Triggers 0 and 1 drive image slots 0 and 1. Without a move, or in a damage state other than
   // Enabled, the slots get no new trigger state from here.
   if (move && mDamageState == Enabled)
      for (U32 i = 0; i < 2; i++)
         setImageTriggerState(i, move->trigger[i]);
   if (mMountObject)
   {
      // Following the mount is each side's own work: the position is not sent.
      MatrixF mat;
      mMountObject->getMountTransform(mMountNode, &mat);
      SceneObject::setTransform(mat);
      SceneObject::setRenderTransform(mat);
   }
}

void StaticShape::interpolateBetweenTicks(F32 delta)
{
   Parent::interpolateBetweenTicks(delta);
   if (mMountObject)
   {
      // Uses the mount's render transform, so the shape stays attached between ticks. Only the
      // render transform is set; the one from processTick remains the simulation's position.
      MatrixF mat;
      mMountObject->getRenderMountTransform(mMountNode, &mat);
      SceneObject::setRenderTransform(mat);
   }
}

void StaticShape::onUnmount(ShapeBase*, S32)
{
   // Following the mount set no dirty bit, so the place where the shape was released has to be
   // sent now.
   markDirty(PositionMask);
}

void StaticShape::renderShadow(F32 distance, F32 fogAmount)
{
   // A placed shape moves only under the editor's hand, and animates only when it has sequences.
   if (mDataBlock && mDataBlock->shadowEnable && mShapeInstance)
      mObjectShadows.render(this, mShapeInstance, distance, fogAmount, mDataBlock->shadowBlobLevel,
                            mDataBlock->shadowMinLevel, mDataBlock->shadowNode, missionEditorActive,
                            !mShapeInstance->getShape()->sequences.empty());
}

// Returns the parent's mask unchanged: this class's own sections are written whole and never held
// back for a later update.
U32 StaticShape::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & PositionMask))
   {
      stream->writeAffineTransform(getTransform().m);
      const Point3F& scale = getScale();
      stream->write(scale.x);
      stream->write(scale.y);
      stream->write(scale.z);
   }
   // Written outside any mask test, so whichever update goes out also brings the current power
   // state.
   stream->writeFlag(mPowered);
   if (stream->writeFlag(mask & LightingMask))
   {
      stream->writeFlag(mReceiveSunLight);
      stream->writeFlag(mUseAdaptiveSelfIllumination);
      stream->writeFlag(mUseCustomAmbientLighting);
      stream->writeFlag(mCustomAmbientSelfIllumination);
      stream->write(mCustomAmbientLighting.red);
      stream->write(mCustomAmbientLighting.green);
      stream->write(mCustomAmbientLighting.blue);
      stream->write(mCustomAmbientLighting.alpha);
      stream->writeFlag(mReceiveLMLighting);
      stream->writeFlag(mUseLightingOcclusion);
      // Refreshes the list for this connection before it is read, because ghost indices have
      // meaning only within one connection.
      collectLightGhostIndices(conn);
      const Vector<S32>& lights = getLightGhostIndices();
      const U32 count = getMin(U32(lights.size()), MaxLightGhosts);
      stream->writeInt(count, LightCountBits);
      for (U32 i = 0; i < count; i++)
         stream->writeInt(U32(lights[i]), NetConnection::GhostIdBitSize);
   }
   return retMask;
}

void StaticShape::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   // Once an error is recorded, the rest of the stream can no longer be matched to the fields
   // below, so the ghost keeps its present values.
   if (NetConnection::getLastError()[0])
      return;
   if (stream->readFlag())
   {
      MatrixF mat(true);
      stream->readAffineTransform(mat.m);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      // Sets both transforms, so the ghost is drawn at the new place at once rather than at its
      // old one, and bypasses this class's setTransform, which would mark the ghost dirty.
      SceneObject::setTransform(mat);
      SceneObject::setRenderTransform(mat);
      setScale(scale);
   }
   mPowered = stream->readFlag();
   if (stream->readFlag())
   {
      mReceiveSunLight = stream->readFlag();
      mUseAdaptiveSelfIllumination = stream->readFlag();
      mUseCustomAmbientLighting = stream->readFlag();
      mCustomAmbientSelfIllumination = stream->readFlag();
      stream->read(&mCustomAmbientLighting.red);
      stream->read(&mCustomAmbientLighting.green);
      stream->read(&mCustomAmbientLighting.blue);
      stream->read(&mCustomAmbientLighting.alpha);
      mReceiveLMLighting = stream->readFlag();
      mUseLightingOcclusion = stream->readFlag();
      // The received list replaces the old one; a count of zero leaves the ghost with no lights.
      mLightGhostIndices.clear();
      const U32 count = stream->readInt(LightCountBits);
      // The stream is tested before each index, so a packet that ends early stops the loop.
      for (U32 i = 0; i < count && stream->isValid(); i++)
         mLightGhostIndices.push_back(S32(stream->readInt(NetConnection::GhostIdBitSize)));
   }
}

//--- ScopeAlwaysShape --------------------------------------------------------------------------------

ScopeAlwaysShape::ScopeAlwaysShape()
{
   // ScopeAlways keeps the object ghosted to clients wherever they are, without the usual scope
   // test; Ghostable is needed for it to be sent at all.
   mNetFlags |= ScopeAlways | Ghostable;
   mTypeMask |= ShadowReceiverObjectType;
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(StaticShape, setPoweredState, void, 3, 3, "(bool isPowered)")
{
   // Does nothing on a ghost, whose power state comes from the server through unpackUpdate. The
   // argument is argv[2], after the method name and the object.
   if (!object->isGhost())
      object->setPowered(Str::toBool(argv[2]));
}

ConsoleMethod(StaticShape, getPoweredState, bool, 2, 2, "")
{
   // Answers false for a ghost even when its received state is powered, so only a server-side call
   // tells the real state.
   return !object->isGhost() && object->isPowered();
}
