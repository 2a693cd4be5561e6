// The script methods of shapes: damage, energy, threads, sounds, mounting, images, effects, names.
#include "game/shapeBase.h"

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/core/scriptFiles.h"
#include "game/gameConnection.h"
#include "lighting/shadow.h"
#include "math/quaternionF.h"
#include "platform/platformString.h"
#include "sim/netStringTable.h"
#include "ts/tsShape.h"

namespace
{
   /// A slot argument in 0..3, or -1.
   S32 slotArg(const char* text)
   {
      // Callers test the result for being negative before they cast it to U32, because -1 would
      // turn into 4294967295 there. "3" gives 3, while "4" and "-2" both give -1.
      const S32 slot = Str::toInt(text);
      return slot >= 0 && slot < ShapeBase::MaxMountedImages ? slot : -1;
   }

   // The text lives in a buffer borrowed from the console, so it stays readable after the method
   // returns without the caller owning it.
   const char* vectorResult(const Point3F& v)
   {
      return Con::formatVector(Con::getReturnBuffer(100), v.x, v.y, v.z);
   }

   const char* transformResult(const MatrixF& m)
   {
      // The script gets seven numbers: the position, then the rotation as a unit axis and its
      // angle. A float printed with %g takes about 12 characters, so seven of them with six spaces
      // and the end byte need around 91 of the 200 bytes.
      const Point3F pos = m.getPosition();
      const AngAxisF aa(m);
      char* buffer = Con::getReturnBuffer(200);
      Str::format(buffer, 200, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
      return buffer;
   }

   /// A point from script, missing components 0.
   Point3F pointArg(const char* text)
   {
      // The zeros are set first because the scan writes only the components it could read. "5 2"
      // gives 5 2 0, and text with no number at all gives the origin, which callers can't tell
      // from a real "0 0 0".
      Point3F p(0.0f, 0.0f, 0.0f);
      Str::scan(text, "%g %g %g", &p.x, &p.y, &p.z);
      return p;
   }

   // The value comes back unfiltered, NaN and infinity included. A method whose object can't hold
   // such a value has to test it before passing it on, as setEnergyLevel and setRepairRate do.
   F32 floatArg(const char* text)
   {
      return F32(Str::toFloat(text));
   }
}

//--- visibility, sounds, threads ---------------------------------------------------------------------

ConsoleMethod(ShapeBase, setHidden, void, 3, 3, "(bool show)")
{
   // argv[0] is the method name and argv[1] the object, so the first script argument of each
   // method here is argv[2], and the argument limits in the macros count those two as well.
   object->setHidden(Str::toBool(argv[2]));
}

ConsoleMethod(ShapeBase, isHidden, bool, 2, 2, "")
{
   return object->isHidden();
}

ConsoleMethod(ShapeBase, playAudio, bool, 4, 4, "(int slot, AudioProfile ap)")
{
   const S32 slot = slotArg(argv[2]);
   // The cast gives null both for an object that isn't found and for one of another type, so the
   // single test below covers both.
   AudioProfile* profile = dynamic_cast<AudioProfile*>(Sim::findObject(argv[3]));
   if (slot < 0 || !profile)
      return false;
   object->playAudio(U32(slot), profile);
   return true;
}

ConsoleMethod(ShapeBase, stopAudio, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   if (slot < 0)
      return false;
   object->stopAudio(U32(slot));
   return true;
}

// With a slot alone this resumes the sequence the slot already holds, and it is false if the slot
// has none or is playing already. With a name it looks the sequence up in the shape and hands it
// to setThreadSequence with reset, so a slot that was stopped or reversed plays forward from the
// start.
ConsoleMethod(ShapeBase, playThread, bool, 3, 4, "(int slot, string sequenceName)")
{
   const S32 slot = slotArg(argv[2]);
   if (slot < 0)
      return false;
   if (argc == 3)
      return object->playThread(U32(slot));
   TSShape* shape = object->getShape();
   if (!shape)
      return false;
   const S32 sequence = shape->findSequence(shape->findName(argv[3]));
   // The test for -1 comes first, so a name without a sequence never reaches the slot, which keeps
   // what it was playing. Asking for the sequence that already plays is true but does not restart
   // it.
   return sequence != -1 && object->setThreadSequence(U32(slot), sequence, true);
}

ConsoleMethod(ShapeBase, setThreadDir, bool, 4, 4, "(int slot, bool isForward)")
{
   const S32 slot = slotArg(argv[2]);
   // The order of the && matters: a slot of -1 ends the expression before the cast to U32. The
   // other one-line slot methods rely on the same short circuit.
   return slot >= 0 && object->setThreadDir(U32(slot), Str::toBool(argv[3]));
}

ConsoleMethod(ShapeBase, stopThread, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   return slot >= 0 && object->stopThread(U32(slot));
}

ConsoleMethod(ShapeBase, pauseThread, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   return slot >= 0 && object->pauseThread(U32(slot));
}

//--- mounting ----------------------------------------------------------------------------------------

ConsoleMethod(ShapeBase, mountObject, bool, 4, 4,
              "( ShapeBase object, int slot )Mount ourselves on an object in the specified slot.")
{
   ShapeBase* other = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   const S32 node = Str::toInt(argv[3]);
   if (!other)
      return false;
   // Mount nodes have their own bound, MaxMountPoints. slotArg tests against the number of image
   // slots, so it would not fit here, and the range is checked by hand before the cast.
   if (node >= 0 && node < ShapeBase::MaxMountPoints)
      object->mountObject(other, U32(node));
   return true;
}

ConsoleMethod(ShapeBase, unmountObject, bool, 3, 3, "(ShapeBase obj)Unmount an object from ourselves.")
{
   // An unknown id and an object that is not a ShapeBase both end as null and give false, with
   // nothing unmounted.
   ShapeBase* other = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!other)
      return false;
   object->unmountObject(other);
   return true;
}

ConsoleMethod(ShapeBase, unmount, void, 2, 2, "Unmount from the currently mounted object if any.")
{
   object->unmount();
}

ConsoleMethod(ShapeBase, isMounted, bool, 2, 2, "Are we mounted?")
{
   return object->isMounted();
}

ConsoleMethod(ShapeBase, getObjectMount, S32, 2, 2, "Returns the ShapeBase we're mounted on.")
{
   // Scripts hold objects by id, so pointers are turned into ids on the way out, and 0 says that
   // there is none. The other methods that return an object do the same.
   return object->getObjectMount() ? S32(object->getObjectMount()->getId()) : 0;
}

ConsoleMethod(ShapeBase, getMountedObjectCount, S32, 2, 2, "")
{
   return object->getMountedObjectCount();
}

ConsoleMethod(ShapeBase, getMountedObject, S32, 3, 3, "(int slot)")
{
   ShapeBase* mounted = object->getMountedObject(Str::toInt(argv[2]));
   // The index was handed over as parsed, without a range test in this method. A null answer
   // becomes 0 and is never dereferenced.
   return mounted ? S32(mounted->getId()) : 0;
}

ConsoleMethod(ShapeBase, getMountedObjectNode, S32, 3, 3, "(int node)")
{
   return object->getMountedObjectNode(Str::toInt(argv[2]));
}

ConsoleMethod(ShapeBase, getMountNodeObject, S32, 3, 3, "(int node)")
{
   ShapeBase* mounted = object->getMountNodeObject(Str::toInt(argv[2]));
   return mounted ? S32(mounted->getId()) : 0;
}

//--- images ------------------------------------------------------------------------------------------

namespace
{
   ShapeBaseImageData* imageArg(const char* text)
   {
      // A datablock of another class gives null just like an unknown name, so callers need one
      // test only.
      return dynamic_cast<ShapeBaseImageData*>(Sim::findObject(text));
   }

   /// A tagged string's handle; anything else names no skin.
   NetStringHandle skinTagArg(const char* text)
   {
      // Plain text is turned away here, unlike in handleFromText, which makes a net string of it
      // for shape and skin names. The caller then mounts the image with an empty handle.
      if (!text || text[0] != 1 || !gNetStringTable)
         return NetStringHandle();
      const U32 id = NetStringTable::parseTag(text);
      // The lookup has to come before the reference is added, so that an id the table does not
      // know leaves the reference counts alone.
      if (!gNetStringTable->lookupString(id))
         return NetStringHandle();
      // The reference is counted here, before adopt puts the id into the handle. Removing this
      // line would leave the handle holding an id whose use was never counted.
      gNetStringTable->incStringRef(id);
      return NetStringHandle::adopt(id);
   }
}

ConsoleMethod(ShapeBase, mountImage, bool, 4, 6,
              "(ShapeBaseImageData image, int slot, bool loaded=true, string skinTag=NULL)")
{
   ShapeBaseImageData* image = imageArg(argv[2]);
   const S32 slot = slotArg(argv[3]);
   if (!image || slot < 0)
      return false;
   // Only a call of five arguments reads "loaded"; with a skin tag the image mounts loaded.
   const bool loaded = argc != 5 || Str::toBool(argv[4]);
   // argc includes the method name and the object, so 6 means that all four script arguments were
   // given. A call such as mountImage(img, 0) has argc 4, which gives a loaded image and an empty
   // skin handle.
   const NetStringHandle skin = argc == 6 ? skinTagArg(argv[5]) : NetStringHandle();
   object->mountImage(image, U32(slot), loaded, skin);
   return false;
}

ConsoleMethod(ShapeBase, unmountImage, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   return slot >= 0 && object->unmountImage(U32(slot));
}

ConsoleMethod(ShapeBase, getMountedImage, S32, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   // A bad slot and an empty one look the same to the script: both end as null here and as 0
   // below.
   ShapeBaseImageData* image = slot >= 0 ? object->getMountedImage(U32(slot)) : nullptr;
   return image ? S32(image->getId()) : 0;
}

ConsoleMethod(ShapeBase, getPendingImage, S32, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   // Works as getMountedImage does, but asks for the image that is waiting to take the slot.
   ShapeBaseImageData* image = slot >= 0 ? object->getPendingImage(U32(slot)) : nullptr;
   return image ? S32(image->getId()) : 0;
}

ConsoleMethod(ShapeBase, isImageFiring, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   return slot >= 0 && object->isImageFiring(U32(slot));
}

ConsoleMethod(ShapeBase, isImageMounted, bool, 3, 3, "(ShapeBaseImageData db)")
{
   ShapeBaseImageData* image = imageArg(argv[2]);
   return image && object->isImageMounted(image);
}

ConsoleMethod(ShapeBase, getMountSlot, S32, 3, 3, "(ShapeBaseImageData db)")
{
   ShapeBaseImageData* image = imageArg(argv[2]);
   // None is -1 here and not 0, because 0 is a valid slot number.
   return image ? object->getMountSlot(image) : -1;
}

ConsoleMethod(ShapeBase, getImageSkinTag, S32, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   // The result is the index of the string in the net string table, not its text; -1 marks a bad
   // slot.
   return slot >= 0 ? S32(object->getImageSkinTag(U32(slot)).getIndex()) : -1;
}

ConsoleMethod(ShapeBase, getImageState, const char*, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   if (slot < 0)
      return "Error";
   // The script can tell two cases apart: "Error" means the slot number was out of range, and an
   // empty string means the slot is valid but has no state to report.
   const char* state = object->getImageState(U32(slot));
   return state ? state : "";
}

ConsoleMethod(ShapeBase, getImageTrigger, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   return slot >= 0 && object->getImageTriggerState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageTrigger, bool, 4, 4, "(int slot, bool isTriggered)")
{
   const S32 slot = slotArg(argv[2]);
   if (slot < 0)
      return false;
   object->setImageTriggerState(U32(slot), Str::toBool(argv[3]));
   // The trigger is read back from the object and not echoed from the argument, so a script sees
   // what the object holds after the call, even if that is not what it asked for.
   return object->getImageTriggerState(U32(slot));
}

ConsoleMethod(ShapeBase, getImageAmmo, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   return slot >= 0 && object->getImageAmmoState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageAmmo, bool, 4, 4, "(int slot, bool hasAmmo)")
{
   const S32 slot = slotArg(argv[2]);
   if (slot < 0)
      return false;
   const bool ammo = Str::toBool(argv[3]);
   object->setImageAmmoState(U32(slot), ammo);
   // This echoes the flag that was asked for. A false result can therefore mean either a bad slot
   // or a successful call with false.
   return ammo;
}

ConsoleMethod(ShapeBase, getImageLoaded, bool, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   return slot >= 0 && object->getImageLoadedState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageLoaded, bool, 4, 4, "(int slot, bool loaded)")
{
   const S32 slot = slotArg(argv[2]);
   if (slot < 0)
      return false;
   const bool loaded = Str::toBool(argv[3]);
   object->setImageLoadedState(U32(slot), loaded);
   // As in setImageAmmo, the requested flag is returned, so false does not by itself mean failure.
   return loaded;
}

ConsoleMethod(ShapeBase, getMuzzleVector, const char*, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   // The start value is what a bad slot returns: a unit vector along y, the axis that getEyeVector
   // also takes as forward. A script that scales the result still gets a usable direction.
   VectorF v(0.0f, 1.0f, 0.0f);
   if (slot >= 0)
      object->getMuzzleVector(U32(slot), &v);
   return vectorResult(v);
}

ConsoleMethod(ShapeBase, getMuzzlePoint, const char*, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   // A bad slot answers with the world origin, so a script that must know the difference has to
   // check its slot number first.
   Point3F p(0.0f, 0.0f, 0.0f);
   if (slot >= 0)
      object->getMuzzlePoint(U32(slot), &p);
   return vectorResult(p);
}

ConsoleMethod(ShapeBase, getSlotTransform, const char*, 3, 3, "(int slot)")
{
   const S32 slot = slotArg(argv[2]);
   // The constructor argument asks for an identity matrix, so a bad slot gives a transform at the
   // origin without rotation and not unset memory.
   MatrixF m(true);
   if (slot >= 0)
      object->getMountTransform(U32(slot), &m);
   return transformResult(m);
}

ConsoleMethod(ShapeBase, getAIRepairPoint, const char*, 2, 2,
              "Get the position at which the AI should stand to repair things.")
{
   return vectorResult(object->getAIRepairPoint());
}

//--- motion and eye ----------------------------------------------------------------------------------

ConsoleMethod(ShapeBase, getVelocity, const char*, 2, 2, "")
{
   return vectorResult(object->getVelocity());
}

ConsoleMethod(ShapeBase, setVelocity, bool, 3, 3, "(Vector3F vel)")
{
   // An endless speed or one of no number gives the shape a place of no number within a tick: the
   // speed stays.
   const Point3F velocity = pointArg(argv[2]);
   // Unreadable text passes this test, since pointArg turns it into 0 0 0, and so it sets a zero
   // velocity. Only an infinite or NaN component makes the call leave the velocity alone, and the
   // script is told true either way.
   if (velocity.isFinite())
      object->setVelocity(velocity);
   return true;
}

ConsoleMethod(ShapeBase, applyImpulse, bool, 4, 4, "(Point3F Pos, VectorF vel)")
{
   // As for setVelocity; a body's turn is made of the point too.
   const Point3F position = pointArg(argv[2]), impulse = pointArg(argv[3]);
   // One bad component in either argument drops the whole impulse; no part of it is applied.
   if (position.isFinite() && impulse.isFinite())
      object->applyImpulse(position, impulse);
   return true;
}

ConsoleMethod(ShapeBase, getEyeVector, const char*, 2, 2, "")
{
   MatrixF m;
   object->getEyeTransform(&m);
   // Column 1 of the eye matrix is its y axis, which is the direction of view in the engine's
   // coordinates.
   return vectorResult(m.getColumn(1));
}

ConsoleMethod(ShapeBase, getEyePoint, const char*, 2, 2, "")
{
   MatrixF m;
   object->getEyeTransform(&m);
   // Only the translation of the matrix is used, so the direction of view plays no part in the
   // result.
   return vectorResult(m.getPosition());
}

// How much of the shape the water holding it covers (0 out of water), and that water's surface height:
// the game's breath clock asks them, where a water guessed from a level would be wrong beside the lake.
ConsoleMethod(ShapeBase, getWaterCoverage, F32, 2, 2, "")
{
   return object->getWaterCoverage();
}

ConsoleMethod(ShapeBase, getLiquidHeight, F32, 2, 2, "")
{
   return object->getLiquidHeight();
}

ConsoleMethod(ShapeBase, getEyeTransform, const char*, 2, 2, "")
{
   MatrixF m;
   object->getEyeTransform(&m);
   return transformResult(m);
}

//--- energy and damage -------------------------------------------------------------------------------

ConsoleMethod(ShapeBase, setEnergyLevel, void, 3, 3, "(float level)")
{
   // No number passes the clamp and stays in the energy through every recharge: the level stays.
   const F32 level = floatArg(argv[2]);
   // Infinity is let through on purpose of the test: it still compares as larger or smaller than a
   // bound, so a clamp can limit it, whereas each ordered comparison with NaN is false.
   if (!std::isnan(level))
      object->setEnergyLevel(level);
}

ConsoleMethod(ShapeBase, getEnergyLevel, F32, 2, 2, "")
{
   return object->getEnergyLevel();
}

ConsoleMethod(ShapeBase, getEnergyPercent, F32, 2, 2, "")
{
   // The value is passed on as the object gives it. No factor of 100 is applied here or in
   // getDamagePercent, whatever the names suggest to a script.
   return object->getEnergyValue();
}

ConsoleMethod(ShapeBase, setDamageLevel, void, 3, 3, "(float level)")
{
   object->setDamageLevel(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(ShapeBase, getDamageLevel, F32, 2, 2, "")
{
   return object->getDamageLevel();
}

ConsoleMethod(ShapeBase, getDamagePercent, F32, 2, 2, "")
{
   return object->getDamageValue();
}

ConsoleMethod(ShapeBase, setDamageState, bool, 3, 3, "(string state)")
{
   return object->setDamageStateByName(argv[2]);
}

ConsoleMethod(ShapeBase, getDamageState, const char*, 2, 2, "")
{
   return object->getDamageStateName();
}

ConsoleMethod(ShapeBase, isDestroyed, bool, 2, 2, "")
{
   return object->isDestroyed();
}

ConsoleMethod(ShapeBase, isDisabled, bool, 2, 2, "True if the state is not Enabled.")
{
   return !object->isEnabled();
}

ConsoleMethod(ShapeBase, isEnabled, bool, 2, 2, "")
{
   return object->isEnabled();
}

ConsoleMethod(ShapeBase, applyDamage, void, 3, 3, "(float amt)")
{
   object->applyDamage(floatArg(argv[2]));
}

ConsoleMethod(ShapeBase, applyRepair, void, 3, 3, "(float amt)")
{
   object->applyRepair(floatArg(argv[2]));
}

ConsoleMethod(ShapeBase, setRepairRate, void, 3, 3, "(float amt)")
{
   // A rate of no number would make the damage no number at the next tick: the rate stays.
   const F32 rate = floatArg(argv[2]);
   if (!std::isnan(rate))
      object->setRepairRate(rate);
}

ConsoleMethod(ShapeBase, getRepairRate, F32, 2, 2, "")
{
   return object->getRepairRate();
}

ConsoleMethod(ShapeBase, setRechargeRate, void, 3, 3, "(float rate)")
{
   // A rate of no number would make the energy no number at the next tick: the rate stays.
   const F32 rate = floatArg(argv[2]);
   if (!std::isnan(rate))
      object->setRechargeRate(rate);
}

ConsoleMethod(ShapeBase, getRechargeRate, F32, 2, 2, "")
{
   return object->getRechargeRate();
}

ConsoleMethod(ShapeBase, getControllingClient, S32, 2, 2, "Returns a GameConnection.")
{
   GameConnection* client = object->getControllingClient();
   // A shape that no client controls gives 0, so scripts should test the result before they use it
   // as an object.
   return client ? S32(client->getId()) : 0;
}

ConsoleMethod(ShapeBase, getControllingObject, S32, 2, 2, "")
{
   ShapeBase* controller = object->getControllingObject();
   return controller ? S32(controller->getId()) : 0;
}

//--- effects -----------------------------------------------------------------------------------------

ConsoleMethod(ShapeBase, canCloak, bool, 2, 2, "")
{
   // The answer is constant and does not look at the object, so it says nothing about whether the
   // shape is cloaked now.
   return true;
}

ConsoleMethod(ShapeBase, setCloaked, void, 3, 3, "(bool isCloaked)")
{
   // A ghost is the client's copy of a server object, and its state comes over the network. The
   // call is ignored there so that a client script can't make the copy differ from the server; the
   // flash, white-out and view angle setters do likewise.
   if (!object->isGhost())
      object->setCloakedState(Str::toBool(argv[2]));
}

ConsoleMethod(ShapeBase, isCloaked, bool, 2, 2, "")
{
   return object->isCloaked();
}

ConsoleMethod(ShapeBase, setDamageFlash, void, 3, 3, "(float lvl)")
{
   if (!object->isGhost())
      object->setDamageFlash(floatArg(argv[2]));
}

ConsoleMethod(ShapeBase, getDamageFlash, F32, 2, 2, "")
{
   return object->getDamageFlash();
}

ConsoleMethod(ShapeBase, setWhiteOut, void, 3, 3, "(float flashLevel)")
{
   if (!object->isGhost())
      object->setWhiteOut(floatArg(argv[2]));
}

ConsoleMethod(ShapeBase, getWhiteOut, F32, 2, 2, "")
{
   return object->getWhiteOut();
}

ConsoleMethod(ShapeBase, getCameraFov, F32, 2, 2, "")
{
   // On a ghost the result is 0, which a script can take as "not known here", since no real view
   // angle is 0.
   return object->isGhost() ? 0.0f : object->getCameraFov();
}

ConsoleMethod(ShapeBase, setCameraFov, void, 3, 3, "(float fov)")
{
   // No number passes the clamp, and the connection turns the view angle into an integer: the angle stays.
   const F32 fov = floatArg(argv[2]);
   if (!object->isGhost() && !std::isnan(fov))
      object->setCameraFov(fov);
}

ConsoleMethod(ShapeBase, setInvincibleMode, void, 4, 4, "(float time, float speed)")
{
   object->setInvincibleMode(floatArg(argv[2]), floatArg(argv[3]));
}

ConsoleMethod(ShapeBase, startFade, void, 5, 5, "( int fadeTimeMS, int fadeDelayMS, bool fadeOut )")
{
   // Scripts count in whole milliseconds and the object in seconds. "1500" and "250" become 1.5
   // and 0.25; a fraction of a millisecond is lost in toInt before the scaling.
   object->startFade(F32(Str::toInt(argv[2])) * 0.001f, F32(Str::toInt(argv[3])) * 0.001f, Str::toBool(argv[4]));
}

ConsoleMethod(ShapeBase, setDamageVector, void, 3, 3, "(Vector3F origin)")
{
   // As given: the direction only travels, and the wire writes a NaN as 0.
   Point3F direction(0.0f, 0.0f, 0.0f);
   Str::scan(argv[2], "%g %g %g", &direction.x, &direction.y, &direction.z);
   object->setDamageDirection(direction);
}

//--- names -------------------------------------------------------------------------------------------

ConsoleMethod(ShapeBase, setShapeName, void, 3, 3, "(string tag)")
{
   // The text may be a tagged string or plain text. ShapeBase::setShapeName sorts that out through
   // handleFromText, so nothing is decoded here.
   object->setShapeName(argv[2]);
}

ConsoleMethod(ShapeBase, setSkinName, void, 3, 3, "(string tag)")
{
   object->setSkinName(argv[2]);
}

ConsoleMethod(ShapeBase, getShapeName, const char*, 2, 2, "")
{
   const char* name = object->getShapeName();
   // A null name becomes an empty string, because the console needs text to return.
   return name ? name : "";
}

ConsoleMethod(ShapeBase, getSkinName, const char*, 2, 2, "")
{
   const char* name = object->getSkinName();
   return name ? name : "";
}

ConsoleFunction(setShadowDetailLevel, void, 2, 2, "setShadowDetailLevel(val 0...1);")
{
   // This is a console function and not a method, so no object sits in argv[1] and the first
   // argument is there. A NaN fails both comparisons below and reaches the distance test
   // unchanged.
   F32 level = F32(Str::toFloat(argv[1]));
   if (level > 1.0f)
      level = 1.0f;
   else if (level < 0.0f)
      level = 0.0f;
   // Asked as "at least 0.001 apart" so that a NaN, never that far from anything, changes nothing.
   if (!(std::fabs(level - Shadow::globalDetailLevel) >= 0.001f))
      return;
   // Both the renderer's level and the preference get the clamped value: "5" sets 1.0 in each.
   // With a level of 0.5, asking for 0.5004 differs by only 0.0004, so the function has already
   // returned and neither is touched.
   Shadow::setGlobalShadowDetailLevel(level);
   Con::setFloatVariable("$pref::Shadows", level);
}
