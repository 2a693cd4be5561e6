// The texture-square cache: blended textures of grid squares of levels 2 to 6 kept across frames
// in level tables and three lists (this frame's, the idle squares of levels 2 to 5 in the order
// last drawn, and level 6's), with a pool of GL textures refreshed in place.
#include <cstring>

#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "platform/profiler.h"
#include "sceneGraph/lightManagerHooks.h"
#include "terrain/blender.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainRender.h"

namespace
{
   // At level 2 the 256 x 256 grid splits into 64 x 64 = 4096 squares, which fills a whole row of
   // gTables. Level 6 has 4 x 4 and uses the first 16 entries of its row.
   constexpr S32 MinLevel = 2;
   constexpr S32 MaxLevel = 6;

   /// A doubly linked list closed by a front and a back record.
   struct SquareList
   {
      TextureSquare front = {};
      TextureSquare back = {};
      SquareList() { clear(); }
      void clear()
      {
         front.next = &back;
         front.prev = nullptr;
         back.prev = &front;
         back.next = nullptr;
      }
      bool empty() const { return front.next == &back; }
      TextureSquare* first() const { return empty() ? nullptr : front.next; }
      void pushFront(TextureSquare* square)
      {
         square->next = front.next;
         square->prev = &front;
         front.next->prev = square;
         front.next = square;
      }
   };

   SquareList gFrameList;
   SquareList gCacheList;
   SquareList gLevel6List;
   TextureSquare* gTables[MaxLevel - MinLevel + 1][4096];
   Vector<TextureHandle> gPool;
   // Extra squares for a table slot that two repeats of the block want at once. They sit in none
   // of the three lists, so this vector is what owns them.
   Vector<TextureSquare*> gChained;

   U32 tableSize(S32 level)
   {
      const U32 side = 256u >> level;
      return side * side;
   }

   // Grid coordinates wrap at 256, so repeats of the block share a slot, negative ones included.
   // At level 4, (300, 20) wraps to (44, 20), column 2 of row 1, and the index is 1 << 4 | 2 = 18.
   TextureSquare*& slot(S32 level, S32 x, S32 y)
   {
      const U32 index = U32(((y & 255) >> level) << (8 - level) | ((x & 255) >> level));
      return gTables[level - MinLevel][index];
   }

   // A null prev marks a square that is in no list, so unlinking twice does nothing. The front and
   // back records give a linked square two real neighbours, so the ends need no special case.
   void unlink(TextureSquare* square)
   {
      if (!square->prev)
         return;
      square->prev->next = square->next;
      square->next->prev = square->prev;
      square->prev = square->next = nullptr;
   }

   TextureSquare* newSquare(S32 level, S32 gx, S32 gy)
   {
      TextureSquare* square = new TextureSquare();
      square->level = level;
      square->globalX = gx;
      square->globalY = gy;
      return square;
   }

   /// Deletes a square; its texture is released outright, not pooled.
   void deleteSquare(TextureSquare* square)
   {
      square->texture = TextureHandle();
      delete square;
   }

   void freeList(SquareList& list)
   {
      while (TextureSquare* square = list.first())
      {
         unlink(square);
         deleteSquare(square);
      }
   }

   GBitmap* gWorkBitmap = nullptr;

   TextureHandle makePoolTexture()
   {
      if (!gWorkBitmap || !TextureManager::isCreated())
         return TextureHandle();
      // The work bitmap is shared and is blended into again for the next square, so the texture
      // must not take ownership of it.
      return TextureHandle(TextureManager::createTexture(nullptr, gWorkBitmap, NoMipBorrowedTexture, true));
   }
}

void TerrainRender::createWorkBitmap()
{
   if (!gWorkBitmap)
      gWorkBitmap = new GBitmap(WorkTextureSize, WorkTextureSize, true, RGB5551);
}

void TerrainRender::deleteWorkBitmap()
{
   delete gWorkBitmap;
   gWorkBitmap = nullptr;
}

// Needs the work bitmap and the texture manager to exist already; until then makePoolTexture
// returns empty handles and nothing is added.
void TerrainRender::fillTexturePool()
{
   for (U32 i = 0; i < InitialPoolSize; i++)
      if (TextureHandle texture = makePoolTexture())
         gPool.push_back(texture);
}

void TerrainRender::allocTextureSquare(const Point2I& pos, S32 level)
{
   Frame& f = smFrame;
   // The slot comes from pos but trimCache looks it up again from the global position, so the two
   // offsets together must be a multiple of 256 on each axis.
   const S32 gx = pos.x + f.tileSquareOffset.x + f.firstTileOffset.x;
   const S32 gy = pos.y + f.tileSquareOffset.y + f.firstTileOffset.y;
   TextureSquare*& entry = slot(level, pos.x, pos.y);
   if (!entry)
   {
      entry = newSquare(level, gx, gy);
      gFrameList.pushFront(entry);
      f.currentSquare = entry;
      return;
   }
   // An entry that has chunks is in use for another repeat of the block and must keep its
   // position. This repeat then gets a square of its own on the entry's chain, found again by
   // global position when asked for a second time.
   if (entry->chunks && (entry->globalX != gx || entry->globalY != gy))
   {
      for (TextureSquare* s = entry->chain; s; s = s->chain)
         if (s->globalX == gx && s->globalY == gy)
         {
            f.currentSquare = s;
            return;
         }
      TextureSquare* chained = newSquare(level, gx, gy);
      chained->chain = entry->chain;
      entry->chain = chained;
      gChained.push_back(chained);
      f.currentSquare = chained;
      return;
   }
   // A free entry is moved to the new repeat and keeps its texture: buildBlendMap wraps the
   // position at 256, so the picture is the same for each repeat.
   entry->globalX = gx;
   entry->globalY = gy;
   unlink(entry);
   gFrameList.pushFront(entry);
   f.currentSquare = entry;
}

// takeFrameSquare pushes at the front, so the squares past the first smTextureCacheSize are the
// ones drawn longest ago. With a size of 100 and 130 idle squares, the last 30 go. Level 6 squares
// are in their own list and are not counted or freed here.
void TerrainRender::trimCache()
{
   S32 kept = 0;
   TextureSquare* square = gCacheList.first();
   while (square && square != &gCacheList.back)
   {
      // Read before the square goes, as unlink clears its next pointer and the square is then
      // deleted.
      TextureSquare* next = square->next;
      if (kept < smTextureCacheSize)
         kept++;
      else
      {
         unlink(square);
         // The table must forget the square before it is deleted, or the next allocTextureSquare
         // would follow a dangling pointer.
         slot(square->level, square->globalX, square->globalY) = nullptr;
         freeTextureSquare(square);
      }
      square = next;
   }
}

// Null when the frame has no squares. Following next from the result ends at the list's back
// record, which is not a square to draw.
TextureSquare* TerrainRender::getFrameSquares()
{
   return gFrameList.first();
}

TextureSquare* TerrainRender::takeFrameSquare()
{
   TextureSquare* square = gFrameList.first();
   if (!square)
      return nullptr;
   unlink(square);
   (square->level == MaxLevel ? gLevel6List : gCacheList).pushFront(square);
   smStaticTextureCount++;
   // A square that kept its texture from an earlier frame is not blended again. If buildBlendMap
   // can't run, the texture stays empty and is tried again the next time the square is taken.
   if (!square->texture)
      buildBlendMap(square);
   return square;
}

void TerrainRender::freeChainedSquares()
{
   for (TextureSquare* square : gChained)
      delete square;
   gChained.clear();
   // The chains pointed at the squares just deleted, so the table entries must drop them before
   // the next frame searches a chain.
   for (S32 level = MinLevel; level <= MaxLevel; level++)
      for (U32 i = 0; i < tableSize(level); i++)
         if (TextureSquare* square = gTables[level - MinLevel][i])
            square->chain = nullptr;
}

void TerrainRender::buildBlendMap(TextureSquare* square)
{
   PROFILE_SCOPE("TerrainRenderBuildBlendMap");
   TerrainBlock* block = smFrame.block;
   Blender* blender = block ? block->getBlender() : nullptr;
   if (!gWorkBitmap || !blender || !block->getLightMap())
      return;
   U16* levels[Blender::OutputLevels];
   for (U32 i = 0; i < Blender::OutputLevels; i++)
      levels[i] = reinterpret_cast<U16*>(gWorkBitmap->getWritableBits(i));

   const U16* light = reinterpret_cast<const U16*>(block->getLightMap()->getBits());
   const LightManagerHooks& hooks = getLightManagerHooks();
   // With dynamic lighting allowed, the blend gets a light map of one constant value, so the
   // terrain's own light map is not baked into the square. That map and the swapped copy are made
   // once and kept by the block.
   if (hooks.allowBlendedTerrainDynamicLighting && hooks.allowBlendedTerrainDynamicLighting())
   {
      constexpr U32 Side = TerrainBlock::LightMapSize;
      if (!block->getGreyLightBitmap())
      {
         GBitmap* grey = new GBitmap(Side, Side, false, RGB5551);
         U16* bits = reinterpret_cast<U16*>(grey->getWritableBits());
         for (U32 i = 0; i < Side * Side; i++)
            bits[i] = 0x7bdf;
         // The light map with red and blue exchanged: the layout GL reads as RGB5551.
         GBitmap* swapped = new GBitmap(Side, Side, false, RGB5551);
         U16* out = reinterpret_cast<U16*>(swapped->getWritableBits());
         for (U32 i = 0; i < Side * Side; i++)
         {
            const U16 t = light[i];
            // Bits 6 to 10 and bit 0 stay, while bits 11 to 15 and 1 to 5 trade places: 0xf801
            // becomes 0x003f.
            out[i] = U16((t & 0x07c1) | ((t >> 10) & 0x3e) | ((t & 0x3e) << 10));
         }
         block->setRendererWork(grey, TextureHandle(nullptr, swapped, false));
      }
      light = reinterpret_cast<const U16*>(block->getGreyLightBitmap()->getBits());
   }
   blender->blend(square->globalX & 255, square->globalY & 255, square->level, *block->getFile(), light, levels);
   smDynamicTextureCount++;

   // Both branches read the work bitmap, so they must follow the blend. A pooled texture is
   // refreshed with the new pixels, and a new one is created from them when the pool is empty.
   if (!gPool.empty())
   {
      square->texture = gPool.last();
      gPool.pop_back();
      square->texture.refresh(gWorkBitmap);
   }
   else
      square->texture = makePoolTexture();
}

// The texture goes back to the pool for a later square. The caller must already have unlinked the
// square and cleared its table slot, as neither is done here.
void TerrainRender::freeTextureSquare(TextureSquare* square)
{
   if (square->texture)
      gPool.push_back(square->texture);
   deleteSquare(square);
}

void TerrainRender::flushCache()
{
   for (auto& table : gTables)
      std::memset(table, 0, sizeof(table));
   gPool.clear();
   freeList(gFrameList);
   freeList(gCacheList);
   freeList(gLevel6List);
   for (TextureSquare* square : gChained)
      delete square;
   gChained.clear();
}

void TerrainRender::invalidateRect(S32 x, S32 y, S32 width, S32 height)
{
   for (S32 level = MinLevel; level <= MaxLevel; level++)
      for (U32 i = 0; i < tableSize(level); i++)
      {
         TextureSquare*& entry = gTables[level - MinLevel][i];
         if (!entry)
            continue;
         // A level 2 square covers 4 grid squares, so its last one is at globalX + 3. The
         // rectangle is widened by one square on each side: for x = 8 and width = 4, level 2
         // squares at 4, 8 and 12 are dropped.
         const S32 span = (1 << level) - 1;
         const bool inX = entry->globalX <= x + width && entry->globalX + span >= x - 1;
         const bool inY = entry->globalY <= y + height && entry->globalY + span >= y - 1;
         if (!inX || !inY)
            continue;
         TextureSquare* square = entry;
         entry = nullptr;
         // The square may be in any of the three lists, and unlinking works without knowing which.
         unlink(square);
         freeTextureSquare(square);
      }
}

// A negative level counts all levels. Chained squares are not included, since the tables hold just
// the head of a chain.
U32 TerrainRender::getCachedSquareCount(S32 only)
{
   U32 count = 0;
   for (S32 level = MinLevel; level <= MaxLevel; level++)
      if (only < 0 || only == level)
         for (U32 i = 0; i < tableSize(level); i++)
            count += gTables[level - MinLevel][i] != nullptr;
   return count;
}
