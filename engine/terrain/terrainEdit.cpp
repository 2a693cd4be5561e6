// The editors' services of a terrain block: heights, grid refreshes, material alphas and names,
// and the rebuild of the material textures the blender reads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "terrain/blender.h"
#include "terrain/terrainBlock.h"

// Defined elsewhere; updateGridMaterials calls it once the square flags are settled.
void terrainInvalidateRect(const RectI& rect);

namespace
{
   // One set for the whole process: every terrain block reports through these same hooks, not
   // through hooks of its own.
   TerrainEditHooks gEditHooks;

   // The number of mip levels handed to the blender for each material, from 256 x 256 down to 16 x
   // 16.
   constexpr U32 MaterialLevels = 5;
   constexpr U32 TextureSize = 256;

   /// A 256 x 256 RGB copy of any bitmap (nearest texel), so the blender's layout always holds.
   GBitmap* toMaterialBitmap(const GBitmap* in)
   {
      // The caller owns the result and must delete it. A null input gives back the new bitmap with
      // nothing copied into it.
      GBitmap* out = new GBitmap(TextureSize, TextureSize, false, RGB);
      if (!in)
         return out;
      // Only an exact match in size and format may be copied raw, as the copy counts on three
      // bytes a texel; everything else goes texel by texel.
      if (in->getWidth() == TextureSize && in->getHeight() == TextureSize && in->getFormat() == RGB)
      {
         std::memcpy(out->getWritableBits(), in->getBits(), TextureSize * TextureSize * 3);
         return out;
      }
      for (U32 y = 0; y < TextureSize; y++)
         for (U32 x = 0; x < TextureSize; x++)
         {
            // Set beforehand, so the texel is a mid grey should getColor leave the colour
            // untouched.
            ColorI color(128, 128, 128, 255);
            // Multiplied before divided, so the integer division keeps its precision: from a
            // bitmap 512 wide, x = 100 reads column 200; from one 64 wide, x = 255 reads column
            // 63.
            in->getColor(x * in->getWidth() / TextureSize, y * in->getHeight() / TextureSize, color);
            U8* p = out->getAddress(x, y);
            p[0] = color.red;
            p[1] = color.green;
            p[2] = color.blue;
         }
      return out;
   }

   /// Blends the wrap-around seams of the levels that the blender's tiles cut apart.
   void blendSeams(GBitmap* bitmap)
   {
      const U32 mips = bitmap->getNumMipLevels();
      // The level bound below is unsigned: with fewer than five levels, mips - 5 would wrap to a
      // huge number.
      if (mips <= 4)
         return;
      // A chain of 9 levels gives levels 0 to 4, the same five that rebuildMaterialTextures passes
      // on.
      for (U32 level = 0; level <= mips - 5; level++)
      {
         const U32 w = bitmap->getWidth(level);
         U8* bits = bitmap->getWritableBits(level);
         auto average = [](U8* a, U8* b)
         {
            for (U32 k = 0; k < 3; k++)
            {
               // The mean of two bytes, rounded down, without a sum above 255: 5 and 7 give 2 + 3
               // + 1 = 6, and 255 with 255 gives 127 + 127 + 1 = 255. Both texels take the value,
               // so the two sides of a seam are equal.
               const U8 v = U8((a[k] >> 1) + (b[k] >> 1) + (a[k] & b[k] & 1));
               a[k] = b[k] = v;
            }
         };
         // The outer edge and the middle cut: at w = 256 these are 255 with 0 and 127 with 128.
         // The same pairs serve as columns and then as rows, so the bitmap has to be square.
         const U32 pairs[2][2] = { { w - 1, 0 }, { w / 2 - 1, w / 2 } };
         for (const auto& pair : pairs)
            for (U32 row = 0; row < w; row++)
               average(bits + (row * w + pair[0]) * 3, bits + (row * w + pair[1]) * 3);
         // The rows come after the columns and do not undo them: two columns already made equal
         // get equal means here too, so texels where seams cross end up the same on all sides.
         for (const auto& pair : pairs)
            for (U32 column = 0; column < w; column++)
               average(bits + (pair[0] * w + column) * 3, bits + (pair[1] * w + column) * 3);
      }
   }
}

// The hooks are copied, so the caller's struct need not outlive the call. Null puts back
// default-constructed hooks.
void TerrainBlock::setEditHooks(const TerrainEditHooks* hooks)
{
   gEditHooks = hooks ? *hooks : TerrainEditHooks();
}

const TerrainEditHooks& TerrainBlock::getEditHooks()
{
   return gEditHooks;
}

// The grid and material updates call this last, so a listener sees the block with the edit
// finished. Without a hook it does nothing.
void TerrainBlock::reportEdit(U32 parts, const Point2I& min, const Point2I& max)
{
   if (gEditHooks.edited)
      gEditHooks.edited(this, parts, min, max);
}

// Writes the height map alone. The squares' bounds keep the old heights until updateGrid runs over
// the area, and updateGrid relies on that to learn where the ground was before.
void TerrainBlock::setHeight(const Point2I& pos, F32 height)
{
   // Heights are stored in steps of 1/32, with the fraction cut off: 10.5 becomes 336, and 1.04
   // (33.28) becomes 33.
   const F32 raw = height * 32.0f;
   // A height below 0 or past 2047.97 has no U16 (the conversion is undefined): held at the ends.
   heightMap[TerrainFile::index(U32(pos.x), U32(pos.y))] = U16(raw <= 0.0f ? 0.0f : raw >= 65535.0f ? 65535.0f : raw);
}

// Brings everything derived from the height map up to date after setHeight, for the points min to
// max, both included. The order matters: standing objects are noted first, then chunks and squares
// are renewed from the finest level up, and only then are objects woken, lifted or set down on the
// new ground.
void TerrainBlock::updateGrid(const Point2I& min, const Point2I& max)
{
   TerrainFile* file = getFile();
   // Read off the squares before they take the new heights.
   Vector<StandingObject> standing;
   findStandingOver(min, max, standing);
   // A chunk is 4 squares wide, with 64 to a side. The range starts one point early because a
   // point on a chunk's edge also bounds the chunk before it: an edit at 0 alone covers chunks -1
   // and 0, and -1 wraps to 63.
   for (S32 cy = (min.y - 1) >> 2; cy < (max.y + 4) >> 2; cy++)
      for (S32 cx = (min.x - 1) >> 2; cx < (max.x + 4) >> 2; cx++)
         file->updateChunk(U32(cx < 0 ? cx + 64 : cx) & 63, U32(cy < 0 ? cy + 64 : cy) & 63);
   // A height is a corner of four squares, so those starting one before min change as well.
   for (S32 y = min.y - 1; y <= max.y; y++)
      for (S32 x = min.x - 1; x <= max.x; x++)
      {
         GridSquare* square = findSquare(0, U32(x) & 255, U32(y) & 255);
         const U16 h[4] = { file->height(U32(x), U32(y)), file->height(U32(x) + 1, U32(y)),
                            file->height(U32(x), U32(y) + 1), file->height(U32(x) + 1, U32(y) + 1) };
         square->minHeight = std::min(std::min(h[0], h[1]), std::min(h[2], h[3]));
         square->maxHeight = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
      }
   // Each level takes its bounds from the one below, so the levels must run upwards after level 0
   // is done.
   for (U32 level = 1; level < TerrainFile::GridLevels; level++)
   {
      const S32 s = 1 << level, half = s >> 1;
      // Shifts round down for negative numbers too, and adding s makes the end exclusive: at level
      // 1, an edit of point 5 gives (5 - 1) >> 1 = 2 up to 7 >> 1 = 3, the one square over 4 and
      // 5.
      for (S32 y = (min.y - 1) >> level; y < (max.y + s) >> level; y++)
         for (S32 x = (min.x - 1) >> level; x < (max.x + s) >> level; x++)
         {
            const U32 px = U32(x * s) & 255, py = U32(y * s) & 255;
            GridSquare* square = findSquare(level, px, py);
            // Start values that any child's bounds replace.
            U16 lo = 0xFFFF, hi = 0;
            for (U32 k = 0; k < 4; k++)
            {
               // Bit 0 of k steps half a square in x, bit 1 in y, which visits the four children.
               const GridSquare* child =
                  findSquare(level - 1, (px + (k & 1) * half) & 255, (py + (k >> 1) * half) & 255);
               lo = std::min(lo, child->minHeight);
               hi = std::max(hi, child->maxHeight);
            }
            square->minHeight = lo;
            square->maxHeight = hi;
         }
   }
   // Hulls built from the old heights must not hold anything up.
   releaseConvexes();
   wakeRestingOver(min, max);
   liftOntoGroundOver(min, max);
   setDownOnGround(standing);
   reportEdit(TerrainEditHooks::Heights, min, max);
}

// Objects at rest would not notice by themselves that the ground under them has changed. The box
// is unbounded in height and one square wider than the edit on each side, as far as the slopes of
// the edited points reach.
void TerrainBlock::wakeRestingOver(const Point2I& min, const Point2I& max)
{
   if (!mContainer || mContainer->getRestingCount() == 0)
      return;
   const Point3F origin = getTransform().getPosition();
   const F32 s = getSquareSize();
   const F32 high = 1e30f;
   const Box3F box(Point3F(origin.x + s * F32(min.x - 1), origin.y + s * F32(min.y - 1), -high),
                   Point3F(origin.x + s * F32(max.x + 1), origin.y + s * F32(max.y + 1), high));
   // The last argument is the distance at which a tiled block repeats, or 0 for a block that
   // stands once.
   mContainer->wakeResting(box, this, tile ? s * F32(TerrainFile::BlockSize) : 0.0f);
}

namespace
{
   /// What a raised ground lifts with it.
   constexpr U32 GroundLiftedTypes = PlayerObjectType | VehicleObjectType | ItemObjectType | CorpseObjectType;
   /// Deeper in than this an object has sunk, not merely settled on its contact tolerance.
   constexpr F32 GroundSinkTolerance = 0.02f;
   /// What a lowered ground carries down with it: the fighters and their vehicles (loose things fall
   /// unharmed; a fighter dropped from high up would die of it).
   constexpr U32 GroundCarriedTypes = PlayerObjectType | VehicleObjectType;
   /// Its box's foot this far under or over the ground's squares, an object stands on the ground (a
   /// wheel in its spring; a step, a hover's gap, a parked flyer's box over its gear).
   constexpr F32 StandingBelow = 0.5f;
   // Both limits are used by findStandingOver: over squares reaching from 10 to 12, a box with its
   // foot between 9.5 and 16 counts as standing.
   constexpr F32 StandingAbove = 4.0f;

   // The search's callback; key is the vector to fill. Objects are gathered first and moved
   // afterwards, so none is moved in the middle of the container's search.
   void collectObject(SceneObject* object, void* key)
   {
      static_cast<Vector<SceneObject*>*>(key)->push_back(object);
   }
}

// The world box an edit can affect, one square wider on each side, since the ground slopes from an
// edited point to its unchanged neighbours.
Box3F TerrainBlock::editedArea(const Point2I& min, const Point2I& max) const
{
   const Point3F origin = getTransform().getPosition();
   const F32 s = getSquareSize();
   const F32 high = 1e30f;
   // Both sides must span a full block, as in the call from buildGridMap with 0 to BlockSize.
   const bool whole = max.x - min.x >= S32(TerrainFile::BlockSize) && max.y - min.y >= S32(TerrainFile::BlockSize);
   // The whole of a tiled block is the ground everywhere.
   return whole && tile ? Box3F(Point3F(-high, -high, -high), Point3F(high, high, high))
                        : Box3F(Point3F(origin.x + s * F32(min.x - 1), origin.y + s * F32(min.y - 1), -high),
                                Point3F(origin.x + s * F32(max.x + 1), origin.y + s * F32(max.y + 1), high));
}

// Gives the lowest and highest bounds of the squares under the box's corners and centre, in world
// height. It reads the stored squares and not the height map, so the same call gives the old
// ground before updateGrid renews them and the new ground after. False means that no point fell on
// the terrain.
bool TerrainBlock::squareHeightsUnder(const Box3F& box, F32& low, F32& high) const
{
   const Point3F origin = getTransform().getPosition();
   const F32 s = getSquareSize();
   // Reversed on purpose: if no point is counted, low stays above high and the final comparison
   // returns false.
   low = 1e30f;
   high = -1e30f;
   const Point2F at[5] = { { box.min.x, box.min.y },
                           { box.max.x, box.min.y },
                           { box.min.x, box.max.y },
                           { box.max.x, box.max.y },
                           { (box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f } };
   for (const Point2F& p : at)
   {
      const F32 gx = std::floor((p.x - origin.x) / s), gy = std::floor((p.y - origin.y) / s);
      const bool inside =
         gx >= 0.0f && gy >= 0.0f && gx < F32(TerrainFile::BlockSize) && gy < F32(TerrainFile::BlockSize);
      if (!tile && !inside)
         continue;
      // A NaN is unequal to itself, and huge or infinite values have no sound conversion to an
      // integer; such points are left out before the cast below.
      if (!(gx == gx) || !(gy == gy) || std::fabs(gx) > 1e9f || std::fabs(gy) > 1e9f)
         continue;
      // Going through S64 keeps negative squares defined, and the mask then wraps them: square -1
      // becomes the last one of the block.
      const GridSquare* square =
         findSquare(0, U32(S64(gx)) & TerrainFile::BlockMask, U32(S64(gy)) & TerrainFile::BlockMask);
      // 0.03125 is 1/32, the reverse of the scaling in setHeight.
      low = std::min(low, F32(square->minHeight) * 0.03125f + origin.z);
      high = std::max(high, F32(square->maxHeight) * 0.03125f + origin.z);
   }
   return low <= high;
}

// Notes who stands on the ground and how high it was, for setDownOnGround to compare afterwards.
// It must run before the squares are renewed. On a ghost the list stays empty, so setDownOnGround
// then moves nothing.
void TerrainBlock::findStandingOver(const Point2I& min, const Point2I& max, Vector<StandingObject>& standing)
{
   if (isGhost() || !mContainer || !getFile())
      return;
   Vector<SceneObject*> found;
   mContainer->findObjects(editedArea(min, max), GroundCarriedTypes, collectObject, &found);
   for (SceneObject* object : found)
   {
      const Box3F b = object->getWorldBox();
      F32 low, high;
      if (squareHeightsUnder(b, low, high) && b.min.z >= low - StandingBelow && b.min.z <= high + StandingAbove)
         standing.push_back({ SimObjectPtr<SceneObject>(object), high });
   }
}

// Second half of the pair begun by findStandingOver: lowers the noted objects whose ground has
// sunk. It runs after the squares hold the new heights, and after the lift, so the boxes are read
// afresh here.
void TerrainBlock::setDownOnGround(const Vector<StandingObject>& standing)
{
   const Point3F origin = getTransform().getPosition();
   for (const StandingObject& entry : standing)
   {
      SceneObject* object = entry.object;
      // The entry holds a SimObjectPtr, which turns null if the object was deleted since it was
      // noted.
      if (!object)
         continue;
      const Box3F b = object->getWorldBox();
      F32 low, high;
      // Only where the ground under it went down: a jump over unchanged ground goes on.
      if (!squareHeightsUnder(b, low, high) || !(high < entry.oldHigh))
         continue;
      // The highest ground under its box, as a lift takes.
      const Point3F centre = b.getCenter();
      F32 top = -1e30f;
      const Point2F at[5] = {
         { centre.x, centre.y }, { b.min.x, b.min.y }, { b.max.x, b.min.y }, { b.min.x, b.max.y }, { b.max.x, b.max.y }
      };
      for (const Point2F& p : at)
      {
         F32 z;
         if (getHeight(Point2F(p.x - origin.x, p.y - origin.y), &z))
            top = std::max(top, z + origin.z);
      }
      // A fighter onto the ground itself; a vehicle, whose box may ride over its wheels or hover,
      // down as far as the ground under it went, never into it.
      const F32 foot = object->getTypeMask() & PlayerObjectType ? top : std::max(top, b.min.z - (entry.oldHigh - high));
      // Only a move down by more than the tolerance counts. For a vehicle with its foot at 21,
      // whose ground went from 20 to 15, foot is 21 - 5 = 16: it keeps its gap of 1.
      if (!(foot < b.min.z - GroundSinkTolerance))
         continue;
      // Standing on a building's floor or a shape above the ground, it stays there.
      RayInfo hit;
      // The ray starts slightly above the foot, so that a floor the object touches exactly is
      // still crossed.
      if (mContainer->castRay(Point3F(centre.x, centre.y, b.min.z + 0.1f), Point3F(centre.x, centre.y, top),
                              InteriorObjectType | StaticShapeObjectType, &hit))
         continue;
      MatrixF mat = object->getTransform();
      // Moved by a difference, because the position of the transform need not be at the foot of
      // the box.
      mat.setPosition(mat.getPosition() + Point3F(0.0f, 0.0f, foot - b.min.z));
      object->setTransform(mat);
      // Carried down, not dropped: no fall to land from.
      Point3F velocity = object->getVelocity();
      // Only the downward part is cleared; sideways and upward motion go on.
      if (velocity.z < 0.0f)
      {
         velocity.z = 0.0f;
         object->setVelocity(velocity);
      }
   }
}

// Raises objects that the new ground has buried. Whether one is buried is judged at the centre of
// its box alone; how far it rises depends on the corners as well. Ghosts are left alone.
void TerrainBlock::liftOntoGroundOver(const Point2I& min, const Point2I& max)
{
   if (isGhost() || !mContainer)
      return;
   const Point3F origin = getTransform().getPosition();
   Vector<SceneObject*> found;
   mContainer->findObjects(editedArea(min, max), GroundLiftedTypes, collectObject, &found);
   auto groundAt = [&](F32 x, F32 y, F32* z)
   {
      if (!getHeight(Point2F(x - origin.x, y - origin.y), z))
         return false;
      *z += origin.z;
      return true;
   };
   for (SceneObject* object : found)
   {
      const Box3F b = object->getWorldBox();
      const Point3F centre = b.getCenter();
      F32 ground;
      if (!groundAt(centre.x, centre.y, &ground) || b.min.z >= ground - GroundSinkTolerance)
         continue;
      // Under a building (its cellar, a tunnel through the hill) it is not the terrain's to move.
      RayInfo hit;
      // The ray runs from the foot up to the surface, so an interior between the two means the
      // object is inside or beneath a building.
      if (mContainer->castRay(Point3F(centre.x, centre.y, b.min.z), Point3F(centre.x, centre.y, ground),
                              InteriorObjectType, &hit))
         continue;
      // Onto the highest ground under its box, so that no corner is left in the slope.
      F32 top = ground;
      // Bit 0 of k picks the x side and bit 1 the y side. With the foot at 10, ground 12 at the
      // centre and 13 at one corner, the object rises by 3.
      for (U32 k = 0; k < 4; k++)
      {
         F32 z;
         if (groundAt(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, &z) && z > top)
            top = z;
      }
      object->liftOntoGround(top - b.min.z);
   }
}

// Works out again which materials each square shows, after alphas were written. It may also change
// the alphas: where more than four materials meet, the faintest are erased from the maps.
void TerrainBlock::updateGridMaterials(const Point2I& min, const Point2I& max)
{
   TerrainFile* file = getFile();
   for (S32 y = min.y - 1; y <= max.y; y++)
      for (S32 x = min.x - 1; x <= max.x; x++)
      {
         const U32 ux = U32(x) & 255, uy = U32(y) & 255;
         GridSquare* square = findSquare(0, ux, uy);
         // Cleared first, so a material painted away loses its bit; the square's other flags stay.
         square->flags &= U16(~GridSquare::MaterialMask);
         const U32 corner[4] = { TerrainFile::index(ux, uy), TerrainFile::index(ux + 1, uy),
                                 TerrainFile::index(ux, uy + 1), TerrainFile::index(ux + 1, uy + 1) };
         U32 count = 0;
         for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
         {
            const U8* alpha = file->alphaMaps[i];
            // A material counts for a square as soon as one of its four corners has any of it.
            if (alpha && (alpha[corner[0]] | alpha[corner[1]] | alpha[corner[2]] | alpha[corner[3]]))
            {
               // Material 0 has bit 0x8, material 1 has 0x10, and so on upwards.
               square->flags |= U16(0x8 << i);
               count++;
            }
         }
         // At most four materials a square: the faintest give way.
         while (count > 4)
         {
            S32 weakest = -1;
            U32 weakestSum = 0;
            for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
            {
               const U8* alpha = file->alphaMaps[i];
               if (!alpha || !(square->flags & (0x8 << i)))
                  continue;
               const U32 sum = U32(alpha[corner[0]]) + alpha[corner[1]] + alpha[corner[2]] + alpha[corner[3]];
               // With corner sums of 900, 500, 300, 60 and 40, the material with 40 goes. On a tie
               // the lower index goes, since only a smaller sum replaces the choice.
               if (sum && (weakest < 0 || sum < weakestSum))
               {
                  weakest = S32(i);
                  weakestSum = sum;
               }
            }
            // Ends the loop if no candidate is found, as count would otherwise never fall.
            if (weakest < 0)
               break;
            for (U32 k : corner)
               file->alphaMaps[weakest][k] = 0;
            square->flags &= U16(~(0x8 << weakest));
            count--;
         }
      }
   // Runs after the first pass because it gathers the finished flags: each level 1 square takes
   // the materials of the four squares it covers.
   for (S32 y = min.y - 2; y < max.y + 2; y += 2)
      for (S32 x = min.x - 2; x < max.x + 2; x += 2)
      {
         const U32 ux = U32(x) & 255, uy = U32(y) & 255;
         GridSquare* square = findSquare(1, ux, uy);
         for (U32 k = 0; k < 4; k++)
            square->flags |=
               findSquare(0, (ux + (k & 1)) & 255, (uy + (k >> 1)) & 255)->flags & GridSquare::MaterialMask;
      }
   terrainInvalidateRect(RectI(min, max - min));
   reportEdit(TerrainEditHooks::Alphas, min, max);
}

// The counterpart of updateGrid for the whole block, with the same order: note the standing
// objects, rebuild, drop the hulls, then wake, lift and set down.
void TerrainBlock::buildGridMap()
{
   // A full BlockSize and not the last index, so that editedArea recognises the edit as the whole
   // block. The report at the end gives the last index instead.
   const Point2I all{ S32(TerrainFile::BlockSize), S32(TerrainFile::BlockSize) };
   Vector<StandingObject> standing;
   findStandingOver(Point2I(0, 0), all, standing);
   getFile()->buildGridMap();
   releaseConvexes();
   wakeRestingOver(Point2I(0, 0), all);
   liftOntoGroundOver(Point2I(0, 0), all);
   setDownOnGround(standing);
   reportEdit(TerrainEditHooks::Heights | TerrainEditHooks::Alphas | TerrainEditHooks::Names |
                 TerrainEditHooks::Rebuilt,
              Point2I(0, 0), Point2I(S32(TerrainFile::BlockMask), S32(TerrainFile::BlockMask)));
}

// Slots from count on are emptied, and names past MaxMaterials are ignored. The strings are
// interned, so the caller's buffers may go. The textures stay as they were until
// rebuildMaterialTextures runs.
void TerrainBlock::setMaterialNames(S32 count, const char** names)
{
   for (S32 i = 0; i < S32(TerrainFile::MaxMaterials); i++)
      materialNames[i] = i < count ? gStringTable->insert(names[i]) : nullptr;
}

void TerrainBlock::getMaterialAlphas(const Point2I& pos, U8 alphas[TerrainFile::MaxMaterials]) const
{
   const TerrainFile* file = getFile();
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
      alphas[i] = file->alpha(i, U32(pos.x), U32(pos.y));
}

// A material without an alpha map is skipped and its value dropped; no map is created here. The
// squares' flags follow only with updateGridMaterials.
void TerrainBlock::setMaterialAlphas(const Point2I& pos, const U8 alphas[TerrainFile::MaxMaterials])
{
   TerrainFile* file = getFile();
   const U32 at = TerrainFile::index(U32(pos.x), U32(pos.y));
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
      if (file->alphaMaps[i])
         file->alphaMaps[i][at] = alphas[i];
}

// Finds a material by name, ignoring case, or adds it in the first free slot. Adding rebuilds all
// material textures, so a call that looks like a lookup can be costly. Returns -1 when the name is
// new and every slot is taken.
S32 TerrainBlock::getMaterialAlphaIndex(const char* name)
{
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
      if (materialNames[i] && materialNames[i][0] && !Str::compareNoCase(materialNames[i], name))
         return S32(i);
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
      if (!materialNames[i] || !materialNames[i][0])
      {
         materialNames[i] = gStringTable->insert(name);
         // Zeroed in case the slot still has a map with the weights of an earlier material.
         std::memset(getFile()->ensureAlphaMap(i), 0, TerrainFile::SquareCount);
         rebuildMaterialTextures();
         return S32(i);
      }
   return -1;
}

void TerrainBlock::materialsChanged()
{
}

void TerrainBlock::paintMaterialHook(const Point2I&, U8)
{
}

// Builds a new blender from the current names and alpha maps. A texture that cannot be found does
// not stop the build; it makes the result false only on a ghost without a server object in the
// same process.
bool TerrainBlock::rebuildMaterialTextures()
{
   flushTextureCache();
   delete blender;
   blender = nullptr;
   TerrainFile* file = getFile();
   U32 count = 0;
   // The list ends at the first empty slot: with names in slots 0, 1 and 3, only two materials are
   // used.
   while (count < TerrainFile::MaxMaterials && materialNames[count] && materialNames[count][0])
      count++;
   // Every counted material needs its map before the blender is given the array of them.
   for (U32 i = 0; i < count; i++)
      file->ensureAlphaMap(i);
   blender = new Blender(S32(count), MaterialLevels, file->alphaMaps);

   char directory[256] = "";
   if (ResourceObject* entry = terrainResource.getResourceObject(); entry && entry->path)
      Str::format(directory, sizeof(directory), "%s", entry->path);
   char missing[256] = "";
   for (U32 i = 0; i < count; i++)
   {
      // Tried first under the name as it stands, then under the directory of the terrain's own
      // file.
      GBitmap* bitmap = TextureManager::loadBitmapInstance(materialNames[i], true);
      if (!bitmap)
      {
         char path[256];
         Str::format(path, sizeof(path), "%s%s%s", directory, directory[0] ? "/" : "", materialNames[i]);
         bitmap = TextureManager::loadBitmapInstance(path, false);
         // The path that worked replaces the name, so the next rebuild finds the texture at the
         // first try.
         if (bitmap)
            materialNames[i] = gStringTable->insert(path, true);
         else
         {
            Con::errorf("Missing terrain texture: %s", path);
            // Only the first missing file is kept for the player's message; each one is logged.
            if (!missing[0])
               Str::copy(missing, path);
            Str::format(path, sizeof(path), "%s%sdefault", directory, directory[0] ? "/" : "");
            // If this fails too, bitmap is null, which toMaterialBitmap accepts.
            bitmap = TextureManager::loadBitmapInstance(path, false);
         }
      }
      GBitmap* material = toMaterialBitmap(bitmap);
      delete bitmap;
      // The levels must exist before the seams are blended, since each level is blended on its
      // own.
      material->extrudeMipLevels();
      blendSeams(material);
      // These point into material's own memory and are valid only until it is deleted below.
      const U8* levels[MaterialLevels];
      for (U32 level = 0; level < MaterialLevels; level++)
         levels[level] = material->getBits(level);
      blender->addSourceTexture(S32(i), levels);
      delete material;
   }
   // Every change of the names ends here, also one written straight into the file (the editor's
   // material list): it is passed on from here, once.
   if (isProperlyAdded() && !std::equal(materialNames, materialNames + TerrainFile::MaxMaterials, reportedNames))
   {
      // Stored before the report, so a hook that rebuilds again finds the names unchanged and does
      // not report them twice.
      std::copy(materialNames, materialNames + TerrainFile::MaxMaterials, reportedNames);
      reportEdit(TerrainEditHooks::Names, Point2I(0, 0), Point2I(0, 0));
   }
   // With a server object at hand or on the server itself, a missing texture is only logged.
   if (!missing[0] || !isGhost() || getServerObject())
      return true;
   // "Invalid packet." alone would not tell the player which file the mission needs.
   NetConnection::setLastError("You are missing a file needed to play this mission: %s", missing);
   return false;
}
