/*
 * Keeps one detail texture per interior material and lays it over the surface through two
 * fixed-function texture units. Initialization stores the material list and builds at once if the
 * setting allows; otherwise the first bind after the setting goes on builds from the stored list.
 * Textures are indexed by material, and a null slot falls back to one shared flat grey texture.
 * Enabling and disabling must pair up under an unchanged setting, because they push and pop a
 * texture matrix on each unit.
 */
#include "lighting/vgDetailMapping.h"

#include <algorithm>
#include <cstring>

#include "console/objects/simBase.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "lighting/lightManager.h"

namespace
{
   constexpr U8 Grey = 127;
   /// Texture units of the two detail layers and their tiling.
   constexpr U32 FirstUnit = 2, SecondUnit = 3;
   constexpr F32 FirstScale = 4.0f, SecondScale = 8.0f;
}

void vgDetailMapping::fadeMipLevels(GBitmap* bitmap)
{
   const U32 levels = bitmap->getNumMipLevels();
   const U32 bpp = bitmap->getBytesPerPixel();
   if (levels == 0 || bpp < 3)
      return;
   F32 factor = 1.0f;
   for (U32 level = 0; level < levels; level++)
   {
      // With 8 levels the factor falls by 0.25 a level: 1, 0.75, 0.5, 0.25, then 0 from level 4
      // on.
      if (level > 0)
         factor = std::clamp(factor - 2.0f / F32(levels), 0.0f, 1.0f);
      U8* bits = bitmap->getWritableBits(level);
      const U32 pixels = bitmap->getWidth(level) * bitmap->getHeight(level);
      for (U32 i = 0; i < pixels; i++)
         for (U32 c = 0; c < 3; c++)
         {
            U8& v = bits[i * bpp + c];
            // Shrinks the distance from 127 and cuts the fraction: at factor 0.5 a byte of 200
            // becomes 163. A fourth byte is left as it is.
            v = U8(S32(factor * (F32(v) - Grey) + Grey));
         }
   }
}

void vgDetailMapping::initializeDetailMapping(MaterialList* materials)
{
   clearDetailMapping();
   // Only the pointer is kept, so the list must stay alive while a later build may still read it.
   // Set after the clear, which nulls it.
   pendingList = materials;
   if (LightManager::vgAllowDetailMaps())
      buildTextures();
}

void vgDetailMapping::buildTextures()
{
   if (!pendingList || !TextureManager::isCreated())
      return;
   GBitmap* grey = new GBitmap(2, 2, false, RGB);
   std::memset(grey->getWritableBits(), Grey, 2 * 2 * 3);
   defaultTexture = new TextureHandle(nullptr, grey, false);

   MaterialPropertyMap* properties = nullptr;
   Sim::findObject("MaterialPropertyMap", properties);
   detailTextures.setSize(pendingList->size());
   for (U32 i = 0; i < pendingList->size(); i++)
   {
      // Written before any continue, so clearDetailMapping finds either null or a real handle in
      // each slot.
      detailTextures[i] = nullptr;
      const char* name = pendingList->getMaterialName(i);
      const MaterialPropertyMap::MapEntry* entry = properties && name ? properties->findEntry(name) : nullptr;
      if (!entry || !entry->detailMap || !entry->detailMap[0])
         continue;
      GBitmap* bitmap = TextureManager::loadBitmapInstance(entry->detailMap, true);
      if (!bitmap)
         continue;
      // With fewer than three bytes a pixel the fade would run past the last pixel.
      if (bitmap->getFormat() != RGB && bitmap->getFormat() != RGBA)
      {
         delete bitmap;
         continue;
      }
      // The levels must exist before the fade, which leaves level 0 unchanged and works on the
      // smaller ones.
      bitmap->extrudeMipLevels(false);
      fadeMipLevels(bitmap);
      detailTextures[i] = new TextureHandle(nullptr, bitmap, false);
   }
}

void vgDetailMapping::clearDetailMapping()
{
   pendingList = nullptr;
   delete defaultTexture;
   defaultTexture = nullptr;
   for (TextureHandle* handle : detailTextures)
      delete handle;
   detailTextures.clear();
}

void vgDetailMapping::setupDetailTexture(U32 material)
{
   if (!LightManager::vgAllowDetailMaps())
      return;
   if (detailTextures.empty() && pendingList)
   {
      // Detail maps switched on after the interior loaded.
      MaterialList* list = pendingList;
      // This also nulls pendingList, hence the local copy put back for buildTextures.
      clearDetailMapping();
      pendingList = list;
      buildTextures();
      // Forgetting the list makes this a single attempt, so an empty result is not rebuilt for
      // each material drawn.
      pendingList = nullptr;
   }
   if (material >= detailTextures.size() || !defaultTexture)
      return;
   const TextureHandle* texture = detailTextures[material] ? detailTextures[material] : defaultTexture;
   for (U32 unit : { FirstUnit, SecondUnit })
   {
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glBindTexture(GL_TEXTURE_2D, texture->getGLName());
   }
}

void vgDetailMapping::enableDetailMappingState(const void* texCoords, S32 stride)
{
   if (!LightManager::vgAllowDetailMaps())
      return;
   for (U32 unit : { FirstUnit, SecondUnit })
   {
      const F32 s = unit == FirstUnit ? FirstScale : SecondScale;
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glEnable(GL_TEXTURE_2D);
      LightManager::vgEnableTexEnvScale2();
      glMatrixMode(GL_TEXTURE);
      glPushMatrix();
      // A coordinate of 0.25 becomes 1 on the first unit and 2 on the second.
      const F32 scale[16] = { s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1 };
      glMultMatrixf(scale);
   }
   glActiveTextureARB(GL_TEXTURE0_ARB);
   // Left in GL_TEXTURE, the interior's own matrix calls would move unit 0's texture instead.
   glMatrixMode(GL_MODELVIEW);
   // Coordinate arrays follow the client active unit, which GL keeps apart from the active unit
   // used above.
   for (U32 unit : { FirstUnit, SecondUnit })
   {
      glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, texCoords);
   }
   glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void vgDetailMapping::disableDetailMappingState()
{
   if (!LightManager::vgAllowDetailMaps())
      return;
   for (U32 unit : { SecondUnit, FirstUnit })
   {
      glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }
   glClientActiveTextureARB(GL_TEXTURE0_ARB);
   for (U32 unit : { SecondUnit, FirstUnit })
   {
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      // The pop must act on this unit's texture stack, which GL only guarantees to be two deep, so
      // a missed pop soon overflows it.
      glMatrixMode(GL_TEXTURE);
      glPopMatrix();
      LightManager::vgDisableTexEnvScale2();
      glDisable(GL_TEXTURE_2D);
   }
   glActiveTextureARB(GL_TEXTURE0_ARB);
   // As when enabling: the caller's matrix calls go to the model view.
   glMatrixMode(GL_MODELVIEW);
}
