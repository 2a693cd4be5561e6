// The car's datablocks: tire, spring and the vehicle with its wheel layout taken from the shape.
//
// Tire wire form (F32 = 32-bit float):
//   string    shapeFile (at most 255 characters)
//   F32 x11   mass, staticFriction, kineticFriction, restitution, radius, lateralForce,
//             lateralDamping, lateralRelaxation, longitudinalForce, longitudinalDamping,
//             logitudinalRelaxation
// Spring wire form:
//   F32 x4    length, force, damping, antiSwayForce
// Vehicle wire form, after the vehicle datablock's (ref = flag, then the id - 3 in 10 bits):
//   ref       tireEmitter
//   ref x4    jet, engine, squeal and wheel impact sounds
//   F32 x4    maxWheelSpeed, engineTorque, engineBrake, brakeTorque
#include "vehicles/wheeledVehicle.h"

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "fx/particleEmitter.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Declares the script fields, network form and load step of the tire, spring and vehicle
// datablocks. The packData and unpackData of a class list the same values in the same order, since
// the stream carries no names. After unpackData the vehicle holds ids and null pointers, and
// preload on the client turns them into pointers. Both server and client then run findWheels,
// which measures hubs and springs on the shape, so the wheel layout is derived on each side and is
// not sent.
IMPLEMENT_CO_DATABLOCK_V1(WheeledVehicleTire);
IMPLEMENT_CO_DATABLOCK_V1(WheeledVehicleSpring);
IMPLEMENT_CO_DATABLOCK_V1(WheeledVehicleData);

//--- tire -------------------------------------------------------------------------------------------------

WheeledVehicleTire::WheeledVehicleTire()
{
   // The string table's empty string stands for "no shape": preload then succeeds without loading
   // anything.
   shapeFile = gStringTable->insert("");
}

void WheeledVehicleTire::declareFields()
{
   Parent::declareFields();
   addField("shapeFile", TypeFilename, Offset(shapeFile, WheeledVehicleTire));
   addField("mass", TypeF32, Offset(mass, WheeledVehicleTire));
   addField("radius", TypeF32, Offset(radius, WheeledVehicleTire));
   addField("staticFriction", TypeF32, Offset(staticFriction, WheeledVehicleTire));
   addField("kineticFriction", TypeF32, Offset(kineticFriction, WheeledVehicleTire));
   addField("restitution", TypeF32, Offset(restitution, WheeledVehicleTire));
   addField("lateralForce", TypeF32, Offset(lateralForce, WheeledVehicleTire));
   addField("lateralDamping", TypeF32, Offset(lateralDamping, WheeledVehicleTire));
   addField("lateralRelaxation", TypeF32, Offset(lateralRelaxation, WheeledVehicleTire));
   addField("longitudinalForce", TypeF32, Offset(longitudinalForce, WheeledVehicleTire));
   addField("longitudinalDamping", TypeF32, Offset(longitudinalDamping, WheeledVehicleTire));
   // The script name has always been spelt this way.
   addField("logitudinalRelaxation", TypeF32, Offset(longitudinalRelaxation, WheeledVehicleTire));
}

bool WheeledVehicleTire::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // A tire without a shape is valid; it keeps the radius given by script or received from the
   // server.
   if (!shapeFile || !shapeFile[0])
      return true;
   // The resource manager finds only names inside the content tree, so a server's tire cannot make
   // a client open a file elsewhere.
   shape = gResourceManager ? gResourceManager->load(shapeFile) : nullptr;
   if (shape.isNull())
   {
      Str::format(errorBuffer, 256, "WheeledVehicleTire: Couldn't load shape \"%s\"", shapeFile);
      return false;
   }
   // Only a client needs the materials. This failure leaves errorBuffer as it was, unlike the
   // failed load above.
   if (!server && !ShapeBaseData::hasMaterials(shape))
      return false;
   // The loaded shape overrides the radius field with half its height: bounds from z -0.6 to 0.6
   // give 0.6. Setting radius in script therefore matters only for a tire without a shape.
   radius = (shape->bounds.max.z - shape->bounds.min.z) * 0.5f;
   return true;
}

// The wire order differs from the order in declareFields (radius comes fifth here), so a new value
// must be added at the same place in both lists, here and in unpackData.
void WheeledVehicleTire::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeString(shapeFile ? shapeFile : "");
   for (F32 value : { mass, staticFriction, kineticFriction, restitution, radius, lateralForce, lateralDamping,
                      lateralRelaxation, longitudinalForce, longitudinalDamping, longitudinalRelaxation })
      stream->write(value);
}

void WheeledVehicleTire::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   char name[256];
   stream->readString(name);
   // The name is read into a stack buffer, so shapeFile has to point at the string table's entry
   // and not at the buffer.
   shapeFile = gStringTable->insert(name);
   for (F32* value : { &mass, &staticFriction, &kineticFriction, &restitution, &radius, &lateralForce, &lateralDamping,
                       &lateralRelaxation, &longitudinalForce, &longitudinalDamping, &longitudinalRelaxation })
      stream->read(value);
}

//--- spring -----------------------------------------------------------------------------------------------

void WheeledVehicleSpring::declareFields()
{
   Parent::declareFields();
   addField("length", TypeF32, Offset(length, WheeledVehicleSpring));
   addField("force", TypeF32, Offset(force, WheeledVehicleSpring));
   addField("damping", TypeF32, Offset(damping, WheeledVehicleSpring));
   addField("antiSwayForce", TypeF32, Offset(antiSwayForce, WheeledVehicleSpring));
}

void WheeledVehicleSpring::packData(BitStream* stream)
{
   Parent::packData(stream);
   for (F32 value : { length, force, damping, antiSwayForce })
      stream->write(value);
}

// The pointers must follow the order of the values in packData; a swap would go unnoticed, as the
// four have the same type.
void WheeledVehicleSpring::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   for (F32* value : { &length, &force, &damping, &antiSwayForce })
      stream->read(value);
}

//--- vehicle ----------------------------------------------------------------------------------------------

WheeledVehicleData::WheeledVehicleData() = default;

// The wheel layout, the sequences and the received ids are not script fields: findWheels and
// unpackData fill them.
void WheeledVehicleData::declareFields()
{
   Parent::declareFields();
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], WheeledVehicleData));
   addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], WheeledVehicleData));
   addField("squealSound", TypeAudioProfilePtr, Offset(sound[SquealSound], WheeledVehicleData));
   addField("WheelImpactSound", TypeAudioProfilePtr, Offset(sound[WheelImpactSound], WheeledVehicleData));
   addField("tireEmitter", TypeParticleEmitterDataPtr, Offset(tireEmitter, WheeledVehicleData));
   addField("maxWheelSpeed", TypeF32, Offset(maxWheelSpeed, WheeledVehicleData));
   addField("engineTorque", TypeF32, Offset(engineTorque, WheeledVehicleData));
   addField("engineBrake", TypeF32, Offset(engineBrake, WheeledVehicleData));
   addField("brakeTorque", TypeF32, Offset(brakeTorque, WheeledVehicleData));
}

bool WheeledVehicleData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   if (!server)
   {
      // A pointer that is already set is kept; only the empty slots are looked up by the id that
      // unpackData stored.
      for (U32 i = 0; i < MaxSounds; i++)
         if (!sound[i])
            sound[i] = RigidDataWire::find<AudioProfile>(soundIds[i]);
      if (!tireEmitter)
         tireEmitter = RigidDataWire::find<ParticleEmitterData>(tireEmitterId);
   }
   // This needs the shape, so it runs after the parent's preload.
   findWheels();
   return true;
}

// Fills wheel[] without gaps: a shape with hub0 and hub2 gives wheels 0 and 1. The index of a
// wheel may thus differ from the number in its node name, and the spring sequence is looked up by
// the node's number.
void WheeledVehicleData::findWheels()
{
   // Starting from zero lets the layout be built again; without a shape there are no wheels and no
   // sequences.
   wheelCount = 0;
   steeringSequence = brakeLightSequence = -1;
   TSShape* s = shape;
   if (!s)
      return;
   // The default pose comes from an instance without threads; the springs' from one with a thread.
   TSShapeInstance rest(s, false);
   rest.animate();
   TSShapeInstance instance(s, false);
   TSThread* thread = instance.addThread();
   auto hubPosition = [&](S32 node) { return instance.getNodeTransform(node).getPosition(); };

   for (S32 i = 0; i < MaxWheels; i++)
   {
      char buffer[10];
      Str::format(buffer, sizeof(buffer), "hub%d", i);
      const S32 node = s->findNode(s->findName(buffer));
      if (node < 0)
         continue;
      Wheel& w = wheel[wheelCount];
      // Clears what an earlier run may have left in the slot, above all `opposite`, which is
      // written below only when a pair is found.
      w = Wheel();
      w.springNode = node;
      Str::format(buffer, sizeof(buffer), "spring%d", i);
      w.springSequence = s->findSequence(s->findName(buffer));
      if (w.springSequence < 0)
         w.pos = rest.getNodeTransform(node).getPosition();
      else
      {
         // Position 0 of the sequence gives the hub's place and position 1 its lowest point. Each
         // setSequence needs an animate before the node transform is read.
         instance.setSequence(thread, w.springSequence, 0.0f);
         instance.animate();
         w.pos = hubPosition(node);
         instance.setSequence(thread, w.springSequence, 1.0f);
         instance.animate();
         // A hub at z 0.2 at the start and -0.3 at the end gives a spring length of 0.5.
         w.springLength = w.pos.z - hubPosition(node).z;
         if (w.springLength == 0.0f)
            w.springSequence = -1;
      }
      for (S32 k = 0; k < wheelCount; k++)
      {
         Wheel& other = wheel[k];
         // Two hubs less than half a unit apart along y count as one axle. The new wheel takes the
         // earlier one's place mirrored in x, which makes the pair exactly symmetric: with the
         // earlier hub at (-0.8, 1.5, 0.2), one modelled at (0.82, 1.6, 0.2) moves to (0.8, 1.5,
         // 0.2). The spring length stays the wheel's own.
         if (std::fabs(other.pos.y - w.pos.y) < 0.5f)
         {
            w.pos.set(-other.pos.x, other.pos.y, other.pos.z);
            w.opposite = k;
            other.opposite = wheelCount;
            break;
         }
      }
      // Counted only after the pairing, so the search above sees earlier wheels alone and
      // wheelCount is still the new wheel's index.
      wheelCount++;
   }
   steeringSequence = s->findSequence(s->findName("steering"));
   brakeLightSequence = s->findSequence(s->findName("brakelight"));
}

void WheeledVehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   RigidDataWire::writeRef(stream, tireEmitter, tireEmitterId);
   // The sounds go in the order of the Sounds enum, so reordering the enum changes the wire form.
   for (U32 i = 0; i < MaxSounds; i++)
      RigidDataWire::writeRef(stream, sound[i], soundIds[i]);
   for (F32 value : { maxWheelSpeed, engineTorque, engineBrake, brakeTorque })
      stream->write(value);
}

void WheeledVehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // The pointers are cleared so that preload resolves the ids just received and does not keep
   // older objects.
   tireEmitter = nullptr;
   tireEmitterId = RigidDataWire::readRef(stream);
   for (U32 i = 0; i < MaxSounds; i++)
   {
      sound[i] = nullptr;
      soundIds[i] = RigidDataWire::readRef(stream);
   }
   for (F32* value : { &maxWheelSpeed, &engineTorque, &engineBrake, &brakeTorque })
      stream->read(value);
}
