// Texture upload: GL formats, power-of-two padding, palettes, levels, filters, wrap modes and refreshes.
#include <algorithm>
#include <cstring>

#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/conOutput.h"
#include "platform/platformAssert.h"

namespace
{
   /// Levels past this many below the first uploaded one go to the small GL name.
   constexpr U32 SmallTextureLevelOffset = 4;

   // Both the driver's extension and the user's preference must agree. When this is false,
   // makeUploadBitmap expands palettised bitmaps to plain colours before they reach GL.
   bool hasColorTables()
   {
      return gGLState.palettedTexture && !gRendererPrefs.disableEXTPalettedTexture;
   }

   // These kinds upload a single level, so their minification filter must not be a mipmapped one;
   // createGLName and refresh both ask here to keep the two in step.
   bool isNoMipKind(TextureHandleType type)
   {
      return type == NoMipTexture || type == NoMipKeepBitmapTexture || type == BitmapOnlyTexture;
   }

   // Only these kinds get a second GL name, and only when their chain is long enough to leave
   // levels for it.
   bool hasSmallName(TextureHandleType type)
   {
      return type == HeldMipTexture || type == InteriorMipTexture;
   }

   /// A palettised bitmap as RGB (palette type 0) or RGBA, level by level: the drivers of this
   /// platform have no colour-index textures.
   GBitmap* expandPalette(const GBitmap* bitmap)
   {
      const GPalette* palette = bitmap->getPalette();
      // A missing palette counts as opaque: the indices themselves then become grey values in an
      // RGB bitmap.
      const bool withAlpha = palette && palette->paletteType != 0;
      const U32 levels = bitmap->getNumMipLevels();
      GBitmap* expanded = new GBitmap(bitmap->getWidth(), bitmap->getHeight(), levels > 1, withAlpha ? RGBA : RGB);
      // The two chains may differ in length, so the copy stops at the shorter one and neither
      // bitmap is read or written past its last level.
      const U32 copyLevels = std::min(levels, expanded->getNumMipLevels());
      const U32 stride = withAlpha ? 4 : 3;
      for (U32 level = 0; level < copyLevels; level++)
      {
         const U8* in = bitmap->getBits(level);
         U8* out = expanded->getWritableBits(level);
         // The source has one index byte per texel, so the texel count is also the number of bytes
         // read; the output advances by 3 or 4 bytes for each.
         const U32 count = bitmap->getWidth(level) * bitmap->getHeight(level);
         for (U32 i = 0; i < count; i++, out += stride)
         {
            const ColorI c = palette ? palette->colors[in[i]] : ColorI(in[i], in[i], in[i], 255);
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
            if (withAlpha)
               out[3] = c.alpha;
         }
      }
      // Levels the source had no data for are filled here rather than uploaded unset.
      if (copyLevels < expanded->getNumMipLevels())
         expanded->extrudeMipLevels();
      return expanded;
   }

   /// The bitmap GL is given for `bitmap`: expanded from its palette when needed and padded to
   /// powers of two, a padded chain rebuilt from the padded top level (GL needs every level). Null
   /// when the bitmap itself serves.
   GBitmap* makeUploadBitmap(GBitmap* bitmap)
   {
      // The caller owns a non-null result and deletes it after the upload; the bitmap passed in is
      // never freed or changed here.
      GBitmap* expanded = nullptr;
      if (bitmap->getFormat() == Palettized && !hasColorTables())
         expanded = expandPalette(bitmap);
      GBitmap* source = expanded ? expanded : bitmap;
      GBitmap* padded = TextureManager::padToPowerOfTwo(source);
      // No padding was needed. This returns the expanded copy if there is one, and otherwise null,
      // which tells the caller to use its own bitmap.
      if (padded == source)
         return expanded;
      // The source's level count is tested because the padded copy has only one level, whatever
      // the source had.
      if (source->getNumMipLevels() > 1)
         padded->extrudeMipLevels();
      // The padded copy holds its own pixels, so the intermediate expansion is no longer needed;
      // deleting null is harmless when there was none.
      delete expanded;
      return padded;
   }

   // The table becomes part of the texture bound at the time of the call, so the target name must
   // be bound first. Bitmaps of other formats, or without a palette, are passed over.
   void loadColorTable(const GBitmap* bitmap)
   {
      if (bitmap->getFormat() != Palettized || !bitmap->getPalette())
         return;
      const GPalette* palette = bitmap->getPalette();
      U8 table[GPalette::ColorCount * 4];
      for (U32 i = 0; i < GPalette::ColorCount; i++)
      {
         table[4 * i + 0] = palette->colors[i].red;
         table[4 * i + 1] = palette->colors[i].green;
         table[4 * i + 2] = palette->colors[i].blue;
         table[4 * i + 3] = palette->colors[i].alpha;
      }
      // The table is always handed over as four bytes per colour; the palette type only decides
      // whether GL keeps the alpha.
      glColorTableEXT(GL_TEXTURE_2D, palette->paletteType ? GL_RGBA : GL_RGB, GPalette::ColorCount, GL_RGBA,
                      GL_UNSIGNED_BYTE, table);
   }

   // Filled once by getGLFormats for the upload bitmap and reused for the small name, so both
   // names store their texels the same way.
   struct Formats
   {
      U32 source, internal, pixelType;
   };

   // The answer is cautious: luminance texels also sample with alpha 1 but give false here, so a
   // false result does not prove that a texture has transparency.
   bool hasNoAlpha(const GBitmap* upload)
   {
      return upload->getFormat() == RGB || upload->getFormat() == RGB565;
   }

   /// Levels first..last of the bitmap as the bound texture's levels 0.., whole or as updates of
   /// existing levels.
   void uploadLevels(const GBitmap* bitmap, U32 first, U32 last, const Formats& f, bool subImage)
   {
      // Rows are packed without gaps. Under GL's default alignment of 4, an RGB row 3 texels wide
      // would be read as 12 bytes instead of its 9, skewing the picture and reading past its end.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      for (U32 level = first; level <= last; level++)
      {
         // GL's levels must start at 0 whichever bitmap level comes first: with first = 2, bitmap
         // level 2 becomes level 0 and level 5 becomes level 3.
         const GLint target = GLint(level - first);
         const GLsizei w = GLsizei(bitmap->getWidth(level)), h = GLsizei(bitmap->getHeight(level));
         // An update writes into storage that must already exist at this level with room for this
         // size; a whole image defines the storage itself.
         if (subImage)
            glTexSubImage2D(GL_TEXTURE_2D, target, 0, 0, w, h, f.source, f.pixelType, bitmap->getBits(level));
         else
            glTexImage2D(GL_TEXTURE_2D, target, GLint(f.internal), w, h, 0, f.source, f.pixelType,
                         bitmap->getBits(level));
      }
      // A chain cut short (by the level table) is still complete for GL.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(last - first));
   }

   void applyAnisotropy()
   {
      if (!gGLState.anisotropicFilter)
         return;
      // The preference scales the driver's maximum, and the 1 added makes a preference of 0 mean
      // no anisotropy. With a maximum of 16, 0.5 gives 9, while 1.0 gives 17 and is cut to 16.
      const F32 value = gGLState.maxAnisotropy * TextureManager::prefs.textureAnisotropy + 1.0f;
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(value, gGLState.maxAnisotropy));
   }

   // The new name stays bound, so the uploads and parameters that follow apply to it. The old
   // value is overwritten without being deleted, so the caller must not pass a name still in use.
   void generateAndBind(U32& name)
   {
      GLuint generated = 0;
      glGenTextures(1, &generated);
      name = generated;
      glBindTexture(GL_TEXTURE_2D, name);
   }

   /// The small GL name of an object from the upload bitmap's levels from `first` on.
   void makeSmallName(TextureObject* object, const GBitmap* original, const GBitmap* upload, U32 first,
                      const Formats& f, bool subImage)
   {
      // A name made just now has no levels to update, so it gets whole images even if the caller
      // asked for updates. The small name is left bound; callers bind the main one again.
      if (!object->smallGLName)
      {
         generateAndBind(object->smallGLName);
         subImage = false;
      }
      else
         glBindTexture(GL_TEXTURE_2D, object->smallGLName);
      loadColorTable(original);
      uploadLevels(upload, first, upload->getNumMipLevels() - 1, f, subImage);
   }
}

void TextureManager::getGLFormats(const GBitmap* bitmap, U32& source, U32& internal, U32& pixelType)
{
   AssertFatal(bitmap, "TextureManager::getGLFormats: no bitmap");
   // The default for every format made of whole bytes; only the two packed 16-bit formats below
   // replace it.
   pixelType = GL_UNSIGNED_BYTE;
   switch (bitmap->getFormat())
   {
      case Palettized:
         // createGLName and refresh get here only when colour tables are usable, since
         // makeUploadBitmap has expanded the bitmap otherwise.
         source = GL_COLOR_INDEX;
         internal = GL_COLOR_INDEX8_EXT;
         return;
      case Intensity:
         // GL takes intensity as an internal format only: the bytes come in as luminance.
         source = GL_LUMINANCE;
         internal = GL_INTENSITY;
         return;
      case Alpha:
         source = internal = GL_ALPHA;
         return;
      case Luminance:
         source = internal = GL_LUMINANCE;
         return;
      case RGB565:
         // Uploaded as what it is: 5-6-5 words read as 5-5-5-1 would give every pixel wrong colours.
         source = GL_RGB;
         pixelType = GL_UNSIGNED_SHORT_5_6_5;
         internal = GL_RGB5;
         return;
      case RGB5551:
         source = GL_RGBA;
         pixelType = GL_UNSIGNED_SHORT_5_5_5_1;
         internal = GL_RGB5_A1;
         return;
      case RGB:
      case RGBA:
      {
         const bool rgba = bitmap->getFormat() == RGBA;
         source = rgba ? GL_RGBA : GL_RGB;
         // Compression is kept to bitmaps with a mip chain and takes precedence over the 16-bit
         // preference, which therefore affects only textures left uncompressed.
         if (bitmap->getNumMipLevels() > 1 && prefs.allowCompression && gGLState.textureCompression &&
             !gRendererPrefs.disableARBTextureCompression)
            internal = rgba ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
         else if (prefs.force16BitTexture)
            internal = rgba ? GL_RGBA4 : GL_RGB5;
         else
            internal = rgba ? GL_RGBA8 : GL_RGB8;
         return;
      }
   }
   // A file may carry a format code outside the table; its pixels are one byte each, shown as grey
   // rather than ending the program.
   source = internal = GL_LUMINANCE;
}

// Callers must compare the result with their argument: the same pointer means nothing was
// allocated, a different one is a new bitmap they own.
GBitmap* TextureManager::padToPowerOfTwo(GBitmap* bitmap)
{
   GBitmap* padded = bitmap->makePaddedCopy();
   if (!padded)
      return bitmap;
   // The copy gets a palette object of its own, so the two bitmaps can be deleted independently.
   if (const GPalette* palette = bitmap->getPalette())
      padded->attachPalette(new GPalette(*palette));
   return padded;
}

GBitmap* TextureManager::makeMipTailBitmap(const GBitmap* bitmap)
{
   AssertFatal(bitmap, "TextureManager::makeMipTailBitmap: no bitmap");
   // A single-level bitmap has no tail, so callers must expect null.
   if (bitmap->getNumMipLevels() < 2)
      return nullptr;
   GBitmap* tail = new GBitmap(bitmap->getWidth(1), bitmap->getHeight(1), true, bitmap->getFormat());
   // Bounded by both chains. A 256×256 bitmap with 9 levels gives a 128×128 tail with 8, whose
   // level 0 is the source's level 1.
   const U32 levels = std::min(tail->getNumMipLevels(), bitmap->getNumMipLevels() - 1);
   for (U32 level = 0; level < levels; level++)
      std::memcpy(tail->getWritableBits(level), bitmap->getBits(level + 1),
                  bitmap->getWidth(level + 1) * bitmap->getHeight(level + 1) * bitmap->getBytesPerPixel());
   if (const GPalette* palette = bitmap->getPalette())
      tail->attachPalette(new GPalette(*palette));
   return tail;
}

void TextureManager::applyWrapModes(bool clamp)
{
   // Plain GL_CLAMP lets linear filtering mix the border colour into the edge texels, so it serves
   // only where edge clamping is missing.
   const GLint mode = clamp ? (gGLState.edgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP) : GL_REPEAT;
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

bool TextureManager::createGLName(GBitmap* bitmap, bool clamp, U32 firstLevel, TextureHandleType type,
                                  TextureObject* object)
{
   AssertFatal(bitmap && object, "TextureManager::createGLName: no bitmap or object");
   if (!isGLWorkAllowed())
      return false;
   // Sizes come from files: a texture the driver cannot hold is refused, not half made.
   GLint maxSize = 0;
   // maxSize stays 0 if the query yields nothing, and the size check below is then skipped.
   glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
   // The object's texture sizes must be set before this call. Only the first uploaded level has to
   // fit: 4096 with firstLevel 1 counts as 2048. A side shifted down to 0 counts as 1, as in a mip
   // chain.
   const U32 uploadWidth = std::max<U32>(object->textureWidth >> firstLevel, 1);
   const U32 uploadHeight = std::max<U32>(object->textureHeight >> firstLevel, 1);
   if (maxSize > 0 && (uploadWidth > U32(maxSize) || uploadHeight > U32(maxSize)))
   {
      Con::errorf("TextureManager::createGLName - %s: %ux%u is larger than the driver's largest texture (%d)",
                  object->name ? object->name : "(nameless)", uploadWidth, uploadHeight, maxSize);
      return false;
   }
   generateAndBind(object->glName);

   GBitmap* converted = makeUploadBitmap(bitmap);
   const GBitmap* upload = converted ? converted : bitmap;
   Formats f;
   getGLFormats(upload, f.source, f.internal, f.pixelType);
   loadColorTable(upload);

   // No-mip kinds send firstLevel alone even if the bitmap has a chain; the others send everything
   // from firstLevel to the end.
   const U32 lastLevel = isNoMipKind(type) ? firstLevel : upload->getNumMipLevels() - 1;
   AssertFatal(firstLevel <= lastLevel, "TextureManager::createGLName: first level past the chain");
   uploadLevels(upload, firstLevel, lastLevel, f, false);
   object->opaque = hasNoAlpha(upload);

   const bool mipmapped = bitmap->getNumMipLevels() > 1 && !isNoMipKind(type);
   // The two half-intensity kinds blend between levels whatever the preference says.
   const bool trilinear =
      prefs.textureTrilinear || type == HalfIntensityTexture || type == InvertedHalfIntensityTexture;
   if (object->filterNearest)
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
   }
   else
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      // Without further levels a mipmapped filter has nothing to choose from, so plain linear is
      // used and anisotropy is left alone.
      if (!mipmapped)
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      else
      {
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
         applyAnisotropy();
      }
   }
   applyWrapModes(clamp);

   // At least five levels must have been uploaded. A 256×256 chain of 9 from level 0 gives a small
   // name starting at 16×16 with 5 levels; a chain of 4 gives none.
   if (hasSmallName(type) && lastLevel + 1 - firstLevel > SmallTextureLevelOffset)
   {
      makeSmallName(object, bitmap, upload, firstLevel + SmallTextureLevelOffset, f, false);
      // Filters and wrap modes belong to each GL texture, so the small name needs its own. It
      // stays linear even when the object asks for nearest filtering.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      prefs.textureTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
      applyAnisotropy();
      applyWrapModes(clamp);
      // Callers find the main name bound on return, whether or not a small one was made.
      glBindTexture(GL_TEXTURE_2D, object->glName);
   }

   delete converted;
   return object->glName != 0;
}

bool TextureManager::refresh(TextureObject* object)
{
   AssertFatal(object, "TextureManager::refresh: no object");
   // Fails without touching GL when the object's kind did not keep its bitmap.
   return object->bitmap && refresh(object, object->bitmap);
}

bool TextureManager::refresh(TextureObject* object, GBitmap* bitmap)
{
   AssertFatal(object && bitmap, "TextureManager::refresh: no object or bitmap");
   if (!isGLWorkAllowed())
      return false;
   // Updates need the levels a first upload made; a new name gets whole images.
   bool subImage = !prefs.disableSubImage;
   if (!object->glName)
   {
      generateAndBind(object->glName);
      subImage = false;
   }
   else
      glBindTexture(GL_TEXTURE_2D, object->glName);

   GBitmap* converted = makeUploadBitmap(bitmap);
   const GBitmap* upload = converted ? converted : bitmap;
   Formats f;
   getGLFormats(upload, f.source, f.internal, f.pixelType);
   loadColorTable(upload);
   const U32 lastLevel = isNoMipKind(object->type) ? 0 : upload->getNumMipLevels() - 1;
   uploadLevels(upload, 0, lastLevel, f, subImage);
   // The new picture may have another format than the last, so the flag is worked out again with
   // each refresh.
   object->opaque = hasNoAlpha(upload);

   if (hasSmallName(object->type) && bitmap->getNumMipLevels() > SmallTextureLevelOffset)
   {
      makeSmallName(object, bitmap, upload, SmallTextureLevelOffset, f, subImage);
      glBindTexture(GL_TEXTURE_2D, object->glName);
   }
   else if (object->smallGLName)
   {
      // The small name would go on showing the previous picture, since this bitmap has no levels
      // for it or the kind uses none. Zero marks it as absent, so a later refresh can make a new
      // one.
      glDeleteTextures(1, &object->smallGLName);
      object->smallGLName = 0;
   }
   delete converted;
   return true;
}

//------------------------------------------------------------------------------

void TextureHandle::setClamp(bool clamp)
{
   if (!object)
      return;
   // Recorded before the GL check, so the object keeps the choice even while no GL calls may be
   // made.
   object->clamp = clamp;
   if (!TextureManager::isGLWorkAllowed())
      return;
   if (object->glName)
   {
      glBindTexture(GL_TEXTURE_2D, object->glName);
      TextureManager::applyWrapModes(clamp);
   }
   if (object->smallGLName)
   {
      glBindTexture(GL_TEXTURE_2D, object->smallGLName);
      TextureManager::applyWrapModes(clamp);
   }
}

void TextureHandle::setFilterNearest()
{
   if (!object)
      return;
   // Set before the early return: createGLName reads this flag, so a texture without a GL name yet
   // gets nearest filtering when its name is made.
   object->filterNearest = true;
   if (!TextureManager::isGLWorkAllowed() || !object->glName)
      return;
   // Only the main name changes; a small name keeps the linear filters createGLName gave it. The
   // main name is left bound.
   glBindTexture(GL_TEXTURE_2D, object->glName);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}
