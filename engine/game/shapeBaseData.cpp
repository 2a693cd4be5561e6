// The shape datablock: fields, preload (shape, checksum, collision and LOS details, nodes, sequences), wire form.
//
// Network form (ShapeBaseData::packData), after SimDataBlock's (nothing):
//   flag         computeCRC; then crc, 32 bits
//   3 flags      shadowEnable, shadowCanMove, shadowCanAnimate
//   string       shapeName, cloakTexName (each at most 255 characters)
//   F32 if diff  mass, drag, density, maxEnergy, cameraMaxDist, cameraMinDist,
//                cameraDefaultFov (clamped to the limits first), cameraMinFov, cameraMaxFov
//   string       debrisShapeName
//   flag         observeThroughObject
//   flag         debris present; then its id - 3, 10 bits
//   3 flags      emap, isInvincible, renderWhenDestroyed
//   flag         explosion present; then its id - 3, 10 bits; the same for underwaterExplosion
//   3 flags      inheritEnergyFromMount, firstPersonOnly, useEyePoint
// "F32 if diff" is a flag set when the value differs from the class default, then the raw 32-bit
// float; a clear flag means the default. Damage limits, repair, AI and HUD fields stay on the server.
#include "game/shapeBase.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "collision/earlyOutPolyList.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/textureManager.h"
#include "math/quaternionF.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "sim/dataBlockPtrType.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(ShapeBaseData);

//--- the datablock pointer type ----------------------------------------------------------------------

ConsoleDatablockType(ShapeBaseDataPtr, TypeShapeBaseDataPtr, sizeof(ShapeBaseData*), "ShapeBaseData");

// The field itself holds a pointer, so dptr is the address of that pointer and is read through a
// ShapeBaseData**.
ConsoleGetType(TypeShapeBaseDataPtr)
{
   return DataBlockPtrType::getText(*static_cast<ShapeBaseData**>(dptr));
}

ConsoleSetType(TypeShapeBaseDataPtr)
{
   DataBlockPtrType::set<ShapeBaseData>(dptr, argc, argv, "ShapeBaseData");
}

namespace
{
   // An unchanged value costs one bit and a changed one 33. The comparison is exact, so the reader
   // must use the same reference value, or a clear flag would give it a different number.
   void writeIfDifferent(BitStream* stream, F32 value, F32 reference)
   {
      if (stream->writeFlag(value != reference))
         stream->write(value);
   }

   F32 readIfDifferent(BitStream* stream, F32 reference)
   {
      F32 value = reference;
      if (stream->readFlag())
         stream->read(&value);
      return value;
   }

   // The buffer holds the longest string of the wire form, 255 characters, and its terminator. The
   // name is put in the string table because the buffer is gone once this returns.
   StringTableEntry readName(BitStream* stream)
   {
      char buffer[256];
      stream->readString(buffer);
      return gStringTable->insert(buffer);
   }

   // The search part must already be lower case, since only the text is lowered. A null text
   // counts as empty, and text beyond 255 characters is cut off before the search.
   bool containsNoCase(const char* text, const char* part)
   {
      char lower[256];
      Str::format(lower, sizeof(lower), "%s", text ? text : "");
      // The cast to U8 matters: a negative char passed to tolower is undefined behaviour.
      for (char* c = lower; *c; c++)
         *c = char(std::tolower(U8(*c)));
      return std::strstr(lower, part) != nullptr;
   }
}

//--- ShapeBaseData -----------------------------------------------------------------------------------

ShapeBaseData::ShapeBaseData()
{
   // The three names start as the empty string rather than null, so packData has a string to write
   // even if script sets none of them.
   shapeName = gStringTable->insert("");
   cloakTexName = gStringTable->insert("");
   debrisShapeName = gStringTable->insert("");
   // -1 marks a mount point whose node was not found, the same value findNode gives for a missing
   // node.
   for (S32 i = 0; i < MaxMountPoints; i++)
      mountPointNode[i] = -1;
   for (U32 i = 0; i < NumHudRenderImages; i++)
   {
      hudImageNameFriendly[i] = nullptr;
      hudImageNameEnemy[i] = nullptr;
      hudRenderCenter[i] = false;
      hudRenderModulated[i] = false;
      hudRenderAlways[i] = false;
      hudRenderDistance[i] = false;
      hudRenderName[i] = false;
   }
}

ShapeBaseData::~ShapeBaseData() = default;

void ShapeBaseData::declareFields()
{
   Parent::declareFields();

   addGroup("Shadows");
   addField("shadowEnable", TypeBool, Offset(shadowEnable, ShapeBaseData));
   addField("shadowCanMove", TypeBool, Offset(shadowCanMove, ShapeBaseData));
   addField("shadowCanAnimate", TypeBool, Offset(shadowCanAnimate, ShapeBaseData));
   endGroup("Shadows");

   addGroup("Render");
   // Script names and members differ here: shapeFile fills shapeName, and cloakTexture fills
   // cloakTexName.
   addField("shapeFile", TypeFilename, Offset(shapeName, ShapeBaseData));
   addField("cloakTexture", TypeFilename, Offset(cloakTexName, ShapeBaseData));
   addField("emap", TypeBool, Offset(emap, ShapeBaseData));
   endGroup("Render");

   addGroup("Destruction", "Parameters related to the destruction effects of this object.");
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, ShapeBaseData));
   addField("underwaterExplosion", TypeExplosionDataPtr, Offset(underwaterExplosion, ShapeBaseData));
   addField("debris", TypeDebrisDataPtr, Offset(debris, ShapeBaseData));
   addField("renderWhenDestroyed", TypeBool, Offset(renderWhenDestroyed, ShapeBaseData));
   addField("debrisShapeName", TypeFilename, Offset(debrisShapeName, ShapeBaseData));
   endGroup("Destruction");

   addGroup("Physics");
   addField("mass", TypeF32, Offset(mass, ShapeBaseData));
   addField("drag", TypeF32, Offset(drag, ShapeBaseData));
   addField("density", TypeF32, Offset(density, ShapeBaseData));
   endGroup("Physics");

   addGroup("Damage/Energy");
   addField("maxEnergy", TypeF32, Offset(maxEnergy, ShapeBaseData));
   addField("maxDamage", TypeF32, Offset(maxDamage, ShapeBaseData));
   addField("disabledLevel", TypeF32, Offset(disabledLevel, ShapeBaseData));
   addField("destroyedLevel", TypeF32, Offset(destroyedLevel, ShapeBaseData));
   addField("repairRate", TypeF32, Offset(repairRate, ShapeBaseData));
   addField("inheritEnergyFromMount", TypeBool, Offset(inheritEnergyFromMount, ShapeBaseData));
   addField("isInvincible", TypeBool, Offset(isInvincible, ShapeBaseData));
   endGroup("Damage/Energy");

   addGroup("Camera");
   addField("cameraMaxDist", TypeF32, Offset(cameraMaxDist, ShapeBaseData));
   addField("cameraMinDist", TypeF32, Offset(cameraMinDist, ShapeBaseData));
   addField("cameraDefaultFov", TypeF32, Offset(cameraDefaultFov, ShapeBaseData));
   addField("cameraMinFov", TypeF32, Offset(cameraMinFov, ShapeBaseData));
   addField("cameraMaxFov", TypeF32, Offset(cameraMaxFov, ShapeBaseData));
   addField("firstPersonOnly", TypeBool, Offset(firstPersonOnly, ShapeBaseData));
   addField("useEyePoint", TypeBool, Offset(useEyePoint, ShapeBaseData));
   addField("observeThroughObject", TypeBool, Offset(observeThroughObject, ShapeBaseData));
   endGroup("Camera");

   addGroup("HUD", "Deprecated: the HUD controls draw names themselves.");
   // hudImageName and hudImageNameFriendly share the same storage, so when script sets both, the
   // later assignment wins.
   addField("hudImageName", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), NumHudRenderImages);
   addField("hudImageNameFriendly", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), NumHudRenderImages);
   addField("hudImageNameEnemy", TypeFilename, Offset(hudImageNameEnemy, ShapeBaseData), NumHudRenderImages);
   addField("hudRenderCenter", TypeBool, Offset(hudRenderCenter, ShapeBaseData), NumHudRenderImages);
   addField("hudRenderModulated", TypeBool, Offset(hudRenderModulated, ShapeBaseData), NumHudRenderImages);
   addField("hudRenderAlways", TypeBool, Offset(hudRenderAlways, ShapeBaseData), NumHudRenderImages);
   addField("hudRenderDistance", TypeBool, Offset(hudRenderDistance, ShapeBaseData), NumHudRenderImages);
   addField("hudRenderName", TypeBool, Offset(hudRenderName, ShapeBaseData), NumHudRenderImages);
   endGroup("HUD");

   addGroup("Misc");
   addField("aiAvoidThis", TypeBool, Offset(aiAvoidThis, ShapeBaseData));
   addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseData));
   endGroup("Misc");
}

// The message must be a format with a single %s, which takes the name. On failure the handle is
// left null and the error text is filled in; having no resource manager counts as a failure too.
// Passing computeCRC to the loader is what lets preload read the file's checksum afterwards.
bool ShapeBaseData::loadShape(Resource<TSShape>& into, const char* name, bool server, const char* message,
                              char errorBuffer[256])
{
   // The resource manager finds only names inside the game tree, so a server's datablock cannot
   // make a client open a file elsewhere.
   into = gResourceManager ? gResourceManager->load(name, computeCRC) : nullptr;
   if (into.isNull())
   {
      Str::format(errorBuffer, 256, message, name);
      return false;
   }
   (void)server;
   return true;
}

// False means that a material failed to load and a file was noted as missing during this very
// call. A failure that noted no file still returns true, as does any state in which no download
// could follow.
bool ShapeBaseData::hasMaterials(Resource<TSShape>& loaded)
{
   // Only while a download of what is missing may follow: a client that goes on without a texture
   // draws the shape white for the whole game.
   if (!NetConnection::requireFilesFlag || !TextureManager::isCreated() || !gResourceManager)
      return true;
   // A texture that no file was looked for again (one the server lacked too) gets no download:
   // failing for it would only drop the connection.
   const U32 mark = NetConnection::missingFilesMark();
   // The mark has to be taken before the materials are loaded, or files found missing by this load
   // would not count as new. The second test is reached only when the load failed.
   return loaded->preloadMaterialList() || !NetConnection::lacksFilesSince(mark);
}

// Fills the detail lists, node indices and sequences from the loaded shape, which must not be
// null. The first entries of LOSDetails run parallel to collisionDetails and collisionBounds, one
// for each collision detail; line-of-sight details that belong to no collision detail follow after
// them.
void ShapeBaseData::findDetailsAndNodes(const char* name)
{
   TSShape* s = shape;
   // Cleared first, so that a second preload replaces the entries instead of adding to them.
   collisionDetails.clear();
   collisionBounds.clear();
   LOSDetails.clear();
   char buffer[64];
   for (S32 i = 0; i < s->details.size(); i++)
   {
      if (!containsNoCase(s->getName(s->details[i].nameIndex), "collision-"))
         continue;
      collisionDetails.push_back(S32(i));
      Box3F box;
      s->computeBounds(S32(i), box);
      s->getAccelerator(S32(i));
      const Box3F& bounds = s->bounds;
      // Both corners must lie within the shape's own bounds; otherwise the whole shape's box is
      // used, which keeps collisionBounds as long as collisionDetails. The index was pushed
      // already, so size() - 1 in the message is this detail's place in the list.
      const bool inside = bounds.isContained(box.min) && bounds.isContained(box.max);
      if (!inside)
      {
         Con::warnf("Warning: shape %s collision detail %d (Collision-%d) bounds exceed that of shape.", name,
                    S32(collisionDetails.size()) - 1, S32(i));
         box = bounds;
      }
      else if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z)
      {
         Con::errorf("Error: shape %s-collision detail %d (Collision-%d) bounds box invalid!", name,
                     S32(collisionDetails.size()) - 1, S32(i));
         box = bounds;
      }
      collisionBounds.push_back(box);

      // The partner's name comes from the index in the shape's detail list, not from the number in
      // the collision name: a collision detail at index 2 looks for LOS-11. If there is none, the
      // collision detail serves for line of sight as well.
      Str::format(buffer, sizeof(buffer), "LOS-%d", S32(i) + 9);
      const S32 los = s->findDetail(s->findName(buffer));
      LOSDetails.push_back(los != -1 ? los : S32(i));
   }
   for (S32 i = 0; i < s->details.size(); i++)
   {
      if (!containsNoCase(s->getName(s->details[i].nameIndex), "los-"))
         continue;
      // Details already paired in the first loop are skipped, so none of them is listed twice.
      bool known = false;
      for (S32 d : LOSDetails)
         known = known || d == S32(i);
      if (!known)
         LOSDetails.push_back(S32(i));
   }

   auto node = [s](const char* nodeName) { return s->findNode(s->findName(nodeName)); };
   debrisDetail = s->findDetail(s->findName("Debris-17"));
   eyeNode = node("eye");
   cameraNode = node("cam");
   // A shape without a cam node puts the camera at the eye; if that is missing too, the index
   // stays -1.
   if (cameraNode == -1)
      cameraNode = eyeNode;
   for (S32 j = 0; j < MaxMountPoints; j++)
   {
      Str::format(buffer, sizeof(buffer), "mount%d", j);
      mountPointNode[j] = node(buffer);
   }
   // This comes after the loop so that a numbered mount lookup can't replace it.
   mountPointNode[AIRepairNode] = node("AIRepairNode");
   hulkSequence = s->findSequence(s->findName("Visibility"));
   damageSequence = s->findSequence(s->findName("Damage"));
   // The distance is only ever raised, to at least half the shape's length along y: a shape 10
   // units long gets 5 or more.
   cameraMaxDist = getMax(cameraMaxDist, s->bounds.len_y() * 0.5f);
}

// Client and server share the shape loading; resolving ids, debris and textures is for the client
// alone. A shape that can't be loaded or has the wrong checksum ends the work at once, while
// missing materials are only remembered, so that the remaining files are still tried before the
// result is returned.
bool ShapeBaseData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   const ShapeBaseHooks& hooks = ShapeBase::getHooks();
   bool shapeError = false;

   if (!server)
   {
      // Gives null if the id names no object, an object that is not a GameBaseData, or one the
      // hook rejects. Without a hook, any GameBaseData is accepted.
      auto resolve = [](S32 id, bool (*accepts)(SimDataBlock*)) -> GameBaseData*
      {
         GameBaseData* data = dynamic_cast<GameBaseData*>(Sim::findObjectById(SimObjectId(id)));
         return data && (!accepts || accepts(data)) ? data : nullptr;
      };
      // Pointers that are already set are kept, and an id of 0 means that none was given. Only ids
      // come over the network, so this is where a client's copy gets its pointers.
      if (!explosion && explosionID != 0)
      {
         explosion = resolve(explosionID, hooks.isExplosionData);
         if (!explosion)
            Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(explosion): 0x%x", explosionID);
      }
      if (!underwaterExplosion && underwaterExplosionID != 0)
      {
         underwaterExplosion = resolve(underwaterExplosionID, hooks.isExplosionData);
         if (!underwaterExplosion)
            Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(underwaterExplosion): 0x%x",
                        underwaterExplosionID);
      }
      if (!debris && debrisID != 0)
         debris = resolve(debrisID, hooks.isDebrisData);
      if (debrisShapeName && debrisShapeName[0] && debrisShape.isNull())
      {
         if (!loadShape(debrisShape, debrisShapeName, server, "ShapeBaseData::load: Couldn't load shape \"%s\"",
                        errorBuffer))
            return false;
         shapeError = !hasMaterials(debrisShape);
         // The instance is deleted at once, so only the lasting effects of its constructor are
         // wanted here.
         if (TextureManager::isCreated())
            delete new TSShapeInstance(debrisShape, true);
      }
   }

   if (shapeName && shapeName[0])
   {
      if (!loadShape(shape, shapeName, server, "ShapeBaseData: Couldn't load shape \"%s\"", errorBuffer))
         return false;
      if (!server && !hasMaterials(shape))
         shapeError = true;
      if (computeCRC)
      {
         Con::printf("Validation required for shape: %s", shapeName);
         // The server stores its file's checksum for packData to send, and the client compares its
         // own file with the value it unpacked. So the server's preload has to run before
         // packData, and the client's after unpackData.
         const U32 fileCrc = shape.getResourceObject()->crc;
         if (server)
            crc = fileCrc;
         else if (crc != fileCrc)
         {
            Str::format(errorBuffer, 256, "Shape \"%s\" does not match version on server.", shapeName);
            return false;
         }
      }
      // Done on both sides and only after the checksum test, so a client with a different file
      // fails before it uses that file's nodes.
      findDetailsAndNodes(shapeName);
   }

   if (!server)
   {
      for (U32 i = 0; i < NumHudRenderImages; i++)
      {
         if (hudImageNameFriendly[i] && hudImageNameFriendly[i][0])
            hudImageFriendly[i] = TextureHandle(hudImageNameFriendly[i], NoMipTexture);
         if (hudImageNameEnemy[i] && hudImageNameEnemy[i][0])
            hudImageEnemy[i] = TextureHandle(hudImageNameEnemy[i], NoMipTexture);
      }
   }
   // A missing material fails the preload only here, once everything else has been tried.
   return !shapeError;
}

// The order and kind of every write must match unpackData exactly, for the stream carries no field
// names: a member added or moved here needs the same change there.
void ShapeBaseData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // The class's own values decide which numbers travel.
   const ShapeBaseData d;

   if (stream->writeFlag(computeCRC))
      stream->write(crc);
   stream->writeFlag(shadowEnable);
   stream->writeFlag(shadowCanMove);
   stream->writeFlag(shadowCanAnimate);
   stream->writeString(shapeName);
   stream->writeString(cloakTexName);

   writeIfDifferent(stream, mass, d.mass);
   writeIfDifferent(stream, drag, d.drag);
   writeIfDifferent(stream, density, d.density);
   writeIfDifferent(stream, maxEnergy, d.maxEnergy);
   writeIfDifferent(stream, cameraMaxDist, d.cameraMaxDist);
   writeIfDifferent(stream, cameraMinDist, d.cameraMinDist);
   // The server's copy keeps the clamped value too, so both sides agree on it.
   cameraDefaultFov = getMax(cameraMinFov, getMin(cameraMaxFov, cameraDefaultFov));
   writeIfDifferent(stream, cameraDefaultFov, d.cameraDefaultFov);
   writeIfDifferent(stream, cameraMinFov, d.cameraMinFov);
   writeIfDifferent(stream, cameraMaxFov, d.cameraMaxFov);

   stream->writeString(debrisShapeName);
   stream->writeFlag(observeThroughObject);
   GameBase::writeDataBlockId(stream, debris);
   stream->writeFlag(emap);
   stream->writeFlag(isInvincible);
   stream->writeFlag(renderWhenDestroyed);
   GameBase::writeDataBlockId(stream, explosion);
   GameBase::writeDataBlockId(stream, underwaterExplosion);
   stream->writeFlag(inheritEnergyFromMount);
   stream->writeFlag(firstPersonOnly);
   stream->writeFlag(useEyePoint);
}

void ShapeBaseData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Built the same way as in packData, so a clear flag stands for the same number on both sides,
   // provided both have the same class defaults.
   const ShapeBaseData d;

   computeCRC = stream->readFlag();
   // The checksum is in the stream only when the flag was set; reading it regardless would shift
   // everything after it.
   if (computeCRC)
      stream->read(&crc);
   shadowEnable = stream->readFlag();
   shadowCanMove = stream->readFlag();
   shadowCanAnimate = stream->readFlag();
   shapeName = readName(stream);
   cloakTexName = readName(stream);

   mass = readIfDifferent(stream, d.mass);
   drag = readIfDifferent(stream, d.drag);
   density = readIfDifferent(stream, d.density);
   maxEnergy = readIfDifferent(stream, d.maxEnergy);
   cameraMaxDist = readIfDifferent(stream, d.cameraMaxDist);
   cameraMinDist = readIfDifferent(stream, d.cameraMinDist);
   cameraDefaultFov = readIfDifferent(stream, d.cameraDefaultFov);
   cameraMinFov = readIfDifferent(stream, d.cameraMinFov);
   cameraMaxFov = readIfDifferent(stream, d.cameraMaxFov);

   debrisShapeName = readName(stream);
   observeThroughObject = stream->readFlag();
   // The references are kept as plain ids here; preload looks up the objects.
   SimObjectId id = 0;
   GameBase::readDataBlockId(stream, &id);
   debrisID = S32(id);
   emap = stream->readFlag();
   isInvincible = stream->readFlag();
   renderWhenDestroyed = stream->readFlag();
   GameBase::readDataBlockId(stream, &id);
   explosionID = S32(id);
   GameBase::readDataBlockId(stream, &id);
   underwaterExplosionID = S32(id);
   inheritEnergyFromMount = stream->readFlag();
   firstPersonOnly = stream->readFlag();
   useEyePoint = stream->readFlag();
}

//--- deploy checks -----------------------------------------------------------------------------------

bool ShapeBaseData::checkDeployPos(const MatrixF& transform) const
{
   TSShape* s = shape;
   if (!s)
      return false;
   const Box3F& bounds = s->bounds;
   const Point3F center = bounds.getCenter();
   // The box is moved so that its centre is the origin, which means the transform places the
   // centre of the shape, not its own origin. Bounds from (0,0,0) to (2,4,6) become (-1,-2,-3) to
   // (1,2,3).
   const Box3F local(bounds.min - center, bounds.max - center);
   Box3F world = local;
   transform.mul(world);

   EarlyOutPolyList list;
   const Point3F one(1.0f, 1.0f, 1.0f);
   // Each face plane passes through the corner it touches, min for the negative sides and max for
   // the positive ones, with its normal pointing out of the box.
   const PlaneF faces[6] = {
      PlaneF(local.min, VectorF(-1.0f, 0.0f, 0.0f)), PlaneF(local.max, VectorF(0.0f, 1.0f, 0.0f)),
      PlaneF(local.max, VectorF(1.0f, 0.0f, 0.0f)),  PlaneF(local.min, VectorF(0.0f, -1.0f, 0.0f)),
      PlaneF(local.min, VectorF(0.0f, 0.0f, -1.0f)), PlaneF(local.max, VectorF(0.0f, 0.0f, 1.0f)),
   };
   // The world box is aligned to the axes and grows when the shape is turned: a 2 by 2 base turned
   // by 45 degrees needs about 2.83 each way. The transformed planes describe the turned box
   // itself, so geometry in the extra corners need not block the spot.
   for (const PlaneF& face : faces)
   {
      PlaneF placed;
      transform.mulPlane(one, face, &placed);
      list.mPlaneList.push_back(placed);
   }
   gServerContainer.fillPolyList(world, InteriorObjectType | StaticShapeObjectType, &list);
   return list.isEmpty();
}

// Builds a frame whose z axis is the surface normal and whose origin is the position. On flat
// ground, with a normal of (0,0,1), the axes come out unrotated.
MatrixF ShapeBaseData::getDeployTransform(const Point3F& position, const Point3F& normal)
{
   Point3F n = normal;
   const F32 length = n.len();
   // A zero normal would divide by zero.
   if (length > 0.0f)
      n *= 1.0f / length;
   Point3F t;
   // Both forms are perpendicular to n, and the test avoids the one that would vanish: for (0,0,1)
   // the second form would be (0,0,0), while the first gives (1,0,0). For (1,0,0) the second gives
   // (0,1,0).
   if (std::fabs(n.z) > std::fabs(n.x) && std::fabs(n.z) > std::fabs(n.y))
      t.set(n.z, 0.0f, -n.x);
   else
      t.set(-n.y, n.x, 0.0f);
   MatrixF m(true);
   m.setColumn(0, t);
   m.setColumn(1, mCross(n, t));
   m.setColumn(2, n);
   m.setColumn(3, position);
   return m;
}

//--- script methods ----------------------------------------------------------------------------------

namespace
{
   // Reads position, rotation axis and angle, in that order. Scanning stops at the first number it
   // can't read and leaves the rest at their defaults, so a bare position means no rotation.
   MatrixF parseTransform(const char* text)
   {
      F32 v[7] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };
      Str::scan(text, "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
      MatrixF m(true);
      AngAxisF(Point3F(v[3], v[4], v[5]), v[6]).setMatrix(&m);
      // The position goes in after setMatrix, so nothing that call writes can replace it.
      m.setColumn(3, Point3F(v[0], v[1], v[2]));
      return m;
   }
}

ConsoleMethod(ShapeBaseData, checkDeployPos, bool, 3, 3, "(Transform xform)")
{
   // argv[0] is the method name and argv[1] the object, so the first script argument is argv[2];
   // the count of 3 includes all of them.
   return object->checkDeployPos(parseTransform(argv[2]));
}

ConsoleMethod(ShapeBaseData, getDeployTransform, const char*, 4, 4, "(Point3F pos, Point3F normal)")
{
   // Text that can't be read leaves the origin as position and straight up as normal.
   Point3F pos(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 1.0f);
   Str::scan(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
   Str::scan(argv[3], "%g %g %g", &normal.x, &normal.y, &normal.z);
   const MatrixF m = ShapeBaseData::getDeployTransform(pos, normal);
   const AngAxisF aa(m);
   char* buffer = Con::getReturnBuffer(200);
   // The text has the same seven-number layout that parseTransform reads, so script can hand the
   // result straight to checkDeployPos. Seven %g numbers with their spaces fit well within 200
   // characters.
   Str::format(buffer, 200, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
   return buffer;
}
