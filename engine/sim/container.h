// The spatial index of scene objects: a wrapping grid of bins in x and y with an overflow bin, and
// the world's box queries, ray casts, poly-list fills, sweeps and radius searches by type mask.
#pragma once

#include "console/objects/simBase.h"
#include "core/tVector.h"
#include "math/box3F.h"
#include "sim/collision.h"

class SceneObject;
class AbstractPolyList;
class Polyhedron;

/// A link of an object in a bin or a zone list. The records come from blocks that are freed only
/// with their container, so a record stays readable (possibly reused) after it is released.
struct SceneObjectRef
{
   SceneObject* object; ///< null while the record is free
   SceneObjectRef* nextInBin;
   SceneObjectRef* prevInBin; ///< the bin's head record for the first
   SceneObjectRef* nextInObj; ///< next of the same object; in the free list, the next free record
   U32 zone;                  ///< zone references only
};

/// Link records handed out from blocks that live as long as the pool, through a free list; a
/// taken record comes with its links cleared, a returned one is cleared too.
class SceneObjectRefPool
{
public:
   static constexpr U32 RefsPerBlock = 4096;

   SceneObjectRefPool() { addBlock(); }
   ~SceneObjectRefPool();
   SceneObjectRefPool(const SceneObjectRefPool&) = delete;
   SceneObjectRefPool& operator=(const SceneObjectRefPool&) = delete;

   SceneObjectRef* alloc();
   void free(SceneObjectRef* ref);
   U32 getBlockCount() const { return mBlocks.size(); }
   const SceneObjectRef* getBlock(U32 index) const { return mBlocks[index]; }

private:
   void addBlock();

   SceneObjectRef* mFreeRefs = nullptr;
   Vector<SceneObjectRef*> mBlocks;
};

/// What the container needs of the collision library, which lies above it; installed once at
/// start-up. Without them nothing can produce polygons, so poly-list queries find nothing.
struct ContainerCollisionHooks
{
   /// Whether the list holds no polygon.
   bool (*isPolyListEmpty)(AbstractPolyList* list) = nullptr;
   /// The box around the polyhedron's points, min starting at `start` and max at -`start`.
   Box3F (*polyhedronBounds)(const Polyhedron& polyhedron, F32 start) = nullptr;
   /// Prepares the shared extruded list for a sweep along `delta` of `polyhedron`, or, when it is
   /// null, of the shared unit-box polyhedron moved onto `box` at `start`; attaches `list` (count 0,
   /// t 2), sets the velocity and the interest normal; returns the list objects fill.
   AbstractPolyList* (*beginSweep)(const Polyhedron* polyhedron, const Box3F& box, const Point3F& start,
                                   const Point3F& delta, const Point3F& velocity, CollisionList* list) = nullptr;
   /// After the objects filled the sweep: the list's time is clamped to 0..1 when it has contacts.
   void (*endSweep)(CollisionList* list) = nullptr;
   /// An early-out poly list clipped by the six faces of the box (containerBoxEmpty's order), and
   /// its release.
   AbstractPolyList* (*beginBoxEmptyList)(const Box3F& box) = nullptr;
   void (*endBoxEmptyList)(AbstractPolyList* list) = nullptr;
};

class Container
{
public:
   static constexpr U32 BinsPerAxis = 16;
   static constexpr U32 RefsPerBlock = SceneObjectRefPool::RefsPerBlock;
   static constexpr F32 BinSize = 64.0f;
   static constexpr F32 WrapSize = BinSize * F32(BinsPerAxis);

   /// A place in the list of all objects; a lone link points at itself both ways.
   struct Link
   {
      Link* next;
      Link* prev;

      Link() : next(this), prev(this) {}
      Link(const Link&) : next(this), prev(this) {}
      Link& operator=(const Link&) { return *this; }
      /// Joins the neighbours and points at itself again.
      void unlink()
      {
         next->prev = prev;
         prev->next = next;
         next = prev = this;
      }
      void linkAfter(Link* at)
      {
         next = at->next;
         prev = at;
         at->next->prev = this;
         at->next = this;
      }
   };

   /// Called once per matching object; `key` is the caller's value.
   typedef void (*FindCallback)(SceneObject* object, void* key);

   Container();
   ~Container();
   Container(const Container&) = delete;
   Container& operator=(const Container&) = delete;

   static void setCollisionHooks(const ContainerCollisionHooks* hooks);
   static const ContainerCollisionHooks& getCollisionHooks() { return smCollisionHooks; }

   //--- membership ---------------------------------------------------------------------------------

   bool addObject(SceneObject* object);
   bool removeObject(SceneObject* object);
   /// After a move: re-bins the object when its bin range changed.
   void checkBins(SceneObject* object);
   /// A count that grows whenever an object with a type bit of `mask` enters, moves in or leaves
   /// the container, or is said to have changed; a type is counted from the first time it is
   /// asked about. Lets a caller keep what it found by a query until the objects it looked for change.
   U32 getChangeStamp(U32 mask);
   /// The object changed in a way its place does not show (a zone switched on, say).
   void noteChange(const SceneObject* object);

   //--- change cells -------------------------------------------------------------------------------
   // A finer grid than the bins, of counts only: a query's caller can tell that nothing it could
   // find in a box came, went, moved or changed its box since it last asked.

   static constexpr F32 CellSize = 4.0f;
   static constexpr U32 CellsPerAxis = 64;
   /// What a query over `box` finds may have changed: counts up every cell `box` spans, or the
   /// count of every cell when `global` or the box is too large or far to be told by cells.
   void noteCellChange(const Box3F& box, bool global);
   /// The sum of the counts of the cells `box` spans and of the global count, into `stamp`; false
   /// for a box too large or far to be told by cells.
   bool getCellStamp(const Box3F& box, U32* stamp) const;
   /// How many objects box queries (findObjects) have passed over because their collision was
   /// off; a caller compares it before and after its query.
   static U32 getCollisionOffCount() { return smCollisionOff; }

   //--- resting objects ----------------------------------------------------------------------------
   // A body asleep on what lies around it is listed here, so that anything near it that moves,
   // changes its box or leaves wakes it (SceneObject::onRestDisturbed) to test its contacts again.

   /// How far past a resting object's box a change still reaches it: beyond any contact tolerance.
   static constexpr F32 RestingReach = 0.25f;
   /// Lists the object (a member of this container) as resting; listed once however often called.
   void addResting(SceneObject* object);
   void removeResting(SceneObject* object);
   bool isResting(const SceneObject* object) const;
   U32 getRestingCount() const { return mResting.size(); }
   /// Takes off the list, and tells, every resting object but `cause` whose box within RestingReach
   /// overlaps `box`. With `wrap` above 0, x and y repeat with that period (a tiled terrain). A told
   /// object may list itself or others again, but must not take others off the list.
   void wakeResting(const Box3F& box, const SceneObject* cause = nullptr, F32 wrap = 0.0f);

   //--- queries ------------------------------------------------------------------------------------
   // Queries must not nest: a callback must not start another query on either container.

   void findObjects(const Box3F& box, U32 mask, FindCallback callback, void* key);
   void findObjects(const Polyhedron& polyhedron, U32 mask, FindCallback callback, void* key);
   /// findObjects for a callback that neither adds, removes nor moves objects: the same objects in
   /// the same order. A box that spans every bin reads a list of the bins' objects kept while no
   /// object enters or leaves a bin, instead of walking 256 bins.
   void findObjectsStill(const Box3F& box, U32 mask, FindCallback callback, void* key);
   /// The nearest hit along start..end of an object of the mask; the point and normal in world space.
   bool castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info);
   /// Against what is drawn (editor picking): every object, through its castRayRendered.
   bool castRayRendered(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info);
   /// True when the list holds polygons afterwards. A null callback has each object fill the list.
   bool fillPolyList(const Box3F& box, U32 mask, AbstractPolyList* list, FindCallback callback = nullptr,
                     void* key = nullptr);
   bool collideBox(const Box3F& box, const Point3F& start, const Point3F& end, const Point3F& velocity, U32 mask,
                   CollisionList* list, FindCallback callback = nullptr, void* key = nullptr,
                   const Box3F* extra = nullptr);
   bool collidePolyhedron(const Polyhedron& polyhedron, const Point3F& start, const Point3F& end,
                          const Point3F& velocity, U32 mask, CollisionList* list, FindCallback callback = nullptr,
                          void* key = nullptr);
   /// True when no polygon of an object of the mask reaches into the box.
   bool isBoxEmpty(const Box3F& box, U32 mask);

   //--- radius search ------------------------------------------------------------------------------

   void initRadiusSearch(const Point3F& center, F32 radius, U32 mask);
   /// The next result's id, 0 at the end.
   S32 containerSearchNext();
   /// From the centre of the current result's world box to the search centre; 0 without one.
   F32 containerSearchCurrDist();
   /// From the nearest point of the current result's world box to the search centre.
   F32 containerSearchCurrRadiusDist();
   void cleanupSearchVectors();

   //--- bins ---------------------------------------------------------------------------------------

   /// The first and last bin index (used modulo 16) covering lo..hi on one axis; never more than 16.
   static void getBinRange(F32 lo, F32 hi, U32& first, U32& last);
   /// The head record of bin (x, y), both taken modulo 16.
   const SceneObjectRef& getBin(U32 x, U32 y) const { return mBins[(y & 15) * BinsPerAxis + (x & 15)]; }
   const SceneObjectRef& getOverflowBin() const { return mOverflowBin; }
   /// Objects in the list of all objects, in order (newest first).
   const Link* getStart() const { return &mStart; }
   const Link* getEnd() const { return &mEnd; }
   U32 getRefBlockCount() const { return mRefs.getBlockCount(); }

   /// The sequence key shared by both containers: increased at the start of every box query and
   /// ray cast.
   static U32 getSequenceKey() { return smSequenceKey; }

private:
   void insertIntoBins(SceneObject* object);
   void insertIntoBins(SceneObject* object, U32 minX, U32 maxX, U32 minY, U32 maxY);
   void removeFromBins(SceneObject* object);
   /// Stamps the object with the current key; false when it was already stamped.
   static bool stamp(SceneObject* object);
   /// The object's castRay in its space, kept in `info` when nearer than `bestT`.
   static void testRay(SceneObject* object, const Point3F& start, const Point3F& end, RayInfo* info, F32& bestT,
                       bool rendered);
   void castRayInBin(const SceneObjectRef& bin, const Point3F& start, const Point3F& end, U32 mask, RayInfo* info,
                     F32& bestT, bool anyGlobal);
   /// findObjects with the caller's callback, or else each object filling `list` with `fillBox`.
   void findOrFill(const Box3F& queryBox, const Box3F& fillBox, U32 mask, AbstractPolyList* list, FindCallback callback,
                   void* key);
   bool sweep(const Polyhedron* polyhedron, const Box3F& box, const Point3F& start, const Point3F& delta,
              const Point3F& velocity, const Box3F& queryBox, const Box3F& fillBox, U32 mask, CollisionList* list,
              FindCallback callback, void* key);
   void castRayWalk(const Point3F& a, const Point3F& b, const Point3F& start, const Point3F& end, U32 mask,
                    RayInfo* info, F32& bestT);

   Link mStart;
   Link mEnd;
   SceneObjectRefPool mRefs;
   U32 mWatchedTypes = 0;      ///< the type bits getChangeStamp was asked about
   U32 mTypeChanges[32] = {}; ///< changes per type bit
   U32 mCellChanges[CellsPerAxis * CellsPerAxis] = {};
   U32 mGlobalChanges = 0; ///< changes that count in every cell
   static U32 smCollisionOff;
   U32 mBinChanges = 0; ///< counts every record put into or taken out of a bin
   /// Every object in the bins, each once, in the order a walk of all bins from (mWalkX, mWalkY)
   /// first meets it; right while mWalkChanges == mBinChanges.
   Vector<SceneObject*> mWalkOrder;
   U32 mWalkChanges = ~0u;
   U32 mWalkX = 0;
   U32 mWalkY = 0;
   SceneObjectRef* mBins;
   SceneObjectRef mOverflowBin;
   Vector<SimObjectPtr<SceneObject>> mSearchList;
   Vector<SceneObject*> mResting; ///< each knows its index (SceneObject::mRestingIndex)
   S32 mCurrSearchPos = -1;
   Point3F mSearchReferencePoint = Point3F(0.0f, 0.0f, 0.0f);

   static U32 smSequenceKey;
   static U32 smQueryDepth;
   static ContainerCollisionHooks smCollisionHooks;
};

/// The client's container holds every ghost, the server's every server object. Script queries use
/// the server's.
extern Container gClientContainer;
extern Container gServerContainer;
