// The light-map registry: per detail level an entry, per entry its instances, instance 0 the
// base maps. Handles are indices: removing an entry moves the last one into its slot and writes
// the new index into the moved owner's handle field.
//
// Light maps are textures that keep their bitmap and get no GL name from the texture manager;
// this manager uploads them when asked. Each texture gets a name of its own (the interior, the
// instance, the map and a serial), so that a copy made for an instance that later moved is never
// claimed by a newer texture of the same interior, instance and map numbers.
#include "interior/interiorLMManager.h"

#include <cstdio>

#include "console/core/console.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"

namespace
{
   using Handle = InteriorLMManager::Handle;

   // One heap record per instance. It owns the TextureHandle objects in its list, and
   // removeInstance deletes them with it. The list has numLightMaps slots from addInstance on, so
   // a map index valid for the interior is valid for each of its instances.
   struct InstanceLMInfo
   {
      InteriorInstance* instance = nullptr; ///< null for the base maps
      Handle* handlePtr = nullptr;          ///< the owner's handle field
      Vector<TextureHandle*> handles;       ///< one per light map, null where the instance has no copy
   };

   // One heap record per registered detail level. The vectors hold pointers, so records keep their
   // address while the vectors grow. That matters because the base instance's handlePtr points at
   // baseInstanceHandle inside this record.
   struct InteriorLMInfo
   {
      // Not owned: removeInterior deletes this record but leaves the detail level alone.
      Interior* interior = nullptr;
      Handle* handlePtr = nullptr;
      U32 numLightMaps = 0;
      Handle baseInstanceHandle = InteriorLMManager::NoHandle;
      Vector<InstanceLMInfo*> instances; ///< instance 0 is the base
   };

   struct ManagerState
   {
      Vector<InteriorLMInfo*> interiors;
      // -1 while no callback is registered with the texture manager; init and destroy both test
      // it.
      S32 eventKey = -1;
      // Goes up by one for each texture made and is not reset by destroy, so names stay distinct
      // across a restart of the manager.
      U32 nameSerial = 0;
      InteriorLMManager::InstanceFileQuery fileQuery = nullptr;
      InteriorLMManager::RelightHook relight = nullptr;
   };

   ManagerState& state()
   {
      // A function-local static is built on first use, so a hook may be installed during another
      // file's static initialisation.
      static ManagerState manager;
      return manager;
   }

   InteriorLMInfo& interiorInfo(Handle h)
   {
      AssertFatal(h >= 0 && U32(h) < state().interiors.size(), "InteriorLMManager: no such interior handle");
      return *state().interiors[h];
   }

   InstanceLMInfo& instanceInfo(Handle h, Handle i)
   {
      InteriorLMInfo& info = interiorInfo(h);
      AssertFatal(i >= 0 && U32(i) < info.instances.size(), "InteriorLMManager: no such instance handle");
      return *info.instances[i];
   }

   /// A light-map texture that keeps its bitmap and has no GL name until this manager uploads it.
   TextureHandle* newLightMapTexture(const Interior* interior, Handle instance, U32 index, GBitmap* bitmap)
   {
      char name[256];
      // For example, map 3 of instance 2 made when the serial stands at 17 ends in
      // "_2_lm_3_17.png"; the next texture takes 18.
      std::snprintf(name, sizeof(name), "%p_%d_lm_%u_%u.png", static_cast<const void*>(interior), instance, index,
                    state().nameSerial++);
      return new TextureHandle(name, bitmap, BitmapOnlyTexture, false);
   }

   /// Uploads a texture holding a bitmap and no GL name.
   void upload(TextureHandle* handle)
   {
      // A null handle, a dropped bitmap or an existing GL name each make this a no-op, so callers
      // can pass any slot without testing it first.
      TextureObject* object = handle ? handle->getObject() : nullptr;
      if (object && object->bitmap && object->glName == 0)
         TextureManager::createGLName(object->bitmap, object->clamp, 0, BitmapOnlyTexture, object);
   }

   // Before textures are dropped, the light maps' GL names are purged here. Once textures are
   // back, the scene is relit, but only if an interior is registered and a hook is installed.
   void textureEvent(U32 event, void*)
   {
      if (event == TextureManager::BeginZombification)
         InteriorLMManager::purgeGLTextures();
      else if (event == TextureManager::CacheResurrected && !state().interiors.empty() && state().relight)
         state().relight(4);
   }
}

void InteriorLMManager::setInstanceFileQuery(InstanceFileQuery query)
{
   state().fileQuery = query;
}

// Null turns relighting off, since textureEvent tests the hook before calling it.
void InteriorLMManager::setRelightHook(RelightHook hook)
{
   state().relight = hook;
}

InteriorLMManager::InstanceFileQuery InteriorLMManager::getInstanceFileQuery()
{
   return state().fileQuery;
}

InteriorLMManager::RelightHook InteriorLMManager::getRelightHook()
{
   return state().relight;
}

void InteriorLMManager::init()
{
   // A second call does nothing while a callback is registered. If the texture manager does not
   // exist yet, the key stays -1 and a later call can still register.
   if (state().eventKey == -1 && TextureManager::isCreated())
      state().eventKey = TextureManager::registerEventCallback(textureEvent, nullptr);
}

void InteriorLMManager::destroy()
{
   // Taking the last entry each time means no other entry has to move and no owner's handle is
   // rewritten on the way.
   while (!state().interiors.empty())
      removeInterior(Handle(state().interiors.size() - 1));
   if (state().eventKey != -1 && TextureManager::isCreated())
      TextureManager::unregisterEventCallback(state().eventKey);
   // Cleared even when the texture manager is already gone, so that a later init can register
   // afresh.
   state().eventKey = -1;
}

// The address of interiorHandle is kept, not just its value. The owner's field must therefore stay
// where it is until removeInterior, which writes to it, as does the removal of another interior
// that moves this entry.
U32 InteriorLMManager::addInterior(Handle& interiorHandle, U32 lightMapCount, Interior* interior)
{
   AssertFatal(interior && lightMapCount == interior->lightMaps.size(),
               "InteriorLMManager::addInterior: the count is not the interior's");
   interiorHandle = Handle(state().interiors.size());
   InteriorLMInfo* info = new InteriorLMInfo;
   info->interior = interior;
   info->handlePtr = &interiorHandle;
   info->numLightMaps = lightMapCount;
   // The record has to be in the list before addInstance runs, because addInstance looks it up by
   // handle. With no instances yet, the base gets handle 0.
   state().interiors.push_back(info);
   addInstance(interiorHandle, info->baseInstanceHandle, nullptr);

   // The textures own the bitmaps from here on.
   InstanceLMInfo& base = *info->instances[0];
   // A missing bitmap leaves a null slot in the base, which getHandle can then return.
   for (U32 i = 0; i < lightMapCount; i++)
      if (interior->lightMaps[i])
         base.handles[i] = newLightMapTexture(interior, 0, i, interior->lightMaps[i]);
   interior->lightMaps.clear();
   return lightMapCount;
}

// The handle is taken by value, so resetting the owner's field below does not disturb the index,
// even if the caller passed that very field.
void InteriorLMManager::removeInterior(Handle interiorHandle)
{
   InteriorLMInfo* info = &interiorInfo(interiorHandle);
   // Every instance goes with it, the last first, each owner's field set to none.
   while (!info->instances.empty())
      removeInstance(interiorHandle, Handle(info->instances.size() - 1));
   *info->handlePtr = NoHandle;
   delete info;
   Vector<InteriorLMInfo*>& interiors = state().interiors;
   // With four interiors, removing handle 1 copies entry 3 into slot 1 and writes 1 into that
   // owner's field; pop_back then drops the duplicate pointer. Removing handle 3 only needs the
   // pop.
   if (U32(interiorHandle) + 1 != interiors.size())
   {
      interiors[interiorHandle] = interiors.last();
      *interiors[interiorHandle]->handlePtr = interiorHandle;
   }
   interiors.pop_back();
}

// As with interiors, the address of instanceHandle is kept, so the field must outlive the
// registration at the same address.
void InteriorLMManager::addInstance(Handle interiorHandle, Handle& instanceHandle, InteriorInstance* instance)
{
   InteriorLMInfo& info = interiorInfo(interiorHandle);
   instanceHandle = Handle(info.instances.size());
   InstanceLMInfo* record = new InstanceLMInfo;
   record->instance = instance;
   record->handlePtr = &instanceHandle;
   // The slots are then nulled one by one, because later code takes a non-null slot for a texture
   // it may read or delete.
   record->handles.setSize(info.numLightMaps);
   for (TextureHandle*& h : record->handles)
      h = nullptr;
   info.instances.push_back(record);
}

// Deletes the instance's textures, then fills the gap with the last instance. Slot 0 is read as
// the base maps throughout, so instance 0 has to go last, which is the order removeInterior uses.
void InteriorLMManager::removeInstance(Handle interiorHandle, Handle instanceHandle)
{
   InteriorLMInfo& info = interiorInfo(interiorHandle);
   InstanceLMInfo* record = &instanceInfo(interiorHandle, instanceHandle);
   for (TextureHandle* h : record->handles)
      delete h;
   *record->handlePtr = NoHandle;
   delete record;
   if (U32(instanceHandle) + 1 != info.instances.size())
   {
      info.instances[instanceHandle] = info.instances.last();
      *info.instances[instanceHandle]->handlePtr = instanceHandle;
   }
   info.instances.pop_back();
}

void InteriorLMManager::useBaseTextures(Handle interiorHandle, Handle instanceHandle)
{
   // The result is not needed: if reloading fails, whatever base textures still exist are handed
   // out.
   loadBaseLightmaps(interiorHandle, instanceHandle);
   InteriorLMInfo& info = interiorInfo(interiorHandle);
   InstanceLMInfo& instance = instanceInfo(interiorHandle, instanceHandle);
   InstanceLMInfo& base = *info.instances[0];
   // For the base itself the loop would delete a handle and then copy from it.
   if (&instance == &base)
      return;
   for (U32 k = 0; k < info.numLightMaps; k++)
   {
      // Without a base map the instance keeps the handle it has.
      if (!base.handles[k])
         continue;
      delete instance.handles[k];
      instance.handles[k] = new TextureHandle(*base.handles[k]);
   }
}

// Returns true when the base bitmaps are all present or the file was read again. It fails for
// instance 0, which has no placed interior to ask for a file. The reload covers each registered
// detail level of the resource, not just the one passed in.
bool InteriorLMManager::loadBaseLightmaps(Handle interiorHandle, Handle instanceHandle)
{
   InteriorLMInfo& info = interiorInfo(interiorHandle);
   InstanceLMInfo& instance = instanceInfo(interiorHandle, instanceHandle);
   if (instanceHandle == 0 || info.numLightMaps == 0)
      return false;
   // Every base map is asked for, not only the first: a kept first map says nothing of the others.
   bool allThere = true;
   for (const TextureHandle* h : info.instances[0]->handles)
      allThere = allThere && h && h->getObject() && h->getBitmap();
   if (allThere)
      return true;

   const char* fileName = nullptr;
   InteriorResource* resource = nullptr;
   // The order matters: the query must exist before it is called, and the two outputs are looked
   // at only after it returned true.
   if (!state().fileQuery || !state().fileQuery(instance.instance, &fileName, &resource) || !fileName || !resource)
      return false;
   Stream* stream = gResourceManager ? gResourceManager->openStream(fileName) : nullptr;
   if (!stream)
   {
      Con::errorf("Unable to load interior: %s", fileName);
      return false;
   }
   InteriorResource* fresh = new InteriorResource;
   const bool read = fresh->read(*stream);
   // Closed before the result is tested, so a failed read does not leave the stream open.
   gResourceManager->closeStream(stream);
   if (!read)
   {
      delete fresh;
      return false;
   }

   // Each detail level of the instance's resource gets its maps back from the fresh copy.
   for (U32 d = 0; d < resource->getNumDetailLevels() && d < fresh->getNumDetailLevels(); d++)
   {
      Interior* level = resource->getDetailLevel(d);
      Interior* freshLevel = fresh->getDetailLevel(d);
      if (level->lmHandle == NoHandle)
         continue;
      InstanceLMInfo& base = *interiorInfo(level->lmHandle).instances[0];
      // The file's list may differ in length from the registered one, so only indices present in
      // both are copied.
      const U32 count = std::min<U32>(interiorInfo(level->lmHandle).numLightMaps, freshLevel->lightMaps.size());
      for (U32 k = 0; k < count; k++)
      {
         GBitmap* bitmap = freshLevel->lightMaps[k];
         // Ownership moves to this function; clearing the slot keeps the deletion of the fresh
         // resource from freeing a bitmap now in use.
         freshLevel->lightMaps[k] = nullptr;
         TextureHandle*& handle = base.handles[k];
         TextureObject* object = handle ? handle->getObject() : nullptr;
         // A texture that lost its bitmap gets it back in place, so handles sharing that texture
         // see it too and its GL name is untouched. An empty slot gets a new texture, and
         // otherwise the bitmap is surplus and is deleted.
         if (object && !object->bitmap)
            object->bitmap = bitmap;
         else if (!handle)
            handle = newLightMapTexture(level, 0, k, bitmap);
         else
            delete bitmap;
      }
   }
   delete fresh;
   return true;
}

void InteriorLMManager::downloadGLTextures(Handle interiorHandle)
{
   InteriorLMInfo& info = interiorInfo(interiorHandle);
   // A base map goes up only when some instance has no copy of its own to draw instead.
   Vector<bool> needed;
   needed.setSize(info.numLightMaps);
   for (U32 k = 0; k < info.numLightMaps; k++)
      needed[k] = false;
   // The loop stops at instance 1, so with no placed instances nothing is marked and no base map
   // is uploaded. If instance 1 has its own copy of map 0 and instance 2 has none, both that copy
   // and base map 0 go up.
   for (U32 i = info.instances.size(); i-- > 1;)
      for (U32 k = info.numLightMaps; k-- > 0;)
      {
         TextureHandle* h = info.instances[i]->handles[k];
         // A copy whose bitmap was dropped counts as missing here, so its base map is marked too.
         if (!h || !h->getObject() || !h->getBitmap())
            needed[k] = true;
         else
            upload(h);
      }
   if (info.instances.empty())
      return;
   for (U32 k = info.numLightMaps; k-- > 0;)
      if (needed[k])
         upload(info.instances[0]->handles[k]);
}

void InteriorLMManager::downloadAllGLTextures()
{
   for (U32 h = state().interiors.size(); h-- > 0;)
      downloadGLTextures(Handle(h));
}

// Returns null when neither the instance nor the base has the map. The choice rests on the slot
// alone: an own handle wins even if its bitmap was dropped, in which case getBitmap returns null.
TextureHandle* InteriorLMManager::getHandle(Handle interiorHandle, Handle instanceHandle, U32 index)
{
   InteriorLMInfo& info = interiorInfo(interiorHandle);
   AssertFatal(index < info.numLightMaps, "InteriorLMManager::getHandle: no such light map");
   TextureHandle* own = instanceInfo(interiorHandle, instanceHandle).handles[index];
   return own ? own : info.instances[0]->handles[index];
}

GBitmap* InteriorLMManager::getBitmap(Handle interiorHandle, Handle instanceHandle, U32 index)
{
   const TextureHandle* h = getHandle(interiorHandle, instanceHandle, index);
   return h && h->getObject() ? h->getBitmap() : nullptr;
}

// This is the live list, not a copy. Its entries are deleted by the manager, so anything stored
// there must be null or allocated with new, and the reference ends with the instance.
Vector<TextureHandle*>& InteriorLMManager::getHandles(Handle interiorHandle, Handle instanceHandle)
{
   return instanceInfo(interiorHandle, instanceHandle).handles;
}

TextureHandle* InteriorLMManager::duplicateBaseLightmap(Handle interiorHandle, Handle instanceHandle, U32 index)
{
   InteriorLMInfo& info = interiorInfo(interiorHandle);
   AssertFatal(index < info.numLightMaps, "InteriorLMManager::duplicateBaseLightmap: no such light map");
   // A reference to the slot, so that the assignment below registers the new copy.
   TextureHandle*& own = instanceInfo(interiorHandle, instanceHandle).handles[index];
   if (own && own->getObject() && own->getBitmap())
      return own;
   const TextureHandle* base = info.instances[0]->handles[index];
   // Checked before the old handle is deleted, so on failure the instance's slot stays as it was.
   if (!base || !base->getObject() || !base->getBitmap())
      return nullptr;
   delete own;
   // The pixels are copied, so drawing light into this instance's map leaves the base and the
   // other instances unchanged.
   own = newLightMapTexture(info.interior, instanceHandle, index, new GBitmap(*base->getBitmap()));
   return own;
}

// The slots stay in place as null, so the list keeps its length and getHandle falls back to the
// base. Applied to instance 0, it drops the base maps themselves.
void InteriorLMManager::clearLightmaps(Handle interiorHandle, Handle instanceHandle)
{
   for (TextureHandle*& h : instanceInfo(interiorHandle, instanceHandle).handles)
   {
      delete h;
      h = nullptr;
   }
}

void InteriorLMManager::clearLightMapBitmaps()
{
   for (U32 h = state().interiors.size(); h-- > 0;)
   {
      const InteriorLMInfo& info = *state().interiors[h];
      for (U32 i = info.instances.size(); i-- > 0;)
         for (U32 k = info.numLightMaps; k-- > 0;)
         {
            TextureHandle* handle = info.instances[i]->handles[k];
            TextureObject* object = handle ? handle->getObject() : nullptr;
            // The keep flag goes by map index and covers the base map and the instances' copies
            // alike. An index past the end of the flag list counts as not kept.
            const bool keep = k < info.interior->lightMapKeep.size() && info.interior->lightMapKeep[k];
            if (!object || keep)
               continue;
            delete object->bitmap;
            // Nulling the pointer stops a second handle to the same texture from freeing the
            // bitmap twice, and it is how loadBaseLightmaps notices the loss. The GL name remains.
            object->bitmap = nullptr;
         }
   }
}

// Only the textures go; interiors and instances stay registered and their handles stay valid.
void InteriorLMManager::destroyTextures()
{
   for (U32 h = state().interiors.size(); h-- > 0;)
      for (U32 i = state().interiors[h]->instances.size(); i-- > 0;)
         clearLightmaps(Handle(h), Handle(i));
}

void InteriorLMManager::purgeGLTextures()
{
   Vector<U32> names;
   names.reserve(4096);
   for (const InteriorLMInfo* info : state().interiors)
      for (const InstanceLMInfo* instance : info->instances)
         for (TextureHandle* h : instance->handles)
         {
            TextureObject* object = h ? h->getObject() : nullptr;
            if (!object || object->glName == 0)
               continue;
            names.push_back(object->glName);
            // Zeroed at once, so a texture shared by several handles is collected a single time,
            // and so upload will accept it again later.
            object->glName = 0;
         }
   // Without a loaded GL library the names are simply forgotten.
   if (!names.empty() && OpenGL::isLoaded())
      glDeleteTextures(GLsizei(names.size()), names.address());
}

U32 InteriorLMManager::getTextureMemory()
{
   U32 bytes = 0;
   for (const InteriorLMInfo* info : state().interiors)
      for (const InstanceLMInfo* instance : info->instances)
         for (const TextureHandle* h : instance->handles)
            if (h && h->getObject())
               bytes += h->getWidth() * h->getHeight() * 3;
   return bytes;
}

U32 InteriorLMManager::getInteriorCount()
{
   return state().interiors.size();
}

// The base is included: an interior with two placed instances gives 3.
U32 InteriorLMManager::getInstanceCount(Handle interiorHandle)
{
   return interiorInfo(interiorHandle).instances.size();
}
