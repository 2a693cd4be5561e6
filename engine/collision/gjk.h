// GjkCollisionState: the distance between two convexes by the Gilbert-Johnson-Keerthi method.
#pragma once

#include "collision/convex.h"

/// Johnson's sub-algorithm over a simplex of up to four points, determinants cached per subset
/// (det[S][i]: slot i within the subset with bit set S). Every query starts afresh; only the
/// distance and the separating vector persist.
class GjkCollisionState : public CollisionState
{
public:
   GjkCollisionState();
   ~GjkCollisionState() override;

   void swap() override;
   /// Also takes the two list nodes, which the caller links into a's and b's state lists.
   void set(Convex* a, Convex* b, const MatrixF& a2w, const MatrixF& b2w) override;
   /// Stops early with a lower bound above dontCareDist. The matrices carry each convex's scale;
   /// missing inverses are computed.
   F32 distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist, const MatrixF* w2a = nullptr,
                const MatrixF* w2b = nullptr) override;
   bool overlaps(const MatrixF& a2w, const MatrixF& b2w);
   /// The closest point on a and the normal from b's towards it, from the last query.
   void closestPoints(const MatrixF& a2w, Collision& out) const;
   /// Crosses at the simplex points of both and at the closest points, and the line between them.
   void render() const;

   static constexpr F32 RelativeTolerance = 0.00001f;
   static constexpr F32 AbsoluteTolerance = 0.001f;
   static constexpr U32 IterationLimit = 15;
   static constexpr F32 OverlapTolerance = 1e-20f;

private:
   /// distance's work, every inverse at hand.
   F32 query(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist, const MatrixF& w2a, const MatrixF& w2b);
   void initialVector(const MatrixF& a2w, const MatrixF& b2w);
   /// Picks the lowest free slot, fills its support points and returns w in world space.
   Point3F nextSupport(const MatrixF& a2w, const MatrixF& b2w, const MatrixF& w2a, const MatrixF& w2b);
   bool isRepeat(const Point3F& w) const;
   void updateDeterminants();
   bool isSubsetValid(U32 s) const;
   Point3F weighted(U32 s, const Point3F* points) const;
   bool reduceSimplex();

   /// What a distance query leaves behind that anything reads afterwards (the distance, the
   /// separating vector, the simplex with its points and determinants).
   struct Simplex
   {
      Point3F p[4];
      Point3F q[4];
      Point3F y[4];
      U32 bits;
      U32 allBits;
      F64 det[16][4];
      F64 dp[4][4];
      U32 last;
      U32 lastBit;
      F32 dist;
      VectorF distvec;
   };
   /// A distance query's inputs, answer and what it left behind, one for each way round the pair
   /// is asked (two bodies that both search for contacts take turns): a query writes all it leaves from its
   /// inputs alone once it has taken a support point, so the same inputs again would leave the same.
   struct KeptQuery
   {
      bool valid = false;
      PairKey key;
      MatrixF a2w;
      MatrixF b2w;
      MatrixF w2a;
      MatrixF w2b;
      bool derivedW2a = false; ///< w2a was a2w's inverse, worked out by the query
      bool derivedW2b = false;
      F32 dontCareDist = 0.0f;
      F32 result = 0.0f;
      Simplex left;
   };
   KeptQuery mKeptQuery[2];
   /// The query took a support point (nextSupport sets it).
   bool mSupported = false;
   void save(Simplex* s) const;
   void restore(const Simplex& s);

   Point3F p[4]; ///< a's support points, in a's space
   Point3F q[4]; ///< b's, in b's space
   Point3F y[4]; ///< simplex points in world space, p - q
   U32 bits = 0;
   U32 allBits = 0;
   // In doubles: float determinants of points a thousand units out lose their signs, and the
   // subset search then takes a wrong face or none (a crate on a board 2000 wide sank into it).
   F64 det[16][4] = {};
   F64 dp[4][4] = {};
   U32 last = 0;
   U32 lastBit = 0;
};
