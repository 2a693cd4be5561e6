// The terrain editor's point sets, brushes, grid access, mouse press, undo and script interface.
#include "editor/terrainEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "core/frameAllocator.h"
#include "editor/terrainActions.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/fxShapeReplicator.h"
#include "game/gameConnection.h"
#include "gui/core/guiCanvas.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "platform/platformString.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"

// Edits a server terrain's heights, square flags, base materials and alphas as sets of grid
// points. Mouse rays or script calls place a brush, the current action runs over the brush or the
// selection, and grid accessors wrap each point into the 256 x 256 block. Height writes grow a
// dirty rectangle, which the update-complete calls hand to the terrain and then empty. An edit
// opens an undo record first and, if points were recorded, pushes it on the undo list and drops
// the redo list; undo and redo move records between the lists. Grid accessors read the attached
// block unchecked, so entry points test for one first.
IMPLEMENT_CONOBJECT(TerrainEditor);

namespace
{
   // Seven weights falling evenly from 1 to 0 in steps of a sixth.
   constexpr const char* DefaultSoftFilter = "1.000000 0.833333 0.666667 0.500000 0.333333 0.166667 0.000000";
   constexpr S32 GridMask = S32(TerrainFile::BlockMask);
   /// Brush positions from scripts and rays stay this far inside S32: next to its limits the
   /// brush's points (20 either side), the soft selection's reach around each (129) and the
   /// ellipse's rounding to floats near 2^31 would overflow.
   constexpr S32 GridMargin = 150;
   constexpr S32 GridLow = S32_MIN + GridMargin, GridHigh = S32_MAX - GridMargin;

   S32 limitGrid(S32 v)
   {
      return v < GridLow ? GridLow : v > GridHigh ? GridHigh : v;
   }

   /// A ray's grid coordinate: the conversion is undefined for no number and past S32.
   S32 limitGrid(F32 v)
   {
      // A NaN fails both comparisons below and would reach the cast.
      if (std::isnan(v))
         return 0;
      // As floats the limits round to -2147483520 and 2147483520, and the next floats inward are
      // 128 closer to zero, so a value that passes both tests converts to an S32 inside the
      // limits. Infinities are caught here too.
      return v <= F32(GridLow) ? GridLow : v >= F32(GridHigh) ? GridHigh : S32(v);
   }

   // The mask wraps negative coordinates as well: -1 becomes 255 and 256 becomes 0, so an edit
   // across an edge continues on the opposite side.
   Point2I wrapped(const Point2I& gp)
   {
      return Point2I(gp.x & GridMask, gp.y & GridMask);
   }
   // A negative coordinate turns into a huge unsigned one, so one comparison for each axis tests
   // both ends.
   bool inBlock(const Point2I& gp)
   {
      return U32(gp.x) <= U32(GridMask) && U32(gp.y) <= U32(GridMask);
   }

   // Parses the filter text anew for each rebuild, so a text set by a script takes effect the next
   // time a brush is built.
   Filter softFilterOf(const TerrainEditor* editor)
   {
      Filter filter;
      const char* text = editor->mSoftSelectFilter ? editor->mSoftSelectFilter : "";
      filter.set(1, &text);
      return filter;
   }

   // Null when the object is missing or of another class; getClientTerrain tests for it.
   GameConnection* localClientConnection()
   {
      return dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
   }
}

//------------------------------------------------------------------------------
// Selection

Selection::Selection() : mBuckets(), mBucketCount(MinBucketCount)
{
   // A bucket holds the index of the first element in its chain, or -1 for none. Indices, unlike
   // pointers, survive the vector moving its elements as it grows.
   mBuckets.setSize(U32(mBucketCount));
   std::fill(mBuckets.begin(), mBuckets.end(), -1);
}

// Picks the bucket from the fraction of 0.618 times the distance to (-1.3, -3.5). For point (0, 0)
// and 1024 buckets: the distance is about 3.734, v is 2.307, and 0.307 x 1024 gives bucket 314.
// Different points can share a bucket, so lookup compares positions too.
S32 Selection::hash(const Point2I& gp, S32 bucketCount)
{
   const F32 x = F32(gp.x) + 1.3f, y = F32(gp.y) + 3.5f;
   // The product is never negative, so its fraction is exactly fmod(v, 1), and truncation is floor;
   // from 2^23 up every float is whole.
   const F32 v = std::sqrt(x * x + y * y) * 0.618f;
   // Points that far out get fraction 0 and share bucket 0.
   const F32 f = v < 8388608.0f ? v - F32(S32(v)) : 0.0f;
   return std::clamp(S32(f * F32(bucketCount)), 0, bucketCount - 1);
}

// The bucket table keeps the size it has grown to.
void Selection::reset()
{
   std::fill(mBuckets.begin(), mBuckets.end(), -1);
   clear();
   // With a stale count, refilling the set to its former size would pass for already linked, and
   // lookups would search empty buckets.
   mLinked = 0;
}

// Brings the hash chains up to date with elements that were pushed without being linked. The first
// mLinked elements are in chains and the rest wait for the next lookup, so filling a set that is
// never searched costs no hashing.
void Selection::linkPending() const
{
   if (mLinked == size())
      return;
   // The chains live in the elements; linking is bookkeeping, not a change of the set.
   Selection& self = const_cast<Selection&>(*this);
   S32 count = mBucketCount;
   // Doubles the table until it has a bucket for each element, up to 2^24: 3000 points take 1024
   // buckets to 4096.
   while (S32(size()) > count && count < (1 << 24))
      count *= 2;
   // More linked than present means elements were dropped without being unlinked, and a new bucket
   // count changes the hashes. Either way the old chains are void and linking starts over from
   // element 0.
   if (mLinked > size() || count != mBucketCount)
   {
      // A whole block in 1024 buckets would walk chains of 64 points on every lookup.
      mBucketCount = count;
      mBuckets.setSize(U32(count));
      std::fill(mBuckets.begin(), mBuckets.end(), -1);
      mLinked = 0;
   }
   // Each element goes in at the head of its chain, overwriting whatever links it brought along
   // from the set it was copied from.
   for (S32 at = S32(mLinked); at < S32(size()); at++)
   {
      GridInfo& e = self[U32(at)];
      S32& head = mBuckets[U32(hash(e.gridPos, mBucketCount))];
      e.hashNext = head;
      e.hashPrev = -1;
      if (head >= 0)
         self[U32(head)].hashPrev = at;
      head = at;
   }
   mLinked = size();
}

// Returns the element's index or -1. Positions are compared unwrapped, so (0, 0) and (256, 0) are
// different points here. An index must not be kept across remove, which can move the last element.
S32 Selection::lookup(const Point2I& gp) const
{
   linkPending();
   for (S32 i = mBuckets[U32(hash(gp, mBucketCount))]; i >= 0; i = (*this)[U32(i)].hashNext)
      if ((*this)[U32(i)].gridPos == gp)
         return i;
   return -1;
}

bool Selection::add(const GridInfo& info)
{
   if (lookup(info.gridPos) >= 0)
      return false;
   // The new element stays out of the chains until the next lookup links it.
   push_back(info);
   return true;
}

// Unlinks the element, then fills its slot with the last one, so removal does not shift the
// elements between but does change their order.
bool Selection::remove(const GridInfo& info)
{
   // This lookup also links pending elements, so the neighbours' links used below are valid.
   const S32 at = lookup(info.gridPos);
   if (at < 0)
      return false;
   GridInfo& e = (*this)[U32(at)];
   const S32 bucket = hash(e.gridPos, mBucketCount);
   if (mBuckets[U32(bucket)] == at)
      mBuckets[U32(bucket)] = e.hashNext;
   if (e.hashPrev >= 0)
      (*this)[U32(e.hashPrev)].hashNext = e.hashNext;
   if (e.hashNext >= 0)
      (*this)[U32(e.hashNext)].hashPrev = e.hashPrev;
   const S32 lastIndex = S32(size()) - 1;
   if (at != lastIndex)
   {
      // The copy must follow the unlinking: if the last element was a neighbour of the removed
      // one, its links have just changed. Whatever pointed at the old last index is then turned to
      // the new one; removing 2 of 5 elements' indices 0-4 moves element 4 to slot 2.
      e = (*this)[U32(lastIndex)];
      if (e.hashPrev >= 0)
         (*this)[U32(e.hashPrev)].hashNext = at;
      else
         mBuckets[U32(hash(e.gridPos, mBucketCount))] = at;
      if (e.hashNext >= 0)
         (*this)[U32(e.hashNext)].hashPrev = at;
   }
   pop_back();
   // The chains are complete at this point. Left at the old count, mLinked would exceed the size
   // and make the next lookup rebuild them from scratch.
   mLinked = size();
   return true;
}

// Leaves out untouched when the point is not in the set.
bool Selection::getInfo(const Point2I& gp, GridInfo& out) const
{
   const S32 at = lookup(gp);
   if (at < 0)
      return false;
   out = (*this)[U32(at)];
   return true;
}

bool Selection::setInfo(const GridInfo& info)
{
   const S32 at = lookup(info.gridPos);
   if (at < 0)
      return false;
   GridInfo& e = (*this)[U32(at)];
   // The links belong to the slot, not to the caller's copy, whose own may be out of date. The
   // position is the same, so the element stays in its bucket.
   const S32 next = e.hashNext, prev = e.hashPrev;
   e = info;
   e.hashNext = next;
   e.hashPrev = prev;
   return true;
}

// A plain mean that ignores the weights; an empty set gives 0 instead of dividing by zero.
F32 Selection::getAvgHeight() const
{
   if (empty())
      return 0.0f;
   F32 sum = 0.0f;
   for (const GridInfo& info : *this)
      sum += info.height;
   return sum / F32(size());
}

//------------------------------------------------------------------------------
// Brushes

Brush::Brush(TerrainEditor* editor) : mEditor(editor), mSize(editor->getBrushSize())
{
}

// Needs an attached block, because worldToGrid reads its transform. The result of worldToGrid is
// ignored: a brush may lie partly or wholly outside the block, and its points wrap when they are
// read.
void Brush::setPosition(const Point3F& world)
{
   Point2I gp;
   mEditor->worldToGrid(world, gp);
   setPosition(gp);
}

void Brush::setPosition(const Point2I& gp)
{
   mGridPos = gp;
   rebuild();
}

void BoxBrush::rebuild()
{
   reset();
   // Without an attached block there is no grid to read (reading it would crash): the brush stays empty.
   if (!mEditor->getTerrainBlock())
      return;
   const Filter filter = softFilterOf(mEditor);
   // Integer halves: a side of 5 reaches from -2 to +2 around the position, a side of 4 from -1 to
   // +2.
   const S32 cx = (mSize.x - 1) / 2, cy = (mSize.y - 1) / 2;
   for (S32 i = 0; i < mSize.x; i++)
      for (S32 j = 0; j < mSize.y; j++)
      {
         GridInfo info;
         mEditor->getGridInfo(Point2I(mGridPos.x + i - cx, mGridPos.y + j - cy), info);
         // A side of 1 or 2 has a half of 0, and then the whole brush keeps the full weight from
         // getGridInfo.
         if (mEditor->mEnableSoftBrushes && cx && cy)
         {
            // The larger of the two axis distances counts, so equal weights form square rings.
            // With a side of 5 the centre has d = 0, the next ring 1 / 2.5 = 0.4 and the outer
            // ring 2 / 2.5 = 0.8.
            const F32 d = std::max(F32(std::abs(cx - i)) / (F32(cx) + 0.5f), F32(std::abs(cy - j)) / (F32(cy) + 0.5f));
            info.weight = filter.getValue(d);
         }
         // Brushes are walked by index only, so their buckets stay empty.
         push_back(info);
      }
}

void EllipseBrush::rebuild()
{
   reset();
   // Without an attached block there is no grid to read (reading it would crash): the brush stays empty.
   if (!mEditor->getTerrainBlock())
      return;
   const Filter filter = softFilterOf(mEditor);
   // Scales the brush so that the ellipse becomes the unit circle. For 5 x 5 the centre is 2 and
   // the factor 0.4: a corner gives 0.64 + 0.64 = 1.28 and is left out, its neighbour on the edge
   // gives 0.64 + 0.16 = 0.8 and stays, so 21 points remain.
   const F32 cx = F32(mSize.x - 1) * 0.5f, cy = F32(mSize.y - 1) * 0.5f;
   const F32 kx = 1.0f / (F32(mSize.x) * 0.5f), ky = 1.0f / (F32(mSize.y) * 0.5f);
   for (S32 i = 0; i < mSize.x; i++)
      for (S32 j = 0; j < mSize.y; j++)
      {
         const F32 dx = (cx - F32(i)) * kx, dy = (cy - F32(j)) * ky;
         const F32 d = dx * dx + dy * dy;
         if (d > 1.0f)
            continue;
         GridInfo info;
         mEditor->getGridInfo(Point2I(S32(F32(mGridPos.x + i) - cx), S32(F32(mGridPos.y + j) - cy)), info);
         // The filter gets the squared distance, so the weight falls slowly near the centre and
         // faster at the rim: halfway out d is 0.25.
         if (mEditor->mEnableSoftBrushes)
            info.weight = filter.getValue(d);
         push_back(info);
      }
}

//------------------------------------------------------------------------------
// The editor

TerrainEditor::TerrainEditor()
{
   mMouseBrush = new BoxBrush(this);
   // The editor owns the actions it gets here. Their order is the numbering scripts see through
   // getActionName, and the first one is the starting action, so the list must not be empty.
   makeTerrainActions(this, mActions);
   mCurrentAction = mActions[0];
   mRenderMouseBrush = mCurrentAction->useMouseBrush();
   // Both fields point at one string table entry, which the destructor leaves alone.
   mSoftSelectFilter = mSoftSelectDefaultFilter = gStringTable->insert(DefaultSoftFilter);
}

TerrainEditor::~TerrainEditor()
{
   delete mMouseBrush;
   // mCurrentAction points into this list and so needs no delete of its own.
   for (TerrainAction* action : mActions)
      delete action;
   clearUndo(mUndoList);
   clearUndo(mRedoList);
   delete mUndoSel;
   for (BaseMaterialInfo* info : mBaseMaterialStack)
      delete info;
}

void TerrainEditor::declareFields()
{
   // Without the bases' fields the editor has no profile, position, extent or sizing, and its dialog
   // cannot lay it over the canvas.
   Parent::declareFields();
   // Scripts write these members directly, and nothing here reacts to the write: new soft brush
   // settings, for example, show up when the brush is next rebuilt.
   addGroup("Misc");
   addField("isDirty", TypeBool, Offset(mIsDirty, TerrainEditor));
   addField("isMissionDirty", TypeBool, Offset(mIsMissionDirty, TerrainEditor));
   addField("renderBorder", TypeBool, Offset(mRenderBorder, TerrainEditor));
   addField("borderHeight", TypeF32, Offset(mBorderHeight, TerrainEditor));
   addField("borderFillColor", TypeColorI, Offset(mBorderFillColor, TerrainEditor));
   addField("borderFrameColor", TypeColorI, Offset(mBorderFrameColor, TerrainEditor));
   addField("borderLineMode", TypeBool, Offset(mBorderLineMode, TerrainEditor));
   addField("selectionHidden", TypeBool, Offset(mSelectionHidden, TerrainEditor));
   addField("enableSoftBrushes", TypeBool, Offset(mEnableSoftBrushes, TerrainEditor));
   addField("renderVertexSelection", TypeBool, Offset(mRenderVertexSelection, TerrainEditor));
   addField("processUsesBrush", TypeBool, Offset(mProcessUsesBrush, TerrainEditor));
   addField("adjustHeightVal", TypeF32, Offset(mAdjustHeightVal, TerrainEditor));
   addField("setHeightVal", TypeF32, Offset(mSetHeightVal, TerrainEditor));
   addField("scaleVal", TypeF32, Offset(mScaleVal, TerrainEditor));
   addField("smoothFactor", TypeF32, Offset(mSmoothFactor, TerrainEditor));
   addField("materialGroup", TypeS32, Offset(mMaterialGroup, TerrainEditor));
   addField("softSelectRadius", TypeF32, Offset(mSoftSelectRadius, TerrainEditor));
   addField("softSelectFilter", TypeString, Offset(mSoftSelectFilter, TerrainEditor));
   addField("softSelectDefaultFilter", TypeString, Offset(mSoftSelectDefaultFilter, TerrainEditor));
   addField("adjustHeightMouseScale", TypeF32, Offset(mAdjustHeightMouseScale, TerrainEditor));
   addField("paintMaterial", TypeCaseString, Offset(mPaintMaterial, TerrainEditor));
   endGroup("Misc");
}

bool TerrainEditor::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The cursor object has to exist before the editor is added, or adding fails.
   mDefaultCursor = dynamic_cast<GuiCursor*>(Sim::findObject("EditorArrowCursor"));
   if (!mDefaultCursor)
   {
      Con::errorf("TerrainEditor::onAdd: failed to load cursor");
      return false;
   }
   mCurrentCursor = mDefaultCursor;
   return true;
}

void TerrainEditor::onWatchedObjectDeleted(SimObject* object)
{
   Parent::onWatchedObjectDeleted(object);
   // Comes from the notification that attachTerrain registers. Clearing the pointer makes entry
   // points and pending ticks that test it stop instead of using a deleted block.
   if (object == mTerrainBlock)
      mTerrainBlock = nullptr;
}

void TerrainEditor::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent&)
{
   cursor = mCurrentCursor;
   showCursor = mShowSystemCursor;
}

void TerrainEditor::updateGuiInfo()
{
   char text[128];
   // Four numbers in one string for the script callback: brush point count and mean height, then
   // the same for the selection, such as "9 100.5 0 0".
   Str::format(text, sizeof(text), "%d %g %d %g", S32(mMouseBrush->size()), mMouseBrush->getAvgHeight(),
               S32(mCurrentSel->size()), mCurrentSel->getAvgHeight());
   Con::executef(this, "onGuiUpdate", text);
}

//------------------------------------------------------------------------------
// Grid access

bool TerrainEditor::gridToWorld(const Point2I& gp, Point3F& out) const
{
   const Point3F origin = mTerrainBlock->getTransform().getPosition();
   const F32 squareSize = mTerrainBlock->getSquareSize();
   // Past the edge the position runs on while the height comes from the wrapped point, so out is
   // filled in even when the result is false. Only the transform's position is used, not its
   // rotation.
   out.set(origin.x + squareSize * F32(gp.x), origin.y + squareSize * F32(gp.y), getGridHeight(gp));
   return inBlock(gp);
}

bool TerrainEditor::worldToGrid(const Point3F& p, Point2I& gp) const
{
   const Point3F origin = mTerrainBlock->getTransform().getPosition();
   const F32 squareSize = mTerrainBlock->getSquareSize();
   // Adding half a square before the floor picks the nearest grid point. With squares of 8 and
   // origin 0, 11.9 gives 1 and 12 gives 2; -5 gives -1, where truncation would give 0.
   gp.x = limitGrid(std::floor((p.x - origin.x + squareSize * 0.5f) / squareSize));
   gp.y = limitGrid(std::floor((p.y - origin.y + squareSize * 0.5f) / squareSize));
   return inBlock(gp);
}

// out receives the wrapped point in either case; the result tells whether gp was inside the block
// to begin with.
bool TerrainEditor::gridToCenter(const Point2I& gp, Point2I& out)
{
   out = wrapped(gp);
   return inBlock(gp);
}

F32 TerrainEditor::getGridHeight(const Point2I& gp) const
{
   const Point2I w = wrapped(gp);
   // Heights are stored in steps of 1/32: a stored 3200 is a height of 100.
   return F32(mTerrainBlock->getFile()->height(U32(w.x), U32(w.y))) * 0.03125f;
}

// The empty rectangle has its minimum at 256 and its maximum at 0, so the first point sets both
// corners. A brush across an edge touches columns 255 and 0, which widens the rectangle to the
// full block.
void TerrainEditor::growDirty(const Point2I& gp)
{
   const Point2I w = wrapped(gp);
   mDirtyMin.set(std::min(mDirtyMin.x, w.x), std::min(mDirtyMin.y, w.y));
   mDirtyMax.set(std::max(mDirtyMax.x, w.x), std::max(mDirtyMax.y, w.y));
}

void TerrainEditor::setGridHeight(const Point2I& gp, F32 height)
{
   // Writing a height marks the point for the update-complete calls. setGridMaterial and
   // setGridMaterialGroup do not, so those calls learn nothing from them about which points
   // changed.
   growDirty(gp);
   // The block clamps to 0..2047.97, so heights out of range never wrap; a NaN from a script
   // setting becomes 0.
   mTerrainBlock->setHeight(wrapped(gp), std::isnan(height) ? 0.0f : height);
}

// These are the square's flags, not its base material; that index comes from getGridMaterialGroup.
U16 TerrainEditor::getGridMaterial(const Point2I& gp) const
{
   const Point2I w = wrapped(gp);
   return mTerrainBlock->getFile()->squareFlags[TerrainFile::index(U32(w.x), U32(w.y))];
}

void TerrainEditor::setGridMaterial(const Point2I& gp, U16 material)
{
   const Point2I w = wrapped(gp);
   U16& slot = mTerrainBlock->getSquareFlags()[TerrainFile::index(U32(w.x), U32(w.y))];
   // The exclusive or leaves the bits that differ. Only a change of the empty bit calls for
   // rebuildEmptySquares, which runs once after the action rather than for each point.
   if ((slot ^ material) & TerrainFile::EmptySquare)
      mRebuildEmpty = true;
   slot = material;
}

U8 TerrainEditor::getGridMaterialGroup(const Point2I& gp) const
{
   const Point2I w = wrapped(gp);
   return mTerrainBlock->getFile()->baseMaterialMap[TerrainFile::index(U32(w.x), U32(w.y))];
}

void TerrainEditor::setGridMaterialGroup(const Point2I& gp, U8 group)
{
   // Finding the client block goes through two connections, so it is done once for a run of points
   // and remembered, a null result included. The update-complete calls forget it, so the next run
   // looks it up afresh.
   if (!mWriteClientKnown)
   {
      mWriteClient = getClientTerrain();
      mWriteClientKnown = true;
   }
   if (TerrainBlock* client = mWriteClient)
      client->paintMaterialHook(wrapped(gp), group);
}

bool TerrainEditor::getGridInfo(const Point2I& gp, GridInfo& info) const
{
   // The block holds its file's maps; the file itself (a checked cast) only for the alphas.
   const TerrainFile* file = mTerrainBlock->getFile();
   const Point2I w = wrapped(gp);
   const U32 at = TerrainFile::index(U32(w.x), U32(w.y));
   // The position stays unwrapped, so a brush over the edge keeps its shape and its points stay
   // distinct; the values come from the wrapped point.
   info.gridPos = gp;
   info.material = mTerrainBlock->getSquareFlags()[at];
   info.height = F32(mTerrainBlock->getHeightMap()[at]) * 0.03125f;
   info.materialGroup = mTerrainBlock->getBaseMaterialMap()[at];
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
      info.alphas[i] = file->alpha(i, U32(w.x), U32(w.y));
   info.weight = 1.0f;
   info.primary = true;
   // An action that changes the alphas has to set this, or setGridInfo leaves them unwritten.
   info.alphasChanged = false;
   return inBlock(gp);
}

bool TerrainEditor::getGridInfo(const Point3F& world, GridInfo& info) const
{
   Point2I gp;
   worldToGrid(world, gp);
   return getGridInfo(gp, info);
}

void TerrainEditor::setGridInfo(const GridInfo& info)
{
   setGridHeight(info.gridPos, info.height);
   setGridMaterial(info.gridPos, info.material);
   setGridMaterialGroup(info.gridPos, info.materialGroup);
   if (info.alphasChanged)
      mTerrainBlock->setMaterialAlphas(wrapped(info.gridPos), info.alphas);
}

void TerrainEditor::gridUpdateComplete()
{
   // Fails when no point was marked since the last reset, since the empty rectangle runs from 256
   // to 0.
   if (mDirtyMax.x >= mDirtyMin.x)
   {
      mTerrainBlock->updateGrid(mDirtyMin, mDirtyMax);
      // Reads the dirty rectangle, so it has to come before the reset below.
      replantDirty();
   }
   mDirtyMin.set(256, 256);
   mDirtyMax.set(0, 0);
   mWriteClientKnown = false;
}

// Like gridUpdateComplete, but also hands the rectangle to the client block, which is where
// setGridMaterialGroup paints. processUndo uses this one because its records carry materials as
// well as heights.
void TerrainEditor::materialUpdateComplete()
{
   if (mDirtyMax.x >= mDirtyMin.x)
   {
      if (TerrainBlock* client = getClientTerrain())
         client->updateGridMaterials(mDirtyMin, mDirtyMax);
      mTerrainBlock->updateGrid(mDirtyMin, mDirtyMax);
      replantDirty();
   }
   mDirtyMin.set(256, 256);
   mDirtyMax.set(0, 0);
   mWriteClientKnown = false;
}

void TerrainEditor::replantDirty()
{
   // Replicated shapes and foliage left as they were would float over or sink into the edited ground.
   // The squares beside the edited points tilt with them.
   const Point3F origin = mTerrainBlock->getTransform().getPosition();
   const F32 squareSize = mTerrainBlock->getSquareSize();
   Box3F area;
   // One square wider on each side: with squares of 8 and origin 0, edited points 10 to 12 give 72
   // to 104.
   area.min.set(origin.x + squareSize * F32(mDirtyMin.x - 1), origin.y + squareSize * F32(mDirtyMin.y - 1), 0.0f);
   area.max.set(origin.x + squareSize * F32(mDirtyMax.x + 1), origin.y + squareSize * F32(mDirtyMax.y + 1), 0.0f);
   fxShapeReplicator::replantAll(area);
   fxFoliageReplicator::replantAll(area);
}

// Finds the local client's copy of the attached block, or null when there is no block, no local
// client, or the block has no ghost there.
TerrainBlock* TerrainEditor::getClientTerrain() const
{
   if (!mTerrainBlock)
      return nullptr;
   GameConnection* local = localClientConnection();
   GameConnection* toServer = GameConnection::getConnectionToServer();
   if (!local || !toServer)
      return nullptr;
   // The server's side of the local connection gives the block's ghost index, and the client's
   // side turns that index into its own object.
   const S32 ghost = local->getGhostIndex(mTerrainBlock);
   return ghost >= 0 ? dynamic_cast<TerrainBlock*>(toServer->resolveGhost(ghost)) : nullptr;
}

bool TerrainEditor::collide(const GuiMouseRayEvent& event, Point3F& pos) const
{
   if (!mTerrainBlock)
      return false;
   // The ray reaches 1000 times the event's vector; terrain beyond that counts as missed.
   const Point3F start = event.pos, end = event.pos + event.vec * 1000.0f;
   // The block casts in its own space.
   Point3F objStart, objEnd;
   mTerrainBlock->getWorldToObj().mulP(start, &objStart);
   mTerrainBlock->getWorldToObj().mulP(end, &objEnd);
   RayInfo ray;
   if (!mTerrainBlock->castRayBlock(objStart, objEnd, &ray, true))
      return false;
   // t is a fraction of the segment, and the transform keeps fractions along a line, so the hit
   // found in block space applies to the world segment: t = 0.25 lies a quarter of the way from
   // start to end.
   pos = start + (end - start) * ray.t;
   return true;
}

void TerrainEditor::setCursor(GuiCursor* cursor)
{
   // Null stands for the default cursor; onMouseUp3D relies on this.
   mCurrentCursor = cursor ? cursor : mDefaultCursor;
}

// The index into the client block's materials for the paint material, or -1 when no name is set or
// no client block is found.
S32 TerrainEditor::getPaintMaterialIndex() const
{
   if (!mPaintMaterial || !mPaintMaterial[0])
      return -1;
   TerrainBlock* client = getClientTerrain();
   return client ? client->getMaterialAlphaIndex(mPaintMaterial) : -1;
}

void TerrainEditor::rebuildEmptySquares()
{
   // Does nothing unless setGridMaterial changed an empty bit, so it is cheap to call after each
   // edit.
   if (!mRebuildEmpty || !mTerrainBlock)
      return;
   mTerrainBlock->rebuildEmptyFlags();
   mTerrainBlock->packEmptySquares();
   mRebuildEmpty = false;
}

TerrainAction* TerrainEditor::lookupAction(const char* name) const
{
   for (TerrainAction* action : mActions)
      if (!Str::compareNoCase(action->getName(), name))
         return action;
   return nullptr;
}

bool TerrainEditor::checkTerrainBlock(const char* funcName) const
{
   if (mTerrainBlock)
      return true;
   Con::errorf("TerrainEditor::%s: not attached to a terrain block!", funcName);
   return false;
}

//------------------------------------------------------------------------------
// The mouse press

void TerrainProcessActionEvent::process(SimObject* object)
{
   // The event carries the number of the press it was posted for, which lets processActionTick
   // recognise one that has outlived its press.
   if (TerrainEditor* editor = dynamic_cast<TerrainEditor*>(object))
      editor->processActionTick(mSequence);
}

void TerrainEditor::onMouseMove3D(const GuiMouseRayEvent& event)
{
   if (!mTerrainBlock)
      return;
   Point3F hit;
   if (collide(event, hit))
   {
      if (mRenderMouseBrush)
         mShowSystemCursor = false;
      // Kept for onMouseDragged3D, which compares it with the next hit.
      mMousePos = hit;
      mMouseBrush->setPosition(mMousePos);
   }
   else
   {
      // Off the terrain the brush is emptied, so a press there has no points to work on.
      mMouseBrush->reset();
      mShowSystemCursor = true;
   }
}

void TerrainEditor::onMouseDown3D(const GuiMouseRayEvent& event)
{
   if (!mTerrainBlock)
      return;
   mBrushAdjusting = false;
   mouseLock();
   // A new number ends any tick still pending from an earlier press.
   mMouseDownSeq++;
   // Has to precede the action, since recordUndo drops points while no record is open.
   beginUndoRecord();
   mCurrentAction->process(mMouseBrush, event, true, TerrainAction::Begin);
   Sim::postEvent(this, new TerrainProcessActionEvent(mMouseDownSeq), Sim::getCurrentTime() + TickMs);
}

void TerrainEditor::processActionTick(U32 sequence)
{
   // Press and release each raise the number. If a press makes it 5, its ticks carry 5, and after
   // the release makes it 6 the pending tick returns here without posting another.
   if (sequence != mMouseDownSeq || !mTerrainBlock)
      return;
   // Each tick posts the next, so the action keeps working while the button is held and the mouse
   // stands still.
   Sim::postEvent(this, new TerrainProcessActionEvent(sequence), Sim::getCurrentTime() + TickMs);
   mCurrentAction->process(mMouseBrush, getLastMouseRayEvent(), false, TerrainAction::Update);
}

void TerrainEditor::onMouseDragged3D(const GuiMouseRayEvent& event)
{
   // Without the lock there was no press on an attached block, so no undo record is open for this
   // drag.
   if (!mTerrainBlock || !isMouseLocked() || mBrushAdjusting)
      return;
   Point3F hit;
   if (!collide(event, hit))
   {
      // Ticks go on with an empty brush until the ray meets the terrain again.
      mMouseBrush->reset();
      return;
   }
   Point2I oldGrid, newGrid;
   // The old grid point must be worked out before mMousePos is overwritten.
   worldToGrid(mMousePos, oldGrid);
   worldToGrid(hit, newGrid);
   mMousePos = hit;
   mMouseBrush->setPosition(mMousePos);
   // Movement within one grid square repositions the brush but does not run the action; the ticks
   // carry on there.
   if (oldGrid == newGrid)
      return;
   mCurrentAction->process(mMouseBrush, event, true, TerrainAction::Update);
}

void TerrainEditor::onMouseUp3D(const GuiMouseRayEvent& event)
{
   if (!mTerrainBlock || !isMouseLocked())
      return;
   mouseUnlock();
   mMouseDownSeq++;
   // The action may still change and record points at its end, so the undo record is taken only
   // after this.
   mCurrentAction->process(mMouseBrush, event, false, TerrainAction::End);
   setCursor(nullptr);
   // An empty record is thrown away, so a click that changed nothing uses no undo step and keeps
   // the redo list.
   if (mUndoSel && !mUndoSel->empty())
   {
      addUndo(mUndoList, mUndoSel);
      clearUndo(mRedoList);
   }
   else
      delete mUndoSel;
   // The record now belongs to the undo list or is gone. Null also closes recording until the next
   // beginUndoRecord.
   mUndoSel = nullptr;
   rebuildEmptySquares();
}

//------------------------------------------------------------------------------
// Undo

void TerrainEditor::addUndo(Vector<Selection*>& list, Selection* sel)
{
   // The list takes ownership. The newest record goes in front, so the loop below drops the
   // oldest; a limit of 0 or less keeps them all.
   list.push_front(sel);
   // Keeps undoLimit records.
   while (mUndoLimit > 0 && list.size() > U32(mUndoLimit))
   {
      delete list.last();
      list.pop_back();
   }
   mIsDirty = true;
}

// Has to be called before the point is written, because it saves what the terrain holds at that
// moment.
void TerrainEditor::recordUndo(const GridInfo& info)
{
   if (!mUndoSel)
      return;
   // Each wrapped point once, as it stood: a brush over the edge holds it twice, and the later copy
   // would restore the half-edited state.
   const Point2I w = wrapped(info.gridPos);
   const U32 at = TerrainFile::index(U32(w.x), U32(w.y));
   // One bit for each point of the block: index 259 is word 4, bit 3.
   U64& word = mUndoRecorded[at / 64];
   const U64 bit = U64(1) << (at % 64);
   if (word & bit)
      return;
   word |= bit;
   GridInfo present;
   // Reads the terrain again instead of storing info, whose values the action may already have
   // changed.
   getGridInfo(w, present);
   mUndoSel->addNew(present);
}

void TerrainEditor::beginUndoRecord()
{
   // Drops a record left open, so at most one is being filled.
   delete mUndoSel;
   mUndoSel = new Selection;
   // Bits left over from the previous record would make its points look saved, and undo would miss
   // them.
   std::fill(std::begin(mUndoRecorded), std::end(mUndoRecorded), U64(0));
}

void TerrainEditor::clearUndo(Vector<Selection*>& list)
{
   for (Selection* sel : list)
      delete sel;
   list.clear();
}

// Takes the newest record from src, writes it back and leaves a record of the replaced state on
// dst. Undo and redo are this same step with the lists swapped, so neither clears the other list.
bool TerrainEditor::processUndo(Vector<Selection*>& src, Vector<Selection*>& dst)
{
   if (src.empty())
      return false;
   Selection* taken = src.first();
   src.pop_front();
   Selection* now = new Selection;
   now->reserve(taken->size());
   for (GridInfo saved : *taken)
   {
      GridInfo current;
      // The present state has to be read before setGridInfo overwrites it, or the opposite step
      // would have nothing to return to.
      getGridInfo(saved.gridPos, current);
      current.alphasChanged = true;
      // A record holds each point once.
      now->addNew(current);
      // Records hold the alphas from before the change; without writing them back, undoing a paint
      // would use up the step and change nothing.
      saved.alphasChanged = true;
      setGridInfo(saved);
   }
   // Runs once for the whole record, after its points are written.
   materialUpdateComplete();
   delete taken;
   addUndo(dst, now);
   rebuildEmptySquares();
   return true;
}

bool TerrainEditor::undoAction()
{
   return checkTerrainBlock("undoAction") && processUndo(mUndoList, mRedoList);
}

bool TerrainEditor::redoAction()
{
   return checkTerrainBlock("redoAction") && processUndo(mRedoList, mUndoList);
}

//------------------------------------------------------------------------------
// Script interface

void TerrainEditor::attachTerrain(TerrainBlock* block)
{
   // The old watch goes first, so deleting a block that is no longer attached does not reach this
   // editor. Attaching the same block again simply renews the watch.
   if (mTerrainBlock)
      clearNotify(mTerrainBlock);
   mTerrainBlock = block;
   if (block)
      deleteNotify(block);
}

namespace
{
   TerrainBlock* firstTerrain(SimSet* set)
   {
      for (SimSetIterator it(set); *it; ++it)
         if (TerrainBlock* block = dynamic_cast<TerrainBlock*>(*it))
            return block;
      return nullptr;
   }
}

// Without a name, takes the first terrain found in the mission group. Failing to find a usable
// block detaches the present one, while a missing mission group leaves it attached.
void TerrainEditor::attachTerrain(const char* name)
{
   SimSet* missionGroup = dynamic_cast<SimSet*>(Sim::findObject("MissionGroup"));
   if (!missionGroup)
   {
      Con::errorf("TerrainEditor::attach: no mission group found");
      return;
   }
   TerrainBlock* block = nullptr;
   if (!name)
   {
      block = firstTerrain(missionGroup);
      if (!block)
      {
         Con::errorf("TerrainEditor::attach: no TerrainBlock objects found!");
         // The cast picks the overload for blocks; a bare nullptr would fit the one for names
         // equally well.
         attachTerrain(static_cast<TerrainBlock*>(nullptr));
         return;
      }
   }
   else
   {
      block = dynamic_cast<TerrainBlock*>(Sim::findObject(name));
      if (!block)
      {
         Con::errorf("TerrainEditor::attach: failed to attach to object '%s'", name);
         attachTerrain(static_cast<TerrainBlock*>(nullptr));
         return;
      }
   }
   // Edits are made on the server's block, and the client's copy is found from it by
   // getClientTerrain.
   if (block->isGhost())
   {
      Con::errorf("TerrainEditor::attach: cannot attach to client TerrainBlock");
      attachTerrain(static_cast<TerrainBlock*>(nullptr));
      return;
   }
   // A block without a file would be read through a null file by every edit.
   if (!block->getFile())
   {
      attachTerrain(static_cast<TerrainBlock*>(nullptr));
      return;
   }
   attachTerrain(block);
}

bool TerrainEditor::setBrushType(const char* type)
{
   Brush* brush = nullptr;
   if (!Str::compareNoCase(type, "box"))
      brush = new BoxBrush(this);
   else if (!Str::compareNoCase(type, "ellipse"))
      brush = new EllipseBrush(this);
   else if (!Str::compareNoCase(type, "selection"))
      brush = new SelectionBrush(this);
   // An unknown type leaves the present brush in place.
   if (!brush)
      return false;
   delete mMouseBrush;
   mMouseBrush = brush;
   return true;
}

bool TerrainEditor::setBrushSize(S32 w, S32 h)
{
   if (w < 1 || w > MaxBrushSize || h < 1 || h > MaxBrushSize)
   {
      Con::errorf("TerrainEditor::cSetBrushSize: invalid brush dimension. [1-%d].", MaxBrushSize);
      return false;
   }
   // Kept in the editor as well as in the brush, so that a brush made later by setBrushType starts
   // with this size.
   mBrushSize.set(w, h);
   mMouseBrush->setSize(mBrushSize);
   return true;
}

void TerrainEditor::setBrushPos(const Point2I& gp)
{
   mMouseBrush->setPosition(Point2I(limitGrid(gp.x), limitGrid(gp.y)));
}

bool TerrainEditor::setAction(const char* name)
{
   TerrainAction* action = lookupAction(name);
   if (!action)
      return false;
   mCurrentAction = action;
   // Each action decides whether the mouse brush is shown, so this has to follow the action.
   mRenderMouseBrush = action->useMouseBrush();
   return true;
}

// Runs an action once without the mouse, over the selection or, with processUsesBrush, over the
// brush. A null name means the current action.
void TerrainEditor::processAction(const char* name)
{
   if (!checkTerrainBlock("processAction"))
      return;
   TerrainAction* action = mCurrentAction;
   if (name)
   {
      action = lookupAction(name);
      if (!action)
      {
         Con::errorf("TerrainEditor::cProcessAction: invalid action name '%s'.", name);
         return;
      }
   }
   if (mCurrentSel->empty() && !mProcessUsesBrush)
      return;
   Selection* sel = mProcessUsesBrush ? mMouseBrush : mCurrentSel;
   beginUndoRecord();
   // An action records each point it changes once: room for all of them from the start.
   mUndoSel->reserve(sel->size());
   // No ray belongs to a script call; the action gets a default event.
   GuiMouseRayEvent event;
   action->process(sel, event, true, TerrainAction::Process);
   rebuildEmptySquares();
   // As on mouse release: a run that recorded nothing leaves both lists as they were.
   if (!mUndoSel->empty())
   {
      addUndo(mUndoList, mUndoSel);
      clearUndo(mRedoList);
   }
   else
      delete mUndoSel;
   mUndoSel = nullptr;
}

void TerrainEditor::resetSelWeights(bool clear)
{
   // Without clear, the points all stay but lose their primary mark and get full weight. With
   // clear, the points that are not primary are dropped and the primary ones get full weight.
   if (!clear)
   {
      for (GridInfo& info : *mCurrentSel)
      {
         info.primary = false;
         info.weight = 1.0f;
      }
      return;
   }
   Selection primaries;
   for (GridInfo info : *mCurrentSel)
      if (info.primary)
      {
         info.weight = 1.0f;
         primaries.add(info);
      }
   *mCurrentSel = primaries;
}

void TerrainEditor::mirrorTerrain(S32 index)
{
   if (!checkTerrainBlock("mirrorTerrain"))
      return;
   mIsDirty = true;
   Selection* record = new Selection;
   TerrainFile* file = mTerrainBlock->getFile();
   // Brings any number into 0..7, negative ones too: -1 % 8 is -1, and adding 8 gives 7.
   const U32 direction = U32(((index % 8) + 8) % 8);
   for (S32 y = 0; y <= GridMask; y++)
      for (S32 x = 0; x <= GridMask; x++)
      {
         bool destination = false;
         Point2I source;
         // Each direction overwrites one half from its mirror image. Direction 0 fills (10, 20)
         // from (10, 235); direction 3 fills (200, 100), whose sum is 300, from (155, 55), whose
         // sum is 210. A source never lies in the half being written, so copying in place works in
         // any loop order. Points on a diagonal stay as they are.
         switch (direction)
         {
            case 0:
               destination = y <= 127, source.set(x, 255 - y);
               break;
            case 1:
               destination = x > y, source.set(y, x);
               break;
            case 2:
               destination = x >= 128, source.set(255 - x, y);
               break;
            case 3:
               destination = x + y > 255, source.set(255 - y, 255 - x);
               break;
            case 4:
               destination = y >= 128, source.set(x, 255 - y);
               break;
            case 5:
               destination = y > x, source.set(y, x);
               break;
            case 6:
               destination = x <= 127, source.set(255 - x, y);
               break;
            default:
               destination = x + y < 255, source.set(255 - y, 255 - x);
               break;
         }
         if (!destination)
            continue;
         GridInfo info;
         // Saved before the copy below overwrites the point.
         getGridInfo(Point2I(x, y), info);
         record->add(info);
         const U32 to = TerrainFile::index(U32(x), U32(y)), from = TerrainFile::index(U32(source.x), U32(source.y));
         file->heightMap[to] = file->heightMap[from];
         file->baseMaterialMap[to] = file->baseMaterialMap[from];
         file->squareFlags[to] = file->squareFlags[from];
      }
   // The loop wrote to the file's maps directly, past the dirty rectangle, so the derived data is
   // rebuilt for the whole block.
   mTerrainBlock->buildGridMap();
   mTerrainBlock->rebuildEmptyFlags();
   mTerrainBlock->packEmptySquares();
   addUndo(mUndoList, record);
   clearUndo(mRedoList);
}

// Flags the terrain squares that reach into a zone of an interior, using collected interiors whose
// collision count is 0.
void TerrainEditor::markEmptySquares()
{
   if (!checkTerrainBlock("markEmptySquares"))
      return;
   Vector<InteriorInstance*> interiors;
   struct Collect
   {
      // findObjects calls back a plain function, so the list to fill travels through the key
      // pointer.
      static void add(SceneObject* obj, void* key)
      {
         InteriorInstance* interior = dynamic_cast<InteriorInstance*>(obj);
         if (interior && interior->getCollisionCount() == 0)
            static_cast<Vector<InteriorInstance*>*>(key)->push_back(interior);
      }
   };
   Box3F all(Point3F(-1e9f, -1e9f, -1e9f), Point3F(1e9f, 1e9f, 1e9f));
   gServerContainer.findObjects(all, InteriorObjectType, Collect::add, &interiors);

   TerrainFile* file = mTerrainBlock->getFile();
   const MatrixF& blockToWorld = mTerrainBlock->getTransform();
   const MatrixF& worldToBlock = mTerrainBlock->getWorldToObj();
   for (S32 x = 0; x <= GridMask; x++)
      for (S32 y = 0; y <= GridMask; y++)
      {
         U16& flags = file->squareFlags[TerrainFile::index(U32(x), U32(y))];
         // Starts from a clear bit, so a repeated run also unmarks squares that no interior
         // reaches any more.
         flags &= U16(~TerrainFile::EmptySquare);
         Point3F a, b;
         gridToWorld(Point2I(x, y), a);
         // At the last row or column this is point 256: its position lies past the edge and its
         // height is that of the wrapped point 0.
         gridToWorld(Point2I(x + 1, y + 1), b);
         // gridToWorld gives world positions, while the box has to be in block space, where
         // toInterior starts.
         worldToBlock.mulP(a);
         worldToBlock.mulP(b);
         // Sorting the corners matters for the height, since the ground may fall from a to b.
         Box3F box(Point3F(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                   Point3F(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
         for (InteriorInstance* interior : interiors)
         {
            Interior* detail = interior->getResource() ? interior->getDetailLevel(0) : nullptr;
            if (!detail)
               continue;
            // A copy, because scale and mul change it. The finished matrix takes block space
            // through the world into the interior's space with the instance's scale taken out.
            MatrixF toInterior = interior->getWorldToObj();
            toInterior.scale(
               Point3F(1.0f / interior->getScale().x, 1.0f / interior->getScale().y, 1.0f / interior->getScale().z));
            toInterior.mul(blockToWorld);
            // Gives the frame memory back at the end of each pass. Without it, 512 bytes for each
            // square and interior would pile up over 65536 squares.
            FrameAllocatorMarker marker;
            U16* zones = static_cast<U16*>(marker.alloc(sizeof(U16) * 256));
            U32 count = 0;
            detail->scanZones(box, toInterior, zones, count);
            if (count > 0)
            {
               flags |= TerrainFile::EmptySquare;
               Con::printf("%d %d", x, y);
               // One interior is enough to mark the square.
               break;
            }
         }
      }
   mTerrainBlock->buildGridMap();
   mTerrainBlock->rebuildEmptyFlags();
   mTerrainBlock->packEmptySquares();
}

void TerrainEditor::clearModifiedFlags()
{
   if (!checkTerrainBlock("clearModifiedFlags"))
      return;
   TerrainFile* file = mTerrainBlock->getFile();
   // Clears this one bit and keeps the others, the empty mark among them.
   for (U16& flags : file->squareFlags)
      flags &= U16(~TerrainFile::FileFlag);
}

void TerrainEditor::pushBaseMaterialInfo()
{
   if (!checkTerrainBlock("pushMaterialInfo"))
      return;
   BaseMaterialInfo* info = new BaseMaterialInfo;
   TerrainFile* file = mTerrainBlock->getFile();
   // Copies the name pointers, not the text; the names are string table entries.
   std::memcpy(info->names, file->materialNames, sizeof(info->names));
   std::memcpy(info->baseMap, file->baseMaterialMap, sizeof(info->baseMap));
   // The front is the top of the stack, and popBaseMaterialInfo takes from there.
   mBaseMaterialStack.push_front(info);
}

void TerrainEditor::popBaseMaterialInfo()
{
   if (!checkTerrainBlock("popMaterialInfo") || mBaseMaterialStack.empty())
      return;
   BaseMaterialInfo* info = mBaseMaterialStack.first();
   TerrainFile* file = mTerrainBlock->getFile();
   std::memcpy(file->materialNames, info->names, sizeof(info->names));
   std::memcpy(file->baseMaterialMap, info->baseMap, sizeof(info->baseMap));
   // The list holds plain pointers, so the entry is freed here and pop_front then drops the
   // pointer.
   delete info;
   mBaseMaterialStack.pop_front();
   mTerrainBlock->materialsChanged();
   // The second test keeps a block from being told twice should both pointers be the same.
   if (TerrainBlock* client = getClientTerrain(); client && client != mTerrainBlock)
      client->materialsChanged();
   mTerrainBlock->buildGridMap();
}

void TerrainEditor::setLoneBaseMaterial(const char* name)
{
   if (!checkTerrainBlock("setLoneBaseMaterial"))
      return;
   TerrainFile* file = mTerrainBlock->getFile();
   file->materialNames[0] = gStringTable->insert(name, true);
   // Points each square at slot 0. Names in the other slots stay, though no square uses them now.
   std::memset(file->baseMaterialMap, 0, sizeof(file->baseMaterialMap));
   mTerrainBlock->materialsChanged();
   if (TerrainBlock* client = getClientTerrain(); client && client != mTerrainBlock)
      client->materialsChanged();
   mTerrainBlock->buildGridMap();
}

// Takes one name for each line, in slot order. "a\n\nb" sets slot 0 to a, frees slot 1, sets slot
// 2 to b and frees the rest; lines beyond the last slot are ignored.
void TerrainEditor::setTerrainMaterials(const char* text)
{
   if (!mTerrainBlock)
      return;
   TerrainFile* file = mTerrainBlock->getFile();
   const char* at = text;
   for (U32 i = 0; i < TerrainFile::MaxMaterials; i++)
   {
      const char* end = at;
      while (*end && *end != '\n')
         end++;
      const std::string name(at, end);
      file->materialNames[i] = name.empty() ? nullptr : gStringTable->insert(name.c_str(), true);
      // At the end of the text the pointer stays on the terminator, so the remaining slots read as
      // empty instead of running past it.
      at = *end ? end + 1 : end;
   }
   if (TerrainBlock* client = getClientTerrain())
      client->rebuildMaterialTextures();
}

std::string TerrainEditor::getTerrainMaterials() const
{
   std::string list;
   if (!mTerrainBlock)
      return list;
   // A free slot gives an empty line, so the names keep their slots when the list is passed back
   // to setTerrainMaterials.
   for (StringTableEntry name : mTerrainBlock->getFile()->materialNames)
      list.append(name ? name : "").append("\n");
   return list;
}

S32 TerrainEditor::getNumTextures() const
{
   if (!checkTerrainBlock("getNumTextures"))
      return 0;
   S32 count = 0;
   for (StringTableEntry name : mTerrainBlock->getFile()->materialNames)
      if (name && name[0])
         count++;
   return count;
}

// The index counts used slots only, and the names come from the client's block, so without one the
// result is empty.
const char* TerrainEditor::getTextureName(S32 index) const
{
   if (!checkTerrainBlock("getTextureName"))
      return "";
   TerrainBlock* client = getClientTerrain();
   if (!client || index < 0 || index >= S32(TerrainFile::MaxMaterials))
      return "";
   S32 seen = 0;
   // seen goes up only for a used slot, as the tests before it fail first on a free one. With a, a
   // free slot and b, index 1 gives b.
   for (StringTableEntry name : client->getFile()->materialNames)
      if (name && name[0] && seen++ == index)
         return name;
   return "";
}

//------------------------------------------------------------------------------
// Script methods

ConsoleMethod(TerrainEditor, attachTerrain, void, 2, 3, "(TerrainBlock terrain)")
{
   // argv[2] is the first script argument. Without it the null name selects the first terrain of
   // the mission.
   object->attachTerrain(argc > 2 ? argv[2] : nullptr);
}

ConsoleMethod(TerrainEditor, setBrushType, void, 3, 3, "(string type)One of box, ellipse, selection.")
{
   object->setBrushType(argv[2]);
}

ConsoleMethod(TerrainEditor, setBrushSize, void, 4, 4, "(int w, int h)")
{
   object->setBrushSize(Str::toInt(argv[2]), Str::toInt(argv[3]));
}

ConsoleMethod(TerrainEditor, getBrushPos, const char*, 2, 2, "Returns a Point2I.")
{
   // Two S32 values of up to 11 characters, a space and the terminator need 24 bytes.
   char* buffer = Con::getReturnBuffer(32);
   const Point2I gp = object->getBrush()->getPosition();
   Str::format(buffer, 32, "%d %d", gp.x, gp.y);
   return buffer;
}

ConsoleMethod(TerrainEditor, setBrushPos, void, 3, 4, "(int x, int y)")
{
   Point2I gp(0, 0);
   // Accepts both "x y" in one string and two separate arguments. A number missing from the string
   // stays 0.
   if (argc == 3)
      std::sscanf(argv[2], "%d %d", &gp.x, &gp.y);
   else
      gp.set(Str::toInt(argv[2]), Str::toInt(argv[3]));
   object->setBrushPos(gp);
}

ConsoleMethod(TerrainEditor, setAction, void, 3, 3, "(string action_name)")
{
   object->setAction(argv[2]);
}

ConsoleMethod(TerrainEditor, getActionName, const char*, 3, 3, "(int num)")
{
   const S32 num = Str::toInt(argv[2]);
   // An index out of range gives an empty name, so a script can pass any number.
   if (num < 0 || num >= S32(object->getActions().size()))
      return "";
   return object->getActions()[U32(num)]->getName();
}

ConsoleMethod(TerrainEditor, getNumActions, S32, 2, 2, "")
{
   return S32(object->getActions().size());
}

ConsoleMethod(TerrainEditor, getCurrentAction, const char*, 2, 2, "")
{
   return object->getCurrentAction()->getName();
}

ConsoleMethod(TerrainEditor, resetSelWeights, void, 3, 3, "(bool clear)")
{
   object->resetSelWeights(Str::toBool(argv[2]));
}

ConsoleMethod(TerrainEditor, undo, void, 2, 2, "")
{
   object->undoAction();
}

ConsoleMethod(TerrainEditor, redo, void, 2, 2, "")
{
   object->redoAction();
}

ConsoleMethod(TerrainEditor, clearSelection, void, 2, 2, "")
{
   // Empties the selection without an undo record; undo covers terrain points, not the selection.
   object->getCurrentSel()->reset();
}

ConsoleMethod(TerrainEditor, processAction, void, 2, 3, "(string action=NULL)")
{
   object->processAction(argc > 2 ? argv[2] : nullptr);
}

ConsoleMethod(TerrainEditor, buildMaterialMap, void, 2, 2, "")
{
   if (object->checkTerrainBlock("buildMaterialMap"))
      object->getTerrainBlock()->rebuildMaterialTextures();
}

ConsoleMethod(TerrainEditor, getNumTextures, S32, 2, 2, "")
{
   return object->getNumTextures();
}

ConsoleMethod(TerrainEditor, getTextureName, const char*, 3, 3, "(int index)")
{
   return object->getTextureName(Str::toInt(argv[2]));
}

ConsoleMethod(TerrainEditor, markEmptySquares, void, 2, 2, "")
{
   object->markEmptySquares();
}

ConsoleMethod(TerrainEditor, clearModifiedFlags, void, 2, 2, "")
{
   object->clearModifiedFlags();
}

ConsoleMethod(TerrainEditor, mirrorTerrain, void, 3, 3, "")
{
   object->mirrorTerrain(Str::toInt(argv[2]));
}

ConsoleMethod(TerrainEditor, pushBaseMaterialInfo, void, 2, 2, "")
{
   object->pushBaseMaterialInfo();
}

ConsoleMethod(TerrainEditor, popBaseMaterialInfo, void, 2, 2, "")
{
   object->popBaseMaterialInfo();
}

ConsoleMethod(TerrainEditor, setLoneBaseMaterial, void, 3, 3, "(string materialListBaseName)")
{
   object->setLoneBaseMaterial(argv[2]);
}

ConsoleMethod(TerrainEditor, setTerraformOverlay, void, 3, 3,
              "(bool overlayEnable) - sets the terraformer current heightmap to draw as an overlay over the "
              "current terrain.")
{
   // Kept for the editor scripts; the overlay is not drawn.
}

ConsoleMethod(TerrainEditor, setTerrainMaterials, void, 3, 3,
              "(string matList) sets the list of current terrain materials.")
{
   object->setTerrainMaterials(argv[2]);
}

ConsoleMethod(TerrainEditor, getTerrainMaterials, const char*, 2, 2, "() gets the list of current terrain materials.")
{
   const std::string list = object->getTerrainMaterials();
   // The extra byte is for the terminator, which the copy below includes.
   char* buffer = Con::getReturnBuffer(U32(list.size()) + 1);
   std::memcpy(buffer, list.c_str(), list.size() + 1);
   return buffer;
}
