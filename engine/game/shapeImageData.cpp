// The shape image datablock: fields, the state records compiled from the script arrays, preload
// (shape, checksum, nodes, sequences, the mount transform) and the wire form.
//
// Network form (ShapeBaseImageData::packData), after GameBaseData's (nothing):
//   flag computeCRC; then crc (32)
//   flag emap; string shapeFile; S32 mountPoint
//   flag mount offset is the identity; else the offset (affine transform); the same for the eye offset
//   flags correctMuzzleVector, firstPerson; F32 mass; flag usesEnergy; F32 minEnergy; flag hasFlash
//   flag projectile; then its id - 3 (10)
//   flag cloakable
//   lightType (2); unless NoLight: F32 lightRadius, S32 lightTime, colour r g b a (7-bit floats)
//   F32 shellExitDir x y z, shellExitVariance, shellVelocity
//   flag casing; then its id - 3 (10)
//   31 times, flag the state has a name; then:
//     string name; 11 transitions as index + 1 (5 each): NotLoaded, Loaded, NoAmmo, Ammo,
//       NoTarget, Target, NotWet, Wet, TriggerUp, TriggerDown, Timeout
//     flag timeoutValue != 0; then F32; flags waitForTimeout, fire, ejectShell, scaleAnimation, direction
//     flag energyDrain != 0; then F32; loaded, spin, recoil (3 each)
//     flag sequence != -1; then signed 16 bits; the same for sequenceVis
//     flags flashSequence, ignoreLoadedForReady
//     flag emitter; then its id - 3 (10), F32 emitterTime, S32 emitterNode
//     flag sound; then its id - 3 (10)
// allowImageChange and script stay on the server. A client refuses enums out of range, negative
// indices other than -1, and (in preload) sequences and nodes that its copy of the shape lacks: each
// is a packet error. Numbers are taken as sent.
#include "game/shapeImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/projectile.h"
#include "game/shapeBase.h"
#include "math/quaternionF.h"
#include "platform/platformString.h"
#include "sim/dataBlockPtrType.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"

// Turns a weapon or tool datablock written in script into one compact record per state, and
// carries that result from server to client. On the server, onAdd compiles the script arrays into
// stateData by resolving state names to indices, and preload then fills in what needs the loaded
// shape: nodes, sequences and the mount transform. packData writes the finished records, so
// preload has to run before it for the checksum, flash flag and sequence numbers to be right. On
// the client, unpackData fills the same records and sets statesLoaded, which makes onAdd and
// preload leave them as received. References to other datablocks travel as ids and become pointers
// in the client's preload.
IMPLEMENT_CO_DATABLOCK_V1(ShapeBaseImageData);

ConsoleDatablockType(ShapeBaseImageDataPtr, TypeShapeBaseImageDataPtr, sizeof(ShapeBaseImageData*), "ShapeBaseImageData");

ConsoleGetType(TypeShapeBaseImageDataPtr)
{
   // dptr is the address of the pointer field itself, hence the cast to a pointer to a pointer.
   return DataBlockPtrType::getText(*static_cast<ShapeBaseImageData**>(dptr));
}

ConsoleSetType(TypeShapeBaseImageDataPtr)
{
   DataBlockPtrType::set<ShapeBaseImageData>(dptr, argc, argv, "ShapeBaseImageData");
}

namespace
{
   const EnumTable::Enums gLightTypeEnums[] = {
      { ShapeBaseImageData::NoLight, "NoLight" },
      { ShapeBaseImageData::ConstantLight, "ConstantLight" },
      { ShapeBaseImageData::PulsingLight, "PulsingLight" },
      { ShapeBaseImageData::WeaponFireLight, "WeaponFireLight" },
   };
   // The count is given by hand and has to follow the array above it, here and in the three tables
   // below.
   const EnumTable gLightTypeTable(4, gLightTypeEnums);

   // The script words differ from the enumerators in places: NotLoaded is written "Empty" here,
   // and FullSpin is written "FullSpeed" in the next table.
   const EnumTable::Enums gLoadedEnums[] = {
      { ShapeBaseImageData::IgnoreLoaded, "Ignore" },
      { ShapeBaseImageData::Loaded, "Loaded" },
      { ShapeBaseImageData::NotLoaded, "Empty" },
   };
   const EnumTable gLoadedTable(3, gLoadedEnums);

   const EnumTable::Enums gSpinEnums[] = {
      { ShapeBaseImageData::IgnoreSpin, "Ignore" },  { ShapeBaseImageData::StopSpin, "Stop" },
      { ShapeBaseImageData::SpinUp, "SpinUp" },      { ShapeBaseImageData::SpinDown, "SpinDown" },
      { ShapeBaseImageData::FullSpin, "FullSpeed" },
   };
   const EnumTable gSpinTable(5, gSpinEnums);

   const EnumTable::Enums gRecoilEnums[] = {
      { ShapeBaseImageData::NoRecoil, "NoRecoil" },
      { ShapeBaseImageData::LightRecoil, "LightRecoil" },
      { ShapeBaseImageData::MediumRecoil, "MediumRecoil" },
      { ShapeBaseImageData::HeavyRecoil, "HeavyRecoil" },
   };
   const EnumTable gRecoilTable(4, gRecoilEnums);

   // Two bits hold 0 to 3, exactly the four light types, so the reader needs no range check for
   // them.
   const S32 LightTypeBits = 2;
   const S32 LightColorBits = 7;
   // Three bits hold 0 to 7, more than the loaded, spin and recoil enums use, which is why
   // unpackData checks the values it reads.
   const S32 StateEnumBits = 3;
   // Sequences are written as signed 16-bit numbers, so a damaged packet can yield a negative one;
   // unpackData tests for that.
   const S32 SequenceBits = 16;

   /// The eleven transitions in their wire order, as (member, index) pairs.
   S32* transitionSlot(ShapeBaseImageData::StateData& s, U32 n)
   {
      // packData and unpackData both walk this switch, so the two sides cannot disagree on the
      // order. Changing a case changes the network format. Even numbers give the entry for a clear
      // flag and odd numbers the one for a set flag: 8 is trigger up, 9 is trigger down.
      switch (n)
      {
         case 0:
            return &s.transitionOnLoaded[0];
         case 1:
            return &s.transitionOnLoaded[1];
         case 2:
            return &s.transitionOnAmmo[0];
         case 3:
            return &s.transitionOnAmmo[1];
         case 4:
            return &s.transitionOnTarget[0];
         case 5:
            return &s.transitionOnTarget[1];
         case 6:
            return &s.transitionOnWet[0];
         case 7:
            return &s.transitionOnWet[1];
         case 8:
            return &s.transitionOnTrigger[0];
         case 9:
            return &s.transitionOnTrigger[1];
         default:
            return &s.transitionOnTimeout;
      }
   }
   // Has to equal the number of cases above, counting default as one. A larger count would send
   // the timeout transition more than once, a smaller one would drop it.
   const U32 NumTransitions = 11;

   // One test serves both preload, which derives useEyeOffset from it, and packData, which sends a
   // single bit in place of an identity matrix.
   bool isIdentity(const MatrixF& m)
   {
      return m == MatrixF(true);
   }

   // Only records the error on the connection; the caller carries on, so unpackData calls it once,
   // after it has finished reading.
   void badStates()
   {
      NetConnection::setLastError("Invalid packet (image states).");
   }

   F32 readF32(BitStream* stream)
   {
      F32 value = 0.0f;
      stream->read(&value);
      return value;
   }

   // Interning gives the name a lifetime beyond the local buffer, so the returned pointer can be
   // stored in the datablock.
   StringTableEntry readImageName(BitStream* stream, bool caseSensitive = false)
   {
      char buffer[256];
      stream->readString(buffer);
      return gStringTable->insert(buffer, caseSensitive);
   }

   /// A datablock reference after its presence flag: the id - 3 in 10 bits.
   SimObjectId readReference(BitStream* stream)
   {
      // The reverse of writeReference: a sent 7 becomes id 10, since the first datablock id is 3.
      // The caller must have read the presence flag already.
      return SimObjectId(stream->readInt(DataBlockObjectIdBitSize)) + DataBlockObjectIdFirst;
   }

   // An id outside the datablock range, including 0 for no reference, is sent as a clear flag and
   // nothing more. Without the range test the subtraction would wrap for ids below 3.
   void writeReference(BitStream* stream, SimObjectId id)
   {
      if (stream->writeFlag(id >= DataBlockObjectIdFirst && id <= DataBlockObjectIdLast))
         stream->writeInt(id - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
   }

   // Looks the id up and gives null when the object is missing, has another type, or is turned
   // down by accepts. The extra test serves references held as plain GameBaseData, where the cast
   // alone cannot tell an emitter from a casing; a null accepts leaves just the cast.
   template <class T> T* resolve(SimObjectId id, bool (*accepts)(SimDataBlock*))
   {
      T* data = dynamic_cast<T*>(Sim::findObjectById(id));
      return data && (!accepts || accepts(data)) ? data : nullptr;
   }
}

//--- state records -----------------------------------------------------------------------------------

ShapeBaseImageData::StateData::StateData()
{
   // These arrays have no initialisers in the class. They must start at -1 because 0 is a real
   // state index, so zeroed memory would send the machine to the first state.
   for (U32 i = 0; i < 2; i++)
   {
      transitionOnLoaded[i] = -1;
      transitionOnAmmo[i] = -1;
      transitionOnTarget[i] = -1;
      transitionOnTrigger[i] = -1;
      transitionOnWet[i] = -1;
   }
}

//--- ShapeBaseImageData ------------------------------------------------------------------------------

ShapeBaseImageData::ShapeBaseImageData()
{
   // An empty name rather than null, so that packData has a string to write; preload refuses it.
   shapeName = gStringTable->insert("");
   // Null stands for an entry the script did not set: resolveStateName turns it into -1, and
   // preload skips the lookup for a null sequence or node name. The other defaults match those of
   // StateData, so an unset entry compiles to the same values as a fresh record.
   for (U32 i = 0; i < MaxStates; i++)
   {
      stateName[i] = nullptr;
      stateTransitionLoaded[i] = nullptr;
      stateTransitionNotLoaded[i] = nullptr;
      stateTransitionAmmo[i] = nullptr;
      stateTransitionNoAmmo[i] = nullptr;
      stateTransitionTarget[i] = nullptr;
      stateTransitionNoTarget[i] = nullptr;
      stateTransitionWet[i] = nullptr;
      stateTransitionNotWet[i] = nullptr;
      stateTransitionTriggerUp[i] = nullptr;
      stateTransitionTriggerDown[i] = nullptr;
      stateTransitionTimeout[i] = nullptr;
      stateTimeoutValue[i] = 0.0f;
      stateWaitForTimeout[i] = true;
      stateFire[i] = false;
      stateEjectShell[i] = false;
      stateEnergyDrain[i] = 0.0f;
      stateAllowImageChange[i] = true;
      stateDirection[i] = true;
      stateLoaded[i] = IgnoreLoaded;
      stateSpin[i] = IgnoreSpin;
      stateRecoil[i] = NoRecoil;
      stateSequence[i] = nullptr;
      stateSequenceRandomFlash[i] = false;
      stateSound[i] = nullptr;
      stateScript[i] = nullptr;
      stateEmitter[i] = nullptr;
      stateEmitterTime[i] = 0.0f;
      stateEmitterNode[i] = nullptr;
      stateIgnoreLoadedForReady[i] = false;
   }
}

ShapeBaseImageData::~ShapeBaseImageData() = default;

// Binds script field names to members. Several differ, such as shapeFile for shapeName and
// stateLoadedFlag for stateLoaded, so scripts depend on the strings here and not on the member
// names.
void ShapeBaseImageData::declareFields()
{
   Parent::declareFields();
   addField("emap", TypeBool, Offset(emap, ShapeBaseImageData));
   addField("shapeFile", TypeFilename, Offset(shapeName, ShapeBaseImageData));
   addField("projectile", TypeProjectileDataPtr, Offset(projectile, ShapeBaseImageData));
   addField("cloakable", TypeBool, Offset(cloakable, ShapeBaseImageData));
   addField("mountPoint", TypeS32, Offset(mountPoint, ShapeBaseImageData));
   // offset and rotation write the position and rotation parts of the same matrix; the eye pair
   // below does likewise with eyeOffset.
   addField("offset", TypeMatrixPosition, Offset(mountOffset, ShapeBaseImageData));
   addField("rotation", TypeMatrixRotation, Offset(mountOffset, ShapeBaseImageData));
   addField("eyeOffset", TypeMatrixPosition, Offset(eyeOffset, ShapeBaseImageData));
   addField("eyeRotation", TypeMatrixRotation, Offset(eyeOffset, ShapeBaseImageData));
   addField("correctMuzzleVector", TypeBool, Offset(correctMuzzleVector, ShapeBaseImageData));
   addField("firstPerson", TypeBool, Offset(firstPerson, ShapeBaseImageData));
   addField("mass", TypeF32, Offset(mass, ShapeBaseImageData));
   addField("usesEnergy", TypeBool, Offset(usesEnergy, ShapeBaseImageData));
   addField("minEnergy", TypeF32, Offset(minEnergy, ShapeBaseImageData));
   addField("accuFire", TypeBool, Offset(accuFire, ShapeBaseImageData));
   addField("lightType", TypeEnum, Offset(lightType, ShapeBaseImageData), 1, &gLightTypeTable);
   addField("lightColor", TypeColorF, Offset(lightColor, ShapeBaseImageData));
   addField("lightTime", TypeS32, Offset(lightTime, ShapeBaseImageData));
   addField("lightRadius", TypeF32, Offset(lightRadius, ShapeBaseImageData));
   addField("casing", TypeDebrisDataPtr, Offset(casing, ShapeBaseImageData));
   addField("shellExitDir", TypePoint3F, Offset(shellExitDir, ShapeBaseImageData));
   addField("shellExitVariance", TypeF32, Offset(shellExitVariance, ShapeBaseImageData));
   addField("shellVelocity", TypeF32, Offset(shellVelocity, ShapeBaseImageData));

   // The element count for the per-state fields. It must match the size of the member arrays, or a
   // script index could write past their end.
   const S32 n = MaxStates;
   // This field type keeps the spelling the script used, while the transition fields below hold
   // names that are compared without regard to case.
   addField("stateName", TypeCaseString, Offset(stateName, ShapeBaseImageData), n);
   addField("stateTransitionOnLoaded", TypeString, Offset(stateTransitionLoaded, ShapeBaseImageData), n);
   addField("stateTransitionOnNotLoaded", TypeString, Offset(stateTransitionNotLoaded, ShapeBaseImageData), n);
   addField("stateTransitionOnAmmo", TypeString, Offset(stateTransitionAmmo, ShapeBaseImageData), n);
   addField("stateTransitionOnNoAmmo", TypeString, Offset(stateTransitionNoAmmo, ShapeBaseImageData), n);
   addField("stateTransitionOnTarget", TypeString, Offset(stateTransitionTarget, ShapeBaseImageData), n);
   addField("stateTransitionOnNoTarget", TypeString, Offset(stateTransitionNoTarget, ShapeBaseImageData), n);
   addField("stateTransitionOnWet", TypeString, Offset(stateTransitionWet, ShapeBaseImageData), n);
   addField("stateTransitionOnNotWet", TypeString, Offset(stateTransitionNotWet, ShapeBaseImageData), n);
   addField("stateTransitionOnTriggerUp", TypeString, Offset(stateTransitionTriggerUp, ShapeBaseImageData), n);
   addField("stateTransitionOnTriggerDown", TypeString, Offset(stateTransitionTriggerDown, ShapeBaseImageData), n);
   addField("stateTransitionOnTimeout", TypeString, Offset(stateTransitionTimeout, ShapeBaseImageData), n);
   addField("stateTimeoutValue", TypeF32, Offset(stateTimeoutValue, ShapeBaseImageData), n);
   addField("stateWaitForTimeout", TypeBool, Offset(stateWaitForTimeout, ShapeBaseImageData), n);
   addField("stateFire", TypeBool, Offset(stateFire, ShapeBaseImageData), n);
   addField("stateEjectShell", TypeBool, Offset(stateEjectShell, ShapeBaseImageData), n);
   addField("stateEnergyDrain", TypeF32, Offset(stateEnergyDrain, ShapeBaseImageData), n);
   addField("stateAllowImageChange", TypeBool, Offset(stateAllowImageChange, ShapeBaseImageData), n);
   addField("stateDirection", TypeBool, Offset(stateDirection, ShapeBaseImageData), n);
   addField("stateLoadedFlag", TypeEnum, Offset(stateLoaded, ShapeBaseImageData), n, &gLoadedTable);
   addField("stateSpinThread", TypeEnum, Offset(stateSpin, ShapeBaseImageData), n, &gSpinTable);
   addField("stateRecoil", TypeEnum, Offset(stateRecoil, ShapeBaseImageData), n, &gRecoilTable);
   addField("stateSequence", TypeString, Offset(stateSequence, ShapeBaseImageData), n);
   addField("stateSequenceRandomFlash", TypeBool, Offset(stateSequenceRandomFlash, ShapeBaseImageData), n);
   addField("stateSound", TypeAudioProfilePtr, Offset(stateSound, ShapeBaseImageData), n);
   addField("stateScript", TypeCaseString, Offset(stateScript, ShapeBaseImageData), n);
   addField("stateEmitter", TypeParticleEmitterDataPtr, Offset(stateEmitter, ShapeBaseImageData), n);
   addField("stateEmitterTime", TypeF32, Offset(stateEmitterTime, ShapeBaseImageData), n);
   addField("stateEmitterNode", TypeString, Offset(stateEmitterNode, ShapeBaseImageData), n);
   addField("stateIgnoreLoadedForReady", TypeBool, Offset(stateIgnoreLoadedForReady, ShapeBaseImageData), n);

   addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseImageData));
}

// Searches the script array stateName and not stateData, so a transition may name a state that
// onAdd has yet to compile. If two states share a name, the lower index wins. With "Ready" as
// stateName[1], both "ready" and "READY" give 1.
S32 ShapeBaseImageData::resolveStateName(const char* name)
{
   if (!name || !name[0])
      return -1;
   for (S32 i = 0; i < MaxStates; i++)
      if (stateName[i] && Str::compareNoCase(stateName[i], name) == 0)
         return i;
   Con::errorf("ShapeBaseImageData:: Could not resolve state \"%s\" for image \"%s\"", name,
               getName() ? getName() : "");
   // State 0 keeps the transition pointing at a valid record, but it also makes a misspelt name a
   // real jump to the first state; the logged error is the sign of it.
   return 0;
}

// Compiles the script arrays into stateData, unless the records were received. It touches nothing
// that needs the shape, which is not loaded until preload.
bool ShapeBaseImageData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Received records must survive this step: the client's script arrays are still empty, and
   // compiling them would wipe the names and transitions just read.
   if (!statesLoaded)
      for (U32 i = 0; i < MaxStates; i++)
      {
         StateData& s = stateData[i];
         s.name = stateName[i];
         // Entry 0 is taken when the slot's flag is clear and entry 1 when it is set, so the Not
         // and No fields go first in each pair. Swapping them would invert the condition without
         // any error.
         s.transitionOnLoaded[0] = resolveStateName(stateTransitionNotLoaded[i]);
         s.transitionOnLoaded[1] = resolveStateName(stateTransitionLoaded[i]);
         s.transitionOnAmmo[0] = resolveStateName(stateTransitionNoAmmo[i]);
         s.transitionOnAmmo[1] = resolveStateName(stateTransitionAmmo[i]);
         s.transitionOnTarget[0] = resolveStateName(stateTransitionNoTarget[i]);
         s.transitionOnTarget[1] = resolveStateName(stateTransitionTarget[i]);
         s.transitionOnWet[0] = resolveStateName(stateTransitionNotWet[i]);
         s.transitionOnWet[1] = resolveStateName(stateTransitionWet[i]);
         s.transitionOnTrigger[0] = resolveStateName(stateTransitionTriggerUp[i]);
         s.transitionOnTrigger[1] = resolveStateName(stateTransitionTriggerDown[i]);
         s.transitionOnTimeout = resolveStateName(stateTransitionTimeout[i]);
         s.waitForTimeout = stateWaitForTimeout[i];
         s.timeoutValue = stateTimeoutValue[i];
         s.fire = stateFire[i];
         s.ejectShell = stateEjectShell[i];
         s.energyDrain = stateEnergyDrain[i];
         s.allowImageChange = stateAllowImageChange[i];
         s.scaleAnimation = true;
         s.direction = stateDirection[i];
         // Script-set enum fields may hold any number; out of range means the neutral value.
         s.loaded = stateLoaded[i] >= 0 && stateLoaded[i] < NumLoadedStates ? stateLoaded[i] : IgnoreLoaded;
         s.spin = stateSpin[i] >= 0 && stateSpin[i] < NumSpinStates ? stateSpin[i] : IgnoreSpin;
         s.recoil = stateRecoil[i] >= 0 && stateRecoil[i] < NumRecoilStates ? stateRecoil[i] : NoRecoil;
         s.sound = stateSound[i];
         s.script = stateScript[i];
         s.emitter = stateEmitter[i];
         s.emitterTime = stateEmitterTime[i];
         // Sequence and node numbers depend on the shape, so they stay at -1 until preload can
         // look up their names.
         s.sequence = -1;
         s.sequenceVis = -1;
         s.emitterNode = -1;
      }
   // Runs for received records too, since fireState is not sent and each side works it out from
   // the fire flags. The loop stops at the first hit: with states 2 and 5 firing, the result is 2.
   fireState = -1;
   for (S32 i = 0; i < MaxStates && fireState == -1; i++)
      if (stateData[i].fire)
         fireState = i;
   return true;
}

// Needs the records from onAdd or unpackData. It first turns ids into pointers on a client, then
// loads and checks the shape, and last derives what depends on the shape. A false return means the
// datablock cannot be used; a missing projectile, emitter, sound or casing is just logged and left
// null.
bool ShapeBaseImageData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   const ShapeBaseHooks& hooks = ShapeBase::getHooks();

   if (!server)
   {
      // unpackData clears the pointer and stores the id, so it can accept a reference before the
      // object exists. The lookup happens here, and a pointer that is already set is kept.
      if (!projectile && projectileId != 0)
      {
         projectile = resolve<ProjectileData>(projectileId, nullptr);
         if (!projectile)
            Con::errorf("Error, unable to load projectile for shapebaseimagedata");
      }
      for (StateData& s : stateData)
      {
         if (!s.emitter && s.emitterId != 0)
         {
            // The hook tells emitter datablocks from others, because the field's own type is just
            // GameBaseData.
            s.emitter = resolve<GameBaseData>(s.emitterId, hooks.isEmitterData);
            if (!s.emitter)
               Con::errorf("Error, unable to load emitter for image datablock");
         }
         if (!s.sound && s.soundId != 0)
         {
            s.sound = resolve<AudioProfile>(s.soundId, nullptr);
            if (!s.sound)
               Con::errorf("Error, unable to load sound profile for image datablock");
         }
      }
   }

   useEyeOffset = !isIdentity(eyeOffset);

   if (!shapeName || !shapeName[0])
   {
      Str::format(errorBuffer, 256, "Bad Datablock from server");
      return false;
   }
   // The resource manager opens only names inside the game tree.
   shape = gResourceManager ? gResourceManager->load(shapeName, computeCRC) : nullptr;
   if (shape.isNull())
   {
      Str::format(errorBuffer, 256, "Unable to load shape: %s", shapeName);
      return false;
   }
   // Materials matter only where the shape is drawn, so a server skips this check.
   if (!server && !ShapeBaseData::hasMaterials(shape))
      return false;
   // The server stores the checksum of its file, packData sends it, and the client compares it
   // with that of its own copy. Passing computeCRC to the load above is what requests the checksum
   // used here.
   if (computeCRC)
   {
      Con::printf("Validation required for shape: %s", shapeName);
      const U32 fileCrc = shape.getResourceObject()->crc;
      if (server)
         crc = fileCrc;
      else if (crc != fileCrc)
      {
         Str::format(errorBuffer, 256, "Shape \"%s\" does not match version on server.", shapeName);
         return false;
      }
   }

   // A borrowed pointer for the lookups below; the shape member holds the resource.
   TSShape* s = shape;
   // Lookups take two steps, from text to the shape's name index and from there to the node or
   // sequence. A result of -1 means the shape has none of that name, which is allowed for these
   // nodes.
   auto node = [s](const char* name) { return s->findNode(s->findName(name)); };
   auto sequenceNamed = [s](const char* name) { return s->findSequence(s->findName(name)); };
   ejectNode = node("ejectPoint");
   muzzleNode = node("muzzlePoint");
   retractNode = node("retractionPoint");

   // This value stands when the shape has no mountPoint node: the script's offset alone then
   // places the image.
   mountTransform = mountOffset;
   if (const S32 mountNode = node("mountPoint"); mountNode != -1)
   {
      MatrixF total(true);
      // Bounded by the node count: a parent chain read from a file might loop.
      S32 steps = 0;
      // Walks from the mount node up through its parents, combining their default poses, and ends
      // at a parent index outside the node range, such as -1 at a root.
      for (S32 n = mountNode; n >= 0 && n < s->nodes.count && steps <= s->nodes.count;
           n = s->nodes[n].parentIndex, steps++)
      {
         const QuaternionS16& q = s->defaultRotations[n];
         // Rotations are stored as 16-bit integers where 32767 stands for 1.0, so a component of
         // 16384 becomes about 0.5.
         const QuaternionF rotation(q.x / 32767.0f, q.y / 32767.0f, q.z / 32767.0f, q.w / 32767.0f);
         MatrixF local;
         rotation.setMatrix(&local);
         local.setPosition(s->defaultTranslations[n]);
         total.mul(local);
      }
      // The accumulated pose is inverted because the image is placed by its mount node, while the
      // transform has to lead to the image's origin. The script's offset is then combined with it.
      total.inverse();
      mountTransform.mul(mountOffset, total);
   }

   // Both flags are rebuilt from the records, so the hasFlash that a client received is replaced
   // by one that agrees with its own states.
   isAnimated = false;
   hasFlash = false;
   // A client keeps the state records it received: rebuilt from its empty script arrays, every
   // ignoreLoadedForReady it was sent would turn false.
   for (U32 i = 0; i < MaxStates; i++)
   {
      StateData& state = stateData[i];
      if (!statesLoaded)
      {
         if (stateSequence[i] && stateSequence[i][0])
            state.sequence = sequenceNamed(stateSequence[i]);
         // The flash sequence is found by naming convention: a state with sequence "fire" looks
         // for "fire_vis". If the shape lacks it, sequenceVis is -1 and flashSequence is not set.
         if (stateSequence[i] && stateSequence[i][0] && stateSequenceRandomFlash[i])
         {
            char vis[128];
            // The name is cut at 100 characters, so with "_vis" and the terminator at most 105 of
            // the 128 bytes are used and the suffix is not lost.
            Str::format(vis, sizeof(vis), "%.100s_vis", stateSequence[i]);
            state.sequenceVis = sequenceNamed(vis);
         }
         if (state.sequenceVis != -1)
            state.flashSequence = true;
         state.ignoreLoadedForReady = stateIgnoreLoadedForReady[i];
         if (stateEmitterNode[i] && stateEmitterNode[i][0])
            state.emitterNode = node(stateEmitterNode[i]);
         // Covers both a state that names no node and a name the shape lacks. The muzzle node may
         // itself be -1, so users of emitterNode still have to expect that.
         if (state.emitterNode == -1)
            state.emitterNode = muzzleNode;
      }
      else
      {
         // Received records index this client's copy of the shape: they must fit it.
         const S32 sequences = S32(s->sequences.size());
         const S32 nodes = S32(s->nodes.count);
         // The upper half of the range check; unpackData could test only for values below -1,
         // having no shape. The counts are signed so that -1 compares as less than them and
         // passes. With 4 sequences, -1 to 3 are accepted and 4 is refused.
         if (state.sequence >= sequences || state.sequenceVis >= sequences || state.emitterNode >= nodes)
         {
            Str::format(errorBuffer, 256, "Invalid packet (image states): state %u of \"%s\" does not fit its shape.",
                        i, shapeName);
            return false;
         }
      }
      if (state.sequence != -1)
         isAnimated = true;
      if (state.flashSequence)
         hasFlash = true;
   }

   // Looked up on both sides, since these two numbers are not part of the stream.
   ambientSequence = sequenceNamed("ambient");
   spinSequence = sequenceNamed("spin");

   // Unlike the references above this is not limited to clients, but it does nothing unless an id
   // was received and the pointer is still null.
   if (!casing && casingId != 0)
   {
      casing = resolve<GameBaseData>(casingId, hooks.isDebrisData);
      if (!casing)
         Con::errorf("ShapeBaseImageData::preload: Invalid packet, bad datablockId(casing): 0x%x", casingId);
   }
   // The throw-away shape instance that would load materials early is not made: the first mount
   // makes the instance that is used.
   return true;
}

// The order and widths here must match unpackData field for field, because the stream carries no
// tags and one misplaced bit would shift what follows. Values out of range are replaced by neutral
// ones, not reported.
void ShapeBaseImageData::packData(BitStream* stream)
{
   Parent::packData(stream);
   if (stream->writeFlag(computeCRC))
      stream->write(crc);
   stream->writeFlag(emap);
   stream->writeString(shapeName);
   stream->write(mountPoint);
   // A set flag means identity and nothing follows; a clear one announces the matrix. The sense is
   // opposite to most presence flags in this stream.
   if (!stream->writeFlag(isIdentity(mountOffset)))
      stream->writeAffineTransform(mountOffset.m);
   if (!stream->writeFlag(isIdentity(eyeOffset)))
      stream->writeAffineTransform(eyeOffset.m);
   stream->writeFlag(correctMuzzleVector);
   stream->writeFlag(firstPerson);
   stream->write(mass);
   stream->writeFlag(usesEnergy);
   stream->write(minEnergy);
   stream->writeFlag(hasFlash);
   // The pointer wins when there is one; otherwise the received id is used, so a datablock that
   // came from a stream can be packed again before its references are resolved.
   const SimObjectId projectileRef = projectile ? projectile->getId() : projectileId;
   writeReference(stream, projectileRef);
   stream->writeFlag(cloakable);
   // A script may store any number in an enum field, and cutting one to two bits would pick an
   // unrelated light: 5 would arrive as 1, ConstantLight. Out of range is sent as NoLight.
   const U32 light = lightType >= 0 && lightType < NumLightTypes ? U32(lightType) : U32(NoLight);
   stream->writeInt(light, LightTypeBits);
   if (light != NoLight)
   {
      stream->write(lightRadius);
      stream->write(lightTime);
      // The low-precision float format covers 0 to 1, so brighter or negative colours are brought
      // into that range first.
      stream->writeFloat(std::clamp(lightColor.red, 0.0f, 1.0f), LightColorBits);
      stream->writeFloat(std::clamp(lightColor.green, 0.0f, 1.0f), LightColorBits);
      stream->writeFloat(std::clamp(lightColor.blue, 0.0f, 1.0f), LightColorBits);
      stream->writeFloat(std::clamp(lightColor.alpha, 0.0f, 1.0f), LightColorBits);
   }
   stream->write(shellExitDir.x);
   stream->write(shellExitDir.y);
   stream->write(shellExitDir.z);
   stream->write(shellExitVariance);
   stream->write(shellVelocity);
   const SimObjectId casingRef = casing ? casing->getId() : casingId;
   writeReference(stream, casingRef);

   for (U32 i = 0; i < MaxStates; i++)
   {
      StateData& s = stateData[i];
      // A nameless state costs one bit. The reader consumes the same bit and moves on, which keeps
      // the state indices equal on both sides.
      if (!stream->writeFlag(s.name && s.name[0]))
         continue;
      stream->writeString(s.name);
      // Adding 1 makes room for none: -1 travels as 0 and the last index, 30, as 31, the largest
      // value five bits hold. That is why MaxStates is 31 and not 32.
      for (U32 t = 0; t < NumTransitions; t++)
         stream->writeInt(U32(*transitionSlot(s, t) + 1), NumStateBits);
      if (stream->writeFlag(s.timeoutValue != 0.0f))
         stream->write(s.timeoutValue);
      stream->writeFlag(s.waitForTimeout);
      stream->writeFlag(s.fire);
      stream->writeFlag(s.ejectShell);
      stream->writeFlag(s.scaleAnimation);
      stream->writeFlag(s.direction);
      if (stream->writeFlag(s.energyDrain != 0.0f))
         stream->write(s.energyDrain);
      stream->writeInt(U32(s.loaded), StateEnumBits);
      stream->writeInt(U32(s.spin), StateEnumBits);
      stream->writeInt(U32(s.recoil), StateEnumBits);
      // The numbers come from the server's shape. The client does not look the names up again, so
      // both copies must number their sequences alike.
      if (stream->writeFlag(s.sequence != -1))
         stream->writeSignedInt(s.sequence, SequenceBits);
      if (stream->writeFlag(s.sequenceVis != -1))
         stream->writeSignedInt(s.sequenceVis, SequenceBits);
      stream->writeFlag(s.flashSequence);
      stream->writeFlag(s.ignoreLoadedForReady);
      const SimObjectId emitterRef = s.emitter ? s.emitter->getId() : s.emitterId;
      // Written out instead of calling writeReference because the time and node follow only when
      // there is an emitter.
      if (stream->writeFlag(emitterRef >= DataBlockObjectIdFirst && emitterRef <= DataBlockObjectIdLast))
      {
         stream->writeInt(emitterRef - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
         stream->write(s.emitterTime);
         stream->write(s.emitterNode);
      }
      const SimObjectId soundRef = s.sound ? s.sound->getId() : s.soundId;
      writeReference(stream, soundRef);
   }
}

// Mirrors packData. A bad value is noted and neutralised while reading continues, so the stream
// stays in step and the error is reported once at the end.
void ShapeBaseImageData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   bool ok = true;
   computeCRC = stream->readFlag();
   if (computeCRC)
      stream->read(&crc);
   emap = stream->readFlag();
   shapeName = readImageName(stream);
   stream->read(&mountPoint);
   // The matrix is reset before the flag is read, because a set flag sends nothing and an earlier
   // offset must not remain.
   mountOffset.identity();
   if (!stream->readFlag())
      stream->readAffineTransform(mountOffset.m);
   eyeOffset.identity();
   if (!stream->readFlag())
      stream->readAffineTransform(eyeOffset.m);
   correctMuzzleVector = stream->readFlag();
   firstPerson = stream->readFlag();
   mass = readF32(stream);
   usesEnergy = stream->readFlag();
   minEnergy = readF32(stream);
   hasFlash = stream->readFlag();
   projectileId = stream->readFlag() ? readReference(stream) : 0;
   // Clearing the pointer makes the client's preload resolve the new id; a pointer left from an
   // earlier unpack would otherwise be kept.
   projectile = nullptr;
   cloakable = stream->readFlag();
   lightType = S32(stream->readInt(LightTypeBits));
   // With NoLight the radius, time and colour are not in the stream, so they keep the values they
   // had.
   if (lightType != NoLight)
   {
      lightRadius = readF32(stream);
      stream->read(&lightTime);
      lightColor.red = stream->readFloat(LightColorBits);
      lightColor.green = stream->readFloat(LightColorBits);
      lightColor.blue = stream->readFloat(LightColorBits);
      lightColor.alpha = stream->readFloat(LightColorBits);
   }
   // Taken as the server holds them: a casing's throw holds what it cannot fly.
   stream->read(&shellExitDir.x);
   stream->read(&shellExitDir.y);
   stream->read(&shellExitDir.z);
   stream->read(&shellExitVariance);
   stream->read(&shellVelocity);
   casingId = stream->readFlag() ? readReference(stream) : 0;
   casing = nullptr;

   // Stops early once the stream has run out, instead of filling the remaining records from
   // invalid reads.
   for (U32 i = 0; i < MaxStates && stream->isValid(); i++)
   {
      StateData& s = stateData[i];
      if (!stream->readFlag())
         continue;
      // Only what travels is written: a server's own copy, updated in place on a local connection,
      // keeps its scripts and image-change rules.
      s.name = readImageName(stream, true);
      // Five bits less one give -1 to 30, so whatever arrives is either none or a valid index into
      // stateData, and no check is needed.
      for (U32 t = 0; t < NumTransitions; t++)
         *transitionSlot(s, t) = S32(stream->readInt(NumStateBits)) - 1;
      s.timeoutValue = stream->readFlag() ? readF32(stream) : 0.0f;
      s.waitForTimeout = stream->readFlag();
      s.fire = stream->readFlag();
      s.ejectShell = stream->readFlag();
      s.scaleAnimation = stream->readFlag();
      s.direction = stream->readFlag();
      s.energyDrain = stream->readFlag() ? readF32(stream) : 0.0f;
      const S32 loaded = S32(stream->readInt(StateEnumBits));
      const S32 spin = S32(stream->readInt(StateEnumBits));
      const S32 recoil = S32(stream->readInt(StateEnumBits));
      // One bad value resets all three and fails the packet. For example, spin 6 fits in three
      // bits but is not below NumSpinStates, which is 5.
      const bool enumsOk = loaded < NumLoadedStates && spin < NumSpinStates && recoil < NumRecoilStates;
      ok = ok && enumsOk;
      s.loaded = enumsOk ? loaded : IgnoreLoaded;
      s.spin = enumsOk ? spin : IgnoreSpin;
      s.recoil = enumsOk ? recoil : NoRecoil;
      s.sequence = stream->readFlag() ? stream->readSignedInt(SequenceBits) : -1;
      s.sequenceVis = stream->readFlag() ? stream->readSignedInt(SequenceBits) : -1;
      s.flashSequence = stream->readFlag();
      s.ignoreLoadedForReady = stream->readFlag();
      // Old pointer and id are both dropped before the flag is read, so a state sent without an
      // emitter does not keep an earlier one; the sound below is handled the same way.
      s.emitter = nullptr;
      s.emitterId = 0;
      if (stream->readFlag())
      {
         s.emitterId = readReference(stream);
         s.emitterTime = readF32(stream);
         stream->read(&s.emitterNode);
      }
      s.sound = nullptr;
      s.soundId = 0;
      if (stream->readFlag())
         s.soundId = readReference(stream);
      // -1 is the one negative value with a meaning. Anything lower would pass the upper-bound
      // test in preload and could then be used as an index.
      if (s.sequence < -1 || s.sequenceVis < -1 || s.emitterNode < -1)
      {
         ok = false;
         s.sequence = s.sequenceVis = s.emitterNode = -1;
      }
   }
   // Has to be set before onAdd and preload run on this object, since both consult it to decide
   // whether the script arrays or these records count.
   statesLoaded = true;
   if (!ok)
      badStates();
}
