// Weather lightning, its datablock and its strike event.
//
// Datablock (WeatherLightningData::packData, after GameBaseData's):
//   6 bolt, 4 flash, 2 glow texture names   strings, at most 255 characters
//   flag [strike sound id - 3               10 bits]
//   4 x flag [thunder sound id - 3          10 bits]
//
// Ghost update (WeatherLightning::packUpdate, after GameBase's):
//   flag (first or edited update): position x y z, scale x y z, boltDeathAge (raw F32 each)
//
// WeatherLightningStrikeEvent (server to client):
//   flag: ghost index 13 bits (below 4096); x, y BitStream floats, 10 bits each
#include "fx/weatherLightning.h"

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlocks.h"
#include "audio/openAL.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/boltRenderPass.h"
#include "math/mRandomGenerator.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/netConnection.h"

// Turns random strike points chosen on the server into bolts, flashes and delayed thunder on the
// clients. The server's tick counts up to the strike interval, draws two fractions and posts them
// in an event to the connections in the client group. A client's copy of the object maps the
// fractions onto its box, casts a ray down to find the ground, and adds one entry to the bolt list
// and one to the thunder list. Frame time then ages both lists, and drawing reads the bolt list.
// Textures and sounds must be loaded and packed to the front of their arrays by the datablock's
// preload before a strike picks from them by index.
IMPLEMENT_CO_DATABLOCK_V1(WeatherLightningData);
IMPLEMENT_CO_NETOBJECT_V1(WeatherLightning);
IMPLEMENT_CO_SERVEREVENT_V1(WeatherLightningStrikeEvent);

namespace
{
   // The width used by both pack and unpack of the strike event; changing it on one side alone
   // would shift the reading of the two fractions that follow.
   constexpr U32 WeatherGhostIndexBits = 13;
   constexpr U32 WeatherGroundMask = StaticObjectType | TerrainObjectType | InteriorObjectType | WaterObjectType;
   // Distance units per second: a listener 660 units from the bolt hears its thunder after 2
   // seconds.
   constexpr F32 WeatherSoundSpeed = 330.0f;
   /// Server strike points and the clients' texture and sound choices; made at first use, after
   /// the script generator took its seed.
   MRandomLCG& weatherRandom()
   {
      static MRandomLCG generator;
      return generator;
   }

   Point3F alListenerPosition()
   {
      // Starts at the origin, so a listener query that writes nothing still gives a defined point.
      Point3F listener(0.0f, 0.0f, 0.0f);
      Audio::lock();
      AL::alGetListener3f(AL_POSITION, &listener.x, &listener.y, &listener.z);
      Audio::unlock();
      return listener;
   }

   /// Sorts the names so that the non-empty ones lead, case-insensitively ordered; their count.
   template <size_t N> U32 gatherNames(StringTableEntry (&names)[N])
   {
      // Null and empty names count as equal and go last. For example, {"", "b", "A"} becomes {"A",
      // "b", ""} and the count is 2. The array itself is reordered, so later packing and loading
      // see the sorted order.
      std::stable_sort(names, names + N,
                       [](StringTableEntry a, StringTableEntry b)
                       {
                          const bool aEmpty = !a || !a[0], bEmpty = !b || !b[0];
                          if (aEmpty != bEmpty)
                             return bEmpty;
                          return !aEmpty && Str::compareNoCase(a, b) < 0;
                       });
      U32 count = 0;
      while (count < N && names[count] && names[count][0])
         count++;
      return count;
   }

   // Clears the handles first, so a repeated preload starts afresh, then fills them without gaps.
   // If the second of three names fails, the third's texture lands in slot 1 and 2 is returned. A
   // handle's index therefore need not match its name's index.
   template <size_t N> U32 loadTextures(StringTableEntry (&names)[N], TextureHandle (&textures)[N])
   {
      const U32 named = gatherNames(names);
      U32 loaded = 0;
      for (U32 i = 0; i < N; i++)
         textures[i] = TextureHandle();
      for (U32 i = 0; i < named; i++)
      {
         // The name comes from the server: only the game's own tree may be read, others silently not.
         if (!ResourceManager::isValidWriteFileName(names[i]))
            continue;
         TextureHandle texture(names[i], HeldMipTexture, false);
         if (texture)
            textures[loaded++] = texture;
      }
      return loaded;
   }

   /// Null for a kind with no texture loaded.
   const TextureHandle* chooseTexture(const TextureHandle* textures, U32 count)
   {
      // The pointer refers to the datablock's own handle array, so it holds good just as long as
      // that datablock does, and reloading the array changes what it shows.
      const S32 index = WeatherLightning::chooseIndex(weatherRandom().randF(), count);
      return index < 0 ? nullptr : &textures[index];
   }

   // The texture must not be null; the callers test it first. Corners go round the edge of the
   // quad: the first two share one end of the texture's u axis and the last two the other, so for
   // a bolt u runs from top to ground and v across its width.
   void fanQuad(const TextureHandle* texture, const Point3F (&corners)[4])
   {
      static const F32 uv[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
      glBindTexture(GL_TEXTURE_2D, texture->getGLName());
      glBegin(GL_TRIANGLE_FAN);
      for (U32 i = 0; i < 4; i++)
      {
         glTexCoord2f(uv[i][0], uv[i][1]);
         glVertex3f(corners[i].x, corners[i].y, corners[i].z);
      }
      glEnd();
   }
}

// A replaceable function, so the listener's place can come from somewhere other than the audio
// library; a strike takes the origin if it is null.
Point3F (*WeatherLightning::smListenerPosition)() = alListenerPosition;

// Maps a fraction to an index by rounding up and stepping back one. With count 3, 0.4 gives
// ceil(1.2) - 1 = 1, and 1.0 gives 2. The upper clamp keeps the index inside the array, and -1 is
// kept for an empty array.
S32 WeatherLightning::chooseIndex(F32 r, U32 count)
{
   if (count == 0)
      return -1;
   // A fraction of 0 would give -1, which indexes nothing: it takes the first.
   return std::clamp(S32(std::ceil(r * F32(count))) - 1, 0, S32(count) - 1);
}

//--- the datablock -------------------------------------------------------------------------------------

WeatherLightningData::WeatherLightningData()
{
   const StringTableEntry empty = gStringTable->insert("");
   std::fill(std::begin(strikeTextureNames), std::end(strikeTextureNames), empty);
   std::fill(std::begin(flashTextureNames), std::end(flashTextureNames), empty);
   std::fill(std::begin(fuzzyTextureNames), std::end(fuzzyTextureNames), empty);
   // -1 marks a slot with no sound id, which onAdd then does not look up.
   std::fill(std::begin(thunderSoundIds), std::end(thunderSoundIds), -1);
}

void WeatherLightningData::declareFields()
{
   Parent::declareFields();
   addField("strikeTextures", TypeFilename, Offset(strikeTextureNames, WeatherLightningData), MaxStrikeTextures);
   addField("flashTextures", TypeFilename, Offset(flashTextureNames, WeatherLightningData), MaxFlashTextures);
   addField("fuzzyTextures", TypeFilename, Offset(fuzzyTextureNames, WeatherLightningData), MaxFuzzyTextures);
   addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, WeatherLightningData));
   addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, WeatherLightningData), MaxThunders);
}

bool WeatherLightningData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Ids matter just where the pointer is still unset, as after unpackData. A lookup that fails or
   // finds another type logs an error but does not stop the add; the datablock then goes without
   // that sound.
   if (!strikeSound && strikeSoundId != -1)
   {
      strikeSound = dynamic_cast<AudioProfile*>(Sim::findObjectById(SimObjectId(strikeSoundId)));
      if (!strikeSound)
         Con::errorf("WeatherLightningData::onAdd: Invalid packet, bad datablockId(sound: %d", strikeSoundId);
   }
   for (U32 i = 0; i < MaxThunders; i++)
      if (!thunderSounds[i] && thunderSoundIds[i] != -1)
      {
         thunderSounds[i] = dynamic_cast<AudioProfile*>(Sim::findObjectById(SimObjectId(thunderSoundIds[i])));
         if (!thunderSounds[i])
            Con::errorf("WeahterLightningData::onAdd: Invalid packet, bad datablockId(sound: %d", thunderSoundIds[i]);
      }
   return true;
}

// The server just orders its names, while a client also loads the textures. Both then close the
// gaps in the thunder list. It can be run again after a failure, since loading resets the handles
// and sorting sorted names changes nothing.
bool WeatherLightningData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   if (server)
   {
      gatherNames(strikeTextureNames);
      gatherNames(flashTextureNames);
      gatherNames(fuzzyTextureNames);
   }
   else
   {
      // A texture missing while the client may still ask for it fails the preload, so that it is.
      const U32 mark = NetConnection::missingFilesMark();
      // Loading sorts the names as well, so the gatherNames calls below find them in order and
      // serve as a count of what was asked for.
      numStrikeTextures = loadTextures(strikeTextureNames, strikeTextures);
      numFlashTextures = loadTextures(flashTextureNames, flashTextures);
      numFuzzyTextures = loadTextures(fuzzyTextureNames, fuzzyTextures);
      const bool lacksTexture = numStrikeTextures < gatherNames(strikeTextureNames) ||
                                numFlashTextures < gatherNames(flashTextureNames) ||
                                numFuzzyTextures < gatherNames(fuzzyTextureNames);
      // Both conditions are needed: a texture that failed for a reason other than a file recorded
      // missing since the mark does not fail the preload, and the datablock goes on with the
      // textures it has.
      if (lacksTexture && NetConnection::lacksFilesSince(mark))
         return false;
   }
   // Moves the sounds that are set to the front in place; the write index never passes the read
   // index, so nothing unread is overwritten. Strikes depend on this, as they pick an index below
   // numThunders.
   numThunders = 0;
   for (U32 i = 0; i < MaxThunders; i++)
      if (thunderSounds[i])
         thunderSounds[numThunders++] = thunderSounds[i];
   for (U32 i = numThunders; i < MaxThunders; i++)
      thunderSounds[i] = nullptr;
   return true;
}

// The order and number of writes must match unpackData exactly, since the stream carries no field
// names. Unset names go out as empty strings, so the number of strings is fixed.
void WeatherLightningData::packData(BitStream* stream)
{
   Parent::packData(stream);
   for (StringTableEntry name : strikeTextureNames)
      stream->writeString(name ? name : "");
   for (StringTableEntry name : flashTextureNames)
      stream->writeString(name ? name : "");
   for (StringTableEntry name : fuzzyTextureNames)
      stream->writeString(name ? name : "");
   GameBase::writeDataBlockId(stream, strikeSound);
   for (AudioProfile* sound : thunderSounds)
      GameBase::writeDataBlockId(stream, sound);
}

void WeatherLightningData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Holds the longest string the format allows, 255 characters, and its terminator.
   char name[256];
   auto readNames = [&](StringTableEntry* names, U32 count)
   {
      for (U32 i = 0; i < count; i++)
      {
         stream->readString(name);
         names[i] = gStringTable->insert(name);
      }
   };
   readNames(strikeTextureNames, MaxStrikeTextures);
   readNames(flashTextureNames, MaxFlashTextures);
   readNames(fuzzyTextureNames, MaxFuzzyTextures);
   // Zero stands for no sound while reading and is turned into -1, the mark onAdd tests. The ids
   // cannot become pointers here; onAdd looks them up.
   SimObjectId id = 0;
   GameBase::readDataBlockId(stream, &id);
   strikeSoundId = id ? S32(id) : -1;
   for (S32& thunder : thunderSoundIds)
   {
      id = 0;
      GameBase::readDataBlockId(stream, &id);
      thunder = id ? S32(id) : -1;
   }
}

//--- a bolt --------------------------------------------------------------------------------------------

F32 WeatherBolt::boltAlpha() const
{
   const F32 third = flashDuration / 3;
   if (age < third)
      return std::cbrt(age / third);
   if (age < 2 * third)
      return 1.0f;
   return 1.0f - (age - 2 * third) / third;
}

// Climbs evenly to 1 at half of flashDuration, then drops to 0 within the next sixth. With a
// duration of 0.9 the peak is at 0.45, age 0.525 gives 0.5, and from 0.6 on it is exactly 0, which
// renderObject tests to skip the glow.
F32 WeatherBolt::glowAlpha() const
{
   const F32 half = flashDuration / 2;
   if (age < half)
      return age / half;
   if (age < 2 * flashDuration / 3)
      return 1.0f - (age - half) / (flashDuration / 6);
   return 0.0f;
}

//--- the strike event ----------------------------------------------------------------------------------

void WeatherLightningStrikeEvent::pack(NetConnection* conn, BitStream* stream)
{
   // A client that holds no ghost of this object gets a lone false flag, and its process call then
   // does nothing.
   const S32 index = lightning && conn ? conn->getGhostIndex(lightning) : -1;
   if (!stream->writeFlag(index >= 0))
      return;
   stream->writeInt(U32(index), WeatherGhostIndexBits);
   // Ten bits allow at most 1024 values along an axis, so in an area 2048 units wide neighbouring
   // strike points lie about 2 units apart.
   stream->writeFloat(x, 10);
   stream->writeFloat(y, 10);
}

void WeatherLightningStrikeEvent::unpack(NetConnection* conn, BitStream* stream)
{
   if (!stream->readFlag())
      return;
   const U32 index = stream->readInt(WeatherGhostIndexBits);
   x = stream->readFloat(10);
   y = stream->readFloat(10);
   // Checked before the ghost lookup, so values from a stream that ran short are not used to find
   // an object. The pointer then stays unset and process passes the event over.
   if (!stream->isValid())
      return;
   // Thirteen bits reach past the ghost table: such an event names nothing and is passed over silently.
   if (index >= NetConnection::MaxGhostCount)
      return;
   // The cast also guards against an index that names a ghost of another class: the result is null
   // and the strike is dropped.
   lightning = conn ? dynamic_cast<WeatherLightning*>(conn->resolveGhost(S32(index))) : nullptr;
}

void WeatherLightningStrikeEvent::process(NetConnection*)
{
   if (lightning)
      lightning->onStrikeEvent(this);
}

//--- the object ----------------------------------------------------------------------------------------

WeatherLightning::WeatherLightning()
{
   // The object stays in scope wherever the client's camera is, so a strike can be resolved to its
   // ghost even from far away.
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= StaticObjectType | EnvironmentObjectType;
}

WeatherLightning::~WeatherLightning() = default;

void WeatherLightning::declareFields()
{
   Parent::declareFields();
   addField("strikesPerMinute", TypeS32, Offset(strikesPerMinute, WeatherLightning));
   addField("boltDeathAge", TypeF32, Offset(boltDeathAge, WeatherLightning));
}

bool WeatherLightning::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A unit cube about the position, so the object's scale is directly the size of the storm area.
   // onStrikeEvent relies on this when it takes half the scale to each side.
   mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
   updateWorldBox();
   addToScene();
   return true;
}

void WeatherLightning::onRemove()
{
   mBolts.clear();
   mThunder.clear();
   removeFromScene();
   Parent::onRemove();
}

bool WeatherLightning::onNewDataBlock(GameBaseData* dataBlock)
{
   // A datablock of another type leaves the pointer null and is refused. Code that uses the
   // pointer tests it, so bolts without a datablock have no textures and no sounds.
   mWeatherData = dynamic_cast<WeatherLightningData*>(dataBlock);
   if (!mWeatherData || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

U32 WeatherLightning::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & (InitialUpdateMask | EditedMask)))
   {
      const Point3F position = getPosition();
      const Point3F& scale = getScale();
      // Seven floats, read back in this order by unpackUpdate; a value added here needs a larger
      // array and an assignment there.
      for (F32 value : { position.x, position.y, position.z, scale.x, scale.y, scale.z, boltDeathAge })
         stream->write(value);
   }
   return retMask;
}

void WeatherLightning::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!stream->readFlag())
      return;
   F32 values[7];
   for (F32& value : values)
      stream->read(&value);
   // All seven values are read before any is applied, so a short stream leaves position, scale and
   // boltDeathAge as they were.
   if (!stream->isValid())
      return;
   setPosition(Point3F(values[0], values[1], values[2]));
   setScale(Point3F(values[3], values[4], values[5]));
   boltDeathAge = values[6];
   // Before the object is added there is no need to update the box, since onAdd does it.
   if (isProperlyAdded())
      updateWorldBox();
}

void WeatherLightning::processTick(const Move* move)
{
   Parent::processTick(move);
   // None a minute strike never: the interval would divide by zero. A negative count, read unsigned,
   // strikes every tick.
   if (isGhost() || strikesPerMinute == 0)
      return;
   // Milliseconds between strikes: 12 a minute give 60 / 12 * 1000 = 5000.
   const U32 interval = U32(S32(60.0 / F64(U32(strikesPerMinute)) * 1000.0));
   // A tick adds 32 ms. With an interval of 5000 the timer passes it on the 157th tick, at 5024,
   // and the 24 left over are carried on, so the average rate holds although strikes fall on whole
   // ticks.
   mStrikeTimer += 32;
   if (interval < mStrikeTimer)
   {
      strike();
      mStrikeTimer -= interval;
   }
}

void WeatherLightning::strike()
{
   if (isGhost())
      return;
   // Drawn once, before the loop, so that all clients are sent the same point. They are fractions
   // of the area, not world coordinates.
   const F32 a = weatherRandom().randF();
   const F32 b = weatherRandom().randF();
   // Counts strikes even when there is no client group to send them to.
   mStrikeCount++;
   SimGroup* clients = Sim::getClientGroup();
   if (!clients)
      return;
   for (SimObject* member : *clients)
      if (NetConnection* conn = dynamic_cast<NetConnection*>(member))
      {
         // A new event for each connection, because the ghost index packed into it depends on the
         // connection.
         WeatherLightningStrikeEvent* event = new WeatherLightningStrikeEvent;
         event->x = a;
         event->y = b;
         event->lightning = this;
         conn->postNetEvent(event);
      }
}

// Builds the whole strike on the client: ground point, bolt, thunder and strike sound. Textures
// and thunder are picked here at random, so two clients may see and hear different ones for the
// same strike.
void WeatherLightning::onStrikeEvent(const WeatherLightningStrikeEvent* event)
{
   const Point3F position = getPosition();
   const Point3F& scale = getScale();
   const F32 top = position.z + scale.z / 2, bottom = position.z - scale.z / 2;
   // Maps a fraction of 0 to 1 onto the area's full width. With position x 100, scale x 40 and
   // fraction 0.25 the result is 0.25 * 40 + 100 - 20 = 90.
   Point3F ground(event->x * scale.x + position.x - scale.x / 2, event->y * scale.y + position.y - scale.y / 2, bottom);
   RayInfo info;
   Container* container = getContainer() ? getContainer() : &gClientContainer;
   // The ray runs from top to bottom, so the bolt ends on the first surface below the sky, such as
   // a roof or water. With no hit it reaches down to the bottom of the area.
   if (container->castRay(Point3F(ground.x, ground.y, top), Point3F(ground.x, ground.y, bottom), WeatherGroundMask,
                          &info))
      ground.z = info.point.z;

   auto bolt = std::make_unique<WeatherBolt>();
   // Past the total of live bolts, strikes go unseen and unheard.
   if (!bolt->budget.take(ContentBudget::LightningBolts, true))
      return;
   bolt->start.set(ground.x, ground.y, top);
   bolt->end = ground;
   // Copied into the bolt, so a later update of the object does not change the life of bolts
   // already showing.
   bolt->deathAge = boltDeathAge;
   if (mWeatherData)
   {
      bolt->boltTexture = chooseTexture(mWeatherData->strikeTextures, mWeatherData->numStrikeTextures);
      bolt->flashTexture = chooseTexture(mWeatherData->flashTextures, mWeatherData->numFlashTextures);
      bolt->glowTexture = chooseTexture(mWeatherData->fuzzyTextures, mWeatherData->numFuzzyTextures);
   }

   // Thunder comes from the bolt's point nearest the listener, delayed by the sound's travel.
   const Point3F listener = smListenerPosition ? smListenerPosition() : Point3F(0, 0, 0);
   Point3F along = bolt->start - bolt->end;
   const F32 length = along.len();
   // The length must be taken before this line, as the vector is a unit vector afterwards and t is
   // then a distance along the bolt.
   along.normalizeSafe();
   const F32 t = mDot(listener - bolt->end, along);
   // Clamps the projection to the bolt's ends. For a bolt from height 0 to 100, a listener at
   // height 30 gives the point at 30, one at 150 the top, and one below the ground point the
   // ground end.
   const Point3F nearest = t >= length ? bolt->start : t > 0.0f ? bolt->end + along * t : bolt->end;
   WeatherThunder thunder;
   const U32 thunders = mWeatherData ? mWeatherData->numThunders : 0;
   // A fraction of exactly 0 gives -1: that thunder is silent.
   thunder.sound = S32(std::ceil(weatherRandom().randF() * F32(thunders))) - 1;
   thunder.transform.setPosition(nearest);
   // A delay of no number (an area too vast for floats) is not above 0: that thunder plays at once.
   thunder.delay = (listener - nearest).len() / WeatherSoundSpeed;
   mThunder.push_back(thunder);

   if (mWeatherData && mWeatherData->strikeSound)
   {
      MatrixF at(true);
      // The strike sound plays at once at the ground point, unlike the thunder, which waits in its
      // list.
      at.setPosition(ground);
      alxPlayProfile(mWeatherData->strikeSound, &at);
   }
   mBolts.push_back(std::move(bolt));
}

void WeatherLightning::advanceTime(F32 seconds)
{
   Parent::advanceTime(seconds);
   for (size_t i = 0; i < mBolts.size();)
   {
      mBolts[i]->age += seconds;
      if (mBolts[i]->age > mBolts[i]->deathAge)
      {
         // The last bolt takes the place of the dead one, and the index stays put so that the
         // moved bolt is aged in this pass too. The order of bolts is not kept.
         mBolts[i] = std::move(mBolts.back());
         mBolts.pop_back();
      }
      else
         i++;
   }
   for (size_t i = 0; i < mThunder.size();)
   {
      // Counted down in seconds, whatever the frame rate.
      mThunder[i].delay -= seconds;
      if (mThunder[i].delay > 0.0f)
      {
         i++;
         continue;
      }
      // Counts thunder whose delay has run out, including silent ones.
      mThunderCount++;
      // The index was picked at the strike but is looked up now, so the datablock is tested again,
      // along with the slot, before playing.
      if (mThunder[i].sound >= 0 && mWeatherData && mWeatherData->thunderSounds[mThunder[i].sound])
         alxPlayProfile(mWeatherData->thunderSounds[mThunder[i].sound], &mThunder[i].transform);
      // Removal by swapping in the last entry, as for the bolts; the index again stays where it is
      // so the moved entry is counted down.
      mThunder[i] = mThunder.back();
      mThunder.pop_back();
   }
}

//--- drawing -------------------------------------------------------------------------------------------

bool WeatherLightning::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // Returns false on every path; drawing comes about through the image inserted below, which
   // later reaches renderObject.
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, true, SceneRenderImage::SortLast);
   return false;
}

void WeatherLightning::renderObject(SceneState* state, SceneRenderImage*)
{
   if (mBolts.empty())
      return;
   const Point3F camera = state->getCameraPosition();
   const F64 farPlane = state->getFarPlane();
   const Point3F away = getPosition() - camera;
   const F64 distanceSquared = F64(away.x) * away.x + F64(away.y) * away.y + F64(away.z) * away.z;
   if (distanceSquared > farPlane)
      state->setFarPlane(distanceSquared);
   BoltRenderPass pass(state, this);
   state->setFarPlane(farPlane);
   pass.begin();
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   for (const auto& bolt : mBolts)
   {
      const Point3F axis = bolt->start - bolt->end;
      // At right angles to both the bolt and the line of sight, which turns the strip about the
      // bolt's axis so that its flat face is toward the camera.
      Point3F side = mCross(camera - bolt->end, axis);
      side.normalizeSafe();
      // At right angles to the bolt and to the side vector. Bolts are vertical, so both vectors
      // are level and together span the flat square of the flash.
      Point3F up = mCross(side, axis);
      up.normalizeSafe();
      // An eighth of the bolt's height, used as a half-width. A bolt 80 high gives w = 10: a strip
      // 20 wide, with a glow and a flash 80 wide.
      const F32 w = (bolt->start.z - bolt->end.z) * 0.125f;
      const F32 wide = 4 * w;
      const F32 alpha = bolt->boltAlpha();
      if (bolt->boltTexture)
      {
         glColor4f(1.0f, 1.0f, 1.0f, alpha);
         fanQuad(bolt->boltTexture,
                 { bolt->start - side * w, bolt->start + side * w, bolt->end + side * w, bolt->end - side * w });
      }
      const F32 glow = bolt->glowAlpha();
      if (glow != 0.0f && bolt->glowTexture)
      {
         glColor4f(1.0f, 1.0f, 1.0f, glow);
         fanQuad(bolt->glowTexture, { bolt->start - side * wide, bolt->start + side * wide, bolt->end + side * wide,
                                      bolt->end - side * wide });
      }
      if (bolt->flashTexture)
      {
         glColor4f(1.0f, 1.0f, 1.0f, alpha);
         // A level square centred on the bolt's top rather than a strip along it. It uses the
         // bolt's alpha, so it brightens and fades together with the bolt.
         fanQuad(bolt->flashTexture, { bolt->start - side * wide + up * wide, bolt->start - side * wide - up * wide,
                                       bolt->start + side * wide - up * wide, bolt->start + side * wide + up * wide });
      }
   }
}
