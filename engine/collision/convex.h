// Convex: the convex collision proxies of world objects, their working and state lists, contact
// features, and the box convex of game objects' bounding boxes.
#pragma once

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "sim/collision.h"

class AbstractPolyList;
class CollisionState;
class Convex;
class SceneObject;

/// A node of a convex's circular list of collision states; a head has no state.
struct CollisionStateList
{
   CollisionStateList* mNext;
   CollisionStateList* mPrev;
   CollisionState* mState;

   /// From the pool: unlinked, no state.
   static CollisionStateList* alloc();
   /// Unlinks the node and returns it to the pool.
   void free();
   void linkAfter(CollisionStateList* head);
   void unlink();
   bool isEmpty() const { return mNext == this; }

   static CollisionStateList sFreeList;
};

/// A node of two circular lists at once: a convex's working list (the convexes near it) and the
/// referred convex's reference list (the working lists that refer to it).
struct CollisionWorkingList
{
   struct Link
   {
      CollisionWorkingList* mNext;
      CollisionWorkingList* mPrev;
   };
   Link wLink;
   Link rLink;
   Convex* mConvex;

   static CollisionWorkingList* alloc();
   /// Unlinks the node from both lists and returns it to the pool.
   void free();
   void wLinkAfter(CollisionWorkingList* head);
   void rLinkAfter(CollisionWorkingList* head);
   void wUnlink();
   void rUnlink();

   static CollisionWorkingList sFreeList;
};

/// The vertices, edges and faces of a convex that face a direction, in world space. Faces are
/// triangles wound so that normal x (K1 - K0) points out of the triangle.
struct ConvexFeature
{
   struct Edge
   {
      U32 vertex[2];
   };
   struct Face
   {
      VectorF normal;
      U32 vertex[3];
   };

   Vector<Point3F> mVertexList;
   Vector<Edge> mEdgeList;
   Vector<Face> mFaceList;
   U32 material = 0;
   SceneObject* object = nullptr; ///< null: no features

   /// Contacts between this feature and another: vertices against faces both ways, then this
   /// one's edges against the other's.
   void collide(ConvexFeature& other, CollisionList* list, F32 tolerance);
   void testVertex(const Point3F& v, CollisionList* list, bool flip, F32 tolerance);
   void testEdge(ConvexFeature* other, const Point3F& start, const Point3F& end, CollisionList* list, F32 tolerance);
   /// testEdge skipping the edges whose box (in `boxes`, by edge) lies farther than `threshold`
   /// from the segment's along an axis: collide's path, with the same contacts.
   void testEdgeWithin(ConvexFeature* other, const Point3F& start, const Point3F& end, CollisionList* list,
                       F32 tolerance, const Vector<Box3F>& boxes, F32 threshold);
   /// An axis gap between two edges of this feature and `other` past which their distance test
   /// fails at that tolerance, rounding included.
   F32 edgeThreshold(const ConvexFeature& other, F32 tolerance) const;
   void addEdgeContact(ConvexFeature* other, F32 sq, const Point3F& onEdge, const Point3F& onMine,
                       CollisionList* list);
   /// Back to a new feature's state (no vertices, edges or faces), keeping the storage.
   void reset();
   /// Behind or on every face (also true without faces).
   bool containsPoint(const Point3F& p) const;
};

/// The squared distance between two segments when their closest points lie strictly inside both;
/// 1e10 otherwise (parallel, degenerate or beyond an end).
F32 edgePairDistanceSquared(const Point3F& p0, const Point3F& p1, const Point3F& q0, const Point3F& q1, Point3F& onP,
                            Point3F& onQ);

enum ConvexType
{
   BoxConvexType = 1,
   TerrainConvexType = 2,
   InteriorConvexType = 3,
   ShapeBaseConvexType = 4,
   TSStaticConvexType = 5,
   InteriorMapConvexType = 6,
};

class Convex
{
public:
   Convex();
   /// Leaves its owner's list, deletes its collision states and frees its list nodes.
   virtual ~Convex();

   virtual const MatrixF& getTransform() const;
   virtual const Point3F& getScale() const;
   /// The object box scaled and transformed into an axis-aligned box.
   virtual Box3F getBoundingBox(const MatrixF& transform, const Point3F& scale) const;
   /// The object's world box.
   virtual Box3F getBoundingBox() const;
   /// The point farthest along a direction, both in the convex's own space.
   virtual Point3F support(const VectorF& direction) const;
   /// Between these, one query's run of support points: what support reads its vertices from may
   /// be looked up once (nothing a query calls can change it). Nothing held by default.
   virtual void holdSupport() {}
   virtual void releaseSupport() {}
   virtual void getFeatures(const MatrixF& toWorld, const VectorF& direction, ConvexFeature* feature);
   virtual void getPolyList(AbstractPolyList* list);
   /// Stands for everything support and getFeatures read besides what they are passed: while the
   /// key and sGeometryEpoch stay the same, they give the same answers to the same questions. Null
   /// (the default) promises nothing, and a pair with such a convex is always worked out anew.
   virtual const void* getGeometryKey() const { return nullptr; }

   /// On the owner's list head: links a new piece after it.
   void registerObject(Convex* convex);
   void addToWorkingList(Convex* convex);
   /// On a list head: deletes the pieces no working list refers to any more.
   void collectGarbage();
   /// On a list head: deletes every piece.
   void nukeList();

   /// Drops working-list entries that left the box or were disabled, then has every object of the
   /// mask in the box add its pieces.
   void updateWorkingList(const Box3F& box, U32 mask);
   /// The same over several boxes at once: an entry stays while it overlaps any of them, and each
   /// object adds its pieces for each box it overlaps (a global object for every box).
   void updateWorkingList(const Box3F* boxes, U32 count, U32 mask);
   /// Deletes states whose pair drifted apart and makes one for each new nearby pair.
   void refreshStateList(const MatrixF& transform, const Point3F& scale, const Point3F* displacement);
   /// The nearest pair's state when nearer than dontCareDist, else null.
   CollisionState* findClosestState(const MatrixF& transform, const Point3F& scale, F32 dontCareDist);
   /// Contacts of the pairs within tolerance (by their last distances) into the list; whether it
   /// holds any.
   bool getCollisionInfo(const MatrixF& transform, const Point3F& scale, CollisionList* list, F32 tolerance);
   void renderStates();

   Convex* getNext() const { return mNext; }
   SceneObject* getObject() const { return mObject; }
   U32 getType() const { return mType; }
   U32 getTag() const { return mTag; }
   void setTag(U32 tag) { mTag = tag; }
   CollisionWorkingList& getWorkingList() { return mWorking; }
   CollisionStateList& getStateList() { return mList; }
   /// The stamp of the current query; every query increments it first.
   static U32 sTag;
   /// Counts the times pieces that working lists may hold were deleted while their objects stay (a
   /// terrain's after an edit, a shape's when it mounts or takes a new shape): a list built before
   /// the last time lacks those pieces and is built again.
   static U32 sReleases;
   /// Counts every pair made or deleted and every working list entry added or let go of, anywhere:
   /// unchanged, a refresh of a pair list that nothing near moved in would find it as it is.
   static U32 sListChanges;
   /// Counts the times geometry a key may point at was freed: a key seen before then may since
   /// point at other geometry.
   static U32 sGeometryEpoch;
   /// Whether a pair's distance and contacts are taken from its last query when every input of
   /// that query is the same again (tests compare both).
   static bool sKeepPairResults;
   /// Distance queries and pair contacts taken from the last query (tests).
   static U32 sKeptDistances;
   static U32 sKeptContacts;
   /// Pairs measured by closest-state searches, kept results among them (tests).
   static U32 sPairsMeasured;

   SceneObject* mObject = nullptr;
   U32 mType = 0;
   /// The wider side across x and y of the body this working list is gathered for; 0 for a query
   /// that takes every piece at its own size. A terrain gives a body many of its squares wide
   /// coarser pieces.
   F32 mBodyWidth = 0.0f;

protected:
   Convex* mNext;
   Convex* mPrev;
   U32 mTag = 0;
   CollisionStateList mList;
   CollisionWorkingList mWorking;
   CollisionWorkingList mReference;
   Convex* mHead = nullptr; ///< the list head it was registered on
   U32 mUnreferenced = 0;   ///< on a head: pieces let go of by every working list since the last collection

private:
   friend struct CollisionWorkingList;
   void unlink();
   /// Tags every entry of the working list anew and frees those `keep` refuses by their box, or
   /// whose object is in a collision now.
   template <class Keep> void pruneWorkingList(Keep keep);
};

/// A pair of convexes whose distance is measured; the state is linked into both convexes' lists.
class CollisionState
{
public:
   CollisionState();
   /// Frees both list nodes, which unlinks it from both convexes.
   virtual ~CollisionState();

   /// Exchanges a and b and their nodes; v now points from the new b to the new a.
   virtual void swap() {}
   virtual void set(Convex* a, Convex* b, const MatrixF& a2w, const MatrixF& b2w) {}
   virtual F32 distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist, const MatrixF* w2a = nullptr,
                        const MatrixF* w2b = nullptr) = 0;
   /// Debug drawing of the base: nothing.
   void render() {}
   /// b's transform with its scale applied first, and the inverse: the last pair is kept while
   /// the transform and scale stay the same.
   void bPair(const MatrixF& transform, const Point3F& scale, MatrixF& toWorld, MatrixF& fromWorld);

   CollisionStateList* mLista = nullptr;
   CollisionStateList* mListb = nullptr;
   Convex* a = nullptr;
   Convex* b = nullptr;
   F32 mDist = 0.0f;
   VectorF mDistvec = VectorF(0.0f); ///< from b to a: a's closest point minus b's

   /// The contacts getCollisionInfo made of this pair for these inputs, when they were kept:
   /// appended to `list` unless that could fill it (they were made on a list they did not fill).
   bool takeKeptContacts(const MatrixF& a2w, const MatrixF& b2w, const VectorF& towardsB, const VectorF& towardsA,
                         F32 tolerance, CollisionList* list) const;
   /// Keeps the contacts list->collision[first .. count) made for these inputs, unless the list
   /// filled up or a convex promises nothing of its geometry.
   void keepContacts(const MatrixF& a2w, const MatrixF& b2w, const VectorF& towardsB, const VectorF& towardsA,
                     F32 tolerance, const CollisionList* list, U32 first);

protected:
   /// The inputs of a pair's query besides its matrices: which convexes in which order and their
   /// geometry.
   struct PairKey
   {
      const Convex* a = nullptr;
      const Convex* b = nullptr;
      const void* geometryA = nullptr;
      const void* geometryB = nullptr;
      U32 epoch = 0;
      bool operator==(const PairKey& o) const
      {
         return a == o.a && b == o.b && geometryA == o.geometryA && geometryB == o.geometryB && epoch == o.epoch;
      }
   };
   /// This pair's key now; false when a convex promises nothing of its geometry.
   bool pairKey(PairKey* key) const;

private:
   struct KeptContacts
   {
      bool valid = false;
      PairKey key;
      MatrixF a2w;
      MatrixF b2w;
      VectorF towardsB;
      VectorF towardsA;
      F32 tolerance = 0.0f;
      Vector<Collision> contacts;
   };
   /// One for each way round the pair is asked.
   KeptContacts mKeptContacts[2];
   bool mBPairKept = false;
   MatrixF mBTransform = MatrixF(true);
   Point3F mBScale = Point3F(0.0f);
   MatrixF mBToWorld = MatrixF(true);
   MatrixF mBFromWorld = MatrixF(true);
};

/// A convex for a box in its object's space.
class BoxConvex : public Convex
{
public:
   BoxConvex() { mType = BoxConvexType; }

   Point3F support(const VectorF& direction) const override;
   void getFeatures(const MatrixF& toWorld, const VectorF& direction, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

   Point3F mCenter = Point3F(0.0f);
   Point3F mSize = Point3F(0.0f); ///< half size

protected:
   /// Corner k: + on x when bit 0 of k is set, y for bit 1, z for bit 2.
   Point3F getCorner(U32 k) const;
};

/// A box that follows its object's position but never turns.
class OrthoBoxConvex : public BoxConvex
{
public:
   const MatrixF& getTransform() const override;

private:
   mutable MatrixF mOrthoMatrixCache = MatrixF(true);
};
