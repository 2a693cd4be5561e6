// TextureManager: the dictionary of texture objects, loading by name, holds, listeners and device changes.
#include "dgl/textureManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/chunkedTextureManager.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "platform/conOutput.h"
#include "platform/platformAssert.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

bool TextureManager::useSmallTextures = false;
bool TextureManager::glActive = true;
S32 TextureManager::mipReduction = 0;
S32 TextureManager::skyMipReduction = 0;
S32 TextureManager::interiorMipReduction = 0;
U32 TextureManager::compressionHint = GL_FASTEST;
TextureManager::Preferences TextureManager::prefs;

namespace
{
   struct Listener
   {
      TextureEventCallback callback;
      void* userData;
      S32 key;
   };

   /// A folder's creation and modification times (an entry added, removed or renamed changes the
   /// latter; a folder made anew, the former).
   struct FolderStamp
   {
      Platform::FileTime created = 0, modified = 0;
      bool operator==(const FolderStamp& o) const { return created == o.created && modified == o.modified; }
   };

   /// The names looked for and found nowhere: each look is a dozen candidate files in every folder
   /// up the parents (and the download folder's copies), and most of a bitmap button's state images
   /// ("_n", "_h", "_d", "_i") are missing at every wake. A miss is remembered with the stamps of the
   /// folders looked in, taken before the look, and believed while they, the working folder and the
   /// mod paths stay the same; a folder changed in the last two seconds could hide a change of the
   /// same clock step behind its stamp, so a miss there is not remembered.
   class MissMemory
   {
   public:
      static constexpr size_t Limit = 256;

      /// The stamps of the folders a look for `name` reads, as they are now.
      struct Look
      {
         std::vector<FolderStamp> stamps;
         bool settled = false;
         bool logged = false;            ///< made while a connection collected the files it lacks
         std::vector<std::string> files; ///< what the look logged as missing, when logged
      };

      Look stamp(StringTableEntry name)
      {
         // Within a shared look the working folder, the clock and each folder are read once.
         if (mSharing == 0 || !mShared.valid)
         {
            std::error_code error;
            std::string where = std::filesystem::current_path(error).string();
            if (gResourceManager && gResourceManager->getModPaths())
               where += std::string("\n") + gResourceManager->getModPaths();
            if (where != mWhere)
            {
               mMissed.clear();
               mWhere = std::move(where);
            }
            mShared.now = Platform::FileTime(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count());
            mShared.folders.clear();
            mShared.valid = mSharing > 0;
         }
         constexpr Platform::FileTime SettleNs = 2000000000ull;
         Look look;
         look.settled = true;
         look.logged = gResourceManager && gResourceManager->isLoggingMissingFiles();
         for (const std::string& folder : foldersOf(name))
         {
            auto known = mShared.folders.find(folder);
            if (known == mShared.folders.end())
            {
               // A missing folder stamps zero: made later, it changes the stamp.
               FolderStamp stamp;
               Platform::getFileTimes(folder.c_str(), &stamp.created, &stamp.modified);
               known = mShared.folders.emplace(folder, stamp).first;
            }
            if (known->second.modified + SettleNs > mShared.now)
            {
               look.settled = false;
               break;
            }
            look.stamps.push_back(known->second);
         }
         if (mSharing == 0)
            mShared.folders.clear();
         return look;
      }

      /// Lookups between these share one reading of each folder: a name looked for then is looked
      /// for as at the first reading, which was before the lookup.
      void beginSharedLook() { mSharing++; }
      void endSharedLook()
      {
         if (mSharing > 0 && --mSharing == 0)
         {
            mShared.valid = false;
            mShared.folders.clear();
         }
      }

      /// Whether the name is known missing; while a connection collects the files it lacks, the
      /// files the remembered look logged are logged again, so that they are asked for.
      bool isKnownMissing(StringTableEntry name, const Look& look)
      {
         const auto found = mMissed.find(name);
         if (found == mMissed.end())
            return false;
         // A miss no connection heard of (a ghost's first update comes before its files are
         // collected) is looked for again while one collects them, so that its files are asked for.
         if (look.settled && found->second.stamps == look.stamps && (found->second.logged || !look.logged))
         {
            if (look.logged)
               for (const std::string& file : found->second.files)
                  gResourceManager->logMissingFile(file.c_str());
            return true;
         }
         mMissed.erase(found);
         return false;
      }

      void remember(StringTableEntry name, Look&& look)
      {
         if (!look.settled)
            return;
         if (mMissed.size() >= Limit)
            mMissed.clear();
         mMissed[name] = std::move(look);
      }

      void clear() { mMissed.clear(); }

   private:
      /// The folders a name's files are looked for in: its own and each above it (loadTexture's
      /// walk up the parents), also under the download folder when there is one.
      static std::vector<std::string> foldersOf(const char* name)
      {
         const std::string path(name);
         std::vector<std::string> folders;
         for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
              slash = path.rfind('/', slash - 1))
            folders.push_back(path.substr(0, slash));
         if (folders.empty())
            folders.push_back(".");
         const char* download = gResourceManager ? gResourceManager->getDownloadDirectory() : nullptr;
         if (download && *download)
            for (size_t i = 0, count = folders.size(); i < count; i++)
               folders.push_back(std::string(download) + "/" + folders[i]);
         return folders;
      }

      std::unordered_map<StringTableEntry, Look> mMissed; ///< by interned name
      std::string mWhere; ///< the working folder and mod paths the misses were looked for under
      /// The reading of the folders a shared look keeps (one stamp's worth otherwise).
      struct SharedReading
      {
         bool valid = false;
         Platform::FileTime now = 0;
         std::unordered_map<std::string, FolderStamp> folders;
      };
      SharedReading mShared;
      U32 mSharing = 0; ///< shared looks open
   };

   /// Everything the manager holds; only while created.
   struct ManagerState
   {
      TextureObject** buckets = nullptr; ///< BucketCount chains by interned name
      TextureObject* first = nullptr;    ///< every object, newest first
      bool killed = false;
      bool resurrecting = false;
      MissMemory misses;
   };
   ManagerState* gTextureState = nullptr;

   Vector<Listener> gListeners;
   S32 gNextListenerKey = 0;

   U32 bucketOf(StringTableEntry name)
   {
      return U32((reinterpret_cast<uintptr_t>(name) >> 2) % TextureManager::BucketCount);
   }

   void linkObject(TextureObject* object)
   {
      object->prev = nullptr;
      object->next = gTextureState->first;
      if (gTextureState->first)
         gTextureState->first->prev = object;
      gTextureState->first = object;
      if (object->name)
      {
         TextureObject*& head = gTextureState->buckets[bucketOf(object->name)];
         object->hashNext = head;
         head = object;
      }
   }

   void unlinkObject(TextureObject* object)
   {
      if (object->prev)
         object->prev->next = object->next;
      else
         gTextureState->first = object->next;
      if (object->next)
         object->next->prev = object->prev;
      if (object->name)
      {
         for (TextureObject** walk = &gTextureState->buckets[bucketOf(object->name)]; *walk; walk = &(*walk)->hashNext)
         {
            if (*walk == object)
            {
               *walk = object->hashNext;
               break;
            }
         }
      }
      object->next = object->prev = object->hashNext = nullptr;
   }

   TextureObject* lookup(StringTableEntry name, TextureHandleType type, bool clamp)
   {
      for (TextureObject* walk = gTextureState->buckets[bucketOf(name)]; walk; walk = walk->hashNext)
         if (walk->name == name && walk->type == type && walk->clamp == clamp)
            return walk;
      return nullptr;
   }

   void deleteGLNames(TextureObject* object)
   {
      if (TextureManager::isGLWorkAllowed())
      {
         if (object->glName)
            glDeleteTextures(1, &object->glName);
         if (object->smallGLName)
            glDeleteTextures(1, &object->smallGLName);
      }
      object->glName = 0;
      object->smallGLName = 0;
   }

   /// a/b/c becomes a/c; false when the name has fewer than two '/'.
   bool parentDirectoryName(const char* name, std::string& out)
   {
      // Any name the resource manager can find is tried, however long.
      const std::string full = name;
      const size_t fileSlash = full.rfind('/');
      if (fileSlash == std::string::npos || fileSlash == 0)
         return false;
      const size_t dirSlash = full.rfind('/', fileSlash - 1);
      if (dirSlash == std::string::npos)
         return false;
      out = full.substr(0, dirSlash + 1) + full.substr(fileSlash + 1);
      return true;
   }

   bool usePalettedList()
   {
      return TextureManager::prefs.forcePalettedTexture && gGLState.palettedTexture &&
             !gRendererPrefs.disableEXTPalettedTexture;
   }

   bool gUnreadableFileSeen = false; ///< set by loadBitmapFile: a file was there but gave no bitmap

   /// A fresh bitmap from exactly this file name; null when there is no such file or it cannot be read.
   GBitmap* loadBitmapFile(const char* fileName)
   {
      if (!gResourceManager->find(fileName))
         return nullptr;
      ResourceInstance* instance = gResourceManager->loadInstance(fileName);
      GBitmap* bitmap = dynamic_cast<GBitmap*>(instance);
      if (!bitmap)
      {
         gUnreadableFileSeen = true;
         delete instance;
      }
      return bitmap;
   }

   /// The colour image with its ".alpha.jpg" companion's bytes as alpha, when the companion
   /// matches; otherwise the colour image alone.
   GBitmap* mergeAlphaCompanion(GBitmap* color, const char* baseName)
   {
      const std::string alphaName = std::string(baseName) + ".alpha.jpg";
      GBitmap* alpha = loadBitmapFile(alphaName.c_str());
      if (!alpha)
         return color;
      const U32 w = color->getWidth(), h = color->getHeight();
      if (alpha->getWidth() != w || alpha->getHeight() != h || alpha->getBytesPerPixel() != 1)
      {
         delete alpha;
         return color;
      }
      GBitmap* merged = new GBitmap(w, h, false, RGBA);
      const U8* rgb = color->getBits();
      const U8* a = alpha->getBits();
      U8* out = merged->getWritableBits();
      for (U32 i = 0; i < w * h; i++)
      {
         out[4 * i + 0] = rgb[3 * i + 0];
         out[4 * i + 1] = rgb[3 * i + 1];
         out[4 * i + 2] = rgb[3 * i + 2];
         out[4 * i + 3] = a[i];
      }
      delete color;
      delete alpha;
      return merged;
   }

   /// The first uploaded level of a kind, and whether the kind gets a mip chain.
   struct KindRule
   {
      bool makesMips;
      bool zeroBorders;
      const S32* reduction; ///< the preference giving the first level; null for level 0
      bool keepsBitmap;
   };

   KindRule ruleOf(TextureHandleType type)
   {
      switch (type)
      {
         case NoMipTexture:
            return { false, false, nullptr, false };
         case NoMipKeepBitmapTexture:
         case BitmapOnlyTexture:
            return { false, false, nullptr, true };
         case RegisteredBitmapTexture: // asked of createTexture: a held chain without the hold
         case HeldMipTexture:
            return { true, false, &TextureManager::mipReduction, false };
         case NoMipBorrowedTexture:
            return { false, false, nullptr, false };
         case SkyMipTexture:
            return { true, false, &TextureManager::skyMipReduction, false };
         case InteriorMipTexture:
            return { true, false, &TextureManager::interiorMipReduction, false };
         case BorderZeroedMipTexture:
            return { true, true, &TextureManager::mipReduction, false };
         default:
            return { true, false, nullptr, false };
      }
   }

   U32 nextPowerOfTwo(U32 value)
   {
      U32 power = 1;
      while (power < value)
         power <<= 1;
      return power;
   }

   void setBitmapAndSizes(TextureObject* object, GBitmap* bitmap)
   {
      object->bitmap = bitmap;
      object->bitmapWidth = std::max<U32>(bitmap->getWidth(), 1);
      object->bitmapHeight = std::max<U32>(bitmap->getHeight(), 1);
      object->textureWidth = nextPowerOfTwo(object->bitmapWidth);
      object->textureHeight = nextPowerOfTwo(object->bitmapHeight);
   }

   /// Steps 3 to 6 of making a texture: sizes, mips, the upload and what becomes of the bitmap.
   void fillTexture(TextureObject* object, GBitmap* bitmap, TextureHandleType type, bool clamp)
   {
      const KindRule rule = ruleOf(type);
      setBitmapAndSizes(object, bitmap);
      object->clamp = clamp;
      object->holding = type == HeldMipTexture;

      if (rule.makesMips && bitmap->getFormat() != Palettized)
         bitmap->extrudeMipLevels(rule.zeroBorders);

      U32 firstLevel = 0;
      if (rule.reduction && bitmap->getNumMipLevels() > 1)
         firstLevel = U32(std::min<S32>(std::max<S32>(*rule.reduction, 0), S32(bitmap->getNumMipLevels()) - 1));
      object->uploadedWidth = std::max<U32>(object->bitmapWidth >> firstLevel, 1);
      object->uploadedHeight = std::max<U32>(object->bitmapHeight >> firstLevel, 1);
      if (type != BitmapOnlyTexture)
         TextureManager::createGLName(bitmap, clamp, firstLevel, type, object);

      if (type == NoMipBorrowedTexture)
         object->bitmap = nullptr;
      else if (!rule.keepsBitmap)
      {
         delete bitmap;
         object->bitmap = nullptr;
      }
   }

   /// Step 1 of making a texture: the half-intensity kinds halve level 0 (the inverted one inverts it first).
   void applyKindToLevelZero(GBitmap* bitmap, TextureHandleType type)
   {
      if (type != HalfIntensityTexture && type != InvertedHalfIntensityTexture)
         return;
      U8* bits = bitmap->getWritableBits();
      const U32 size = bitmap->getWidth() * bitmap->getHeight() * bitmap->getBytesPerPixel();
      const U8 invert = type == InvertedHalfIntensityTexture ? 0xFF : 0x00;
      for (U32 i = 0; i < size; i++)
         bits[i] = U8((bits[i] ^ invert) >> 1);
   }

   /// The dictionary's object of (name, kind, clamp) emptied for a new bitmap, or a new object.
   TextureObject* claimObject(StringTableEntry name, GBitmap* bitmap, TextureHandleType type, bool clamp)
   {
      if (name)
      {
         if (TextureObject* object = lookup(name, type, clamp))
         {
            if (object->bitmap != bitmap)
               delete object->bitmap;
            object->bitmap = nullptr;
            deleteGLNames(object);
            return object;
         }
      }
      TextureObject* object = new TextureObject;
      object->name = name;
      object->type = type;
      object->clamp = clamp;
      linkObject(object);
      return object;
   }
}

void TextureManager::create()
{
   AssertISV(!gTextureState, "TextureManager::create - already created!");
   gTextureState = new ManagerState;
   gTextureState->buckets = new TextureObject*[BucketCount]();
   Con::addVariable("$pref::OpenGL::force16BitTexture", TypeBool, &prefs.force16BitTexture);
   Con::addVariable("$pref::OpenGL::forcePalettedTexture", TypeBool, &prefs.forcePalettedTexture);
   Con::addVariable("$pref::OpenGL::allowCompression", TypeBool, &prefs.allowCompression);
   Con::addVariable("$pref::OpenGL::disableSubImage", TypeBool, &prefs.disableSubImage);
   Con::addVariable("$pref::OpenGL::textureTrilinear", TypeBool, &prefs.textureTrilinear);
   Con::addVariable("$pref::OpenGL::textureAnisotropy", TypeF32, &prefs.textureAnisotropy);
}

void TextureManager::preDestroy()
{
   AssertISV(gTextureState, "TextureManager::preDestroy - nothing to destroy!");
   for (TextureObject* walk = gTextureState->first; walk; walk = walk->next)
      deleteGLNames(walk);
}

void TextureManager::destroy()
{
   AssertISV(gTextureState, "TextureManager::destroy - nothing to destroy!");
   ChunkedTextureManager::destroyAll();
   while (gTextureState->first)
      freeTexture(gTextureState->first);
   delete[] gTextureState->buckets;
   delete gTextureState;
   gTextureState = nullptr;
   gListeners.clear();
   gListeners.compact();
}

bool TextureManager::isCreated()
{
   return gTextureState != nullptr;
}

bool TextureManager::isKilled()
{
   return gTextureState && gTextureState->killed;
}

bool TextureManager::isResurrecting()
{
   return gTextureState && gTextureState->resurrecting;
}

bool TextureManager::isGLWorkAllowed()
{
   // While killed the context is going or gone: names made then would be stale after the
   // resurrection, which re-makes every texture it can instead.
   return OpenGL::isLoaded() && !isKilled() && (glActive || isResurrecting());
}

TextureObject* TextureManager::getFirstObject()
{
   return gTextureState ? gTextureState->first : nullptr;
}

TextureObject* TextureManager::findTexture(const char* name, TextureHandleType type, bool clamp)
{
   if (!gTextureState || !name || !*name)
      return nullptr;
   StringTableEntry interned = gStringTable->lookup(name);
   return interned ? lookup(interned, type, clamp) : nullptr;
}

TextureObject* TextureManager::loadTexture(const char* name, TextureHandleType type, bool clamp, bool recursing)
{
   AssertFatal(gTextureState, "TextureManager::loadTexture: no texture manager");
   if (!name || !*name)
      return nullptr;
   StringTableEntry interned = gStringTable->insert(name);
   if (TextureObject* object = lookup(interned, type, clamp))
      return object;

   // The walk up the parents below is one look, stamped before it starts.
   MissMemory::Look look;
   U32 loggedBefore = 0;
   if (!recursing)
   {
      look = gTextureState->misses.stamp(interned);
      if (gTextureState->misses.isKnownMissing(interned, look))
      {
         Con::warnf("Could not locate texture: %s", interned);
         gResourceManager->logLoadWithoutFile();
         return nullptr;
      }
      gUnreadableFileSeen = false;
      loggedBefore = gResourceManager->getMissingFileCount();
   }
   GBitmap* bitmap = loadBitmapInstance(interned, false);
   if (!bitmap)
   {
      // A texture found higher up is shared under the name where it was found.
      std::string parent;
      if (parentDirectoryName(interned, parent))
         if (TextureObject* object = loadTexture(parent.c_str(), type, clamp, true))
            return object;
      if (recursing)
         return nullptr;
      // The walk up the parents above tried every file a search of the parents would. A file that
      // was there but not read (damaged, say) may read later: only a name
      // with no file at all is remembered.
      Con::warnf("Could not locate texture: %s", interned);
      gResourceManager->logLoadWithoutFile();
      if (!gUnreadableFileSeen)
      {
         if (look.logged)
            for (U32 i = loggedBefore; i < gResourceManager->getMissingFileCount(); i++)
               look.files.emplace_back(gResourceManager->getMissingFile(i));
         gTextureState->misses.remember(interned, std::move(look));
      }
      return nullptr;
   }
   return createTexture(interned, bitmap, type, clamp);
}

GBitmap* TextureManager::loadBitmapInstance(const char* name, bool searchParents)
{
   AssertFatal(gResourceManager, "TextureManager::loadBitmapInstance: no resource manager");
   if (!name || !*name)
      return nullptr;
   static const char* const palettedList[] = { "", ".bm8", ".bmp", ".jpg", ".png", ".gif" };
   static const char* const plainList[] = { "", ".jpg", ".png", ".gif", ".bmp", "" };
   const bool paletted = usePalettedList();
   const char* const* list = paletted ? palettedList : plainList;

   for (U32 i = 0; i < 6; i++)
   {
      const std::string fileName = std::string(name) + list[i];
      GBitmap* bitmap = loadBitmapFile(fileName.c_str());
      if (!bitmap)
         continue;
      if (!paletted && i == 1 && bitmap->getFormat() == RGB)
         bitmap = mergeAlphaCompanion(bitmap, name);
      return bitmap;
   }

   std::string parent;
   if (searchParents && parentDirectoryName(name, parent))
      return loadBitmapInstance(parent.c_str(), true);
   return nullptr;
}

TextureObject* TextureManager::createTexture(const char* name, GBitmap* bitmap, TextureHandleType type, bool clamp)
{
   AssertFatal(gTextureState, "TextureManager::createTexture: no texture manager");
   AssertFatal(bitmap && bitmap->getBits(), "TextureManager::createTexture: no bitmap");
   AssertFatal(U32(type) < TextureHandleTypeCount, "TextureManager::createTexture: unknown kind");
   applyKindToLevelZero(bitmap, type);
   StringTableEntry interned = name && *name ? gStringTable->insert(name) : nullptr;
   TextureObject* object = claimObject(interned, bitmap, type, clamp);
   fillTexture(object, bitmap, type, clamp);
   return object;
}

TextureObject* TextureManager::registerTexture(const char* name, GBitmap* bitmap, bool clamp)
{
   AssertFatal(gTextureState, "TextureManager::registerTexture: no texture manager");
   AssertFatal(bitmap && bitmap->getBits(), "TextureManager::registerTexture: no bitmap");
   StringTableEntry interned = name && *name ? gStringTable->insert(name) : nullptr;
   TextureObject* object = claimObject(interned, bitmap, RegisteredBitmapTexture, clamp);
   setBitmapAndSizes(object, bitmap);
   object->uploadedWidth = object->textureWidth;
   object->uploadedHeight = object->textureHeight;
   object->clamp = clamp;
   createGLName(bitmap, clamp, 0, RegisteredBitmapTexture, object);
   return object;
}

void TextureManager::freeTexture(TextureObject* object)
{
   AssertFatal(gTextureState && object, "TextureManager::freeTexture: no object");
   deleteGLNames(object);
   delete object->bitmap;
   object->bitmap = nullptr;
   unlinkObject(object);
   delete object;
}

void TextureManager::killTextures()
{
   if (!gTextureState || gTextureState->killed)
      return;
   gTextureState->killed = true;
   notifyEventListeners(BeginZombification);
   ChunkedTextureManager::releaseAllChunks();

   Vector<U32> names(4096);
   for (TextureObject* walk = gTextureState->first; walk; walk = walk->next)
   {
      if (walk->type == BitmapOnlyTexture)
         continue;
      if (walk->glName)
         names.push_back(walk->glName);
      if (walk->smallGLName)
         names.push_back(walk->smallGLName);
      walk->glName = 0;
      walk->smallGLName = 0;
   }
   if (!names.empty() && OpenGL::isLoaded() && glActive)
      glDeleteTextures(GLsizei(names.size()), names.address());
}

void TextureManager::resurrectTextures()
{
   if (!gTextureState || !gTextureState->killed)
      return;
   gTextureState->killed = false;
   gTextureState->resurrecting = true;
   ChunkedTextureManager::releaseAllChunks();

   for (TextureObject* walk = gTextureState->first; walk; walk = walk->next)
   {
      if (walk->type == BitmapOnlyTexture)
         continue;
      if (walk->bitmap && walk->type == RegisteredBitmapTexture)
      {
         createGLName(walk->bitmap, walk->clamp, 0, RegisteredBitmapTexture, walk);
         continue;
      }
      // A nameless texture cannot be read again: its kept bitmap is all there is.
      if (walk->bitmap && walk->type == NoMipKeepBitmapTexture && walk->name)
      {
         delete walk->bitmap;
         walk->bitmap = nullptr;
      }
      GBitmap* bitmap = walk->bitmap;
      walk->bitmap = nullptr;
      if (!bitmap)
      {
         // Owners of nameless textures without a bitmap make them again on the resurrection event.
         if (!walk->name)
            continue;
         bitmap = loadBitmapInstance(walk->name, true);
         if (!bitmap)
         {
            // The object stays without GL names: nothing may be uploaded from a missing bitmap.
            Con::errorf("Error resurrecting the texture cache.\n"
                        "Possible cause: a bitmap was deleted during the course of gameplay.");
            continue;
         }
         // Made again as createTexture makes it: a file read afresh is halved again.
         applyKindToLevelZero(bitmap, walk->type);
      }
      fillTexture(walk, bitmap, walk->type, walk->clamp);
   }

   ChunkedTextureManager::rebuildAllChunks();
   notifyEventListeners(CacheResurrected);
   gTextureState->resurrecting = false;
}

TextureManager::SharedFolderLook::SharedFolderLook()
{
   if (gTextureState)
      gTextureState->misses.beginSharedLook();
   if (gResourceManager)
      gResourceManager->beginSharedFolderLook();
}

TextureManager::SharedFolderLook::~SharedFolderLook()
{
   if (gTextureState)
      gTextureState->misses.endSharedLook();
   if (gResourceManager)
      gResourceManager->endSharedFolderLook();
}

void TextureManager::flush()
{
   if (gTextureState)
      gTextureState->misses.clear();
   killTextures();
   resurrectTextures();
}

U32 TextureManager::clearTextureHolds()
{
   if (!gTextureState)
      return 0;
   U32 freed = 0;
   TextureObject* walk = gTextureState->first;
   while (walk)
   {
      TextureObject* next = walk->next;
      if (walk->holding)
      {
         walk->holding = false;
         if (walk->refCount == 0)
         {
            freeTexture(walk);
            freed++;
         }
      }
      walk = next;
   }
   return freed;
}

S32 TextureManager::registerEventCallback(TextureEventCallback callback, void* userData)
{
   AssertFatal(callback, "TextureManager::registerEventCallback: no callback");
   const S32 key = gNextListenerKey++;
   gListeners.push_back({ callback, userData, key });
   return key;
}

void TextureManager::unregisterEventCallback(S32 key)
{
   for (U32 i = 0; i < gListeners.size(); i++)
   {
      if (gListeners[i].key == key)
      {
         gListeners.erase(i);
         return;
      }
   }
}

void TextureManager::notifyEventListeners(U32 event)
{
   // A listener may unregister itself (or another) while being told.
   Vector<Listener> listeners = gListeners;
   for (const Listener& listener : listeners)
      listener.callback(event, listener.userData);
}

//------------------------------------------------------------------------------
// Script functions

namespace
{
   S32 clampReduction(const char* text)
   {
      return std::min<S32>(std::max<S32>(Str::toInt(text), 0), TextureManager::MaxMipReduction);
   }
}

ConsoleFunctionGroupBegin(OpenGLTex, "Functions controlling OpenGL parameters.");

ConsoleFunction(setOpenGLMipReduction, void, 2, 2, "( n ) Sets mipmap reduction level, n ranges from 0-5.")
{
   TextureManager::mipReduction = clampReduction(argv[1]);
}

ConsoleFunction(setOpenGLSkyMipReduction, void, 2, 2, "setOpenGLSkyMipReduction(0-5);")
{
   TextureManager::skyMipReduction = clampReduction(argv[1]);
}

ConsoleFunction(setOpenGLInteriorMipReduction, void, 2, 2, "setOpenGLInteriorMipReduction(0-5);")
{
   TextureManager::interiorMipReduction = clampReduction(argv[1]);
}

ConsoleFunction(setOpenGLTextureCompressionHint, void, 2, 2,
                "setTextureCompressionHint(GL_DONT_CARE|GL_FASTEST|GL_NICEST);")
{
   U32 hint = GL_DONT_CARE;
   if (!Str::compareNoCase(argv[1], "GL_FASTEST"))
      hint = GL_FASTEST;
   else if (!Str::compareNoCase(argv[1], "GL_NICEST"))
      hint = GL_NICEST;
   TextureManager::compressionHint = hint;
   if (gGLState.textureCompression && !gRendererPrefs.disableARBTextureCompression && TextureManager::isGLWorkAllowed())
      glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
}

ConsoleFunction(setOpenGLAnisotropy, void, 2, 2, "setOpenGLAnisotropy(0-1);")
{
   const F32 value = std::min(std::max(F32(Str::toFloat(argv[1])), 0.0f), gGLState.maxAnisotropy);
   TextureManager::prefs.textureAnisotropy = value;
   // GL refuses a maximum below 1.
   if (gGLState.anisotropicFilter && TextureManager::isGLWorkAllowed())
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::max(value * gGLState.maxAnisotropy, 1.0f));
}

ConsoleFunction(clearTextureHolds, S32, 1, 1, "clearTextureHolds();")
{
   return S32(TextureManager::clearTextureHolds());
}

ConsoleFunction(flushTextureCache, void, 1, 1, "Flush the texture cache.")
{
   TextureManager::flush();
}

ConsoleFunctionGroupEnd(OpenGLTex);
