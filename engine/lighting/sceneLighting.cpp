// The scene relight driver: ten stages posted as sim events, the cache file's name, loading,
// saving and purging. Stage order: 0 start, 6 engine phase, 7/9/8 per vector light (terrain swept
// by the sun), 2 pack phase, 3/5/4 per object (slices of whole lights), 1 completion.
#include "lighting/sceneLighting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/objects/simEvents.h"
#include "console/objects/simSet.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "lighting/lightManager.h"
#include "lighting/lightMap.h"
#include "lighting/sceneLightingProxies.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"

namespace
{
   // The relight in progress. lightScene() sets it once the object is registered and has joined
   // the connection, and the destructor clears it, so isLighting() still answers true while the
   // completion callback runs.
   SceneLighting* gCurrent = nullptr;
   SceneRelightHooks gHooks;
   bool gVariablesRegistered = false;

   const char* const Rule = "//-----------------------------------------------";

   // The unsigned subtraction stays right when the millisecond counter wraps: start 0xFFFFFFF0 and
   // now 0x10 give 0x20, 32 ms.
   U32 elapsedSince(U32 start)
   {
      return Platform::getRealMilliseconds() - start;
   }
}

/// One stage of a relight, due at the next advance of the sim clock.
class vgSceneLightingProcessEvent : public SimEvent
{
public:
   vgSceneLightingProcessEvent(U32 inStage, U32 inLight, U32 inObject)
      : stage(inStage), lightIndex(inLight), objectIndex(inObject)
   {
   }

   // Runs one stage on the SceneLighting it was posted to. Stage 1 ends by deleting that object,
   // so nothing may use the pointer after the switch.
   void process(SimObject* object) override
   {
      SceneLighting* lighting = dynamic_cast<SceneLighting*>(object);
      if (!lighting)
         return;
      switch (stage)
      {
         case 0:
            lighting->startLighting();
            break;
         case 1:
            lighting->light();
            break;
         case 2:
            lighting->startPackLighting();
            break;
         case 3:
            lighting->beginObject(objectIndex);
            break;
         case 4:
            lighting->endObject(objectIndex);
            break;
         case 5:
            lighting->lightObjectSlice(lightIndex, objectIndex);
            break;
         case 6:
            lighting->startEngineLighting();
            break;
         case 7:
            lighting->engineLightStep(lightIndex);
            break;
         case 8:
            lighting->engineLightDone(lightIndex);
            break;
         case 9:
            lighting->engineLightObject(lightIndex, objectIndex);
            break;
         default:
            break;
      }
   }

private:
   U32 stage;
   U32 lightIndex;
   U32 objectIndex;
};

//------------------------------------------------------------------------------
// Proxies

SceneLighting::ObjectProxy::ObjectProxy(SceneObject* inObject) : object(inObject)
{
   // The address of the field itself is registered, so a proxy must not move in memory. Proxies
   // are therefore created with new and listed by pointer, and the stages test getObject() for
   // null because a scene object can go away between two events.
   if (object)
      object->registerReference(reinterpret_cast<SimObject**>(&object));
}

SceneLighting::ObjectProxy::~ObjectProxy()
{
   if (object)
      object->unregisterReference(reinterpret_cast<SimObject**>(&object));
}

// The base carries just the validation value, which loadPersistInfo() has already found equal to
// the proxy's own.
bool SceneLighting::ObjectProxy::readFromChunk(PersistInfo::PersistChunk* chunk)
{
   validation = chunk->validation;
   return true;
}

bool SceneLighting::ObjectProxy::writeToChunk(PersistInfo::PersistChunk* chunk)
{
   chunk->validation = validation;
   return true;
}

//------------------------------------------------------------------------------

SceneLighting::SceneLighting()
{
   initPersistFields();
   // Taken once for the whole run. finishLighting() compares it with the preference again and
   // leaves the textures alone if the setting changed meanwhile.
   vertexLightingMode = Con::getBoolVariable("$pref::Interior::VertexLighting", false);
}

SceneLighting::~SceneLighting()
{
   // An object that failed to register is deleted before it becomes current, and must not clear
   // the state of a run that is.
   if (gCurrent == this)
   {
      gCurrent = nullptr;
      Con::setFloatVariable("SceneLighting::lightingProgress", 0.0f);
   }
   // objectList holds the same pointers without owning them; the proxies are freed here alone.
   for (ObjectProxy* proxy : proxies)
      delete proxy;
}

void SceneLighting::initPersistFields()
{
   // The constructor calls this for every relight; the flag keeps a later one from setting the
   // console variables back.
   if (gVariablesRegistered)
      return;
   gVariablesRegistered = true;
   Con::setBoolVariable("SceneLighting::terminateLighting", false);
   Con::setFloatVariable("SceneLighting::lightingProgress", 0.0f);
}

void SceneLighting::setHooks(const SceneRelightHooks* hooks)
{
   // The hooks are copied, so the caller's structure need not outlive the call. Null restores the
   // defaults.
   gHooks = hooks ? *hooks : SceneRelightHooks();
}

const SceneRelightHooks& SceneLighting::getHooks()
{
   return gHooks;
}

bool SceneLighting::isLighting()
{
   return gCurrent != nullptr;
}

SceneLighting* SceneLighting::getCurrent()
{
   return gCurrent;
}

void SceneLighting::repaint()
{
   if (gHooks.repaint)
      gHooks.repaint();
}

void SceneLighting::postStage(U32 stage, U32 lightIndex, U32 objectIndex)
{
   // The time lies past the target of the current advance, which lets the rest of the program run
   // between stages. Each stage posts at most one successor, so the light and object indices in
   // the event are the whole position of the relight.
   Sim::postEvent(this, new vgSceneLightingProcessEvent(stage, lightIndex, objectIndex), Sim::getTargetTime() + 1);
}

//------------------------------------------------------------------------------
// Starting

bool SceneLighting::lightScene(const char* callbackName, U32 flags)
{
   // Deleting the earlier run clears gCurrent through its destructor. Its completion callback is
   // not run.
   if (gCurrent)
   {
      Con::errorf("SceneLighting:: forcing restart of lighting!");
      gCurrent->deleteObject();
   }
   SceneLighting* lighting = new SceneLighting;
   // Until registration succeeds the object is freed with plain delete; from then on it has to go
   // through deleteObject().
   if (!lighting->registerObject())
   {
      Con::errorf("SceneLighting:: Unable to register SceneLighting object!");
      delete lighting;
      return false;
   }
   SimGroup* connection = gHooks.getGameConnection ? gHooks.getGameConnection() : nullptr;
   if (!connection)
   {
      Con::errorf("SceneLighting:: no GameConnection");
      lighting->deleteObject();
      return false;
   }
   connection->addObject(lighting);

   gCurrent = lighting;
   Con::setBoolVariable("SceneLighting::terminateLighting", false);
   Con::setFloatVariable("SceneLighting::lightingProgress", 0.0f);
   // The string table keeps its own copy, so the name is still valid many events later, when
   // finishLighting() executes it. Null becomes the empty string, which means no callback.
   lighting->callback = gStringTable->insert(callbackName ? callbackName : "");
   lighting->missionValue = gHooks.getMissionCRC ? gHooks.getMissionCRC() : 0;
   InteriorLMManager::purgeGLTextures();

   // False means that no stages were posted, which covers a cache that loaded as well as a
   // failure. Either way the run is finished at once, callback included, so a false result from
   // lightScene() does not by itself mean that lighting is absent.
   if (!lighting->Light(flags))
   {
      lighting->finishLighting(true);
      lighting->deleteObject();
      return false;
   }
   return true;
}

// Gathers lights and objects, names the cache file, then either loads it or posts stage 0. The
// order matters: the file's name is computed from the lights and from the validation value of each
// accepted object.
bool SceneLighting::Light(U32 flags)
{
   if (!gClientSceneGraph)
      return false;
   LightManager* manager = LightManager::getClient();
   if (!manager)
      return false;

   // The lights in registration order, each once: the same mission lights the same way.
   manager->registerLights(true);
   // Holds the source pointers to detect duplicates, while the lights themselves are copied, so a
   // light changed or removed during the run does not alter the result.
   Vector<LightInfo*> taken;
   for (LightInfo* light : manager->getRegisteredLights())
      if (light && std::find(taken.begin(), taken.end(), light) == taken.end())
      {
         taken.push_back(light);
         lights.push_back(*light);
      }
   // The addresses are taken after the list is complete, because growing it could move the
   // elements and leave earlier pointers dangling.
   for (LightInfo& light : lights)
      lightPointers.push_back(&light);
   if (lights.empty())
      return false;

   const Container::Link* end = gClientContainer.getEnd();
   for (Container::Link* link = gClientContainer.getStart()->next; link != end; link = link->next)
   {
      SceneObject* object = static_cast<SceneObject*>(link);
      if (!(object->getTypeMask() & (TerrainObjectType | InteriorObjectType)) || object->getCollisionCount() != 0)
         continue;
      ObjectProxy* proxy = nullptr;
      if (InteriorInstance* instance = dynamic_cast<InteriorInstance*>(object))
      {
         instance->setRenderGLLighting(instance->getUseGLLighting());
         proxy = new InteriorProxy(instance, this);
      }
      else if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(object))
         proxy = new TerrainProxy(terrain, this);
      if (!proxy)
         continue;
      proxy->validation = proxy->computeValidation();
      // Zero is reserved for failure. The object is left out of both the lighting and the cache
      // file's name.
      if (!proxy->validation)
      {
         Con::errorf("Failed to calculate validation info for object.  Skipped.");
         delete proxy;
         continue;
      }
      if (!proxy->loadObjectResources())
      {
         Con::errorf("Failed to load resources for object.  Skipped.");
         delete proxy;
         continue;
      }
      // The order here is also the order of the chunks in the cache file: loadPersistInfo()
      // matches proxy k with chunk k + 1.
      proxies.push_back(proxy);
   }
   if (proxies.empty())
      return false;

   const bool raw = LightManager::smLightingProfileQuality != 0;
   makeCacheFileName(Con::getVariable("$Client::MissionFile"), computeCacheValue(), raw, cacheFileName,
                     sizeof(cacheFileName));
   if (!ResourceManager::isValidWriteFileName(cacheFileName))
   {
      Con::warnf("Invalid filename '%s'.  Failed to light mission.", cacheFileName);
      // An empty name makes the purge in finishLighting() return at once.
      cacheFileName[0] = 0;
      return false;
   }

   // Either force flag skips loading. ForceWritable still requires that the file can be written,
   // while ForceAlways drops that test too. LoadOnly has an effect only when neither is set.
   if (!(flags & (ForceAlways | ForceWritable)))
   {
      if (loadPersistInfo(cacheFileName))
      {
         Con::printf(" Successfully loaded mission lighting file: '%s'", cacheFileName);
         // The new modification time marks the file as recently used, so the default purge order,
         // oldest modification first, keeps it longer.
         if (!Platform::touchFile(cacheFileName))
            Con::warnf("  Failed to touch file '%s'.  File may be read only.", cacheFileName);
         return false;
      }
      if (flags & LoadOnly)
      {
         Con::errorf("Failed to load mission lighting!");
         return false;
      }
   }

   if (!(flags & ForceAlways))
   {
      // Relight only when the result can be kept.
      FileStream probe;
      if (!gResourceManager || !gResourceManager->openFileForWrite(probe, cacheFileName))
      {
         Con::errorf("SceneLighting::Light: Failed to light mission.  File '%s' cannot be written to.", cacheFileName);
         return false;
      }
      probe.close();
   }

   // Left until every test has passed, so a cached or refused relight does not prepare the
   // proxies.
   for (ObjectProxy* proxy : proxies)
      proxy->prepare();
   postStage(0, 0, 0xFFFFFFFF);
   return true;
}

//------------------------------------------------------------------------------
// The cache file's name and value

void SceneLighting::makeCacheFileName(const char* missionFile, U32 cacheValue, bool raw, char* buffer, U32 size)
{
   // With value 0x1a2b, "missions/a.mis" gives "missions/a_1a2b.ml", or "missions/a_1a2b-raw.ml"
   // for raw bitmaps. The two kinds thus have separate files for the same scene.
   std::string text(missionFile ? missionFile : "");
   if (text.size() > 255)
      text.resize(255);
   const size_t mis = text.find(".mis");
   if (mis != std::string::npos)
      text.resize(mis);
   Str::format(buffer, size, raw ? "%s_%x-raw.ml" : "%s_%x.ml", text.c_str(), cacheValue);
}

// Accepts the names makeCacheFileName() builds. In "a_1a2b-raw.ml" the part between the underscore
// and ".ml" is "1a2b-raw"; dropping "-raw" leaves four hex digits, so the name passes.
bool SceneLighting::isCacheFileName(const char* name)
{
   // The last underscore is the one before the value, as the mission's name may hold others.
   const char* under = std::strrchr(name, '_');
   const size_t length = std::strlen(name);
   if (!under || under == name || length < 4 || std::strcmp(name + length - 3, ".ml") != 0)
      return false;
   const char* hex = under + 1;
   const char* stop = name + length - 3;
   // More than four characters are required so that at least one digit is left once "-raw" is
   // taken off.
   if (stop - hex > 4 && std::strncmp(stop - 4, "-raw", 4) == 0)
      stop -= 4;
   // A 32-bit value prints as one to eight hex digits.
   if (hex == stop || stop - hex > 8)
      return false;
   for (const char* c = hex; c < stop; c++)
      if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
         return false;
   return true;
}

U32 SceneLighting::lightValue(const LightInfo& light)
{
   // Field by field: the structure's padding is not part of a light.
   const U32 type = U32(light.type);
   U32 value = calculateCRC(&type, sizeof(type));
   const F32 numbers[] = { light.pos.x,         light.pos.y,         light.pos.z,          light.direction.x,
                           light.direction.y,   light.direction.z,   light.color.red,      light.color.green,
                           light.color.blue,    light.ambient.red,   light.ambient.green,  light.ambient.blue,
                           light.radius,        light.spotAngle,     light.localAmbientAmount };
   value = calculateCRC(numbers, sizeof(numbers), value);
   const U8 flags[] = { U8(light.castsShadows), U8(light.smoothSpotLight), U8(light.doubleSidedAmbient),
                        U8(light.useNormals) };
   value = calculateCRC(flags, sizeof(flags), value);
   // The characters are hashed, not the pointer, so the value is the same from one run of the
   // program to the next.
   if (light.lightingModelName)
      value = calculateCRC(light.lightingModelName, S32(std::strlen(light.lightingModelName)), value);
   return value;
}

U32 SceneLighting::computeCacheValue()
{
   Vector<S32> values;
   for (ObjectProxy* proxy : proxies)
      values.push_back(S32(proxy->validation));
   values.push_back(S32(PersistInfo::Version ^ missionValue));
   // The lights too: a light moved in the editor without saving the mission would load stale lighting.
   for (const LightInfo& light : lights)
      values.push_back(S32(lightValue(light)));
   // Sorting makes the value independent of the order in which objects and lights were gathered.
   std::sort(values.begin(), values.end());
   U8 bytes[4];
   U32 crc = 0xFFFFFFFF;
   for (S32 value : values)
   {
      // Split low byte first, so that this step does not depend on the machine's byte order.
      const U32 v = U32(value);
      bytes[0] = U8(v);
      bytes[1] = U8(v >> 8);
      bytes[2] = U8(v >> 16);
      bytes[3] = U8(v >> 24);
      crc = calculateCRC(bytes, 4, crc);
   }
   return crc;
}

//------------------------------------------------------------------------------
// Loading and saving

bool SceneLighting::loadPersistInfo(const char* fileName)
{
   Stream* stream = gResourceManager ? gResourceManager->openStream(fileName) : nullptr;
   if (!stream)
      return false;
   PersistInfo info;
   info.options.rawBitmaps = LightManager::smLightingProfileQuality != 0;
   info.options.vertexLighting = vertexLightingMode;
   // One mission chunk and one for each object: three proxies expect four chunks.
   info.options.expectedChunks = proxies.size() + 1;
   const bool read = info.read(*stream);
   gResourceManager->closeStream(stream);
   if (!read)
      return false;
   if (info.chunks.empty() || info.chunks[0]->chunkType != PersistInfo::PersistChunk::MissionChunkType ||
       info.chunks[0]->validation != (PersistInfo::Version ^ missionValue) || info.chunks.size() != proxies.size() + 1)
      return false;
   // All values are compared before any proxy reads its chunk, so a file for other objects is
   // refused with the proxies untouched.
   for (U32 k = 0; k < proxies.size(); k++)
      if (proxies[k]->validation != info.chunks[k + 1]->validation)
         return false;
   for (U32 k = 0; k < proxies.size(); k++)
      if (!proxies[k]->readFromChunk(info.chunks[k + 1]))
         return false;
   return true;
}

// Fills every chunk in memory before opening the file, so an object that cannot be saved leaves
// the existing cache file alone.
bool SceneLighting::savePersistInfo(const char* fileName)
{
   PersistInfo info;
   info.options.rawBitmaps = LightManager::smLightingProfileQuality != 0;
   auto* mission = new PersistInfo::MissionChunk;
   mission->validation = PersistInfo::Version ^ missionValue;
   info.chunks.push_back(mission);
   for (ObjectProxy* proxy : proxies)
   {
      SceneObject* object = proxy->getObject();
      // One vanished object fails the whole save, because loading needs a chunk for every proxy,
      // in the same order.
      if (!object)
         return false;
      PersistInfo::PersistChunk* chunk = nullptr;
      if (object->getTypeMask() & InteriorObjectType)
         chunk = new PersistInfo::InteriorChunk;
      else if (object->getTypeMask() & TerrainObjectType)
         chunk = new PersistInfo::TerrainChunk;
      else
         return false;
      info.chunks.push_back(chunk);
      if (!proxy->writeToChunk(chunk))
         return false;
   }
   // Written beside the file under a name of this process's own and moved over it, so that a failed
   // write never leaves half a file and two copies lighting at once never write into one scratch file.
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, fileName))
      return false;
   if (!info.write(stream))
   {
      stream.discard();
      return false;
   }
   if (!stream.commit())
      return false;
   // The entry registered at the open has no size yet: one load reads it, for the purge to add up.
   if (Stream* written = gResourceManager->openStream(fileName))
      gResourceManager->closeStream(written);
   return true;
}

// Deletes cache files in two passes: first those of another format version, whatever their size,
// then, if a size limit is set, as many others as it takes to get under it.
void SceneLighting::purgeCacheFiles()
{
   if (!cacheFileName[0])
      return;
   struct Candidate
   {
      std::string path;
      U64 size;
      ResourceObject* entry;
      Platform::FileTime created, modified;
      bool timesKnown;
   };
   Vector<Candidate*> candidates;
   U64 total = 0;
   if (!gResourceManager)
      return;
   const char* fullName = nullptr;
   for (ResourceObject* entry = gResourceManager->findMatch("*.ml", &fullName); entry;
        entry = gResourceManager->findMatch("*.ml", &fullName, entry))
   {
      // Only loose files named as caches are: another program's ".ml" file is not ours to delete.
      if (!(entry->flags & ResourceObject::File) || !isCacheFileName(entry->name))
         continue;
      // A download's file lies in the download folder, not at its name.
      if (entry->flags & ResourceObject::Downloaded)
         continue;
      // The current file counts toward the total but is not a candidate, so it stays even when it
      // exceeds the limit alone. A substring test is used because the full name may have a folder
      // in front.
      if (std::strstr(fullName, cacheFileName))
      {
         total += entry->fileSize;
         continue;
      }
      // The joined full name: "%s/%s" of an entry at the game's root would name a file at the system's.
      candidates.push_back(new Candidate{ fullName, entry->fileSize, entry, 0, 0, false });
   }

   // The resource entry is freed before the file is deleted. For a path containing ".." the entry
   // goes but the file on disk is left.
   auto remove = [](const Candidate* candidate, const char* message)
   {
      gResourceManager->freeResource(candidate->entry);
      if (candidate->path.find("..") != std::string::npos)
         return;
      Con::warnf(message, candidate->path.c_str());
      Platform::fileDelete(candidate->path.c_str());
   };
   // Runs from the end because erase() shifts the later elements down; the indices still to be
   // visited keep their meaning.
   for (U32 i = candidates.size(); i-- > 0;)
   {
      FileStream stream;
      if (!stream.open(candidates[i]->path.c_str(), FileStream::Read))
         continue;
      U32 version = 0;
      const bool read = stream.read(&version);
      stream.close();
      // A file too short to hold a version number is removed like one of another version. One that
      // could not be opened stays a candidate.
      if (!read || version != PersistInfo::Version)
      {
         remove(candidates[i], "Removing old lighting file '%s'.");
         delete candidates[i];
         candidates.erase(i);
      }
   }

   // The limit is in units of 1024 bytes, and a negative value, the default, means none. The
   // division rounds down: with a limit of 100, a total of 103423 bytes is still accepted and
   // 103424 starts the purge.
   const S32 limit = Con::getIntVariable("$pref::sceneLighting::cacheSize", -1);
   if (limit >= 0 && !candidates.empty())
   {
      for (const Candidate* candidate : candidates)
         total += candidate->size;
      if (total / 1024 > U64(limit))
      {
         // Read once before sorting, so the comparison sees fixed values and does not query the
         // disk for every pair.
         for (Candidate* candidate : candidates)
            candidate->timesKnown =
               Platform::getFileTimes(candidate->path.c_str(), &candidate->created, &candidate->modified);
         const char* method = Con::getVariable("$pref::sceneLighting::purgeMethod");
         const bool minSize = Str::compareNoCase(method, "minSize") == 0;
         const bool maxSize = Str::compareNoCase(method, "maxSize") == 0;
         const bool lastCreated = Str::compareNoCase(method, "lastCreated") == 0;
         // Sorted so that the file to remove first is last; names break ties, so the order never
         // depends on the folder's listing.
         std::stable_sort(candidates.begin(), candidates.end(),
                          [&](const Candidate* a, const Candidate* b)
                          {
                             if (minSize || maxSize)
                             {
                                // The tail is removed first, so minSize sorts downward: sizes 5, 9
                                // and 2 become 9, 5, 2, and the file of size 2 goes first. maxSize
                                // is the reverse.
                                if (a->size != b->size)
                                   return minSize ? a->size > b->size : a->size < b->size;
                             }
                             else if (a->timesKnown != b->timesKnown)
                                return a->timesKnown;
                             else if (a->timesKnown)
                             {
                                const Platform::FileTime ta = lastCreated ? a->created : a->modified;
                                const Platform::FileTime tb = lastCreated ? b->created : b->modified;
                                if (ta != tb)
                                   return ta > tb;
                             }
                             return a->path < b->path;
                          });
         while (total / 1024 > U64(limit) && !candidates.empty())
         {
            Candidate* last = candidates.last();
            candidates.pop_back();
            total -= last->size;
            remove(last, "Removing lighting file '%s'.");
            delete last;
         }
      }
   }
   for (Candidate* candidate : candidates)
      delete candidate;
}

//------------------------------------------------------------------------------
// Completion

void SceneLighting::finishLighting(bool reloadTextures)
{
   // Comes after the save in light(), so the total includes the file just written.
   purgeCacheFiles();
   if (reloadTextures && vertexLightingMode == Con::getBoolVariable("$pref::Interior::VertexLighting", false))
   {
      if (vertexLightingMode)
         InteriorLMManager::destroyTextures();
      else
      {
         // The upload has to come before the bitmaps are cleared, since they are its source.
         InteriorLMManager::downloadAllGLTextures();
         InteriorLMManager::clearLightMapBitmaps();
      }
   }
   if (callback && callback[0])
      Con::executef(callback);
}

void SceneLighting::printObjectLine(const char* indent, U32 index)
{
   ObjectProxy* proxy = objectList[index];
   InteriorInstance* instance = dynamic_cast<InteriorInstance*>(proxy->getObject());
   if (instance && instance->getInteriorFile() && instance->getInteriorFile()[0])
      Con::printf("%sLighting interior object %d of %d (%s)...", indent, index + 1, objectList.size(),
                  instance->getInteriorFile());
   else
      Con::printf("%sLighting object %d of %d...", indent, index + 1, objectList.size());
}

// The engine phase fills the first half of the bar, with objects as the inner loop. With 2 lights
// and 3 objects, light 1 and object 1 give (1 + 1 * 3) / 12 = 0.33. The clamp lets the closing
// call pass both counts and land on exactly 0.5.
void SceneLighting::setEngineProgress(U32 light, U32 object)
{
   const U32 L = lights.size(), N = objectList.size();
   if (L * N == 0)
      return;
   Con::setFloatVariable("SceneLighting::lightingProgress",
                         F32(F64(std::min(object + light * N, L * N)) / F64(2 * L * N)));
}

// The pack phase fills the second half, with lights as the inner loop. With 2 lights and 3
// objects, light 1 and object 2 give 0.5 + (1 + 2 * 2) / 12 = 0.92.
void SceneLighting::setPackProgress(U32 light, U32 object)
{
   const U32 L = lights.size(), N = objectList.size();
   if (L * N == 0)
      return;
   Con::setFloatVariable("SceneLighting::lightingProgress",
                         F32(0.5 + F64(std::min(light + object * L, L * N)) / F64(2 * L * N)));
}

//------------------------------------------------------------------------------
// Stages

void SceneLighting::startLighting()
{
   Con::printf("%s", "");
   Con::printf("%s", Rule);
   Con::printf("Velquin Gaming Rivudide Vodi");
   Con::printf("%s", "");
   Con::printf("Starting scene lighting...");
   startTime = Platform::getRealMilliseconds();
   // Occluder data gathered for an earlier relight may describe objects that have since moved or
   // gone. light() releases it again at the end.
   vgLightMap::resetSharedState();
   for (ObjectProxy* proxy : proxies)
   {
      if (!proxy->getObject())
         Con::errorf("   SceneLighting:: missing sceneobject on light start");
      else if (InteriorInstance* instance = dynamic_cast<InteriorInstance*>(proxy->getObject()))
         for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
         {
            Interior* detail = instance->getDetailLevel(d);
            // The new light is added into the bitmaps, so what an earlier run left there would be
            // counted twice. Both handles are needed to find the instance's maps.
            if (detail->lmHandle != InteriorLMManager::NoHandle &&
                instance->getLightMapHandle() != InteriorLMManager::NoHandle)
               InteriorLMManager::clearLightmaps(detail->lmHandle, instance->getLightMapHandle());
         }
   }
   repaint();
   postStage(6);
}

void SceneLighting::startEngineLighting()
{
   Con::printf("  Starting KGE based scene lighting...");
   repaint();
   postStage(7, 0);
}

// Looks for the next vector light, one light per event. For it the object list is rebuilt, and the
// object indices of the following stage 9 events refer to that list.
void SceneLighting::engineLightStep(U32 light)
{
   if (light >= lights.size())
   {
      // An index past the last light tells stage 8 that the whole phase is over, not just one
      // light.
      postStage(8, light);
      return;
   }
   if (lights[light].type != LightInfo::Vector)
   {
      postStage(7, light + 1);
      return;
   }
   Con::printf("    Lighting with light #%d (KGE vector light)...", light + 1);
   objectList.clear();
   for (ObjectProxy* proxy : proxies)
   {
      if (!proxy->getObject())
      {
         Con::errorf("      SceneLighting:: missing sceneobject on light start");
         continue;
      }
      // Terrain is listed only if it accepts the light. Other objects are listed as well, but
      // engineLightObject() merely reports them and counts them in the progress.
      if (dynamic_cast<TerrainProxy*>(proxy))
      {
         if (proxy->acceptLight(lightPointers[light]))
            objectList.push_back(proxy);
      }
      else
         objectList.push_back(proxy);
   }
   repaint();
   postStage(9, light, 0);
}

void SceneLighting::engineLightObject(U32 light, U32 object)
{
   if (light >= lights.size() || object >= objectList.size())
   {
      postStage(8, light);
      return;
   }
   const U32 started = Platform::getRealMilliseconds();
   printObjectLine("      ", object);
   repaint();
   if (dynamic_cast<TerrainProxy*>(objectList[object]))
      objectList[object]->applyLight(lightPointers[light]);
   setEngineProgress(light, object);
   Con::printf("      Object lighting complete (%3.3f seconds)", elapsedSince(started) * 0.001f);
   repaint();
   postStage(9, light, object + 1);
}

// Reached after each vector light, when it moves on to the next, and once with the index past the
// end, when it starts the pack phase.
void SceneLighting::engineLightDone(U32 light)
{
   if (light < lights.size())
   {
      repaint();
      postStage(7, light + 1);
      return;
   }
   setEngineProgress(lights.size(), objectList.size());
   Con::printf("  KGE based scene lighting complete (%3.3f seconds)", elapsedSince(startTime) * 0.001f);
   repaint();
   postStage(2);
}

void SceneLighting::startPackLighting()
{
   Con::printf("  Starting Velquin Gaming Rivudide Vodi scene lighting...");
   // Built once for the whole pack phase; the object indices in stages 3, 4 and 5 depend on it not
   // changing.
   objectList.clear();
   for (ObjectProxy* proxy : proxies)
      if (proxy->getObject())
         objectList.push_back(proxy);
      else
         Con::errorf("   SceneLighting:: missing sceneobject on light start");
   LightingStatistics::reset();
   LightingStatistics::current.interiorObjectCount += objectList.size();
   repaint();
   postStage(3, 0, 0);
}

void SceneLighting::beginObject(U32 object)
{
   // Past the last object, endObject() gets an index equal to the list's size and closes the
   // phase.
   if (object >= objectList.size())
   {
      postStage(4, 0, object);
      return;
   }
   printObjectLine("    ", object);
   // Every light is offered to the object before the first is applied.
   for (LightInfo* light : lightPointers)
      objectList[object]->acceptLight(light);
   objectStartTime = Platform::getRealMilliseconds();
   repaint();
   // Called directly, so the first slice shares this event; later slices arrive as stage 5.
   lightObjectSlice(0, object);
}

// Applies lights until the time is used up, then posts the next light's index as the place to
// resume. The clock is read between lights, so a long light overruns the slice but is never split.
// After the last light one more event arrives with the index past the end and finishes the object.
void SceneLighting::lightObjectSlice(U32 light, U32 object)
{
   if (light >= lights.size() || object >= objectList.size())
   {
      endObject(object);
      return;
   }
   const U32 started = Platform::getRealMilliseconds();
   ObjectProxy* proxy = objectList[object];
   const bool terrain = dynamic_cast<TerrainProxy*>(proxy) != nullptr;
   while (light < lights.size())
   {
      if (elapsedSince(started) > SliceMs)
         break;
      // Terrain already received its vector lights in the engine phase; applying them here would
      // add them twice.
      if (!(lights[light].type == LightInfo::Vector && terrain))
         proxy->applyLight(lightPointers[light]);
      setPackProgress(light, object);
      light++;
   }
   repaint();
   postStage(5, light, object);
}

void SceneLighting::endObject(U32 object)
{
   if (object < objectList.size())
   {
      Con::printf("    Object lighting complete (%3.3f seconds)", elapsedSince(objectStartTime) * 0.001f);
      objectList[object]->endLighting(true);
      repaint();
      // This direct call does not nest through all the objects: Light() refuses an empty light
      // list, so beginObject() always ends by posting an event.
      beginObject(object + 1);
      return;
   }
   setPackProgress(lights.size(), objectList.size());
   Con::printf("  Velquin Gaming Rivudide Vodi scene lighting complete (%3.3f seconds)",
               elapsedSince(startTime) * 0.001f);
   LightingStatistics::print();
   repaint();
   postStage(1);
}

// The save must precede finishLighting(), which may clear the light-map bitmaps. A failed save is
// only logged, and the new lighting is still shown.
void SceneLighting::light()
{
   if (Con::getBoolVariable("$pref::sceneLighting::cacheLighting", true))
   {
      if (savePersistInfo(cacheFileName))
         Con::printf("Successfully saved mission lighting file: '%s'", cacheFileName);
      else
         Con::errorf("SceneLighting::light: unable to persist lighting!");
   }
   vgLightMap::resetSharedState();
   Con::printf("Total light map memory: %3.3fM", InteriorLMManager::getTextureMemory() * 0.000001f);
   Con::printf("Scene lighting complete (%3.3f seconds)", elapsedSince(startTime) * 0.001f);
   Con::printf("%s", Rule);
   Con::printf("%s", "");
   repaint();
   finishLighting(true);
   // Must stay last: the object is gone afterwards, and its destructor clears gCurrent and sets
   // the progress back to 0.
   deleteObject();
}
