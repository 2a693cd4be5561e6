// Placing decals, and their aging, fading and eviction on the virtual clock.
#include "sim/decalManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platformTimer.h"
#include "sim/worldObjectHooks.h"

DecalManager* gDecalManager = nullptr;

bool DecalManager::smDecalsOn = true;
// A limit of 0 turns off the placing of new decals; those already placed stay until they age out
// or are removed.
S32 DecalManager::smMaxNumDecals = 256;
S32 DecalManager::smDecalTimeout = 5000;

namespace
{
   // A vector of almost no length is left as it is, since normalizing it would divide by nearly
   // zero.
   void normalizeIfLong(Point3F& v)
   {
      if (v.len() > 0.0001f)
         v.normalize();
   }
}

//--- the manager -----------------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(DecalManager);

DecalManager::DecalManager()
{
   mTypeMask |= DecalManagerObjectType;
   mObjBox = Box3F(-1.0e7f, -1.0e7f, -1.0e7f, 1.0e7f, 1.0e7f, 1.0e7f);
   mWorldBox = mObjBox;
}

DecalManager::~DecalManager()
{
   // Each decal, in use or free, lives inside one of these blocks, so deleting the blocks releases
   // them all and no decal may be deleted singly.
   for (DecalInstance* block : mInstanceBlocks)
      delete[] block;
}

void DecalManager::consoleInit()
{
   // The variables are bound to the statics themselves, so a change made by script takes effect
   // the next time the code reads them.
   Con::addVariable("pref::decalsOn", TypeBool, &smDecalsOn);
   Con::addVariable("pref::Decal::maxNumDecals", TypeS32, &smMaxNumDecals);
   Con::addVariable("pref::Decal::decalTimeout", TypeS32, &smDecalTimeout);
}

// Takes a decal from the free list, adding a block when the list is empty. Blocks are never moved,
// so the pointers in mDecals stay valid as more are added. The datablock, time and corners may be
// left over from an earlier use, and the caller must set them.
DecalInstance* DecalManager::allocateInstance()
{
   if (!mFreeInstances)
   {
      DecalInstance* block = new DecalInstance[InstanceBlockSize];
      mInstanceBlocks.push_back(block);
      for (U32 i = 0; i < InstanceBlockSize; i++)
      {
         block[i].next = mFreeInstances;
         mFreeInstances = &block[i];
      }
   }
   DecalInstance* instance = mFreeInstances;
   mFreeInstances = instance->next;
   instance->next = nullptr;
   instance->ownerKey = 0;
   instance->fade = 1.0f;
   return instance;
}

// Only puts the decal back on the free list. The caller must also take its pointer out of mDecals,
// or a later allocation would put the same decal in the list twice.
void DecalManager::freeInstance(DecalInstance* instance)
{
   instance->decalData = nullptr;
   instance->next = mFreeInstances;
   mFreeInstances = instance;
}

// Must run before allocateInstance, so that the evicted decal can be reused at once. One call
// evicts at most one decal, so after the limit is lowered, adding decals holds the count steady
// instead of shrinking it.
bool DecalManager::makeRoom()
{
   if (smMaxNumDecals == 0)
      return false;
   if (S64(mDecals.size()) >= S64(smMaxNumDecals))
      freeOldestDecal();
   return true;
}

void DecalManager::appendDecal(DecalInstance* instance, const Point3F& p, const Point3F& x, const Point3F& y)
{
   // The corners go around the quad in order, which the two triangles in buildBatches depend on.
   instance->corners[0] = p + x + y;
   instance->corners[1] = p + x - y;
   instance->corners[2] = p - x - y;
   instance->corners[3] = p - x + y;
   mDecals.push_back(instance);
   mNeedsSort = true;
}

void DecalManager::addDecal(const Point3F& pos, Point3F normal, DecalKind* data)
{
   AssertFatal(data, "DecalManager::addDecal - no datablock");
   if (!makeRoom())
      return;
   DecalInstance* instance = allocateInstance();
   instance->decalData = data;
   instance->allocTime = Platform::getVirtualMilliseconds();

   // The helper axis must not be nearly parallel to the normal, or the cross product would almost
   // vanish. For a normal of (0, 0, 1) the Y axis is used, giving x = (-1, 0, 0) and y = (0, 1,
   // 0).
   Point3F x = std::fabs(normal.z) > 0.9f ? mCross(normal, Point3F(0.0f, 1.0f, 0.0f))
                                          : mCross(normal, Point3F(0.0f, 0.0f, 1.0f));
   Point3F y = mCross(x, normal);
   normalizeIfLong(normal);
   // The quad is lifted slightly along the normal so that it does not lie in the same plane as the
   // surface.
   const Point3F p = pos + normal * 0.008f;
   normalizeIfLong(x);
   normalizeIfLong(y);
   appendDecal(instance, p, x * data->sizeX, y * data->sizeY);
}

void DecalManager::addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, const Point3F& scale,
                            DecalKind* data)
{
   addDecal(pos, direction, normal, scale, data, 0);
}

void DecalManager::addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, const Point3F& scale,
                            DecalKind* data, U32 ownerKey)
{
   AssertFatal(data, "DecalManager::addDecal - no datablock");
   // A normal that nearly matches the direction is refused, as their cross product gives no usable
   // x axis. makeRoom comes last because it can evict a decal, which must not happen for one that
   // is refused.
   if (smMaxNumDecals == 0 || mDot(normal, direction) >= 0.98f || !makeRoom())
      return;
   DecalInstance* instance = allocateInstance();
   instance->decalData = data;
   instance->allocTime = Platform::getVirtualMilliseconds();
   instance->ownerKey = ownerKey;

   Point3F x = mCross(direction, normal);
   Point3F y = mCross(normal, x);
   normalizeIfLong(normal);
   const Point3F p = pos + normal * 0.008f;
   normalizeIfLong(x);
   // The scale is applied after normalizing, which would otherwise undo it.
   x *= scale;
   normalizeIfLong(y);
   y *= scale;
   appendDecal(instance, p, x * data->sizeX, y * data->sizeY);
}

void DecalManager::addDecal(const Point3F& pos, const Point3F& direction, Point3F normal, DecalKind* data)
{
   addDecal(pos, direction, normal, Point3F(1.0f, 1.0f, 1.0f), data);
}

// Packs the kept decals towards the front in one pass. Their order does not change, so a sorted
// list stays sorted. The test runs before freeInstance, which clears the datablock pointer that
// the test may read.
template <class Test> void DecalManager::removeWhere(Test test)
{
   U32 kept = 0;
   for (U32 i = 0; i < mDecals.size(); i++)
   {
      if (test(mDecals[i]))
         freeInstance(mDecals[i]);
      else
         mDecals[kept++] = mDecals[i];
   }
   mDecals.setSize(kept);
}

void DecalManager::removeDecal(U32 ownerKey)
{
   // Key 0 is "no key": a decal placed without one is never matched.
   if (ownerKey)
      removeWhere([ownerKey](DecalInstance* decal) { return decal->ownerKey == ownerKey; });
}

// Decals hold a plain pointer to their data, which ageing and batching read, so this must be
// called before the data goes away.
void DecalManager::dataDeleted(DecalKind* data)
{
   removeWhere([data](DecalInstance* decal) { return decal->decalData == data; });
}

// The decal with the least life left goes, not the one placed first. One with 1000 ms left of 5000
// is evicted before one that is already 10000 ms old but has 20000 ms in all.
void DecalManager::freeOldestDecal()
{
   if (mDecals.empty())
      return;
   // Life span read unsigned, remaining life signed: a decal past its life span (not yet aged out) goes first, where the
   // unsigned remainder would wrap and evict a living decal while keeping the dead one.
   const U32 now = Platform::getVirtualMilliseconds();
   U32 oldest = 0;
   S64 shortest = 0;
   for (U32 i = 0; i < mDecals.size(); i++)
   {
      const DecalInstance* decal = mDecals[i];
      const S64 remaining = S64(U32(decal->decalData->lifeSpan)) - S64(U32(now - decal->allocTime));
      if (i == 0 || remaining < shortest)
      {
         oldest = i;
         shortest = remaining;
      }
   }
   freeInstance(mDecals[oldest]);
   // Filling the gap with the last decal breaks the sorted order. The addDecal calls that come
   // here through makeRoom append a decal afterwards, which requests a new sort.
   mDecals[oldest] = mDecals.last();
   mDecals.pop_back();
}

void DecalManager::ageDecals(U32 now)
{
   // Walking backwards lets erase close a gap without a decal being skipped, since the ones that
   // shift down have already been handled.
   for (S32 i = S32(mDecals.size()) - 1; i >= 0; i--)
   {
      DecalInstance* decal = mDecals[U32(i)];
      const U32 age = now - decal->allocTime;
      const U32 life = U32(decal->decalData->lifeSpan);
      // Decals stay opaque for three quarters of their life and then fade evenly. With a life of
      // 5000, fading starts after 3750, and at age 4375 the fade is 1 - 625 / 1250 = 0.5.
      const U32 solid = life * 3 / 4;
      const U32 quarter = life / 4;
      if (age > life)
      {
         freeInstance(decal);
         mDecals.erase(U32(i));
      }
      // A life span under 4 ms has no fading quarter: the division gives -inf and the fade 0.
      else if (age > solid)
         decal->fade = std::max(0.0f, 1.0f - F32(age - solid) / F32(quarter));
      else
         decal->fade = 1.0f;
   }
   if (mNeedsSort)
   {
      // By datablock id, stable: decals of one datablock are adjacent and keep their order.
      auto key = [](const DecalInstance* decal)
      { return decal->decalData->datablock ? decal->decalData->datablock->getId() : SimObjectId(0); };
      std::stable_sort(mDecals.begin(), mDecals.end(),
                       [&key](const DecalInstance* a, const DecalInstance* b) { return key(a) < key(b); });
      mNeedsSort = false;
   }
}

// Joins neighbouring decals with the same data and lighting into one batch. The sort in ageDecals
// keeps the batches few; an unsorted list would still give correct ones, just more of them.
void DecalManager::buildBatches(Vector<DecalVertex>& vertices, Vector<U16>& indices, Vector<DecalBatch>& batches) const
{
   // Corner c of the quad goes to vertex 3 - c, with these texture coordinates.
   static const F32 texCoords[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
   static const U16 quad[6] = { 0, 1, 2, 2, 3, 0 };
   vertices.clear();
   indices.clear();
   batches.clear();
   for (const DecalInstance* decal : mDecals)
   {
      const bool illuminated = decal->decalData->selfIlluminated;
      // Indices are 16 bits wide and count from the batch's first vertex, so a batch ends at 65536
      // vertices, or 16384 decals. The pointer is fetched again after push_back, as the vector may
      // have moved its elements.
      DecalBatch* batch = batches.empty() ? nullptr : &batches.last();
      if (!batch || batch->data != decal->decalData || batch->selfIlluminated != illuminated ||
          vertices.size() - batch->firstVertex + 4 > 65536)
      {
         batches.push_back({ decal->decalData, illuminated, vertices.size(), indices.size(), 0 });
         batch = &batches.last();
      }
      const U32 base = vertices.size() - batch->firstVertex;
      const U8 alpha = U8(std::clamp(decal->fade, 0.0f, 1.0f) * 255.0f);
      for (U32 v = 0; v < 4; v++)
      {
         const Point3F& corner = decal->corners[3 - v];
         vertices.push_back(
            { corner.x, corner.y, corner.z, texCoords[v][0], texCoords[v][1], { 255, 255, 255, alpha } });
      }
      for (U16 index : quad)
         indices.push_back(U16(base + index));
      batch->indexCount += 6;
   }
}

// Ageing happens here, so it pauses while decals are off or not queued. It works from the time of
// placing, so the next call catches up and removes whatever has expired meanwhile.
bool DecalManager::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!smDecalsOn || !takeRenderPass(state, stateKey))
      return false;
   if (mDecals.empty())
      return false;
   const WorldObjectHooks& hooks = WorldObjects::hooks();
   if (hooks.insertRenderImage)
      hooks.insertRenderImage(state, this, true, WorldSortFirst);
   ageDecals(Platform::getVirtualMilliseconds());
   return false;
}

void DecalManager::renderObject(SceneState* state, SceneRenderImage*)
{
   // The switch is read again, so decals turned off after the image was queued are not drawn.
   if (smDecalsOn && WorldObjects::hooks().renderDecals)
      WorldObjects::hooks().renderDecals(state, this);
}
