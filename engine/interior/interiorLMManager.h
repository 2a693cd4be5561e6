// InteriorLMManager: the one registry of interior light maps. Each detail level prepared for
// drawing registers its maps as the base maps; each placed interior registers per detail level
// and may hold its own copies, falling back to the base maps. Renderers get light-map textures
// only through it; it uploads them on demand and drops GL names and bitmaps when asked.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;
class Interior;
class InteriorInstance;
class InteriorResource;
class TextureHandle;

class InteriorLMManager
{
public:
   /// An interior's or an instance's handle: a dense index, -1 while not registered. The
   /// manager rewrites the owner's field when an earlier entry's removal moves it.
   using Handle = S32;
   static constexpr Handle NoHandle = -1;

   /// What the manager needs of a placed interior to read its base light maps again: the file it
   /// was loaded from and its resource. Installed by the instance code; without it, or when it
   /// returns false, loadBaseLightmaps fails.
   using InstanceFileQuery = bool (*)(InteriorInstance* instance, const char** fileName, InteriorResource** resource);
   /// Asked, after a device change brought textures back, to relight the scene (flags 4).
   using RelightHook = void (*)(U32 flags);

   static void setInstanceFileQuery(InstanceFileQuery query);
   static void setRelightHook(RelightHook hook);
   static InstanceFileQuery getInstanceFileQuery();
   static RelightHook getRelightHook();

   /// Listens to the texture manager's device events; destroy stops listening and removes
   /// every interior.
   static void init();
   static void destroy();

   /// Registers a detail level and its base instance; its light-map bitmaps move into textures
   /// (the detail level's own list is emptied). Returns the light-map count.
   static U32 addInterior(Handle& interiorHandle, U32 lightMapCount, Interior* interior);
   static void removeInterior(Handle interiorHandle);
   static void addInstance(Handle interiorHandle, Handle& instanceHandle, InteriorInstance* instance);
   static void removeInstance(Handle interiorHandle, Handle instanceHandle);

   /// Gives an instance a handle of its own to every base map, reloading them first if dropped.
   static void useBaseTextures(Handle interiorHandle, Handle instanceHandle);
   /// Reads the base maps again from the instance's file when their bitmaps were dropped.
   static bool loadBaseLightmaps(Handle interiorHandle, Handle instanceHandle);
   /// Uploads the maps the instances use: their own copies, and the base maps some instance
   /// has no copy of.
   static void downloadGLTextures(Handle interiorHandle);
   static void downloadAllGLTextures();

   /// The instance's own map, else the base map.
   static TextureHandle* getHandle(Handle interiorHandle, Handle instanceHandle, U32 index);
   static GBitmap* getBitmap(Handle interiorHandle, Handle instanceHandle, U32 index);
   static Vector<TextureHandle*>& getHandles(Handle interiorHandle, Handle instanceHandle);
   /// The instance's own copy of a base map, made when it has none.
   static TextureHandle* duplicateBaseLightmap(Handle interiorHandle, Handle instanceHandle, U32 index);
   static void clearLightmaps(Handle interiorHandle, Handle instanceHandle);
   /// Drops every map's bitmap but those the detail level keeps.
   static void clearLightMapBitmaps();
   static void destroyTextures();
   /// Deletes every light map's GL name.
   static void purgeGLTextures();
   /// Bytes of RGB texels of every map held.
   static U32 getTextureMemory();

   static U32 getInteriorCount();
   static U32 getInstanceCount(Handle interiorHandle);
};
