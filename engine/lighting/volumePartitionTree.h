// A binary volume partition tree: each node halves its box across its longest axis (other than its
// parent's); a payload whose box reaches both halves stays in the node, any other goes down. A
// segment visits the nodes it passes through and collects every payload kept there.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "math/box3F.h"
#include "math/point.h"

/// Clips the segment a..b to the box: the part inside runs from t0 to t1 along it (0 at a, 1 at b).
/// False when the segment misses the box.
inline bool clipSegmentToBox(const Box3F& box, const Point3F& a, const Point3F& b, F32& t0, F32& t1)
{
   t0 = 0;
   t1 = 1;
   for (U32 i = 0; i < 3; i++)
   {
      const F32 s = (&a.x)[i], d = (&b.x)[i] - s, lo = (&box.min.x)[i], hi = (&box.max.x)[i];
      if (d == 0)
      {
         if (s < lo || s > hi)
            return false;
         continue;
      }
      F32 ta = (lo - s) / d, tb = (hi - s) / d;
      if (ta > tb)
         std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1)
         return false;
   }
   return true;
}

template <class Payload> class vgBinaryVolumePartitionTree
{
public:
   static constexpr U32 NoAxis = 3;
   /// A box of no extent never reaches both halves and would go down for ever.
   static constexpr U32 MaxDepth = 40;

   /// Starts an empty tree over `box`; the root does not split across `parentAxis`.
   void reset(const Box3F& box, U32 parentAxis = NoAxis) { root = makeNode(box, parentAxis, 0); }
   void clear() { root.reset(); }

   void insert(const Payload& payload, const Box3F& box)
   {
      Node* node = root.get();
      while (node)
      {
         const F32 lo = (&box.min.x)[node->axis] - node->middle;
         const F32 hi = (&box.max.x)[node->axis] - node->middle;
         if ((lo > 0) != (hi > 0) || node->depth >= MaxDepth)
         {
            node->payloads.push_back(payload);
            return;
         }
         std::unique_ptr<Node>& child = hi > 0 ? node->front : node->back;
         if (!child)
            child = makeNode(half(*node, hi > 0), node->axis, node->depth + 1);
         node = child.get();
      }
   }

   /// Appends the payloads of every node the segment a..b passes through, root first, the front
   /// side of a split before its back side.
   void query(const Point3F& a, const Point3F& b, std::vector<Payload>& out) const
   {
      if (!root)
         return;
      F32 t0, t1;
      if (clipSegmentToBox(root->box, a, b, t0, t1))
         visit(*root, a + (b - a) * t0, a + (b - a) * t1, out);
   }

private:
   struct Node
   {
      Box3F box;
      U32 axis = 0;
      F32 middle = 0;
      U32 depth = 0;
      std::vector<Payload> payloads;
      std::unique_ptr<Node> front, back;
   };

   static std::unique_ptr<Node> makeNode(const Box3F& box, U32 parentAxis, U32 depth)
   {
      auto node = std::make_unique<Node>();
      node->box = box;
      node->depth = depth;
      F32 longest = -1;
      for (U32 i = 0; i < 3; i++)
      {
         const F32 length = (&box.max.x)[i] - (&box.min.x)[i];
         if (i != parentAxis && length > longest)
         {
            longest = length;
            node->axis = i;
         }
      }
      node->middle = ((&box.min.x)[node->axis] + (&box.max.x)[node->axis]) * 0.5f;
      return node;
   }

   static Box3F half(const Node& node, bool front)
   {
      Box3F box = node.box;
      (&(front ? box.min : box.max).x)[node.axis] = node.middle;
      return box;
   }

   static void visit(const Node& node, const Point3F& p, const Point3F& q, std::vector<Payload>& out)
   {
      out.insert(out.end(), node.payloads.begin(), node.payloads.end());
      if (!node.front && !node.back)
         return;
      const F32 dp = (&p.x)[node.axis] - node.middle, dq = (&q.x)[node.axis] - node.middle;
      if ((dp > 0) == (dq > 0))
      {
         if (const Node* child = (dp > 0 ? node.front : node.back).get())
            visit(*child, p, q, out);
         return;
      }
      // The segment crosses the middle plane at m: the part on each side goes to that side's child.
      const Point3F m = p + (q - p) * std::max(-dp / (dq - dp), 0.0f);
      const bool pFront = dp > 0;
      if (node.front)
         visit(*node.front, pFront ? p : m, pFront ? m : q, out);
      if (node.back)
         visit(*node.back, pFront ? m : p, pFront ? q : m, out);
   }

   std::unique_ptr<Node> root;
};
