// Lightning, its datablock and its strike event.
//
// Datablock (LightningData::packData, after GameBaseData's):
//   8 x flag [thunder sound id - 3   10 bits]
//   8 x strike texture name          string, at most 255 characters
//   flag [strike sound id - 3        10 bits]
//
// Ghost update (Lightning::packUpdate, after GameBase's):
//   flag (first or edited update): position x y z, scale x y z, strikeWidth, chanceToHitTarget,
//        strikeRadius, boltStartRadius, color r g b, fadeColor r g b (raw F32 each),
//        useFog (one byte), strikesPerMinute (32 bits)
//
// LightningStrikeEvent (server to client):
//   flag: lightning ghost index   13 bits (below 4096)
//         x, y                    BitStream floats, 10 bits each (fractions of the area)
//         flag: target ghost index 13 bits (below 4096)
#include "fx/lightning.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/boltRenderPass.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mRandomGenerator.h"
#include "math/mathUtils.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "terrain/terrainBlock.h"

IMPLEMENT_CO_DATABLOCK_V1(LightningData);
IMPLEMENT_CO_NETOBJECT_V1(Lightning);
IMPLEMENT_CO_SERVEREVENT_V1(LightningStrikeEvent);

namespace
{
   constexpr U32 GhostIndexBits = 13;
   // What a strike may single out and damage on the server. GroundMask below is for clients, which
   // use it to find the height where an untargeted bolt ends; it includes water, so such a bolt
   // can stop at the surface.
   constexpr U32 TargetMask = PlayerObjectType | VehicleObjectType | DamagableItemObjectType;
   constexpr U32 GroundMask = StaticObjectType | InteriorObjectType | TerrainObjectType | WaterObjectType;
   // World units per second; queueThunder divides the distance by it to get the delay.
   constexpr F32 SoundSpeed = 330.0f;
   /// Chooses thunder sounds on each client; made at first use, after the script generator took
   /// its seed.
   MRandomLCG& thunderRandom()
   {
      static MRandomLCG generator;
      return generator;
   }

   // Picks a random unit direction between thetaMin and thetaMax degrees away from the axis, at
   // any angle around it.
   Point3F randomCone(const Point3F& axis, F32 thetaMin, F32 thetaMax)
   {
      Point3F out;
      MathUtils::randomDirectionInCone(out, axis, thetaMin, thetaMax, 0.0f, 360.0f);
      return out;
   }

   /// The centre of the object's box, scaled and taken to the world (its world box may lag behind).
   Point3F boxCentre(SceneObject* object)
   {
      const Point3F& scale = object->getScale();
      const Point3F middle = object->getObjBox().getCenter();
      // The object box is unscaled, so the scale goes on first and the transform after it. The
      // other order would stretch a rotated object along the world's axes instead of its own.
      Point3F centre(middle.x * scale.x, middle.y * scale.y, middle.z * scale.z);
      object->getTransform().mulP(centre);
      return centre;
   }

   /// A ghost index as the strike events write it, checked against the ghost table's size: 13 bits
   /// reach past it, and a read past it would leave the table.
   NetObject* readGhost(NetConnection* conn, BitStream* stream, const char* what)
   {
      const U32 index = stream->readInt(GhostIndexBits);
      if (!stream->isValid())
         return nullptr;
      if (index >= NetConnection::MaxGhostCount)
      {
         Con::errorf("LightningStrikeEvent::unpack: %s ghost index %u is out of range", what, index);
         NetConnection::setLastError("Invalid packet LightningStrikeEvent::unpack()");
         return nullptr;
      }
      return conn ? conn->resolveGhost(S32(index)) : nullptr;
   }

   void playAt(AudioProfile* profile, const Point3F& point)
   {
      if (!profile)
         return;
      MatrixF at(true);
      at.setPosition(point);
      alxPlayProfile(profile, &at);
   }
}

//--- the datablock -------------------------------------------------------------------------------------

LightningData::LightningData()
{
   // Names start as the string table's empty entry and sound ids as -1, which onAdd reads as "no
   // sound was sent".
   for (U32 i = 0; i < MaxTextures; i++)
      strikeTextures[i] = gStringTable->insert("");
   for (S32& id : thunderSoundIds)
      id = -1;
}

void LightningData::declareFields()
{
   Parent::declareFields();
   addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, LightningData));
   addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, LightningData), MaxThunders);
   addField("strikeTextures", TypeString, Offset(strikeTextures, LightningData), MaxTextures);
}

// Turns the sound ids read by unpackData into profile pointers. A pointer that is already set wins
// over its id. An id that names no audio profile is only logged: the datablock still registers and
// that sound stays null, which the playing code accepts.
bool LightningData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   for (U32 i = 0; i < MaxThunders; i++)
      if (!thunderSounds[i] && thunderSoundIds[i] != -1)
      {
         thunderSounds[i] = dynamic_cast<AudioProfile*>(Sim::findObjectById(SimObjectId(thunderSoundIds[i])));
         if (!thunderSounds[i])
            Con::errorf("LightningData::onAdd: Invalid packet, bad datablockId(sound: %d", thunderSoundIds[i]);
      }
   if (!strikeSound && strikeSoundId != -1)
   {
      strikeSound = dynamic_cast<AudioProfile*>(Sim::findObjectById(SimObjectId(strikeSoundId)));
      if (!strikeSound)
         Con::errorf("LightningData::onAdd: Invalid packet, bad datablockId(sound: %d", strikeSoundId);
   }
   return true;
}

bool LightningData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // Closes the gaps in the sound list: sounds in slots 0, 3 and 5 move to 0, 1 and 2, and
   // numThunders becomes 3. playThunder picks an index below numThunders and relies on there being
   // no holes. Writing in place works because the write index never passes the read index.
   numThunders = 0;
   for (U32 i = 0; i < MaxThunders; i++)
      if (thunderSounds[i])
         thunderSounds[numThunders++] = thunderSounds[i];
   for (U32 i = numThunders; i < MaxThunders; i++)
      thunderSounds[i] = nullptr;
   if (server)
      return true;
   // A texture missing while the client may still ask for it fails the preload, so that it is.
   const U32 mark = NetConnection::missingFilesMark();
   bool lacksTexture = false;
   for (U32 i = 0; i < MaxTextures; i++)
   {
      // Cleared first, so that a repeated preload with an empty or refused name does not keep the
      // texture of an earlier one.
      textures[i] = TextureHandle();
      const char* name = strikeTextures[i];
      if (!name || !name[0])
         continue;
      // The name comes from the server: only the game's own tree may be read.
      if (!ResourceManager::isValidWriteFileName(name))
      {
         Con::errorf("LightningData: refused the texture name '%s'", name);
         continue;
      }
      textures[i] = TextureHandle(name, HeldMipTexture, false);
      lacksTexture = lacksTexture || !textures[i];
   }
   return !(lacksTexture && NetConnection::lacksFilesSince(mark));
}

// The order here must match unpackData item for item, as nothing in the stream marks which value
// comes next.
void LightningData::packData(BitStream* stream)
{
   Parent::packData(stream);
   for (AudioProfile* sound : thunderSounds)
      GameBase::writeDataBlockId(stream, sound);
   for (StringTableEntry name : strikeTextures)
      stream->writeString(name ? name : "");
   GameBase::writeDataBlockId(stream, strikeSound);
}

// Only ids are stored here; onAdd looks the profiles up later. Each id variable starts at 0, so a
// sound that was not sent ends up as -1.
void LightningData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   for (S32& id : thunderSoundIds)
   {
      SimObjectId read = 0;
      GameBase::readDataBlockId(stream, &read);
      id = read ? S32(read) : -1;
   }
   char name[256];
   for (StringTableEntry& texture : strikeTextures)
   {
      stream->readString(name);
      texture = gStringTable->insert(name);
   }
   SimObjectId read = 0;
   GameBase::readDataBlockId(stream, &read);
   strikeSoundId = read ? S32(read) : -1;
}

//--- bolts ---------------------------------------------------------------------------------------------

void BoltPath::scatter()
{
   // Held to what the points hold and what the step divides by; a cone of 90 degrees would
   // divide by a cosine of 0.
   count = std::clamp(count, 2u, U32(MaxPoints));
   Point3F span = end - start;
   const F32 length = span.isZero() ? 0.0f : span.len();
   // The shortest step would just reach the end along a straight line; the longest makes up for a
   // step turned by the full angle. For 90 units, 10 points and 30 degrees the steps run from 10
   // to 10 / 0.866, about 11.5.
   const F32 minStep = length / F32(count - 1);
   const F32 maxStep = minStep / std::max(std::cos(maxAngle * 0.017453292f), 0.01f);
   span.normalizeSafe();
   points[0].position = start;
   points[0].direction = span;
   for (U32 i = 1; i + 1 < count; i++)
   {
      // Bolts are drawn on clients: the effects' generator, so their shapes cannot shift the simulation's numbers.
      const F32 step = minStep + gEffectRandGen.randF() * (maxStep - minStep);
      const Point3F direction = randomCone(points[i - 1].direction, 0.0f, maxAngle);
      points[i].position = points[i - 1].position + direction * step;
      Point3F toEnd = end - points[i].position;
      toEnd.normalizeSafe();
      points[i].direction = toEnd;
   }
   // The last point is set exactly rather than stepped to, so the bolt meets its target however
   // the inner points wandered. The final segment takes up whatever distance is left.
   points[count - 1].position = end;
   points[count - 1].direction = span;
}

// The caller must set the ends, node counts and angles first. The main path gives the coarse
// shape, and each of its segments is then scattered again into a fine path, which is what gets
// drawn.
void StrikeBolt::build()
{
   mainPath.start = start;
   mainPath.end = end;
   mainPath.count = numMajorNodes;
   mainPath.maxAngle = maxMajorAngle;
   mainPath.scatter();
   buildFinePaths();
}

// Makes one fine path per main segment, each starting exactly where the one before it ended. With
// 10 major nodes that is 9 paths. Calling it again gives new small jitter along the same main
// path.
void StrikeBolt::buildFinePaths()
{
   finePaths.clear();
   for (U32 i = 0; i + 1 < mainPath.count; i++)
   {
      BoltPath path;
      path.start = mainPath.points[i].position;
      path.end = mainPath.points[i + 1].position;
      path.count = numMinorNodes;
      path.maxAngle = maxMinorAngle;
      path.scatter();
      finePaths.push_back(path);
   }
}

// Needs a built main path. A segment passes this roll about 3 times in 10 and addBranch's own roll
// 7 times in 10, so a bolt with 9 segments starts about two branches on average (9 x 0.3 x 0.7 =
// 1.9).
void StrikeBolt::seedBranches()
{
   for (U32 i = 0; i + 1 < mainPath.count; i++)
   {
      if (gEffectRandGen.randF() > 0.3f)
         continue;
      const Point3F& from = mainPath.points[i].position;
      Point3F direction = mainPath.points[i + 1].position - from;
      const F32 length = direction.len();
      direction.normalizeSafe();
      const Point3F turned = randomCone(direction, 20.0f, 40.0f);
      // The branch is 0.5 to 1.5 times as long as its segment and leaves it at 20 to 40 degrees.
      addBranch(from, from + turned * (gEffectRandGen.randF() + 0.5f) * length, 4, width * 0.3f);
   }
}

// Adds one branch and tries two more from its tip, with depth falling by one each time, which is
// what ends the recursion. From depth 4 a single seed gives at most 1 + 2 + 4 + 8 = 15 branches.
// They are all kept in this bolt's flat list, not nested in each other.
void StrikeBolt::addBranch(const Point3F& from, const Point3F& to, U32 depth, F32 branchWidth)
{
   if (depth == 0 || gEffectRandGen.randF() > 0.7f)
      return;
   Point3F direction = to - from;
   const F32 length = direction.len();
   direction.normalizeSafe();
   auto branch = std::make_unique<StrikeBolt>();
   branch->start = from;
   branch->end = to;
   // Each generation is 0.3 times as wide as the last, but never below 0.75: a bolt 10 wide gives
   // branches of 3, then 0.9, then 0.75.
   branch->width = std::max(branchWidth, 0.75f);
   branch->numMajorNodes = 3;
   branch->maxMajorAngle = 30.0f;
   branch->numMinorNodes = 3;
   branch->maxMinorAngle = 10.0f;
   // Branches are never aged themselves. They are shown from the start, and the owning bolt's draw
   // decides when they appear and passes its fading state on to them.
   branch->visible = true;
   branch->build();
   // Read before the move below, which leaves branch null.
   const F32 nextWidth = branch->width * 0.3f;
   branches.push_back(std::move(branch));
   for (U32 i = 0; i < 2; i++)
   {
      const Point3F turned = randomCone(direction, 10.0f, 45.0f);
      addBranch(to, to + turned * (gEffectRandGen.randF() + 0.5f) * length, depth - 1, nextWidth);
   }
}

// Runs one clock for two phases: first the wait for startDelay while hidden, then the time since
// the bolt appeared.
void StrikeBolt::age(F32 dt)
{
   elapsed += dt;
   if (elapsed > fadeTime)
   {
      fading = true;
      fadeFraction = elapsed / lifetime + fadeTime / lifetime;
   }
   if (elapsed > startDelay && !visible)
   {
      // The delay can be longer than fadeTime (up to 0.25 against 0.2 seconds), so a hidden bolt
      // may already be marked as fading. Clearing the flag and restarting the clock gives each
      // bolt its full bright time whatever its delay.
      visible = true;
      fading = false;
      elapsed = 0.0f;
   }
}

U32 StrikeBolt::countBolts() const
{
   U32 count = 1;
   for (const auto& branch : branches)
      count += branch->countBolts();
   return count;
}

namespace
{
   /// One path into the open triangle strip: two vertices per point across the view.
   void drawPath(const BoltPath& path, const Point3F& camera, F32 width, bool last, const SceneState* fogState)
   {
      // Every path but the last leaves out its final point, because the next path begins at that
      // same position. Nine paths of 4 points give 8 x 3 + 4 = 28 points, or 56 vertices, in one
      // unbroken strip.
      const U32 n = last ? path.count : path.count - 1;
      for (U32 i = 0; i < n; i++)
      {
         const Point3F& p = path.points[i].position;
         // The last point has no successor and uses the segment leading to it. That needs at least
         // two points, which scatter guarantees.
         Point3F direction = i + 1 < path.count ? path.points[i + 1].position - p : p - path.points[i - 1].position;
         direction.normalizeSafe();
         // The cross product of the view ray and the bolt's direction lies across both, so the
         // flat strip keeps its broad side to the camera.
         Point3F side = mCross(p - camera, direction);
         side.normalizeSafe();
         side *= width / 2;
         if (fogState)
         {
            // Fogged by its own distance: linear fog from 0 to 1 takes the amount as it is.
            const Point3F offset = p - camera;
            glFogCoordfEXT(fogState->getHazeAndFog(offset.len(), offset.z));
         }
         const Point3F a = p - side, b = p + side;
         glTexCoord2f(F32(i), 1.0f);
         glVertex3f(a.x, a.y, a.z);
         glTexCoord2f(F32(i), 0.0f);
         glVertex3f(b.x, b.y, b.z);
      }
   }
}

void StrikeBolt::draw(const Point3F& camera, const SceneState* fogState)
{
   if (!visible)
      return;
   // A bright bolt gets new fine paths at every draw, which makes it flicker. Once it fades, the
   // last shape is kept.
   if (!fading)
      buildFinePaths();
   glBegin(GL_TRIANGLE_STRIP);
   for (size_t i = 0; i < finePaths.size(); i++)
      drawPath(finePaths[i], camera, width, i + 1 == finePaths.size(), fogState);
   // The strip has to be closed before the branches draw, since each opens its own and glBegin
   // cannot be nested.
   glEnd();
   for (auto& branch : branches)
   {
      branch->fading = fading;
      branch->draw(camera, fogState);
   }
}

//--- the strike event ----------------------------------------------------------------------------------

void LightningStrikeEvent::pack(NetConnection* conn, BitStream* stream)
{
   const S32 index = lightning && conn ? conn->getGhostIndex(lightning) : -1;
   if (!stream->writeFlag(index >= 0))
      return;
   stream->writeInt(U32(index), GhostIndexBits);
   stream->writeFloat(x, 10);
   stream->writeFloat(y, 10);
   const S32 targetIndex = target ? conn->getGhostIndex(target) : -1;
   if (stream->writeFlag(targetIndex >= 0))
      stream->writeInt(U32(targetIndex), GhostIndexBits);
}

void LightningStrikeEvent::unpack(NetConnection* conn, BitStream* stream)
{
   if (!stream->readFlag())
      return;
   // The fractions are read even when the ghost was not found, to keep the stream in step for what
   // follows. process then ignores an event without a lightning object.
   lightning = dynamic_cast<Lightning*>(readGhost(conn, stream, "lightning"));
   x = stream->readFloat(10);
   y = stream->readFloat(10);
   if (stream->readFlag())
   {
      target = dynamic_cast<SceneObject*>(readGhost(conn, stream, "target"));
      if (!target && stream->isValid())
         Con::errorf("LightningStrikeEvent::unpack: could not resolve target ghost properly");
   }
}

void LightningStrikeEvent::process(NetConnection*)
{
   if (lightning)
      lightning->onStrikeEvent(this);
}

//--- the object ----------------------------------------------------------------------------------------

Lightning::Lightning()
{
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= StaticObjectType | EnvironmentObjectType;
   // The scale is the size of the storm area in world units, because onAdd gives the object a box
   // one unit wide on each axis.
   mObjScale.set(512.0f, 512.0f, 300.0f);
}

Lightning::~Lightning() = default;

void Lightning::declareFields()
{
   Parent::declareFields();
   addGroup("Strikes");
   addField("strikesPerMinute", TypeS32, Offset(strikesPerMinute, Lightning));
   addField("strikeWidth", TypeF32, Offset(strikeWidth, Lightning));
   addField("strikeRadius", TypeF32, Offset(strikeRadius, Lightning));
   endGroup("Strikes");
   addGroup("Colors");
   addField("color", TypeColorF, Offset(color, Lightning));
   addField("fadeColor", TypeColorF, Offset(fadeColor, Lightning));
   endGroup("Colors");
   addGroup("Bolts");
   addField("chanceToHitTarget", TypeF32, Offset(chanceToHitTarget, Lightning));
   addField("boltStartRadius", TypeF32, Offset(boltStartRadius, Lightning));
   addField("useFog", TypeBool, Offset(useFog, Lightning));
   endGroup("Bolts");
}

bool Lightning::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Centred on the position, so the area reaches half the scale to each side. The strike code
   // relies on this when it works out points, top and bottom.
   mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
   updateWorldBox();
   addToScene();
   return true;
}

void Lightning::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

bool Lightning::onNewDataBlock(GameBaseData* dataBlock)
{
   // A datablock of another type leaves mLightningData null and fails the call. The code that
   // plays sounds or picks the texture checks for null.
   mLightningData = dynamic_cast<LightningData*>(dataBlock);
   if (!mLightningData || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

U32 Lightning::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & (InitialUpdateMask | EditedMask)))
   {
      const Point3F position = getPosition();
      const Point3F& scale = getScale();
      // unpackUpdate reads these sixteen values back by position in an array, so a change in order
      // or number must be made in both places. Alpha is not sent; the client sets it to 1.
      for (F32 value : { position.x, position.y, position.z, scale.x, scale.y, scale.z, strikeWidth, chanceToHitTarget,
                         strikeRadius, boltStartRadius, color.red, color.green, color.blue, fadeColor.red,
                         fadeColor.green, fadeColor.blue })
         stream->write(value);
      stream->write(U8(useFog));
      stream->write(strikesPerMinute);
   }
   return retMask;
}

void Lightning::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   F32 values[16];
   for (F32& value : values)
      stream->read(&value);
   U8 fog = 0;
   S32 strikes = 0;
   stream->read(&fog);
   stream->read(&strikes);
   // Everything is read into locals first, so an update that breaks off early leaves the previous
   // settings untouched.
   if (!stream->isValid())
      return;
   // Taken as sent.
   Point3F position(values[0], values[1], values[2]);
   Point3F scale(values[3], values[4], values[5]);
   setPosition(position);
   Parent::setScale(scale);
   strikeWidth = values[6];
   chanceToHitTarget = values[7];
   strikeRadius = values[8];
   boltStartRadius = values[9];
   color = ColorF(values[10], values[11], values[12], 1.0f);
   fadeColor = ColorF(values[13], values[14], values[15], 1.0f);
   useFog = fog != 0;
   strikesPerMinute = strikes;
   // Before registration there is no need for this, as onAdd computes the world box itself.
   if (isProperlyAdded())
      updateWorldBox();
}

//--- server strikes ------------------------------------------------------------------------------------

void Lightning::processTick(const Move* move)
{
   Parent::processTick(move);
   if (isGhost())
      return;
   // Zero turns timed strikes off and also keeps the division below from dividing by zero.
   if (strikesPerMinute == 0)
      return;
   // Milliseconds between strikes: 12 per minute gives 5000. At 32 ms per tick the timer first
   // passes that on tick 157 with 5024, and the 24 left over count towards the next strike, so the
   // average rate holds. One tick makes at most one strike.
   const U32 interval = U32(S32(60.0 / F64(U32(strikesPerMinute)) * 1000.0));
   mStrikeTimer += 32;
   if (mStrikeTimer > interval)
   {
      strikeRandomPoint();
      mStrikeTimer -= interval;
   }
}

// Leaves the damage itself to the datablock's applyDamage script method, passing both ids, the
// centre of the target's box and an upward vector as strings.
void Lightning::damage(SceneObject* target)
{
   if (!mDataBlock)
      return;
   const Point3F centre = boxCentre(target);
   char ownId[16], targetId[16], position[96];
   std::snprintf(ownId, sizeof(ownId), "%u", getId());
   std::snprintf(targetId, sizeof(targetId), "%u", target->getId());
   std::snprintf(position, sizeof(position), "%g %g %g", centre.x, centre.y, centre.z);
   Con::executef(mDataBlock, "applyDamage", ownId, targetId, position, "0 0 1");
}

// Server side of a strike: picks a random point in the area, looks for something exposed near it,
// may damage it, then tells the clients. The clients receive fractions of the area rather than a
// world position and work out the same point from their own copy of position and scale.
void Lightning::strikeRandomPoint()
{
   if (isGhost())
      return;
   const F32 a = gRandGen.randF();
   const F32 b = gRandGen.randF();
   const Point3F position = getPosition();
   const Point3F& scale = getScale();
   const Point3F point(position.x + b * scale.x - scale.x / 2, position.y + a * scale.y - scale.y / 2, 0.0f);
   const F32 top = position.z + scale.z / 2, bottom = position.z - scale.z / 2;

   Container* container = getContainer() ? getContainer() : &gServerContainer;
   std::vector<SceneObject*> found;
   // A square column around the point, as high as the whole area. It only gathers candidates by
   // their boxes; the ray test below decides which of them count.
   const Box3F query(point.x - strikeRadius, point.y - strikeRadius, bottom, point.x + strikeRadius,
                     point.y + strikeRadius, top);
   container->findObjects(
      query, TargetMask,
      [](SceneObject* object, void* key) { static_cast<std::vector<SceneObject*>*>(key)->push_back(object); }, &found);

   SceneObject* best = nullptr;
   F32 bestZ = 0.0f;
   for (SceneObject* object : found)
   {
      const Point3F centre = boxCentre(object);
      RayInfo info;
      // Only an object nothing covers: the first thing the downward ray meets.
      if (!container->castRay(Point3F(centre.x, centre.y, top), Point3F(centre.x, centre.y, bottom), 0xFFFFFFFF,
                              &info) ||
          info.object != object)
         continue;
      // The candidate with the highest centre wins; on a tie the first one found stays.
      if (!best || centre.z > bestZ)
         best = object, bestZ = centre.z;
   }

   SceneObject* target = nullptr;
   // The chance is rolled only when there is a candidate, so an empty column uses no number from
   // the simulation's generator.
   if (best && gRandGen.randF() <= chanceToHitTarget)
   {
      GameBase* game = dynamic_cast<GameBase*>(best);
      // A player nobody controls is spared. The next highest object is not tried instead; the bolt
      // goes to the random point without a target.
      const bool uncontrolledPlayer = (best->getTypeMask() & PlayerObjectType) && game && !game->getControllingClient();
      if (!uncontrolledPlayer)
      {
         damage(best);
         target = best;
      }
   }
   sendStrike(b, a, target);
}

// Shows a strike without looking for a target, so nothing is damaged.
void Lightning::warningFlashes()
{
   if (isGhost())
      return;
   const F32 a = gRandGen.randF();
   const F32 b = gRandGen.randF();
   sendStrike(b, a, nullptr);
}

void Lightning::sendStrike(F32 fractionX, F32 fractionY, SceneObject* target)
{
   // Counted even when there are no clients to tell.
   mStrikeCount++;
   SimGroup* clients = Sim::getClientGroup();
   if (!clients)
      return;
   for (SimObject* member : *clients)
   {
      NetConnection* conn = dynamic_cast<NetConnection*>(member);
      if (!conn)
         continue;
      // One event per connection, as pack writes that connection's own ghost indices.
      LightningStrikeEvent* event = new LightningStrikeEvent;
      event->lightning = this;
      event->x = fractionX;
      event->y = fractionY;
      event->target = target;
      conn->postNetEvent(event);
   }
}

//--- client strikes ------------------------------------------------------------------------------------

void Lightning::onStrikeEvent(const LightningStrikeEvent* event)
{
   auto strike = std::make_unique<LightningStrike>();
   // Past the total of live bolts, strikes go unseen and unheard: a server's strikes cannot take
   // all of a client's memory and processor.
   if (!strike->budget.take(ContentBudget::LightningBolts, true, 3))
      return;
   const Point3F position = getPosition();
   const Point3F& scale = getScale();
   const F32 top = position.z + scale.z / 2, bottom = position.z - scale.z / 2;
   Point3F point;
   if (event->target)
      point = boxCentre(event->target);
   else
   {
      // The server's own formula: with the area at x 100, 512 wide, a fraction of 0.25 gives 128 +
      // 100 - 256 = -28. The event carries no height, so it is found here: first by a ray down
      // through the area, then from the terrain's height at that spot, and otherwise it stays 0.
      point.x = event->x * scale.x + position.x - scale.x / 2;
      point.y = event->y * scale.y + position.y - scale.y / 2;
      point.z = 0.0f;
      RayInfo info;
      Container* container = getContainer() ? getContainer() : &gClientContainer;
      if (container->castRay(Point3F(point.x, point.y, top), Point3F(point.x, point.y, bottom), GroundMask, &info))
         point.z = info.point.z;
      else if (TerrainBlock* terrain =
                  gClientSceneGraph ? dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain()) : nullptr)
      {
         // The terrain takes heights by its own coordinates, so the point is converted first.
         Point3F local = point;
         terrain->getWorldToObj().mulP(local);
         F32 height = 0.0f;
         if (terrain->getHeight(Point2F(local.x, local.y), &height))
            point.z = height;
      }
   }
   strike->x = point.x;
   strike->y = point.y;
   strike->point = point;

   for (StrikeBolt& bolt : strike->bolts)
   {
      // Each bolt starts somewhere in a square around the strike point at the top of the area, and
      // they all meet at the same end. With a radius of 20, a roll of 0.75 gives 30 - 20 = 10
      // units off.
      const F32 dy = gEffectRandGen.randF() * 2 * boltStartRadius - boltStartRadius;
      const F32 dx = gEffectRandGen.randF() * 2 * boltStartRadius - boltStartRadius;
      bolt.start.set(point.x + dx, point.y + dy, top);
      bolt.end = point;
      bolt.width = strikeWidth;
      bolt.numMajorNodes = 10;
      bolt.maxMajorAngle = 30.0f;
      bolt.numMinorNodes = 4;
      bolt.maxMinorAngle = 15.0f;
      bolt.build();
      // Has to follow build, because branches grow from the main path's points.
      bolt.seedBranches();
      bolt.lifetime = 1.0f;
      bolt.fadeTime = 0.2f;
      bolt.startDelay = gEffectRandGen.randF() * 0.25f;
   }
   queueThunder(*strike);
   if (mLightningData)
      playAt(mLightningData->strikeSound, point);
   // Last, because the move empties the local pointer that the steps above still use.
   mStrikes.insert(mStrikes.begin(), std::move(strike));
}

void Lightning::playThunder()
{
   mThunderCount++;
   if (!mLightningData || mLightningData->numThunders == 0)
      return;
   // Uses its own generator, so the choice of sound does not disturb the simulation's numbers. The
   // sound is played without a position, unlike the strike sound.
   AudioProfile* sound = mLightningData->thunderSounds[thunderRandom().randI() % mLightningData->numThunders];
   if (sound)
      alxPlayProfile(sound);
}

// Delays thunder by the time sound needs to reach the camera, measured across the ground without
// height. A strike 990 units away is heard after 3 seconds; one nearer than about 10 units is
// heard at once. Without a server connection or a control camera there is no thunder.
void Lightning::queueThunder(const LightningStrike& strike)
{
   GameConnection* conn = GameConnection::getConnectionToServer();
   MatrixF eye;
   if (!mLightningData || mLightningData->numThunders == 0 || !conn || !conn->getControlCameraTransform(0.0f, &eye))
      return;
   const Point3F camera = eye.getPosition();
   const F32 dx = strike.x - camera.x, dy = strike.y - camera.y;
   const F32 seconds = std::sqrt(dx * dx + dy * dy) / SoundSpeed;
   // A distance that is no number (an area too vast for floats) thunders at once.
   if (!(seconds > 0.03f))
      playThunder();
   else
      mThunder.insert(mThunder.begin(), seconds);
}

void Lightning::advanceTime(F32 seconds)
{
   Parent::advanceTime(seconds);
   for (auto it = mStrikes.begin(); it != mStrikes.end();)
   {
      LightningStrike& strike = **it;
      for (StrikeBolt& bolt : strike.bolts)
         bolt.age(seconds);
      strike.currentAge += seconds;
      if (strike.currentAge > strike.deathAge)
         it = mStrikes.erase(it);
      else
         ++it;
   }
   // Each entry is the number of seconds left. erase returns the next entry, so the loop must not
   // step forward after it, or it would skip one.
   for (auto it = mThunder.begin(); it != mThunder.end();)
   {
      *it -= seconds;
      if (*it <= 0.0f)
      {
         it = mThunder.erase(it);
         playThunder();
      }
      else
         ++it;
   }
}

//--- drawing -------------------------------------------------------------------------------------------

bool Lightning::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // Every path returns false; the image reaches the scene through the insert call below.
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, true, SceneRenderImage::SortLast);
   return false;
}

void Lightning::renderObject(SceneState* state, SceneRenderImage*)
{
   if (mStrikes.empty())
      return;
   BoltRenderPass pass(state, this);
   pass.begin();
   const bool fog = useFog && gGLState.fogCoord && !gRendererPrefs.disableEXTFogCoord;
   if (fog)
   {
      glEnable(GL_FOG);
      // Takes the fog amount from the value drawPath sets at each vertex instead of from depth. It
      // is put back to depth after drawing, so later fogged objects are not affected.
      glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
      const ColorF& fogColor = state->getFogColor();
      const F32 colour[4] = { fogColor.red, fogColor.green, fogColor.blue, 0.5f };
      glFogfv(GL_FOG_COLOR, colour);
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, 0.0f);
      glFogf(GL_FOG_END, 1.0f);
   }
   const Point3F camera = state->getCameraPosition();
   const TextureHandle* texture = mLightningData ? &mLightningData->textures[0] : nullptr;
   for (auto& strike : mStrikes)
   {
      // Only the first texture is used; without one, name 0 binds no texture and the bolts are
      // drawn in plain colour.
      glBindTexture(GL_TEXTURE_2D, texture && *texture ? texture->getGLName() : 0);
      for (StrikeBolt& bolt : strike->bolts)
      {
         // The colour set here also covers the bolt's branches, since the drawing code sets none
         // of its own. Alpha is held at 0 once the fraction passes 1.
         if (bolt.fading)
            glColor4f(fadeColor.red, fadeColor.green, fadeColor.blue, std::max(0.0f, 1.0f - bolt.fadeFraction));
         else
            glColor4f(color.red, color.green, color.blue, color.alpha);
         bolt.draw(camera, fog ? state : nullptr);
      }
   }
   if (fog)
   {
      glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT);
      glDisable(GL_FOG);
   }
}

//--- script methods ------------------------------------------------------------------------------------

ConsoleMethod(Lightning, warningFlashes, void, 2, 2, "")
{
   object->warningFlashes();
}

ConsoleMethod(Lightning, strikeRandomPoint, void, 2, 2, "")
{
   // Strikes at once and leaves the strike timer alone, so the next timed strike comes when it
   // would have anyway.
   object->strikeRandomPoint();
}

ConsoleMethod(Lightning, strikeObject, void, 3, 3, "(ShapeBase id)")
{
   // The target is looked up and nothing further happens: strikes choose their own targets.
   (void)dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
}
