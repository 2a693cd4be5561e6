// TextureObject: the texture manager's record of one GL texture, and the texture kinds it knows.
#pragma once

#include "platform/types.h"

class GBitmap;

/// How the manager builds, uploads and keeps a texture; the codes are fixed.
enum TextureHandleType : U32
{
   NoMipTexture = 0,
   NoMipKeepBitmapTexture = 1,  ///< the bitmap stays with the object
   BitmapOnlyTexture = 2,       ///< a kept bitmap and no GL name
   RegisteredBitmapTexture = 3, ///< a caller's bitmap, uploaded as it is
   HeldMipTexture = 4,          ///< cached after its last handle; has a small GL name
   NoMipBorrowedTexture = 5,    ///< the bitmap belongs to the caller
   SkyMipTexture = 6,
   InteriorMipTexture = 7, ///< has a small GL name
   HalfIntensityTexture = 8,
   InvertedHalfIntensityTexture = 9,
   UnreducedMipTexture = 10,
   BorderZeroedMipTexture = 11,
   TextureHandleTypeCount = 12,
};

struct TextureObject
{
   TextureObject* next = nullptr; ///< list of all objects, newest first
   TextureObject* prev = nullptr;
   TextureObject* hashNext = nullptr; ///< chain of its dictionary bucket
   U32 glName = 0;                    ///< 0: none
   U32 smallGLName = 0;               ///< levels from four below the first uploaded one; 0: none
   StringTableEntry name = nullptr;   ///< null for nameless textures
   GBitmap* bitmap = nullptr;         ///< while the kind keeps it
   U32 textureWidth = 0;              ///< bitmap size rounded up to powers of two
   U32 textureHeight = 0;
   U32 bitmapWidth = 0; ///< at least 1
   U32 bitmapHeight = 0;
   U32 uploadedWidth = 0; ///< size of the first uploaded level
   U32 uploadedHeight = 0;
   TextureHandleType type = NoMipTexture;
   bool filterNearest = false;
   bool clamp = false;
   bool opaque = false;  ///< uploaded without an alpha channel: every texel's alpha is 1
   bool holding = false; ///< stays cached at reference count 0
   S32 refCount = 0;
};
