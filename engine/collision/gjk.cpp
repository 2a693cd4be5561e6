// GjkCollisionState: the distance and overlap queries, the closest points and their drawing.
#include "collision/gjk.h"

#include "dgl/glBinding.h"
#include "sim/sceneObject.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
   /// Both convexes hold their support lookups for one query, released on every way out.
   struct SupportHold
   {
      Convex* a;
      Convex* b;
      SupportHold(Convex* first, Convex* second) : a(first), b(second)
      {
         a->holdSupport();
         b->holdSupport();
      }
      ~SupportHold()
      {
         a->releaseSupport();
         b->releaseSupport();
      }
   };
}

GjkCollisionState::GjkCollisionState() = default;
GjkCollisionState::~GjkCollisionState() = default;

// mDistvec runs from b to a, so it is negated when the two change places. The kept queries need no
// exchange, because distance picks their slot by the order of the two pointers. The simplex points
// stay as they were and fit the new order again after the next query.
void GjkCollisionState::swap()
{
   Convex* c = a;
   a = b;
   b = c;
   CollisionStateList* node = mLista;
   mLista = mListb;
   mListb = node;
   mDistvec.neg();
}

void GjkCollisionState::set(Convex* aa, Convex* bb, const MatrixF& a2w, const MatrixF& b2w)
{
   // The kept answers were worked out for the former pair.
   mKeptQuery[0].valid = mKeptQuery[1].valid = false;
   a = aa;
   b = bb;
   bits = allBits = 0;
   initialVector(a2w, b2w);
   mLista = CollisionStateList::alloc();
   mLista->mState = this;
   mListb = CollisionStateList::alloc();
   mListb->mState = this;
}

// A zero direction asks for a starting point without preference. The difference of the two is a
// first point of the shape a minus b, whose distance from the origin is the distance between the
// convexes.
void GjkCollisionState::initialVector(const MatrixF& a2w, const MatrixF& b2w)
{
   Point3F pa, pb;
   a2w.mulP(a->support(VectorF(0.0f)), &pa);
   b2w.mulP(b->support(VectorF(0.0f)), &pb);
   mDistvec = pa - pb;
   mDist = mDistvec.len();
}

Point3F GjkCollisionState::nextSupport(const MatrixF& a2w, const MatrixF& b2w, const MatrixF& w2a, const MatrixF& w2b)
{
   mSupported = true;
   // The search for a free slot relies on bits not being 15, which both query loops make sure of
   // by leaving once the simplex is full. With bits 5 (slots 0 and 2) it stops at last 1, lastBit
   // 2.
   last = 0;
   lastBit = 1;
   while (bits & lastBit)
   {
      last++;
      lastBit <<= 1;
   }
   VectorF da, db;
   // a is searched against mDistvec and b along it, each in its own space, so the two points found
   // are those facing each other. Their difference w is the candidate that brings the simplex
   // nearer to the origin.
   w2a.mulV(-mDistvec, &da);
   w2b.mulV(mDistvec, &db);
   p[last] = a->support(da);
   q[last] = b->support(db);
   Point3F wa, wb;
   a2w.mulP(p[last], &wa);
   b2w.mulP(q[last], &wb);
   return wa - wb;
}

namespace
{
   F64 dot64(const Point3F& a, const Point3F& b)
   {
      // Widening comes before the multiplication: the product of two floats fits a double exactly,
      // so rounding is left to the additions.
      return F64(a.x) * b.x + F64(a.y) * b.y + F64(a.z) * b.z;
   }
}

// allBits still includes the points the last reduction dropped, so a point that comes straight
// back is noticed too. Taking it in again would bring no progress and could make the determinants
// degenerate.
bool GjkCollisionState::isRepeat(const Point3F& w) const
{
   for (U32 i = 0, bit = 1; i < 4; i++, bit <<= 1)
      if ((allBits & bit) && y[i] == w)
         return true;
   return false;
}

// Works out the determinants of the subsets that contain the new point; those of the older points
// alone still hold from earlier steps. Within a subset, each slot's determinant divided by their
// sum is that point's weight in the subset's point closest to the origin.
void GjkCollisionState::updateDeterminants()
{
   for (U32 i = 0, bit = 1; i < 4; i++, bit <<= 1)
      if (bits & bit)
         dp[i][last] = dp[last][i] = dot64(y[i], y[last]);
   dp[last][last] = dot64(y[last], y[last]);

   det[lastBit][last] = 1.0;
   for (U32 j = 0, sj = 1; j < 4; j++, sj <<= 1)
   {
      if (!(bits & sj))
         continue;
      const U32 s2 = sj | lastBit;
      // With y[j] = (-1,0,0) and y[last] = (3,0,0) this gives 9 + 3 = 12 for j and 1 + 3 = 4 for
      // last. The weights are 0.75 and 0.25, and the weighted point is the origin.
      det[s2][j] = dp[last][last] - dp[last][j];
      det[s2][last] = dp[j][j] - dp[j][last];
      // Keeping k below j takes each pair once, and it means that det[kLast] was already filled
      // when the outer loop stood at k. det[kj] dates from the step that added the later of those
      // two points.
      for (U32 k = 0, sk = 1; k < j; k++, sk <<= 1)
      {
         if (!(bits & sk))
            continue;
         const U32 s3 = sk | s2;
         const U32 kLast = sk | lastBit;
         const U32 kj = sk | sj;
         det[s3][k] = det[s2][j] * (dp[j][j] - dp[j][k]) + det[s2][last] * (dp[last][j] - dp[last][k]);
         det[s3][j] = det[kLast][k] * (dp[k][k] - dp[k][j]) + det[kLast][last] * (dp[last][k] - dp[last][j]);
         det[s3][last] = det[kj][k] * (dp[k][k] - dp[k][last]) + det[kj][j] * (dp[j][k] - dp[j][last]);
      }
   }

   if (allBits == 15)
   {
      // det[15][i] from the triangle without i: the sum over the triangle's slots m of
      // det[T][m] * (dp[m][first] - dp[m][i]), first being the triangle's lowest slot.
      for (U32 i = 0; i < 4; i++)
      {
         // For i = 2 the triangle is 11 (slots 0, 1 and 3) and first is 0. For i equal to last it
         // is the old simplex, whose determinants an earlier step left.
         const U32 t = 15 & ~(1U << i);
         const U32 first = i == 0 ? 1 : 0;
         F64 sum = 0.0;
         for (U32 m = 0; m < 4; m++)
            if (t & (1U << m))
               sum += det[t][m] * (dp[m][first] - dp[m][i]);
         det[15][i] = sum;
      }
   }
}

// A subset holds the closest point when each of its own points has a positive weight and no other
// point would gain one by joining. In the two-point example of updateDeterminants, last alone
// fails because j would join with 12, while the pair passes with 12 and 4.
bool GjkCollisionState::isSubsetValid(U32 s) const
{
   for (U32 i = 0, bit = 1; i < 4; i++, bit <<= 1)
   {
      if (!(allBits & bit))
         continue;
      // Written as the conditions they test, so that a determinant of no number meets neither.
      if (s & bit)
      {
         if (!(det[s][i] > 0.0f))
            return false;
      }
      else if (!(det[s | bit][i] <= 0.0f))
         return false;
   }
   return true;
}

// The same weights serve y, p and q, since a point's weights survive the transform to world space.
// The subset must not be empty, or the division is zero by zero.
Point3F GjkCollisionState::weighted(U32 s, const Point3F* points) const
{
   F64 sum[3] = { 0.0, 0.0, 0.0 };
   F64 total = 0.0;
   for (U32 i = 0, bit = 1; i < 4; i++, bit <<= 1)
      if (s & bit)
      {
         total += det[s][i];
         for (U32 axis = 0; axis < 3; axis++)
            sum[axis] += F64(points[i][axis]) * det[s][i];
      }
   return Point3F(F32(sum[0] / total), F32(sum[1] / total), F32(sum[2] / total));
}

bool GjkCollisionState::reduceSimplex()
{
   // Counting down from bits visits the subsets of the old simplex, larger numbers first: for bits
   // 5 these are 5, 4 and 1, while 3 and 2 fail the mask test. The new point is part of each
   // candidate, and the new point alone is tried last.
   for (U32 s = bits; s; s--)
      if ((s & bits) == s && isSubsetValid(s | lastBit))
      {
         bits = s | lastBit;
         // Four valid points enclose the origin, so their weighted point would be about zero.
         // mDistvec keeps its previous direction and length, which query relies on when it doubts
         // the enclosure.
         if (bits != 15)
            mDistvec = weighted(bits, y);
         return true;
      }
   if (isSubsetValid(lastBit))
   {
      bits = lastBit;
      mDistvec = y[last];
      return true;
   }
   // Rounding can leave no valid subset. bits and mDistvec are then untouched, so the caller still
   // has the previous simplex to answer with.
   return false;
}

F32 GjkCollisionState::distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist, const MatrixF* w2a,
                                const MatrixF* w2b)
{
   PairKey key;
   const bool keyed = Convex::sKeepPairResults && pairKey(&key);
   // std::less orders pointers to unrelated objects consistently, which a bare comparison does not
   // promise. Each way round the pair therefore keeps its own slot.
   KeptQuery& kept = mKeptQuery[std::less<const Convex*>()(a, b) ? 0 : 1];
   // An inverse asked for must be the one the kept query had; one to be worked out, one it worked
   // out from the same a2w.
   if (keyed && kept.valid && key == kept.key && std::memcmp(&dontCareDist, &kept.dontCareDist, sizeof(F32)) == 0 &&
       std::memcmp(&a2w, &kept.a2w, sizeof(MatrixF)) == 0 && std::memcmp(&b2w, &kept.b2w, sizeof(MatrixF)) == 0 &&
       (w2a ? std::memcmp(w2a, &kept.w2a, sizeof(MatrixF)) == 0 : kept.derivedW2a) &&
       (w2b ? std::memcmp(w2b, &kept.w2b, sizeof(MatrixF)) == 0 : kept.derivedW2b))
   {
      Convex::sKeptDistances++;
      // closestPoints and render read the simplex, not the result, so it has to be put back along
      // with the answer.
      restore(kept.left);
      return kept.result;
   }
   kept.valid = false;
   const bool derivedW2a = !w2a, derivedW2b = !w2b;
   MatrixF invA, invB;
   if (!w2a)
   {
      invA = a2w;
      invA.inverse();
      w2a = &invA;
   }
   if (!w2b)
   {
      invB = b2w;
      invB.inverse();
      w2b = &invB;
   }
   mSupported = false;
   const F32 result = query(a2w, b2w, dontCareDist, *w2a, *w2b);
   // Touching at the first points, the query took none and left the simplex of an earlier one.
   if (keyed && mSupported)
   {
      kept.valid = true;
      kept.key = key;
      kept.a2w = a2w;
      kept.b2w = b2w;
      kept.w2a = *w2a;
      kept.w2b = *w2b;
      kept.derivedW2a = derivedW2a;
      kept.derivedW2b = derivedW2b;
      kept.dontCareDist = dontCareDist;
      kept.result = result;
      save(&kept.left);
   }
   return result;
}

void GjkCollisionState::save(Simplex* s) const
{
   std::memcpy(s->p, p, sizeof(p));
   std::memcpy(s->q, q, sizeof(q));
   std::memcpy(s->y, y, sizeof(y));
   s->bits = bits;
   s->allBits = allBits;
   std::memcpy(s->det, det, sizeof(det));
   std::memcpy(s->dp, dp, sizeof(dp));
   s->last = last;
   s->lastBit = lastBit;
   s->dist = mDist;
   s->distvec = mDistvec;
}

void GjkCollisionState::restore(const Simplex& s)
{
   std::memcpy(p, s.p, sizeof(p));
   std::memcpy(q, s.q, sizeof(q));
   std::memcpy(y, s.y, sizeof(y));
   bits = s.bits;
   allBits = s.allBits;
   std::memcpy(det, s.det, sizeof(det));
   std::memcpy(dp, s.dp, sizeof(dp));
   last = s.last;
   lastBit = s.lastBit;
   mDist = s.dist;
   mDistvec = s.distvec;
}

F32 GjkCollisionState::query(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist, const MatrixF& w2a,
                             const MatrixF& w2b)
{
   const SupportHold hold(a, b);
   initialVector(a2w, b2w);
   bits = allBits = 0;
   F32 lowerBound = 0.0f;
   U32 iterations = 0;
   while (true)
   {
      // Coinciding support points: the convexes touch.
      if (mDist <= 0.0f)
         return mDist = 0.0f;
      // Points of no number (an endless hull's) meet no tolerance: the query would run to its limit.
      if (std::isnan(mDist))
         return mDist;
      const Point3F w = nextSupport(a2w, b2w, w2a, w2b);
      // No point of a minus b lies below w along mDistvec, so this projection bounds the distance
      // from below. With mDistvec (4,0,0) and w (3,1,0) it is 12 / 4 = 3, and a dontCareDist of 2
      // ends the query there. The largest bound so far is kept because a later one may be weaker.
      lowerBound = getMax(lowerBound, mDot(w, mDistvec) / mDist);
      if (lowerBound > dontCareDist)
         return lowerBound;
      // mDist is the length to a point already reached, so it bounds the distance from above; the
      // query is done once the two bounds meet.
      if (RelativeTolerance * mDist >= std::fabs(mDist - lowerBound))
         return mDist;
      iterations++;
      if (isRepeat(w) || iterations > IterationLimit)
         return mDist;
      y[last] = w;
      allBits = bits | lastBit;
      updateDeterminants();
      if (!reduceSimplex())
         return mDist;
      mDist = mDistvec.len();
      if (bits == 15 || mDist <= AbsoluteTolerance)
      {
         // An enclosed origin means contact, unless an earlier step proved a gap. With a positive
         // lower bound the enclosure is a rounding effect, and the previous length stands.
         if (bits == 15 && lowerBound <= 0.0f)
            mDist = 0.0f;
         return mDist;
      }
   }
}

bool GjkCollisionState::overlaps(const MatrixF& a2w, const MatrixF& b2w)
{
   MatrixF w2a = a2w;
   w2a.inverse();
   MatrixF w2b = b2w;
   w2b.inverse();
   const SupportHold hold(a, b);
   initialVector(a2w, b2w);
   bits = allBits = 0;
   U32 iterations = 0;
   while (true)
   {
      const Point3F w = nextSupport(a2w, b2w, w2a, w2b);
      // A positive product puts the whole of a minus b on one side of the origin, so a plane
      // separates the convexes. No distance is needed, which lets this test stop earlier than
      // query.
      if (mDot(w, mDistvec) > 0.0f || isRepeat(w))
         return false;
      y[last] = w;
      allBits = bits | lastBit;
      iterations++;
      updateDeterminants();
      // An undecided search counts as no overlap.
      if (!reduceSimplex() || iterations > IterationLimit)
         return false;
      // The tolerance is on the squared length, so 1e-20 means a vector no longer than 1e-10.
      if (bits == 15 || mDistvec.lenSquared() <= OverlapTolerance)
         return true;
   }
}

void GjkCollisionState::closestPoints(const MatrixF& a2w, Collision& out) const
{
   out.object = b->getObject();
   // The query can end on its first support point, by dontCareDist for instance, before any point
   // enters the simplex. There are no weights then, so that support point and the starting vector
   // stand in.
   if (!bits)
   {
      a2w.mulP(p[last], &out.point);
      out.normal = mDistvec;
      out.normal.normalize();
      return;
   }
   a2w.mulP(weighted(bits, p), &out.point);
   // b's point through b's transform with its scale, as the distance query took it: without the
   // scale a scaled b's closest point, and so the normal, would be wrong.
   MatrixF b2w = b->getTransform();
   b2w.scale(b->getScale());
   Point3F pb;
   b2w.mulP(weighted(bits, q), &pb);
   out.normal = out.point - pb;
   out.normal.normalize();
}

void GjkCollisionState::render() const
{
   MatrixF a2w = a->getTransform();
   a2w.scale(a->getScale());
   MatrixF b2w = b->getTransform();
   b2w.scale(b->getScale());
   auto cross = [](const Point3F& c)
   {
      glVertex3f(c.x - 0.1f, c.y, c.z);
      glVertex3f(c.x + 0.1f, c.y, c.z);
      glVertex3f(c.x, c.y - 0.1f, c.z);
      glVertex3f(c.x, c.y + 0.1f, c.z);
      glVertex3f(c.x, c.y, c.z - 0.1f);
      glVertex3f(c.x, c.y, c.z + 0.1f);
   };
   glColor3f(1.0f, 1.0f, 0.0f);
   glBegin(GL_LINES);
   // Slots outside bits may hold points that were dropped or never taken in, so they are skipped.
   for (U32 i = 0, bit = 1; i < 4; i++, bit <<= 1)
      if (bits & bit)
      {
         Point3F pa, pb;
         a2w.mulP(p[i], &pa);
         b2w.mulP(q[i], &pb);
         cross(pa);
         cross(pb);
      }
   if (bits)
   {
      Point3F pa, pb;
      a2w.mulP(weighted(bits, p), &pa);
      b2w.mulP(weighted(bits, q), &pb);
      cross(pa);
      cross(pb);
      glVertex3f(pa.x, pa.y, pa.z);
      glVertex3f(pb.x, pb.y, pb.z);
   }
   glEnd();
}
