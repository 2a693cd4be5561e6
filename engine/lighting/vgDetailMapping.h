// Detail mapping of interior materials: each material may name a detail texture in the material
// property map; it is drawn on texture units 2 and 3, tiled 4 and 8 times as densely as the base,
// with a doubling modulation so that grey (127) changes nothing. Distant mip levels fade to grey.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;
class MaterialList;
class TextureHandle;

class vgDetailMapping
{
public:
   vgDetailMapping() = default;
   ~vgDetailMapping() { clearDetailMapping(); }
   vgDetailMapping(const vgDetailMapping&) = delete;
   vgDetailMapping& operator=(const vgDetailMapping&) = delete;

   /// Remembers the material list and, when detail maps are allowed, builds the textures.
   void initializeDetailMapping(MaterialList* materials);
   void clearDetailMapping();
   /// Binds a material's detail texture (the flat grey one for none) on units 2 and 3; unit 3
   /// stays active.
   void setupDetailTexture(U32 material);
   /// Turns units 2 and 3 on with a texture-coordinate array of two floats a vertex.
   void enableDetailMappingState(const void* texCoords, S32 stride);
   /// Turns them off; the model-view matrix mode is current again afterwards.
   void disableDetailMappingState();

   /// Fades the first three bytes of every pixel of every mip level toward 127: level 0 keeps
   /// them, each further level by 2 / levels less, down to grey.
   static void fadeMipLevels(GBitmap* bitmap);

   U32 getTextureCount() const { return detailTextures.size(); }
   const TextureHandle* getTexture(U32 material) const
   {
      return material < detailTextures.size() ? detailTextures[material] : nullptr;
   }

private:
   void buildTextures();

   TextureHandle* defaultTexture = nullptr;
   MaterialList* pendingList = nullptr;
   Vector<TextureHandle*> detailTextures;
};
