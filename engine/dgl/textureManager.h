// TextureManager: owner of every GL texture: loading by name, the shared records, holds, uploads and device changes.
#pragma once

#include "core/tVector.h"
#include "dgl/textureObject.h"

class GBitmap;

/// A listener of device changes: event 0 before the textures are killed, 1 after they are back.
typedef void (*TextureEventCallback)(U32 event, void* userData);

class TextureManager
{
public:
   enum Event : U32
   {
      BeginZombification = 0, ///< textures are about to lose their GL names
      CacheResurrected = 1,   ///< textures have GL names again
   };
   /// Buckets of the name dictionary.
   static constexpr U32 BucketCount = 1023;
   /// The largest mip reduction the script functions accept.
   static constexpr S32 MaxMipReduction = 5;

   static void create();
   /// Deletes every GL name (while GL work is allowed).
   static void preDestroy();
   static void destroy();
   static bool isCreated();

   /// The object for (name, kind, clamp), loading the bitmap when there is none yet; null when
   /// the name gives no readable bitmap. A name found nowhere is not looked for again while the
   /// folders of its walk up the parents, the working folder and the mod paths stay the same.
   static TextureObject* loadTexture(const char* name, TextureHandleType type, bool clamp, bool recursing = false);

   /// While one lives, the lookups above read each folder's times once, and the resource manager
   /// each folder's names (its shared folder look): a caller asking for several names of one folder
   /// at once (a bitmap button's state images, a map's textures) pays for one reading.
   class SharedFolderLook
   {
   public:
      SharedFolderLook();
      ~SharedFolderLook();
      SharedFolderLook(const SharedFolderLook&) = delete;
      SharedFolderLook& operator=(const SharedFolderLook&) = delete;
   };
   /// A fresh bitmap for a name through the extension list (the caller owns it); null when none.
   static GBitmap* loadBitmapInstance(const char* name, bool searchParents);
   /// Makes or refills the object of (name, kind, clamp) from a bitmap the manager now owns
   /// (kind 5 excepted); a nameless call always makes a new object.
   static TextureObject* createTexture(const char* name, GBitmap* bitmap, TextureHandleType type, bool clamp);
   /// A kind-3 object uploaded as the bitmap is, which the manager keeps.
   static TextureObject* registerTexture(const char* name, GBitmap* bitmap, bool clamp);
   static void freeTexture(TextureObject* object);
   /// The object of (name, kind, clamp) in the dictionary, or null.
   static TextureObject* findTexture(const char* name, TextureHandleType type, bool clamp);

   // Device changes.
   static void killTextures();
   static void resurrectTextures();
   static void flush();
   static bool isKilled();
   static bool isResurrecting();
   /// Holding objects stop holding; those without handles are freed. Returns how many were.
   static U32 clearTextureHolds();

   static S32 registerEventCallback(TextureEventCallback callback, void* userData);
   static void unregisterEventCallback(S32 key);
   static void notifyEventListeners(U32 event);

   // Upload to GL (textureUpload.cpp).
   /// New GL name(s) for the object from the bitmap's levels from `firstLevel` on; true when
   /// `glName` is non-zero.
   static bool createGLName(GBitmap* bitmap, bool clamp, U32 firstLevel, TextureHandleType type, TextureObject* object);
   /// Uploads the object's own bitmap, or another of the same size, into its existing names.
   static bool refresh(TextureObject* object);
   static bool refresh(TextureObject* object, GBitmap* bitmap);
   /// Source format, internal format and pixel type (GL enums) of a bitmap's upload.
   static void getGLFormats(const GBitmap* bitmap, U32& source, U32& internal, U32& pixelType);
   /// The bitmap itself when both sides are powers of two, else a new padded one-level copy.
   static GBitmap* padToPowerOfTwo(GBitmap* bitmap);
   /// A new bitmap of half the size holding the source's levels 1 and below.
   static GBitmap* makeMipTailBitmap(const GBitmap* bitmap);
   /// Whether GL calls may be made now: a bound driver, and GL active or a resurrection running.
   static bool isGLWorkAllowed();
   /// Sets the wrap modes of the bound 2D texture.
   static void applyWrapModes(bool clamp);

   /// The first object of the list of all objects (newest first), for walking it.
   static TextureObject* getFirstObject();

   static bool useSmallTextures;
   static bool glActive;
   static S32 mipReduction;
   static S32 skyMipReduction;
   static S32 interiorMipReduction;
   static U32 compressionHint;

   /// The preferences bound by create.
   struct Preferences
   {
      bool force16BitTexture = false;
      bool forcePalettedTexture = false;
      bool allowCompression = false;
      bool disableSubImage = false;
      bool textureTrilinear = false;
      F32 textureAnisotropy = 0.0f;
   };
   static Preferences prefs;
};
