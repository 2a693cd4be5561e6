// Polytope: the box cell, cutting by a BSP tree, face extrusion and the deepest-vertex search.
#include "collision/polytope.h"

#include "collision/polyhedron.h"
#include "dgl/glBinding.h"

// Keeps convex cells as linked chains of edges in one shared array, each Volume holding the head
// of its chain. buildBox resets everything to a single cell, intersect passes that cell's chain
// down a BSP tree and stores a volume at each leaf reached, and findCollision then searches those
// volumes. extrudeFace instead builds a new starting cell in another polytope from a face of the
// first cell. Cuts and searches draw their vertex stamps from sideCount, which lets them tell
// fresh marks from stale ones without clearing.
Polytope::Polytope()
{
   edgeList.reserve(100);
   faceList.reserve(200);
   vertexList.reserve(100);
   volumeList.reserve(20);
}

void Polytope::chainEdge(S32& chain, U32 v0, U32 v1, U32 f0, U32 f1)
{
   // The new edge links to the old head before the head moves, so a chain reads newest first and
   // ends at the -1 it started from.
   edgeList.push_back(Edge{ { v0, v1 }, { f0, f1 }, chain });
   chain = S32(edgeList.size() - 1);
}

void Polytope::buildBox(const MatrixF& transform, const Box3F& box)
{
   Polyhedron shape;
   shape.buildBox(transform, box);
   vertexList.clear();
   faceList.clear();
   edgeList.clear();
   volumeList.clear();
   for (const Point3F& p : shape.pointList)
      vertexList.push_back(Vertex{ p, 0 });
   for (const PlaneF& plane : shape.planeList)
      faceList.push_back(Face{ plane, 1, 0 });
   // The face indices follow the box's face order: 4 is the bottom, 5 the top, and sides i and q
   // meet at the upright of corner i.
   for (U32 i = 0; i < 4; i++)
   {
      const U32 p = (i + 1) & 3;
      const U32 q = (i + 3) & 3;
      edgeList.push_back(Edge{ { i, p }, { i, 4 }, 0 });
      edgeList.push_back(Edge{ { i + 4, p + 4 }, { i, 5 }, 0 });
      edgeList.push_back(Edge{ { i, i + 4 }, { i, q }, 0 });
   }
   for (U32 e = 0; e < edgeList.size(); e++)
      edgeList[e].next = e + 1 < edgeList.size() ? S32(e + 1) : -1;
   volumeList.push_back(Volume{ 0, -1, nullptr });
   // Restarting at 0 fits the zero side of the new vertices: the first cut stamps 2 and 3, so 0
   // reads as unclassified.
   sideCount = 0;
}

void Polytope::intersect(SimObject* object, const BSPNode* root)
{
   AssertFatal(!volumeList.empty(), "Polytope::intersect: no starting cell");
   struct Pending
   {
      S32 chain;
      const BSPNode* node;
   };
   Vector<Pending> stack(50);
   // Each call starts from the uncut first cell, so several objects can be cut in turn without
   // affecting one another's volumes.
   stack.push_back(Pending{ volumeList[0].edgeList, root });
   while (!stack.empty())
   {
      const Pending pending = stack.last();
      stack.pop_back();
      const BSPNode* node = pending.node;
      // If the root itself is a leaf, the new volume shares the starting cell's chain.
      if (!node->front && !node->back)
      {
         volumeList.push_back(Volume{ pending.chain, S32(node->value), object });
         continue;
      }

      // The front cell is closed by the negated plane, the back cell by the plane.
      const U32 frontFace = faceList.size();
      faceList.push_back(Face{ PlaneF(-node->plane.x, -node->plane.y, -node->plane.z, -node->plane.d), 0, 0 });
      const U32 backFace = faceList.size();
      faceList.push_back(Face{ node->plane, 0, 0 });
      // k marks the front and k + 1 the back. With sideCount 0 these are 2 and 3, with 1 they are
      // 4 and 5, so a side below k was not set by this cut.
      const U32 k = 2 * sideCount + 2;
      sideCount += 1;
      const U32 firstNewVertex = vertexList.size();

      S32 frontChain = -1;
      S32 backChain = -1;
      for (S32 e = pending.chain; e != -1; e = edgeList[e].next)
      {
         // The edge is copied because chainEdge grows edgeList, which may move its storage.
         const Edge edge = edgeList[e];
         for (U32 v : edge.vertex)
            if (vertexList[v].side < k)
               vertexList[v].side = node->plane.distToPlane(vertexList[v].point) >= 0.0f ? k : k + 1;
         const U32 side0 = vertexList[edge.vertex[0]].side;
         const U32 side1 = vertexList[edge.vertex[1]].side;
         if (side0 == side1)
         {
            // Edges are added anew instead of relinked, leaving the parent's chain whole; the
            // first cell must survive for later calls.
            chainEdge(side0 == k ? frontChain : backChain, edge.vertex[0], edge.vertex[1], edge.face[0], edge.face[1]);
            continue;
         }

         const Point3F a = vertexList[edge.vertex[0]].point;
         const Point3F b = vertexList[edge.vertex[1]].point;
         // The ends lie on different sides. With a at distance 2 and b at -1, t = -2 / -3, two
         // thirds of the way to b.
         const F32 t = -node->plane.distToPlane(a) / mDot(node->plane.getNormal(), b - a);
         const U32 made = vertexList.size();
         vertexList.push_back(Vertex{ a + (b - a) * t, 0 });
         const U32 frontEnd = side0 == k ? edge.vertex[0] : edge.vertex[1];
         const U32 backEnd = side0 == k ? edge.vertex[1] : edge.vertex[0];
         chainEdge(backChain, made, backEnd, edge.face[0], edge.face[1]);
         chainEdge(frontChain, made, frontEnd, edge.face[0], edge.face[1]);
         // The second crossing on a face closes the cut's outline along that face.
         for (U32 f : edge.face)
         {
            // An index below firstNewVertex is left from an earlier cut or is the initial 0, so
            // this is the face's first crossing and no reset between cuts is needed.
            if (faceList[f].vertex < firstNewVertex)
               faceList[f].vertex = made;
            else
            {
               chainEdge(backChain, faceList[f].vertex, made, f, backFace);
               chainEdge(frontChain, faceList[f].vertex, made, f, frontFace);
            }
         }
      }
      // A half with no edges or no child node is discarded and produces no volume.
      if (frontChain != -1 && node->front)
         stack.push_back(Pending{ frontChain, node->front });
      if (backChain != -1 && node->back)
         stack.push_back(Pending{ backChain, node->back });
   }
}

void Polytope::extrudeFace(U32 faceIndex, const Point3F& vector, Polytope& out)
{
   AssertFatal(faceIndex < faceList.size() && !volumeList.empty(), "Polytope::extrudeFace: bad face");
   // out must be a different polytope, because its lists are emptied before this one's are read.
   out.edgeList.clear();
   out.faceList.clear();
   out.vertexList.clear();
   out.volumeList.clear();
   sideCount += 1;

   const PlaneF& plane = faceList[faceIndex].plane;
   // Face 0 is the base, with its plane reversed because the solid now lies on the other side of
   // it; face 1 is the moved end.
   out.faceList.push_back(Face{ PlaneF(-plane.x, -plane.y, -plane.z, -plane.d), 1, 0 });
   out.faceList.push_back(Face{ plane, 1, 0 });

   // Per vertex of this polytope: its copy and moved copy in out, and the side faces through it.
   struct Mapped
   {
      S32 point = -1;
      S32 sideFaces[2] = { -1, -1 };
   };
   Vector<Mapped> mapped;
   mapped.setSize(vertexList.size());
   S32 chain = -1;
   for (S32 e = volumeList[0].edgeList; e != -1; e = edgeList[e].next)
   {
      const Edge& edge = edgeList[e];
      if (edge.face[0] != faceIndex && edge.face[1] != faceIndex)
         continue;
      const U32 sideFace = out.faceList.size();
      out.faceList.push_back(Face{ plane, 1, 0 });
      U32 points[2];
      for (U32 i = 0; i < 2; i++)
      {
         Mapped& m = mapped[edge.vertex[i]];
         if (m.point < 0)
         {
            m.point = S32(out.vertexList.size());
            const Point3F& p = vertexList[edge.vertex[i]].point;
            // Copies go in as pairs, so the moved point is always at the original's index plus 1.
            out.vertexList.push_back(Vertex{ p, 0 });
            out.vertexList.push_back(Vertex{ p + vector, 0 });
         }
         m.sideFaces[m.sideFaces[0] < 0 ? 0 : 1] = S32(sideFace);
         points[i] = U32(m.point);
      }
      out.chainEdge(chain, points[0], points[1], 0, sideFace);
      out.chainEdge(chain, points[0] + 1, points[1] + 1, 1, sideFace);
   }
   // One edge joins each point to its moved copy. A four-sided face gives 8 points, 6 faces and 4
   // + 4 + 4 = 12 edges.
   for (const Mapped& m : mapped)
      if (m.point >= 0)
         out.chainEdge(chain, U32(m.point), U32(m.point) + 1, U32(m.sideFaces[0]),
                       U32(m.sideFaces[1] < 0 ? m.sideFaces[0] : m.sideFaces[1]));
   out.volumeList.push_back(Volume{ chain, -1, nullptr });
}

bool Polytope::findCollision(const Point3F& vector, Collision& collision)
{
   if (volumeList.size() <= 1)
      return false;
   // Without an object any ordinary distance wins; with one, its distance stands, so one collision
   // can be carried through several searches.
   if (!collision.object)
      collision.distance = 1e30f;

   // A stamp no cut has used or will use: cuts stamp 2k + 2 and 2k + 3 with k the count before
   // their increase, so the count steps twice around the search.
   sideCount += 1;
   // After three cuts, which used 2 to 7, the stamp is 10 and the next cut starts at 12.
   const U32 stamp = 2 * sideCount + 2;
   sideCount += 1;

   S32 bestVertex = -1;
   U32 bestVolume = 0;
   for (U32 v = 1; v < volumeList.size(); v++)
      for (S32 e = volumeList[v].edgeList; e != -1; e = edgeList[e].next)
      {
         const Edge& edge = edgeList[e];
         // Edges between two box faces are passed over, so a box that no plane cut yields no
         // collision.
         if (faceList[edge.face[0]].fromBox && faceList[edge.face[1]].fromBox)
            continue;
         for (U32 vi : edge.vertex)
         {
            Vertex& vertex = vertexList[vi];
            // A vertex shared by edges or cells is tested once, for the first volume that reaches
            // it.
            if (vertex.side == stamp)
               continue;
            vertex.side = stamp;
            const F32 d = mDot(vertex.point, vector);
            // The smallest dot product wins, and a tie keeps the earlier vertex.
            if (d < collision.distance)
            {
               collision.distance = d;
               bestVertex = S32(vi);
               bestVolume = v;
            }
         }
      }
   if (bestVertex < 0)
      return false;

   const Volume& volume = volumeList[bestVolume];
   collision.point = vertexList[bestVertex].point;
   collision.object = volume.object;
   collision.material = volume.material;
   // Of the faces meeting at the vertex within its volume, the one whose normal points most
   // against the vector supplies the plane. If no dot is below 1, the plane is left unchanged.
   F32 bestDot = 1.0f;
   for (S32 e = volume.edgeList; e != -1; e = edgeList[e].next)
   {
      const Edge& edge = edgeList[e];
      if (edge.vertex[0] != U32(bestVertex) && edge.vertex[1] != U32(bestVertex))
         continue;
      for (U32 f : edge.face)
      {
         const F32 dot = mDot(faceList[f].plane.getNormal(), vector);
         if (dot < bestDot)
         {
            bestDot = dot;
            collision.plane = faceList[f].plane;
         }
      }
   }
   return true;
}

void Polytope::render() const
{
   // The stride is a whole Vertex, so drawing steps over side; this needs point to stay the first
   // member.
   glVertexPointer(3, GL_FLOAT, sizeof(Vertex), vertexList.address());
   glEnableClientState(GL_VERTEX_ARRAY);
   for (U32 v = 0; v < volumeList.size(); v++)
   {
      if (v == 0)
         glColor3f(0.5f, 0.5f, 0.5f);
      else
         glColor3f(1.0f, 1.0f, 1.0f);
      for (S32 e = volumeList[v].edgeList; e != -1; e = edgeList[e].next)
         glDrawElements(GL_LINES, 2, GL_UNSIGNED_INT, edgeList[e].vertex);
   }
   glDisableClientState(GL_VERTEX_ARRAY);
}
