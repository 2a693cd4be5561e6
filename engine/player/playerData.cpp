// The player's datablock: its fields, their checks, the action table taken from the shape, and its
// wire form.
//
// Wire form (PlayerData::packData), after ShapeBaseData's. "ref" is a flag, then the datablock's
// id - 3 in 10 bits; "F32" and "S32" are whole 32-bit values.
//   flag        renderFirstPerson
//   15 x F32    minLookAngle, maxLookAngle, maxFreelookAngle, maxTimeScale, maxStepHeight, runForce,
//               runEnergyDrain, minRunEnergy, maxForwardSpeed, maxBackwardSpeed, maxSideSpeed,
//               maxUnderwaterForwardSpeed, maxUnderwaterBackwardSpeed, maxUnderwaterSideSpeed,
//               runSurfaceAngle
//   S32         recoverDelay
//   7 x F32     recoverRunForceScale, jumpForce, jumpEnergyDrain, minJumpEnergy, minJumpSpeed,
//               maxJumpSpeed, jumpSurfaceAngle
//   7 bits      jumpDelay
//   16 x F32    horizMaxSpeed, horizResistSpeed, horizResistFactor, upMaxSpeed, upResistSpeed,
//               upResistFactor, splashVelocity, splashAngle, splashFreqMod, splashVelEpsilon,
//               bubbleEmitTime, mediumSplashSoundVelocity, hardSplashSoundVelocity,
//               exitSplashSoundVelocity, footstepSplashHeight, minImpactSpeed
//   18 x ref    the sounds, FootSoftSound first, exitingWater last
//   3 x F32     boundingBox x, y, z
//   ref, S32, F32   footPuffEmitter, footPuffNumParts, footPuffRadius
//   ref, F32    decalData, decalOffset
//   5 x ref     dustEmitter, splash, splashEmitter 0..2
//   9 x F32     groundImpactMinSpeed, groundImpactShakeFreq x y z, groundImpactShakeAmp x y z,
//               groundImpactShakeDuration, groundImpactShakeFalloff
// Not sent: pickupRadius, boxHeadPercentage, boxTorsoPercentage and the head grid, which only the
// server uses.
#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "fx/splash.h"
#include "platform/platformString.h"
#include "player/player.h"
#include "game/decalData.h"
#include "ts/tsShapeInstance.h"

// Takes the player's tuning values from script, derives what the game needs from them and the
// shape, and carries them between server and client. On the sending side script fills the
// registered fields, preload corrects and extends them, and packData writes them. On the receiving
// side unpackData stores plain values and datablock ids, and preload then turns the ids into
// pointers, so it has to run after the unpacking. The surface cosines, the action table and the
// node indices are not written by packData; preload works them out again on each side. packData
// and unpackData share one untagged field order, so a change to either needs the same change in
// the other.
IMPLEMENT_CO_DATABLOCK_V1(PlayerData);

namespace
{
   // An index here is also the index in TableActionDir and in actionList, so the two tables must
   // be reordered or extended together. The names are what preload looks up in the shape.
   const char* const TableActionName[PlayerData::NumTableActionAnims] = {
      "root", "run", "back", "side", "fall", "jump", "standjump", "land",
   };
   // Fallback directions for sequences that carry no ground movement of their own: run goes along
   // +y, back along -y and side along -x. A zero entry means the action has no direction to fall
   // back on, and getGroundInfo then gives it speed 0.
   const Point3F TableActionDir[PlayerData::NumTableActionAnims] = {
      Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 1.0f, 0.0f), Point3F(0.0f, -1.0f, 0.0f), Point3F(-1.0f, 0.0f, 0.0f),
      Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f),  Point3F(0.0f, 0.0f, 0.0f),
   };
   // Entry 0 has a second use: preload takes its node as the shadow node, so another name put
   // first would move the shadow to that node.
   const char* const SpineNodeName[PlayerData::NumSpineNodes] = {
      "Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Spine2", "Bip01 Neck", "Bip01 Head",
   };
   const char* const RecoilSequenceName[PlayerData::NumRecoilSequences] = {
      "light_recoil",
      "medium_recoil",
      "heavy_recoil",
   };
   // A name's position is its index in sound and soundId, and also its place in the packet. Moving
   // a name without moving the matching enumerator would bind the script field to a different
   // sound.
   const char* const SoundFieldName[PlayerData::MaxSounds] = {
      "FootSoftSound",     "FootHardSound",       "FootMetalSound",   "FootSnowSound",      "FootShallowSound",
      "FootWadingSound",   "FootUnderwaterSound", "FootBubblesSound", "movingBubblesSound", "waterBreathSound",
      "impactSoftSound",   "impactHardSound",     "impactMetalSound", "impactSnowSound",    "impactWaterEasy",
      "impactWaterMedium", "impactWaterHard",     "exitingWater",
   };

   // pi and the degree as the angle fields were always converted.
   const F32 Pi = 3.1415927f;
   // One 180th, so an angle in degrees times Pi times this gives radians: 90 becomes about 1.5708.
   const F32 DegreeOfPi = 0.0055555557f;

   // Id 0 means no reference and is not looked up. An object of another class fails the cast and
   // yields null just as a missing one does, so callers cannot tell the two apart.
   template <class T> T* findDataBlock(S32 id)
   {
      return id ? dynamic_cast<T*>(Sim::findObjectById(SimObjectId(id))) : nullptr;
   }

   S32 readRef(BitStream* stream)
   {
      // Zero beforehand, so that a reference that is absent comes back as 0, the value that
      // findDataBlock, preload and readEffect all take as none.
      SimObjectId id = 0;
      GameBase::readDataBlockId(stream, &id);
      return S32(id);
   }

   // The message must hold exactly one integer placeholder, which receives the limit. With
   // MaxDelay at 127, a delay of 200 is reported and becomes 127, while 127 itself passes without
   // a message.
   void clampDelay(S32& delay, const char* message)
   {
      if (delay > PlayerData::MaxDelay)
      {
         Con::printf(message, S32(PlayerData::MaxDelay));
         delay = S32(PlayerData::MaxDelay);
      }
   }
}

PlayerData::PlayerData()
{
   shadowEnable = true;
   shadowCanMove = true;
   shadowCanAnimate = true;
   mass = 9.0f;
   maxEnergy = 60.0f;
   shadowBlobLevel = 0.4f;
   shadowMinLevel = 0.01f;
   // Index 0 is a valid node or sequence, so -1 has to stand for none until preload fills both
   // arrays.
   for (S32& node : spineNode)
      node = -1;
   for (S32& sequence : recoilSequence)
      sequence = -1;
}

void PlayerData::declareFields()
{
   // The parent's fields are registered first. Each field below is a raw byte offset with a type
   // tag, so the tag must agree with the member's C++ type or script would write the wrong bytes.
   Parent::declareFields();
   addField("renderFirstPerson", TypeBool, Offset(renderFirstPerson, PlayerData));
   addField("pickupRadius", TypeF32, Offset(pickupRadius, PlayerData));
   addField("minLookAngle", TypeF32, Offset(minLookAngle, PlayerData));
   addField("maxLookAngle", TypeF32, Offset(maxLookAngle, PlayerData));
   addField("maxFreelookAngle", TypeF32, Offset(maxFreelookAngle, PlayerData));
   addField("maxTimeScale", TypeF32, Offset(maxTimeScale, PlayerData));
   addField("maxStepHeight", TypeF32, Offset(maxStepHeight, PlayerData));
   addField("runForce", TypeF32, Offset(runForce, PlayerData));
   addField("runEnergyDrain", TypeF32, Offset(runEnergyDrain, PlayerData));
   addField("minRunEnergy", TypeF32, Offset(minRunEnergy, PlayerData));
   addField("maxForwardSpeed", TypeF32, Offset(maxForwardSpeed, PlayerData));
   addField("maxBackwardSpeed", TypeF32, Offset(maxBackwardSpeed, PlayerData));
   addField("maxSideSpeed", TypeF32, Offset(maxSideSpeed, PlayerData));
   addField("maxUnderwaterForwardSpeed", TypeF32, Offset(maxUnderwaterForwardSpeed, PlayerData));
   addField("maxUnderwaterBackwardSpeed", TypeF32, Offset(maxUnderwaterBackwardSpeed, PlayerData));
   addField("maxUnderwaterSideSpeed", TypeF32, Offset(maxUnderwaterSideSpeed, PlayerData));
   addField("runSurfaceAngle", TypeF32, Offset(runSurfaceAngle, PlayerData));
   addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, PlayerData));
   addField("recoverDelay", TypeS32, Offset(recoverDelay, PlayerData));
   addField("recoverRunForceScale", TypeF32, Offset(recoverRunForceScale, PlayerData));
   addField("jumpForce", TypeF32, Offset(jumpForce, PlayerData));
   addField("jumpEnergyDrain", TypeF32, Offset(jumpEnergyDrain, PlayerData));
   addField("minJumpEnergy", TypeF32, Offset(minJumpEnergy, PlayerData));
   addField("minJumpSpeed", TypeF32, Offset(minJumpSpeed, PlayerData));
   addField("maxJumpSpeed", TypeF32, Offset(maxJumpSpeed, PlayerData));
   addField("jumpSurfaceAngle", TypeF32, Offset(jumpSurfaceAngle, PlayerData));
   addField("jumpDelay", TypeS32, Offset(jumpDelay, PlayerData));
   addField("boundingBox", TypePoint3F, Offset(boundingBox, PlayerData));
   addField("boxHeadPercentage", TypeF32, Offset(boxHeadPercentage, PlayerData));
   addField("boxTorsoPercentage", TypeF32, Offset(boxTorsoPercentage, PlayerData));
   addField("boxHeadLeftPercentage", TypeS32, Offset(boxHeadLeftPercentage, PlayerData));
   addField("boxHeadRightPercentage", TypeS32, Offset(boxHeadRightPercentage, PlayerData));
   addField("boxHeadBackPercentage", TypeS32, Offset(boxHeadBackPercentage, PlayerData));
   addField("boxHeadFrontPercentage", TypeS32, Offset(boxHeadFrontPercentage, PlayerData));
   addField("horizMaxSpeed", TypeF32, Offset(horizMaxSpeed, PlayerData));
   addField("horizResistSpeed", TypeF32, Offset(horizResistSpeed, PlayerData));
   addField("horizResistFactor", TypeF32, Offset(horizResistFactor, PlayerData));
   addField("upMaxSpeed", TypeF32, Offset(upMaxSpeed, PlayerData));
   addField("upResistSpeed", TypeF32, Offset(upResistSpeed, PlayerData));
   addField("upResistFactor", TypeF32, Offset(upResistFactor, PlayerData));
   // Script sets this pointer directly. The matching decalId is filled by unpackData instead, and
   // preload bridges the two; the emitter and splash fields work the same way.
   addField("decalData", TypeDecalDataPtr, Offset(decalData, PlayerData));
   addField("decalOffset", TypeF32, Offset(decalOffset, PlayerData));
   addField("footPuffEmitter", TypeParticleEmitterDataPtr, Offset(footPuffEmitter, PlayerData));
   addField("footPuffNumParts", TypeS32, Offset(footPuffNumParts, PlayerData));
   addField("footPuffRadius", TypeF32, Offset(footPuffRadius, PlayerData));
   addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, PlayerData));
   // The sounds are registered in two runs, split at ImpactWaterEasy, with the three splash sound
   // velocities between them. Each offset steps through the sound array by one pointer: with
   // 8-byte pointers, FootSnowSound at index 3 lies 24 bytes past its start.
   for (U32 i = 0; i < ImpactWaterEasy; i++)
      addField(SoundFieldName[i], TypeAudioProfilePtr, Offset(sound, PlayerData) + i * sizeof(AudioProfile*));
   addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, PlayerData));
   addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, PlayerData));
   addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, PlayerData));
   for (U32 i = ImpactWaterEasy; i < MaxSounds; i++)
      addField(SoundFieldName[i], TypeAudioProfilePtr, Offset(sound, PlayerData) + i * sizeof(AudioProfile*));
   addField("splash", TypeSplashDataPtr, Offset(splash, PlayerData));
   addField("splashVelocity", TypeF32, Offset(splashVelocity, PlayerData));
   addField("splashAngle", TypeF32, Offset(splashAngle, PlayerData));
   addField("splashFreqMod", TypeF32, Offset(splashFreqMod, PlayerData));
   addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, PlayerData));
   addField("bubbleEmitTime", TypeF32, Offset(bubbleEmitTime, PlayerData));
   // One array field rather than several single ones: the last argument gives the element count,
   // and script sees the name splashEmitter although the member is splashEmitterList.
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, PlayerData), NumSplashEmitters);
   addField("footstepSplashHeight", TypeF32, Offset(footstepSplashHeight, PlayerData));
   addField("groundImpactMinSpeed", TypeF32, Offset(groundImpactMinSpeed, PlayerData));
   addField("groundImpactShakeFreq", TypePoint3F, Offset(groundImpactShakeFreq, PlayerData));
   addField("groundImpactShakeAmp", TypePoint3F, Offset(groundImpactShakeAmp, PlayerData));
   addField("groundImpactShakeDuration", TypeF32, Offset(groundImpactShakeDuration, PlayerData));
   addField("groundImpactShakeFalloff", TypeF32, Offset(groundImpactShakeFalloff, PlayerData));
}

// Adds no checks of its own; the limits on the fields are applied in preload.
bool PlayerData::onAdd()
{
   return Parent::onAdd();
}

// Measures how far the sequence carries the shape along the ground and splits that into a unit
// direction and a speed. The caller must already have set name, sequence, velocityScale and a
// fallback in dir, and must pass a live instance and thread. The thread is left on this sequence,
// so each call sets it anew. A displacement of (0, 4, 0) gives speed 4 and direction (0, 1, 0).
void PlayerData::getGroundInfo(TSShapeInstance* instance, TSThread* thread, ActionAnimation* action)
{
   // Only the first five letters count and case does not, so "Death1" and "death" both match.
   // These actions return with zero speed and direction before any measuring, whatever ground
   // movement the sequence holds.
   action->death = Str::compareNNoCase(action->name, "death", 5) == 0;
   if (action->death)
   {
      action->speed = 0.0f;
      action->dir.set(0.0f, 0.0f, 0.0f);
      return;
   }
   // Kept aside because the measured displacement overwrites action->dir a few lines below.
   const Point3F defaultDir = action->dir;
   // The pose is set at the start of the sequence before time moves on, so the ground transform
   // read afterwards covers the advance of 1.0. Because that step is 1.0, the length of the
   // displacement serves as the speed without a division.
   instance->setSequence(thread, action->sequence, 0.0f);
   instance->animate();
   instance->advanceTime(1.0f);
   instance->animateGround();
   action->dir = instance->getGroundTransform().getPosition();
   action->speed = action->dir.len();
   // The threshold also keeps the division away from zero. A displacement of 0.005 counts as no
   // movement, and the action then takes its fallback direction or, lacking one, speed 0.
   if (action->speed >= 0.01f)
      action->dir *= 1.0f / action->speed;
   else if (defaultDir.len() > 0.01f)
   {
      // A table action without ground movement still gets a usable direction. A run sequence
      // animated on the spot ends up with (0, 1, 0), speed 1 and velocityScale off, which marks
      // that the speed was not measured.
      action->dir = defaultDir;
      action->speed = 1.0f;
      action->velocityScale = false;
   }
   else
      action->speed = 0.0f;
}

bool PlayerData::preload(bool server, char errorBuffer[256])
{
   // Runs before anything here reads shape; if it fails, none of the values below are derived.
   if (!Parent::preload(server, errorBuffer))
      return false;

   // Only the client turns sound ids into pointers. On the server the pointers come from script,
   // and this loop would overwrite them. An id that finds no audio profile leaves a null sound
   // without a message.
   if (!server)
      for (U32 i = 0; i < MaxSounds; i++)
         sound[i] = findDataBlock<AudioProfile>(soundId[i]);

   // A cosine that is no number only lets no surface be run or jumped on.
   runSurfaceCos = std::cos(runSurfaceAngle * Pi * DegreeOfPi);
   // The packet carries the angle, not the cosine, so both sides compute it here. An angle of 60
   // gives 0.5, and a steeper limit gives a smaller cosine.
   jumpSurfaceCos = std::cos(jumpSurfaceAngle * Pi * DegreeOfPi);
   // The minimum may not lie below the cost of a jump: a drain of 20 with a minimum of 10 raises
   // the minimum to 20.
   minJumpEnergy = getMax(minJumpEnergy, jumpEnergyDrain);
   clampDelay(recoverDelay, "PlayerData:: Recover delay exceeds range (0-%d)");
   // This limit matters for the packet, where jumpDelay has seven bits. Unclamped, 200 would be
   // masked to 72, whereas here it becomes 127.
   clampDelay(jumpDelay, "PlayerData:: Jump delay exceeds range (0-%d)");

   // The action table: the eight table actions, then every other sequence of the shape.
   TSShape* shapeObject = shape.isNull() ? nullptr : static_cast<TSShape*>(shape);
   // A temporary instance, needed only to measure ground movement and deleted once the table is
   // built. Without a shape it stays null, but then every sequence is -1 as well, so getGroundInfo
   // is not called with it.
   TSShapeInstance* instance = shapeObject ? new TSShapeInstance(shape, false) : nullptr;
   TSThread* thread = instance ? instance->addThread() : nullptr;
   for (U32 i = 0; i < NumTableActionAnims; i++)
   {
      ActionAnimation& action = actionList[i];
      // Clears what an earlier preload left in the slot, such as a death mark or a velocityScale
      // that getGroundInfo had switched off.
      action = ActionAnimation();
      action.name = gStringTable->insert(TableActionName[i]);
      action.dir = TableActionDir[i];
      action.sequence = shapeObject ? shapeObject->findSequence(shapeObject->findName(action.name)) : -1;
      // Has to precede getGroundInfo, which may turn it off again.
      action.velocityScale = true;
      if (action.sequence != -1)
         getGroundInfo(instance, thread, &action);
   }
   // The count starts past all the table slots even when the shape lacks some of them. Missing
   // actions keep their slot with sequence -1, so the fixed indices stay valid.
   actionCount = NumTableActionAnims;
   // The remaining sequences follow in shape order until actionList is full; those beyond
   // NumActionAnims are left out without a message. If a shape holds root, death1 and look, root
   // fills its table slot, death1 becomes action 8 and look action 9.
   if (shapeObject)
      for (S32 seq = 0; seq < S32(shapeObject->sequences.size()) && actionCount < NumActionAnims; seq++)
      {
         // Compared by sequence index, not by name. A table action the shape lacks holds -1 and so
         // cannot match, as seq starts at 0.
         bool isTableAction = false;
         for (U32 i = 0; i < NumTableActionAnims; i++)
            isTableAction |= actionList[i].sequence == seq;
         if (isTableAction)
            continue;
         ActionAnimation& action = actionList[actionCount++];
         action = ActionAnimation();
         action.name = gStringTable->insert(shapeObject->getName(shapeObject->sequences[seq].nameIndex));
         action.sequence = seq;
         getGroundInfo(instance, thread, &action);
      }
   delete instance;

   // 0 doubles as not found. That works because slot 0 belongs to "root", so neither name searched
   // for can sit there, and a shape without them falls back to the root action.
   lookAction = 0;
   swimAction = 0;
   // Action names were put in the same string table, so comparing the pointers below is enough to
   // compare the names.
   const StringTableEntry look = gStringTable->insert("look");
   const StringTableEntry swim = gStringTable->insert("swim");
   for (S32 i = 0; i < actionCount; i++)
   {
      // The test for a zero index makes the first match win if a name occurs twice.
      if (!lookAction && actionList[i].name == look)
         lookAction = i;
      if (!swimAction && actionList[i].name == swim)
         swimAction = i;
   }

   for (U32 i = 0; i < NumSpineNodes; i++)
      spineNode[i] = shapeObject ? shapeObject->findNode(shapeObject->findName(SpineNodeName[i])) : -1;
   for (U32 i = 0; i < NumRecoilSequences; i++)
      recoilSequence[i] = shapeObject ? shapeObject->findSequence(shapeObject->findName(RecoilSequenceName[i])) : -1;
   // Must follow the loop that fills spineNode; it is -1 when there is no shape.
   shadowNode = spineNode[0];

   // The pickup radius is held between the longer horizontal side of the box and twice that side.
   // For a box 1.2 by 1.0, a radius of 0 becomes 1.2 and a radius of 5 becomes 2.4, which leaves a
   // difference of 0 or 1.2 for pickupDelta.
   const F32 reach = getMax(boundingBox.x, boundingBox.y);
   if (pickupRadius < reach)
      pickupRadius = reach;
   else if (pickupRadius > 2.0f * reach)
      pickupRadius = 2.0f * reach;
   // Held to the integers: a box near the float range leaves a difference no integer holds.
   pickupDelta = Math::clampToInt(pickupRadius - reach, S32_MIN, S32_MAX);

   // A minimum and maximum of 5 give a maximum of 5.1. The comparison is negated on purpose of its
   // result for a maximum that is not a number: that fails the test too and is replaced, where a
   // plain "less or equal" would let it through.
   if (!(maxJumpSpeed > minJumpSpeed))
      maxJumpSpeed = minJumpSpeed + 0.1f;

   // A pointer already held is kept, and id 0 means nothing was referenced. Otherwise the
   // assignment inside the condition does the lookup, and the message appears only if that yields
   // null. A failed lookup does not fail the preload: the pointer stays null and the function
   // still returns true.
   if (!footPuffEmitter && footPuffId != 0 && !(footPuffEmitter = findDataBlock<ParticleEmitterData>(footPuffId)))
      Con::errorf("PlayerData::preload - Invalid packet, bad datablockId(footPuffEmitter): 0x%x", footPuffId);
   if (!decalData && decalId != 0 && !(decalData = findDataBlock<DecalData>(decalId)))
      Con::errorf("PlayerData::preload - Invalid packet, bad datablockId(decalData): 0x%x", decalId);
   if (!dustEmitter && dustId != 0 && !(dustEmitter = findDataBlock<ParticleEmitterData>(dustId)))
      Con::errorf("PlayerData::preload - Invalid packet, bad datablockId(dustEmitter): 0x%x", dustId);
   if (!splash && splashId != 0)
      splash = findDataBlock<SplashData>(splashId);
   for (U32 i = 0; i < NumSplashEmitters; i++)
      if (!splashEmitterList[i] && splashEmitterIds[i] != 0 &&
          !(splashEmitterList[i] = findDataBlock<ParticleEmitterData>(splashEmitterIds[i])))
         Con::errorf("PlayerData::onAdd - Invalid packet, bad datablockId(particle emitter): 0x%x",
                     splashEmitterIds[i]);
   return true;
}

// Writes the values as they stand, so preload's corrections reach the client only if it has run
// first.
void PlayerData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeFlag(renderFirstPerson);
   // The loop variable's type decides the width of each write, here 32 bits. The braces hold
   // copies, which is enough for writing; unpackData needs a list of addresses for the same
   // fields.
   for (F32 value : { minLookAngle, maxLookAngle, maxFreelookAngle, maxTimeScale, maxStepHeight, runForce,
                      runEnergyDrain, minRunEnergy, maxForwardSpeed, maxBackwardSpeed, maxSideSpeed,
                      maxUnderwaterForwardSpeed, maxUnderwaterBackwardSpeed, maxUnderwaterSideSpeed, runSurfaceAngle })
      stream->write(value);
   stream->write(recoverDelay);
   for (F32 value : { recoverRunForceScale, jumpForce, jumpEnergyDrain, minJumpEnergy, minJumpSpeed, maxJumpSpeed,
                      jumpSurfaceAngle })
      stream->write(value);
   // Its low seven bits: a negative delay arrives as 128 plus it.
   stream->writeInt(U32(jumpDelay) & MaxDelay, JumpDelayBits);
   for (F32 value :
        { horizMaxSpeed, horizResistSpeed, horizResistFactor, upMaxSpeed, upResistSpeed, upResistFactor, splashVelocity,
          splashAngle, splashFreqMod, splashVelEpsilon, bubbleEmitTime, mediumSplashSoundVelocity,
          hardSplashSoundVelocity, exitSplashSoundVelocity, footstepSplashHeight, minImpactSpeed })
      stream->write(value);
   // The ids come from the pointers, not from soundId, which belongs to the receiving side.
   for (U32 i = 0; i < MaxSounds; i++)
      GameBase::writeDataBlockId(stream, sound[i]);
   stream->write(boundingBox.x);
   stream->write(boundingBox.y);
   stream->write(boundingBox.z);
   GameBase::writeDataBlockId(stream, footPuffEmitter);
   stream->write(footPuffNumParts);
   stream->write(footPuffRadius);
   GameBase::writeDataBlockId(stream, decalData);
   stream->write(decalOffset);
   GameBase::writeDataBlockId(stream, dustEmitter);
   GameBase::writeDataBlockId(stream, splash);
   for (U32 i = 0; i < NumSplashEmitters; i++)
      GameBase::writeDataBlockId(stream, splashEmitterList[i]);
   for (F32 value : { groundImpactMinSpeed, groundImpactShakeFreq.x, groundImpactShakeFreq.y, groundImpactShakeFreq.z,
                      groundImpactShakeAmp.x, groundImpactShakeAmp.y, groundImpactShakeAmp.z, groundImpactShakeDuration,
                      groundImpactShakeFalloff })
      stream->write(value);
}

// Only stores what arrives and looks nothing up; preload does that later from the ids. Every read
// must match packData in width and order, since one mismatch would shift all the fields after it.
void PlayerData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   renderFirstPerson = stream->readFlag();
   for (F32* value :
        { &minLookAngle, &maxLookAngle, &maxFreelookAngle, &maxTimeScale, &maxStepHeight, &runForce, &runEnergyDrain,
          &minRunEnergy, &maxForwardSpeed, &maxBackwardSpeed, &maxSideSpeed, &maxUnderwaterForwardSpeed,
          &maxUnderwaterBackwardSpeed, &maxUnderwaterSideSpeed, &runSurfaceAngle })
      stream->read(value);
   stream->read(&recoverDelay);
   for (F32* value : { &recoverRunForceScale, &jumpForce, &jumpEnergyDrain, &minJumpEnergy, &minJumpSpeed,
                       &maxJumpSpeed, &jumpSurfaceAngle })
      stream->read(value);
   // Seven unsigned bits, so the result lies between 0 and 127.
   jumpDelay = S32(stream->readInt(JumpDelayBits));
   for (F32* value :
        { &horizMaxSpeed, &horizResistSpeed, &horizResistFactor, &upMaxSpeed, &upResistSpeed, &upResistFactor,
          &splashVelocity, &splashAngle, &splashFreqMod, &splashVelEpsilon, &bubbleEmitTime, &mediumSplashSoundVelocity,
          &hardSplashSoundVelocity, &exitSplashSoundVelocity, &footstepSplashHeight, &minImpactSpeed })
      stream->read(value);
   for (U32 i = 0; i < MaxSounds; i++)
   {
      // Pointer and id are both replaced, so a sound missing from this packet does not linger from
      // an earlier one. The effect references below behave differently.
      sound[i] = nullptr;
      soundId[i] = readRef(stream);
   }
   stream->read(&boundingBox.x);
   stream->read(&boundingBox.y);
   stream->read(&boundingBox.z);
   // A clear flag keeps the id held before.
   auto readEffect = [stream](S32& id)
   {
      // Tests the id before storing it: writing it straight through would put 0 over a footPuffId
      // that is already held.
      if (const S32 read = readRef(stream))
         id = read;
   };
   readEffect(footPuffId);
   stream->read(&footPuffNumParts);
   stream->read(&footPuffRadius);
   readEffect(decalId);
   stream->read(&decalOffset);
   readEffect(dustId);
   readEffect(splashId);
   // All the slots are read even if some are empty, because packData writes a reference for each
   // one.
   for (U32 i = 0; i < NumSplashEmitters; i++)
      readEffect(splashEmitterIds[i]);
   for (F32* value : { &groundImpactMinSpeed, &groundImpactShakeFreq.x, &groundImpactShakeFreq.y,
                       &groundImpactShakeFreq.z, &groundImpactShakeAmp.x, &groundImpactShakeAmp.y,
                       &groundImpactShakeAmp.z, &groundImpactShakeDuration, &groundImpactShakeFalloff })
      stream->read(value);
}
