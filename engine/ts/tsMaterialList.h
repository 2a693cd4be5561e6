// TSMaterialList: a shape's materials: the base names and textures plus flags and map indices.
#pragma once

#include "core/tVector.h"
#include "dgl/materialList.h"
#include "platform/types.h"

class TSMaterialList : public MaterialList
{
public:
   enum : U32
   {
      MatWrapS = 0x00000001,
      MatWrapT = 0x00000002,
      MatTranslucent = 0x00000004,
      MatAdditive = 0x00000008,
      MatSubtractive = 0x00000010,
      MatSelfIlluminating = 0x00000020,
      MatNeverEnvMap = 0x00000040,
      MatNoMipMap = 0x00000080,
      MatMipZeroBorder = 0x00000100,
      MatIflMaterial = 0x08000000,
      MatIflFrame = 0x10000000,
      /// A material with any of these bits never counts as translucent.
      MatNotTranslucent = 0xE0000000,
   };

   Vector<U32> materialFlags;
   Vector<S32> reflectanceMaps;
   Vector<S32> bumpMaps;
   Vector<S32> detailMaps;
   Vector<S32> lightMaps;
   Vector<F32> detailScales;
   Vector<F32> reflectionAmounts;

   TSMaterialList() = default;
   TSMaterialList(const TSMaterialList& other);
   ~TSMaterialList() override;

   /// The layout of TSShape::readVersion; false on a short stream or a refused base list.
   bool read(Stream& stream);
   /// The version-25 layout.
   bool write(Stream& stream) const;

   void load(U32 index, const char* path) override;
   using MaterialList::load;
   void free() override;

   U32 getFlags(U32 index) const { return index < materialFlags.size() ? materialFlags[index] : 0; }
   void setFlags(U32 index, U32 flags)
   {
      if (index < materialFlags.size())
         materialFlags[index] = flags;
   }
   /// Appends a material; a reflectance map of -1 becomes its own index. The new index.
   U32 push(const char* name, U32 flags, S32 reflectanceMap = -1, S32 bumpMap = -1, S32 detailMap = -1,
            F32 detailScale = 1.0f, F32 reflectionAmount = 1.0f, S32 lightMap = -1);
   /// Replaces the texture of one material (nothing out of range).
   void setMaterialTexture(U32 index, const TextureHandle& texture)
   {
      if (index < materialTextures.size())
         materialTextures[index] = texture;
   }
   /// Material `slot` shows the texture (counted) and name of material `from`; its flags stay.
   void mapMaterial(U32 slot, U32 from);

private:
   /// Slots whose name pointer is borrowed from another slot by mapMaterial.
   Vector<bool> borrowedNames;
};
