// Every script field of every class a script can make, set as a script sets it to far values, to
// "nan", to -1, 0, 1e8 and to a text that is no number (an integer field also to integers past 16 bits
// and near an S32's top), an array at each element, reads back what its type makes
// of the text: on the object as it stands, and on a new object given what it needs (a datablock, a
// file), registered (a datablock also preloaded) after the assignment; every class is added so, or
// listed with why it cannot be. The exceptions are listed below: fields with a range, a validator, a
// set hook or an onAdd or preload step of their own (with the words that give them and the texts they
// change), fields held where a value would crash, overrun, hang or spread NaN (with the fault), and
// known departures whose fixes are under way elsewhere. Classes and fields come from the class
// registry, so a class added later is covered too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleObject.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "console/objects/simDatablock.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "demoShapes.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorRes.h"
#include "main/demoGame.h"
#include "platform/platformString.h"
#include "support/scratchDirectory.h"
#include "terrain/terrainFile.h"

namespace
{
   const char* const kScriptTexts[] = { "1e39", "-1e39", "nan", "-1", "0", "1e8", "pebbles" };
   /// And for a field of integers: past 16 bits, a count's large and plain values, near an S32's top.
   const char* const kIntegerTexts[] = { "100000", "-100000", "70000", "2000000000", "1000" };

   bool holdsIntegers(S32 type)
   {
      return type == TypeS32 || type == TypeS8 || type == TypeS32Vector || type == TypeColorI || type == TypePoint2I ||
             type == TypeRectI;
   }

   /// A field of a class (and of its subclasses), and the texts of kScriptTexts after which it reads
   /// otherwise than its type (null: any of them).
   struct FieldEntry
   {
      const char* className;
      const char* fieldName;
      const char* texts;
      /// The first array element it holds at, and those after (-1: any).
      S32 element = -1;
   };

   /// Fields whose reading their class sets itself, in the words that give it: a range, a
   /// validator, a set hook, a step of onAdd or preload.
   const FieldEntry kOwnForms[] = {
      // "Fields with a range are clamped with \"Must be between %g and %g\"."
      { "ProjectileData", "lightRadius", "-1 -1e39 0 1e39 1e8 pebbles" }, // range "1 to 20"
      { "ProjectileData", "velInheritFactor", "-1 -1e39 1e39 1e8" },      // range "0 to 1"
      { "ProjectileData", "muzzleVelocity", "-1 -1e39 1e39 1e8" },        // range "0 to 10000"
      { "ProjectileData", "bounceElasticity", "-1 -1e39 1e39 1e8" },      // range "0 to 0.999"
      { "ProjectileData", "bounceFriction", "-1 -1e39 1e39 1e8" },        // range "0 to 1"
      { "ProjectileData", "gravityMod", "-1 -1e39 1e39 1e8" },            // range "0 to 1"
      // "the value is divided by 32 (integer division) and then clamped to 0..4095"
      { "ProjectileData", "lifetime", "-1 -100000 -1e39 1000 100000 1e39 1e8 2000000000 70000" },
      { "ProjectileData", "armingDelay", "-1 -100000 -1e39 1000 100000 1e39 1e8 2000000000 70000" },
      { "ProjectileData", "fadeDelay", "-1 -100000 -1e39 1000 100000 1e39 1e8 2000000000 70000" },
      // "each component clamped to [0, 1] at `onAdd`"
      { "ProjectileData", "lightColor", "-1 -1e39 1e39 1e8 nan" },
      { "ProjectileData", "waterLightColor", "-1 -1e39 1e39 1e8 nan" },
      { "ExplosionData", "lightStartRadius", "-1 -1e39 1e39 1e8" }, // "TypeF32, range 0..20"
      { "ExplosionData", "lightEndRadius", "-1 -1e39 1e39 1e8" },   // "TypeF32, range 0..20"
      // "\"text\" is a protected field: assigning it calls `setText` ... reading it returns the current
      // contents of the `text` buffer"; setText: "Without a profile nothing happens (this is the case
      // while fields are assigned before the control is registered)."
      { "GuiTextCtrl", "text", nullptr },
      // AudioDescription::onAdd: "volume clamped to [0, 1]"; "maxLoopGap = max(maxLoopGap,
      // minLoopGap); then minLoopGap below 1 becomes 0"; "type outside 0 to 31 becomes 0".
      { "AudioDescription", "volume", "-1 -1e39 1e39 1e8" },
      { "AudioDescription", "maxLoopGap", "-1 -100000 -1e39" },
      { "AudioDescription", "minLoopGap", "-1 -100000 -1e39" },
      { "AudioDescription", "type", "-1 -100000 -1e39 1000 100000 2000000000 70000" },
      { "AudioDescription", "loopCount", "-100000" }, // "loopCount below −1 becomes −1"
      { "AudioEmitter", "loopCount", "-100000" },
      // DebrisData::onAdd: "Warnings ... and clamps in this order".
      { "DebrisData", "velocityVariance", "1e39 1e8" },          // "`velocityVariance` > `velocity`"
      { "DebrisData", "friction", "-1e39 1e39 1e8 nan" },        // "outside [-10, 10] ... set to 0.2"
      { "DebrisData", "elasticity", "-1e39 1e39 1e8 nan" },      // "outside [-10, 10] ... set to 0.2"
      { "DebrisData", "lifetime", "-1 -1e39 1e39 1e8 nan" },     // "outside [0, 1000] ... set to 3"
      { "DebrisData", "lifetimeVariance", "1e39 -1e39 -1 1e8" }, // "below 0 or above `lifetime` ... set to 0"
      { "DebrisData", "numBounces",
        "-1 -100000 -1e39 100000 2000000000 70000" }, // "above 10000 (unsigned comparison) ... set to 3"
      { "DebrisData", "bounceVariance",
        "-1 -100000 -1e39 1000 100000 1e39 1e8 2000000000 70000" }, // "above `numBounces` (unsigned) ... set to 0"
      { "DebrisData", "minSpinSpeed", "-1e39 1e39 1e8 nan" },       // "outside [-10000, 10000] or above `maxSpinSpeed`"
      { "DebrisData", "maxSpinSpeed", "-1e39 1e39 1e8 nan" },       // "outside [-10000, 10000] ... set to 0"
      // DecalData::preload: "sizeX below 0 ... sizeX = 0", "sizeY below 0 ... sizeY = 0".
      { "DecalData", "sizeX", "-1e39 -1" },
      { "DecalData", "sizeY", "-1e39 -1" },
      // ExplosionData::onAdd: "When any `explosionScale` component is below 0.01 ... becomes 0.01";
      // "Warnings and clamps, in this order".
      { "ExplosionData", "explosionScale", "-1e39 -1 0" },
      { "ExplosionData", "debrisThetaMin", "1e39 -1e39 -1 1e8" },          // "< 0 ... set to 0", "> debrisThetaMax"
      { "ExplosionData", "debrisThetaMax", "1e39 1e8" },                   // "> 180 ... set to 180"
      { "ExplosionData", "debrisPhiMin", "1e39 -1e39 -1 1e8" },            // "< 0 ... set to 0", "> debrisPhiMax"
      { "ExplosionData", "debrisPhiMax", "1e39 1e8" },                     // "> 360 ... set to 360"
      { "ExplosionData", "debrisNum", "100000 70000 2000000000" },         // "> 1000 ... set to 1000"
      { "ExplosionData", "debrisNumVariance", "100000 70000 2000000000" }, // "> 1000 ... set to 1000"
      { "ExplosionData", "lifetimeVariance", "100000 70000 2000000000" },  // "> `lifetimeMS` ... set to `lifetimeMS`"
      { "ExplosionData", "debrisVelocity", "-1e39 -1 0 pebbles" },         // "< 0.1 ... set to 0.1"
      { "ExplosionData", "debrisVelocityVariance", "1e39 1e8" },           // "> 1000 ... set to 1000"
      { "ExplosionData", "playSpeed", "-1e39 -1 0 pebbles" },              // "< 0.05 ... set to 0.05"
      { "ExplosionData", "lifetimeMS", "-1 -100000 -1e39 0 nan pebbles" }, // "< 1 ... set to 1"
      { "ExplosionData", "delayMS", "-1 -100000 -1e39" },                  // "< 0 ... set to 0"
      // "> `delayMS` ... set to `delayMS`"
      { "ExplosionData", "delayVariance", "1e39 1e8 100000 70000 2000000000 1000" },
      { "ExplosionData", "offset", "-1e39 -1" }, // "< 0 ... set to 0"
      // ParticleData::validateFields, steps 1 to 9.
      { "ParticleData", "dragCoefficient", "-1 -1e39" },                  // "< 0 ... set to 0"
      { "ParticleData", "lifetimeMS", "-1 -100000 -1e39 0 nan pebbles" }, // "< 1 ... set to 1"
      { "ParticleData", "spinRandomMin", "1e39 -1e39 1e8" },              // "outside [-10000, 10000] ... set to -360"
      { "ParticleData", "spinRandomMax", "1e39 1e8" },                    // "outside [-10000, 10000] ... set to 360"
      { "ParticleData", "framesPerSec",
        "-1 -100000 -1e39 1000 100000 2000000000 70000" }, // "outside 0..200 (tested as unsigned) ... set to 20"
      { "ParticleData", "times", nullptr },                // "The first element of `times` is forced to 0"
      // "`lifetimeVarianceMS` ≥ `lifetimeMS` ... set to `lifetimeMS` − 1"
      { "ParticleData", "lifetimeVarianceMS", "100000 70000 2000000000 1000" },
      // ParticleEmitterData::validateFields, steps 1 to 9.
      { "ParticleEmitterData", "ejectionPeriodMS", "-1 -100000 -1e39 0 nan pebbles" }, // "< 1 ... set to 1"
      { "ParticleEmitterData", "ejectionVelocity", "-1 -1e39" },                       // "< 0 ... set to 0"
      { "ParticleEmitterData", "velocityVariance", "1e39 1e8" }, // "> `ejectionVelocity` ... set to `ejectionVelocity`"
      { "ParticleEmitterData", "ejectionOffset", "-1 -1e39" },   // "< 0 ... set to 0"
      { "ParticleEmitterData", "thetaMin", "-1 -1e39 1e39 1e8" },    // "< 0 ... set to 0", "> `thetaMax`"
      { "ParticleEmitterData", "thetaMax", "1e39 1e8" },             // "> 180 ... set to 180"
      { "ParticleEmitterData", "phiVariance", "-1 -1e39 1e39 1e8" }, // "outside [0, 360] ... 0 when negative, else 360"
      // "`periodVarianceMS` ≥ `ejectionPeriodMS` ... set to `ejectionPeriodMS` − 1"
      { "ParticleEmitterData", "periodVarianceMS", "100000 70000 2000000000 1000" },
      // "`lifetimeVarianceMS` > `lifetimeMS` (compared as unsigned ...)": the lifetime is 0.
      { "ParticleEmitterData", "lifetimeVarianceMS", "1e39 -1e39 -1 1e8 100000 -100000 70000 2000000000 1000" },
      // "when `timeMultiple` is below 0.01 or above 100 ... set to 0.01 when below, else 100"
      { "ParticleEmitterNodeData", "timeMultiple", "-1 -1e39 0 1e39 1e8 pebbles" },
      // HoverVehicleData::preload: "`massCenter` = 0"; "`dragForce` not greater than 0.01 ... set to
      // 0.01"; "`vertFactor` outside [0, 1] ... set to 1 when it was above, 0 when below";
      // "`floatingThrustFactor` outside [0, 1] ... clamped the same way".
      { "HoverVehicleData", "massCenter", nullptr },
      { "HoverVehicleData", "dragForce", "-1 -1e39 0 nan pebbles" },
      { "HoverVehicleData", "vertFactor", "-1 -1e39 1e39 1e8" },
      { "HoverVehicleData", "floatingThrustFactor", "-1 -1e39 1e39 1e8" },
      // RigidShapeData: "`preload` sets it back to (0,0,0)"; "When `dragForce` is not greater than
      // 0.01 ... = 0.01"; "When `vertFactor` is below 0 or above 1 ... 0 when it was below 0, else 1".
      { "RigidShapeData", "massCenter", nullptr },
      { "RigidShapeData", "dragForce", "-1e39 nan -1 0 pebbles" },
      { "RigidShapeData", "vertFactor", "1e39 -1e39 -1 1e8" },
      // PlayerData::preload: "`minJumpEnergy` = max(`minJumpEnergy`, `jumpEnergyDrain`)"; "If
      // `pickupRadius` < d it becomes d; otherwise if it exceeds 2d it becomes 2d"; "If `maxJumpSpeed`
      // is not greater than `minJumpSpeed`, `maxJumpSpeed` = `minJumpSpeed` + 0.1".
      { "PlayerData", "minJumpEnergy", "-1 -1e39 nan" },
      { "PlayerData", "pickupRadius", "-1 -1e39 0 1e39 1e8 pebbles" },
      { "PlayerData", "maxJumpSpeed", "-1 -1e39 0 nan pebbles" },
      // "`recoverDelay` above 127 becomes 127 ...; `jumpDelay` likewise".
      { "PlayerData", "recoverDelay", "100000 70000 2000000000 1000" },
      { "PlayerData", "jumpDelay", "100000 70000 2000000000 1000" },
      // ShapeBaseData::preload: "cameraMaxDist = max(cameraMaxDist, half the shape bounds' extent
      // along y)"; the box's half extent is 0.5.
      { "ShapeBaseData", "cameraMaxDist", "-1e39 nan -1 0 pebbles" },
      // WheeledVehicleTire::preload: "`radius` = (shape bounds max z - min z) / 2".
      { "WheeledVehicleTire", "radius", nullptr },
      // WeatherLightningData::preload: "each texture-name array is sorted so that non-empty names
      // come first": a name behind empty ones moves to the first.
      { "WeatherLightningData", "strikeTextures", nullptr, 1 },
      { "WeatherLightningData", "flashTextures", nullptr, 1 },
      { "WeatherLightningData", "fuzzyTextures", nullptr, 1 },
      // FireballAtmosphere::onAdd: "`dropDir` is normalised".
      { "FireballAtmosphere", "dropDir", "1e39 -1e39 -1 0 1e8 pebbles" },
      // PathedInterior::onAdd: "`SceneObject::setScale` with `baseScale`; `SceneObject::setTransform`
      // with `baseMatrix`".
      { "PathedInterior", "position", nullptr },
      { "PathedInterior", "rotation", nullptr },
      { "PathedInterior", "scale", nullptr },
      // FlyingVehicleData: "`minDrag` 0 together with `maneuveringForce` 0 makes `maxSpeed` undefined (0 /
      // 0); the datablock should require a positive `minDrag`".
      { "FlyingVehicleData", "minDrag", "0 pebbles" },
      // AudioEmitter::onAdd: "On the server: the description fields are corrected like
      // `AudioDescription::onAdd` ... steps 1 to 4" (volume, loop gaps, distances, cones, "coneVector
      // normalised").
      { "AudioEmitter", "volume", "-1 -1e39 1e39 1e8" },
      { "AudioEmitter", "minLoopGap", "-1 -100000 -1e39" },
      { "AudioEmitter", "maxLoopGap", "-1 -100000 -1e39" },
      { "AudioEmitter", "referenceDistance", "-1 -1e39" },
      { "AudioEmitter", "maxDistance", "-1 -1e39 0 nan pebbles" },
      { "AudioEmitter", "coneInsideAngle", "-1 -100000 -1e39 1000 100000 2000000000 70000" },
      { "AudioEmitter", "coneOutsideAngle", nullptr },
      { "AudioEmitter", "coneOutsideVolume", "-1 -1e39 1e39 1e8" },
      { "AudioEmitter", "coneVector", nullptr },
      // PhysicalZone: "velocityMod: F32, default 1, allowed range [-40, 40]", "gravityMod ... allowed
      // range [-40, 40]", "appliedForce ... each component allowed in [-40000, 40000]".
      { "PhysicalZone", "velocityMod", "-1e39 1e39 1e8 nan" },
      { "PhysicalZone", "gravityMod", "-1e39 1e39 1e8 nan" },
      { "PhysicalZone", "appliedForce", "-1e39 1e39 1e8 nan" },
      // WaterBlock: "The block's transform becomes a pure translation ... rotation is dropped and x,
      // y snapped"; Fluid::setInfo: "each is raised to 0 when negative and lowered to (`terrainSize` −
      // `squareSize`) when greater".
      { "WaterBlock", "position", nullptr },
      { "WaterBlock", "rotation", nullptr },
      // Sun onAdd: "a server object calls `Sun::conformLight`", which "clamps the eight colour and
      // ambient components to 0..1".
      { "Sun", "color", "-1 -1e39 1e39 1e8" },
      { "Sun", "ambient", "-1 -1e39 1e39 1e8" },
      { nullptr, nullptr, nullptr },
   };

   /// Fields held where the value would crash, overrun, hang or carry NaN into the state that uses
   /// it, each with the fault.
   const FieldEntry kKeptForFaults[] = {
      // A control's coordinates held within 2^26, where a sum of a few would overflow 32 bits.
      { "GuiControl", "position", "2000000000" },
      { "GuiControl", "Extent", "2000000000" },
      { "GuiControl", "MinExtent", "2000000000" },
      // A particle spinning at a speed that is not a number.
      { "ParticleData", "spinRandomMin", "nan" },
      { "ParticleData", "spinRandomMax", "nan" },
      { nullptr, nullptr, nullptr },
   };

   /// Fields still held or refused where nothing asks for it, in classes whose fixes are under way
   /// elsewhere. Each must still depart, so the table shrinks as the fixes land.
   const FieldEntry kStillHeld[] = {
      { nullptr, nullptr, nullptr },
   };

   /// Known departures not tried at all, as the program ends on them: each to leave once its fix
   /// lands (the lead clears them).
   const FieldEntry kEndsTheProgram[] = {
      { nullptr, nullptr, nullptr },
   };

   std::string format(const char* pattern, F64 value)
   {
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), pattern, value);
      return buffer;
   }

   std::string formatInt(S32 value)
   {
      char buffer[32];
      std::snprintf(buffer, sizeof(buffer), "%d", value);
      return buffer;
   }

   /// The blank-separated words of a reading.
   std::vector<std::string> words(const std::string& text)
   {
      std::vector<std::string> out;
      size_t at = 0;
      while (at < text.size())
      {
         size_t end = text.find(' ', at);
         if (end == std::string::npos)
            end = text.size();
         if (end > at)
            out.push_back(text.substr(at, end - at));
         at = end + 1;
      }
      return out;
   }

   std::string join(const std::vector<std::string>& parts)
   {
      std::string out;
      for (const std::string& part : parts)
         out += (out.empty() ? "" : " ") + part;
      return out;
   }

   /// sscanf's "%g %g ..." (count conversions) of the text, as floats.
   S32 scanFloats(const char* text, S32 count, F32* out)
   {
      std::string pattern;
      for (S32 i = 0; i < count; i++)
         pattern += i ? " %g" : "%g";
      return std::sscanf(text, pattern.c_str(), &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
   }

   S32 scanInts(const char* text, S32 count, S32* out)
   {
      std::string pattern;
      for (S32 i = 0; i < count; i++)
         pattern += i ? " %d" : "%d";
      return std::sscanf(text, pattern.c_str(), &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
   }

   /// A scanned point or box: the values the text gives replace the old reading's, the others stay.
   std::string scannedOverOld(const std::string& before, const char* text, S32 count, bool integers)
   {
      std::vector<std::string> parts = words(before);
      parts.resize(size_t(count), "0");
      if (integers)
      {
         S32 values[6] = {};
         const S32 got = scanInts(text, count, values);
         for (S32 i = 0; i < got; i++)
            parts[size_t(i)] = formatInt(values[i]);
      }
      else
      {
         F32 values[6] = {};
         const S32 got = scanFloats(text, count, values);
         for (S32 i = 0; i < got; i++)
            parts[size_t(i)] = format("%g", F64(values[i]));
      }
      return join(parts);
   }

   std::string objectReading(SimObject* object, bool idWhenUnnamed)
   {
      if (!object)
         return "";
      if (object->getName())
         return object->getName();
      return idWhenUnnamed ? std::to_string(object->getId()) : "";
   }

   /// What a field of this type reads after a script assigns the text, as the types define it;
   /// `twin` reads what a type with no definition here makes of the same text in a twin object.
   std::string typeReading(const AbstractClassRep::Field& field, const std::string& before, const char* text,
                           const std::string& twin)
   {
      const S32 type = field.type;
      if (type == TypeString || type == TypeCaseString)
         return text;
      if (type == TypeFilename)
      {
         char buffer[1024];
         return Con::expandScriptFilename(buffer, sizeof(buffer), text) ? buffer : before;
      }
      if (type == TypeS8)
         return formatInt(S32(U8(std::atoi(text))));
      if (type == TypeS32)
         return formatInt(std::atoi(text));
      if (type == TypeF32)
         return format("%g", F64(F32(std::atof(text))));
      if (type == TypeBool)
         return (!Str::compareNoCase(text, "true") || std::atof(text) != 0.0) ? "1" : "0";
      // The list types: one word of these texts, one element or none.
      if (type == TypeS32Vector || type == TypeBoolVector)
      {
         S32 value;
         if (std::sscanf(text, "%d", &value) != 1)
            return "";
         return type == TypeS32Vector ? formatInt(value) : (value != 0 ? "1" : "0");
      }
      if (type == TypeF32Vector)
      {
         F32 value;
         return std::sscanf(text, "%g", &value) == 1 ? format("%g", F64(value)) : "";
      }
      if (type == TypeEnum)
      {
         S32 value = 0;
         for (S32 i = 0; i < field.table->size; i++)
            if (!Str::compareNoCase(text, field.table->table[i].label))
            {
               value = field.table->table[i].index;
               break;
            }
         for (S32 i = 0; i < field.table->size; i++)
            if (field.table->table[i].index == value)
               return field.table->table[i].label;
         return "";
      }
      if (type == TypeFlag && field.flag == 0)
         return "false";
      if (type == TypeColorF)
         return scannedOverOld("0 0 0 1", text, 4, false);
      if (type == TypeColorI)
      {
         S32 values[6] = {};
         const S32 got = scanInts(text, 4, values);
         S32 channels[4] = { 0, 0, 0, 255 };
         for (S32 i = 0; i < got; i++)
            channels[i] = S32(U8(values[i]));
         return formatInt(channels[0]) + " " + formatInt(channels[1]) + " " + formatInt(channels[2]) + " " +
                formatInt(channels[3]);
      }
      if (type == TypeSimObjectPtr)
         return objectReading(Sim::findObject(text), true);
      if (type == TypeSimObjectName)
         return objectReading(Sim::findObject(text), false);
      if (type == TypePoint2I)
         return scannedOverOld(before, text, 2, true);
      if (type == TypeRectI)
         return scannedOverOld(before, text, 4, true);
      if (type == TypePoint2F)
         return scannedOverOld(before, text, 2, false);
      if (type == TypePoint3F)
         return scannedOverOld(before, text, 3, false);
      if (type == TypePoint4F || type == TypeRectF)
         return scannedOverOld(before, text, 4, false);
      if (type == TypeBox3F)
         return scannedOverOld(before, text, 6, false);
      // A datablock pointer keeps the object the text names only when it is of the type's class.
      ConsoleBaseType* base = ConsoleBaseType::getType(type);
      if (base && base->isDatablockType() && base->getDatablockClassName())
      {
         SimObject* found = text[0] ? Sim::findObject(text) : nullptr;
         const AbstractClassRep* wanted = AbstractClassRep::findClassRep(base->getDatablockClassName());
         const bool fits = found && wanted && found->getClassRep() && found->getClassRep()->isClass(wanted);
         return objectReading(fits ? found : nullptr, true);
      }
      if (type == TypeMatrixPosition)
      {
         // x y z from 0, w from 1; w shows only when it is not 1.
         F32 values[6] = { 0.0f, 0.0f, 0.0f, 1.0f };
         scanFloats(text, 4, values);
         std::string out =
            format("%g", F64(values[0])) + " " + format("%g", F64(values[1])) + " " + format("%g", F64(values[2]));
         return values[3] == 1.0f ? out : out + " " + format("%g", F64(values[3]));
      }
      return twin;
   }

   /// The class of the registry that declares the field: the last ancestor that still has it at
   /// the same place.
   const AbstractClassRep* declaringClass(const AbstractClassRep* rep, const AbstractClassRep::Field& field)
   {
      const AbstractClassRep* owner = rep;
      for (const AbstractClassRep* up = rep->getParentClass(); up; up = up->getParentClass())
      {
         const AbstractClassRep::Field* same = up->findField(field.pFieldname);
         if (!same || same->offset != field.offset || same->type != field.type)
            break;
         owner = up;
      }
      return owner;
   }

   bool listsText(const char* texts, const char* text)
   {
      if (!texts)
         return true;
      const std::vector<std::string> listed = words(texts);
      return std::find(listed.begin(), listed.end(), text) != listed.end();
   }

   /// The table entry that accounts for this field of this class reading otherwise after this
   /// text, or null. An entry names the class whose declaration or onAdd sets the field's form; it
   /// covers that class's subclasses too.
   const FieldEntry* findEntry(const AbstractClassRep* rep, const char* fieldName, const char* index, const char* text)
   {
      for (const FieldEntry* table : { kOwnForms, kKeptForFaults, kStillHeld })
         for (size_t i = 0; table[i].className; i++)
         {
            const AbstractClassRep* named = AbstractClassRep::findClassRep(table[i].className);
            if (named && rep->isClass(named) && !Str::compareNoCase(table[i].fieldName, fieldName) &&
                listsText(table[i].texts, text) &&
                (table[i].element < 0 || (index && std::atoi(index) >= table[i].element)))
               return &table[i];
         }
      return nullptr;
   }

   bool isMarker(const AbstractClassRep::Field& field)
   {
      return field.type == AbstractClassRep::DeprecatedFieldType || field.type == AbstractClassRep::EndGroupFieldType ||
             field.type == AbstractClassRep::StartGroupFieldType;
   }

   /// What an object of a class needs before a script's `new` or `datablock` block can add it, as the
   /// valley's objects are given it: the files the test writes, and a datablock of its class ("SF"
   /// and the datablock class's name, one made of every datablock class) where the field names one.
   struct Need
   {
      const char* className;
      const char* fieldName;
      const char* value;
   };
   const Need kNeeds[] = {
      { "ShapeBaseData", "shapeFile", "fields/box.dts" },
      { "ShapeBaseImageData", "shapeFile", "fields/box.dts" },
      { "ExplosionData", "explosionShape", "fields/box.dts" },
      { "ProjectileData", "projectileShapeName", "fields/box.dts" },
      { "WheeledVehicleTire", "shapeFile", "fields/box.dts" },
      { "DebrisData", "shapeFile", "fields/box.dts" },
      { "TSShapeConstructor", "baseShape", "fields/box.dts" },
      { "DecalData", "textureName", "fields/box" },
      { "ParticleEmitterData", "particles", "SFParticleData" },
      { "TSStatic", "shapeName", "fields/box.dts" },
      { "fxShapeReplicatedStatic", "shapeName", "fields/box.dts" },
      { "InteriorInstance", "interiorFile", "fields/room.dif" },
      { "PathedInterior", "interiorResource", "fields/room.dif" },
      { "InteriorMap", "File", "fields/cube.map" },
      { "TerrainBlock", "terrainFile", "fields/flat.ter" },
      { "ParticleEmitterNode", "emitter", "SFParticleEmitterData" },
      { "WorldEditor", "selectHandle", "fields/box" },
      { "WorldEditor", "defaultHandle", "fields/box" },
      { "WorldEditor", "lockedHandle", "fields/box" },
      { nullptr, nullptr, nullptr },
   };

   /// Classes no script can add, each with the words that say so.
   struct Unadded
   {
      const char* className;
      const char* reason;
   };
   const Unadded kUnadded[] = {
      // "Fail when this program has no connection to a server ... (explosions exist only where a
      // client runs)": this program runs no connection.
      { "Explosion", "fails without a connection to a server" },
      { "Debris", "fails without a connection to a server" },
      { "Splash", "fails without a connection to a server" },
      // "A row without a target refuses to be added (its onAdd returns false)": only an inspector
      // gives a row its target.
      { "GuiInspectorField", "a row without a target refuses to be added" },
      { "GuiInspectorDynamicField", "a row without a target refuses to be added" },
      { "GuiInspectorDatablockField", "a row without a target refuses to be added" },
      { "GuiInspectorTypeCheckBox", "a row without a target refuses to be added" },
      { "GuiInspectorTypeColor", "a row without a target refuses to be added" },
      { "GuiInspectorTypeColorF", "a row without a target refuses to be added" },
      { "GuiInspectorTypeColorI", "a row without a target refuses to be added" },
      { "GuiInspectorTypeEnum", "a row without a target refuses to be added" },
      { "GuiInspectorTypeFileName", "a row without a target refuses to be added" },
      { "GuiInspectorTypeGuiProfile", "a row without a target refuses to be added" },
      { nullptr, nullptr },
   };

   /// The map of kNeeds: one cube of 2 units.
   const char* const kCubeMap = "{\n\"classname\" \"worldspawn\"\n{\n"
                                "( 1 0 0 ) ( 1 1 0 ) ( 1 1 1 ) stone [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5\n"
                                "( -1 0 1 ) ( -1 1 1 ) ( -1 1 0 ) stone [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5\n"
                                "( 0 1 1 ) ( 1 1 1 ) ( 1 1 0 ) stone [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5\n"
                                "( 1 -1 0 ) ( 1 -1 1 ) ( 0 -1 1 ) stone [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5\n"
                                "( 1 0 1 ) ( 1 1 1 ) ( 0 1 1 ) stone [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5\n"
                                "( 0 1 -1 ) ( 1 1 -1 ) ( 1 0 -1 ) stone [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5\n"
                                "}\n}\n";

   /// The files of kNeeds: the demo's box shape, an interior of one room with two one-room
   /// sub-objects, a flat terrain and the cube's map.
   bool writeNeededFiles()
   {
      ScratchDirectory::writeFile("fields/cube.map", kCubeMap);
      if (!DemoShapes::writeOne("fields", "box") || !InteriorBuilder::writeRoomTextures("fields"))
         return false;
      {
         InteriorResource interior;
         interior.detailLevels.push_back(InteriorBuilder::buildRooms(1));
         interior.subObjects.push_back(InteriorBuilder::buildRooms(1));
         interior.subObjects.push_back(InteriorBuilder::buildRooms(1));
         FileStream out;
         if (!out.open("fields/room.dif", FileStream::Write) || !interior.write(out))
            return false;
      }
      TerrainFile terrain;
      for (U32 y = 0; y < TerrainFile::BlockSize; y++)
         for (U32 x = 0; x < TerrainFile::BlockSize; x++)
            terrain.heightMap[TerrainFile::index(x, y)] = 100 * 32;
      terrain.buildGridMap();
      return terrain.save("fields/flat.ter");
   }

   class ScriptFields : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelScriptFields"));
         ScratchDirectory::writeFile("startup.cs", "");
         const char* argv[] = { "kavrel", "startup.cs" };
         ASSERT_TRUE(initLibraries());
         ASSERT_TRUE(initGame(2, argv));
      }
      void TearDown() override
      {
         shutdownGame();
         shutdownLibraries();
      }

      ScratchDirectory mScratch;
   };
}

namespace
{
   /// What the passes found: each departing field and text, and which table entries were used.
   struct Findings
   {
      std::map<std::string, std::string> departures; // "Class.field" -> one line with every text
      std::set<const FieldEntry*> used;
      std::set<const AbstractClassRep*> added; // the classes an object of was added (and preloaded)
      U32 classes = 0;
      U32 fields = 0;
   };

   SimObject* makeObject(const AbstractClassRep* rep)
   {
      ConsoleObject* made = rep->create();
      SimObject* object = dynamic_cast<SimObject*>(made);
      if (!object)
      {
         delete made;
         return nullptr;
      }
      // As the object system makes script objects.
      object->setModStaticFields(true);
      object->setModDynamicFields(true);
      return object;
   }

   /// The datablock made for an object of the class: of the class's name and "Data", or of its
   /// nearest ancestor's.
   const char* datablockFor(const AbstractClassRep* rep)
   {
      for (const AbstractClassRep* up = rep; up; up = up->getParentClass())
      {
         const std::string name = std::string("SF") + up->getClassName() + "Data";
         if (Sim::findObject(name.c_str()))
            return gStringTable->insert(name.c_str());
      }
      return nullptr;
   }

   void giveNeeds(const AbstractClassRep* rep, SimObject* object)
   {
      for (const Need* need = kNeeds; need->className; need++)
      {
         const AbstractClassRep* named = AbstractClassRep::findClassRep(need->className);
         if (named && rep->isClass(named))
            object->setDataField(gStringTable->insert(need->fieldName), nullptr, need->value);
      }
      const StringTableEntry dataBlock = gStringTable->insert("dataBlock");
      if (!dynamic_cast<SimDataBlock*>(object) && rep->findField(dataBlock))
         if (const char* data = datablockFor(rep))
            object->setDataField(dataBlock, nullptr, data);
   }

   /// One datablock of every datablock class, "SF" and its class's name, with what it needs; those
   /// that name another (an emitter its particle) once the others are made.
   void makeDatablocks()
   {
      for (bool naming : { false, true })
         for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
         {
            bool namesAnother = false;
            for (const Need* need = kNeeds; need->className; need++)
               namesAnother |=
                  !Str::compareNoCase(need->className, rep->getClassName()) && !std::strncmp(need->value, "SF", 2);
            if (namesAnother != naming)
               continue;
            ConsoleObject* made = rep->create();
            SimDataBlock* data = dynamic_cast<SimDataBlock*>(made);
            if (!data)
            {
               delete made;
               continue;
            }
            giveNeeds(rep, data);
            const std::string name = std::string("SF") + rep->getClassName();
            char error[256] = "";
            if (!data->assignDataBlockId() || !data->registerObject(name.c_str(), data->getId()))
            {
               delete data;
               continue;
            }
            Sim::getDataBlockGroup()->addObject(data);
            if (!data->preload(true, error))
               data->deleteObject();
         }
   }

   void dropObject(SimObject* object)
   {
      if (object->isProperlyAdded())
         object->deleteObject();
      else
         delete object;
   }

   /// The text the field reads after an assignment of `text`: on `object` as it stands, or, with
   /// `added`, on a new object registered (and, a datablock, preloaded) after the assignment, as a
   /// script's `new` or `datablock` block does. `before` gets the reading the assignment found.
   std::string readBack(const AbstractClassRep* rep, SimObject* object, const AbstractClassRep::Field& field,
                        const char* index, const char* text, bool added, std::string* before, Findings& findings)
   {
      SimObject* target = added ? makeObject(rep) : object;
      if (added)
         giveNeeds(rep, target);
      *before = target->getDataField(field.pFieldname, index);
      target->setDataField(field.pFieldname, index, text);
      if (added && target->registerObject())
      {
         char errorBuffer[256];
         errorBuffer[0] = 0;
         SimDataBlock* dataBlock = dynamic_cast<SimDataBlock*>(target);
         if (!dataBlock || dataBlock->preload(true, errorBuffer))
            findings.added.insert(rep);
      }
      const std::string reading = target->getDataField(field.pFieldname, index);
      if (added)
         dropObject(target);
      return reading;
   }

   /// What the type alone makes of the text on the same place of an object no hook, validator or
   /// registration touches: `twin` as it stands, or a new object.
   std::string typeAlone(const AbstractClassRep* rep, SimObject* twin, const AbstractClassRep::Field& field,
                         const char* text)
   {
      SimObject* target = twin ? twin : makeObject(rep);
      U8* value = reinterpret_cast<U8*>(target) + field.offset;
      const char* argv[1] = { text };
      Con::setData(field.type, value, 0, 1, argv, field.table, 0);
      const std::string reading = Con::getData(field.type, value, 0, field.table, field.flag);
      if (!twin)
         dropObject(target);
      return reading;
   }

   /// Sets every field of the class in turn to each text and compares the reading with the type's.
   void checkClass(const AbstractClassRep* rep, bool added, Findings& findings)
   {
      SimObject* object = added ? nullptr : makeObject(rep);
      SimObject* twin = added ? nullptr : makeObject(rep);
      if (!added && (!object || !twin))
      {
         if (object)
            delete object;
         return;
      }
      if (added)
      {
         SimObject* probe = makeObject(rep);
         if (!probe)
            return;
         delete probe;
      }
      findings.classes++;
      for (const AbstractClassRep::Field& field : rep->getFieldList())
      {
         if (isMarker(field))
            continue;
         findings.fields++;
         const AbstractClassRep* owner = declaringClass(rep, field);
         const std::string key = std::string(owner->getClassName()) + "." + field.pFieldname;
         // An array at each element (a step of its own may hold any one).
         std::vector<std::string> indices;
         for (S32 i = 0; field.elementCount > 1 && i < S32(field.elementCount); i++)
            indices.push_back(std::to_string(i));
         if (indices.empty())
            indices = { "" };
         std::vector<const char*> texts(std::begin(kScriptTexts), std::end(kScriptTexts));
         if (holdsIntegers(field.type))
            texts.insert(texts.end(), std::begin(kIntegerTexts), std::end(kIntegerTexts));
         for (const std::string& element : indices)
            for (const char* text : texts)
            {
               const char* index = element.empty() ? nullptr : element.c_str();
               bool ends = false;
               for (const FieldEntry* entry = kEndsTheProgram; entry->className; entry++)
                  ends |= rep->isClass(AbstractClassRep::findClassRep(entry->className)) &&
                          !Str::compareNoCase(entry->fieldName, field.pFieldname) && listsText(entry->texts, text);
               if (ends)
                  continue;
               std::string before;
               const std::string reading = readBack(rep, object, field, index, text, added, &before, findings);
               const std::string expected = typeReading(field, before, text, typeAlone(rep, twin, field, text));
               const bool same = field.type == TypeString || field.type == TypeFilename
                                    ? !Str::compareNoCase(reading.c_str(), expected.c_str())
                                    : reading == expected;
               if (same)
                  continue;
               if (const FieldEntry* entry = findEntry(rep, field.pFieldname, index, text))
               {
                  findings.used.insert(entry);
                  continue;
               }
               std::string& line = findings.departures[key];
               if (line.empty())
                  line =
                     key + " (" + ConsoleBaseType::getType(field.type)->getTypeName() + (added ? ", added" : "") + "):";
               line += std::string(" ") + (rep == owner ? "" : rep->getClassName()) +
                       (index ? "[" + element + "]" : "") + " \"" + text + "\" reads \"" + reading + "\" not \"" +
                       expected + "\";";
            }
      }
      if (object)
         delete object;
      if (twin)
         delete twin;
   }
}

TEST_F(ScriptFields, EveryFieldReadsWhatItsTypeMakesOfFarValuesAndNoNumbers)
{
   Findings findings;
   // Every class as it stands, unregistered; then every class on new objects registered after the
   // assignment (and datablocks preloaded), as a script's new or datablock block does.
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
      checkClass(rep, false, findings);
   EXPECT_GT(findings.classes, 100u);
   EXPECT_GT(findings.fields, 1000u);
   ASSERT_TRUE(writeNeededFiles());
   Con::evaluate("setModPaths(\"fields\");", false, nullptr);
   // The cursors the editors find by name when they are added.
   for (const char* cursor :
        { "DefaultCursor", "EditorHandCursor", "EditorRotateCursor", "EditorMoveCursor", "EditorArrowCursor",
          "EditorUpDownCursor", "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor",
          "LeftRightCursor", "UpDownCursor", "NWSECursor", "NESWCursor", "MoveCursor" })
      Con::evaluate((std::string("new GuiCursor(") + cursor + ") { bitmapName = \"fields/box\"; };").c_str(), false,
                    nullptr);
   makeDatablocks();
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
      checkClass(rep, true, findings);

   // Every class a script can make was added, or is listed with why it cannot be.
   std::string unadded, listedAdded;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      SimObject* probe = makeObject(rep);
      if (!probe)
         continue;
      delete probe;
      const Unadded* listed = kUnadded;
      while (listed->className && Str::compareNoCase(listed->className, rep->getClassName()))
         listed++;
      if (!findings.added.count(rep) && !listed->className)
         unadded += std::string(rep->getClassName()) + "\n";
      if (findings.added.count(rep) && listed->className)
         listedAdded += std::string(rep->getClassName()) + "\n";
   }
   EXPECT_EQ(unadded, "") << "classes never added after an assignment";
   EXPECT_EQ(listedAdded, "") << "classes listed as never added that are";

   RecordProperty("classes", int(findings.classes));
   RecordProperty("fieldChecks", int(findings.fields));

   std::string unexpected;
   for (const auto& [key, line] : findings.departures)
      unexpected += line + "\n";
   EXPECT_EQ(unexpected, "") << "fields held or refused beyond their type";

   // Every entry of the tables is still needed: a still-held field that reads as its type now
   // leaves its table, and so does an entry that names no field.
   std::string unneeded;
   for (const FieldEntry* table : { kOwnForms, kKeptForFaults, kStillHeld })
      for (size_t i = 0; table[i].className; i++)
         if (!findings.used.count(&table[i]))
            unneeded += std::string(table[i].className) + "." + table[i].fieldName + "\n";
   EXPECT_EQ(unneeded, "") << "table entries no field departs by";
}
