// Mesh collision queries (poly lists, features, support points, hull ray casts), collapse
// blending, and the skin update that gives skins their current geometry.
#include <cmath>

#include "collision/abstractPolyList.h"
#include "collision/convex.h"
#include "sim/collision.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsShapeInstanceScratch.h"
#include "ts/tsSkinMesh.h"
#include "ts/tsSortedMesh.h"

namespace
{
   /// The triangles of the mesh, scratch shared by every query (main thread only).
   Vector<U16>& trianglesOf(const TSMesh& mesh)
   {
      // The returned reference points at one static vector, so the next call, for whatever mesh,
      // overwrites the list. A caller has to finish with it before asking again.
      static Vector<U16> triangles;
      triangles.clear();
      mesh.getTriangles(triangles);
      return triangles;
   }

   /// The first vertex of a frame, or -1 when the frame's vertices are not all there.
   S32 frameStart(const TSMesh& mesh, S32 frame)
   {
      if (frame < 0 || mesh.verticesPerFrame <= 0)
         return -1;
      // The product is taken in 64 bits so that a large frame number cannot wrap past the test
      // below. With 8 vertices per frame and 24 stored, frame 2 starts at 16, while frame 3 would
      // need 32 and gives -1.
      const S64 first = S64(frame) * mesh.verticesPerFrame;
      return first + mesh.verticesPerFrame <= mesh.vertices.count ? S32(first) : -1;
   }
}

// A frame whose vertices are not all there adds nothing and still returns true. The key is taken
// by reference and raised once per triangle, so a caller passing the same variable on keeps the
// numbering running across meshes.
bool TSMesh::fillPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey)
{
   const S32 first = frameStart(*this, frame);
   if (first < 0)
      return true;
   U32 base = 0;
   for (S32 v = 0; v < verticesPerFrame; v++)
   {
      // Only the index of the first point is kept. The faces below add their mesh-relative indices
      // to it, which relies on the list numbering consecutive points consecutively.
      const U32 index = list->addPoint(vertices[first + v]);
      if (v == 0)
         base = index;
   }
   static Vector<U16> triangles;
   for (const Primitive& prim : primitives)
   {
      // The mask strips the primitive kind and the no-material bit, so a strip with word
      // 0x40000003 reports material 3.
      const U32 material = prim.materialWord & Primitive::MaterialMask;
      triangles.clear();
      getTriangles(prim, triangles);
      for (U32 t = 0; t + 2 < triangles.size(); t += 3)
      {
         list->begin(material, surfaceKey++);
         list->vertex(base + triangles[t]);
         list->vertex(base + triangles[t + 1]);
         list->vertex(base + triangles[t + 2]);
         list->plane(base + triangles[t], base + triangles[t + 1], base + triangles[t + 2]);
         list->end();
      }
   }
   return true;
}

// Appends to whatever the feature already holds, so several meshes can share one feature. The
// direction is not used: the whole frame goes in, not just the side facing it.
void TSMesh::getFeatures(S32 frame, const MatrixF& transform, const VectorF&, ConvexFeature* feature)
{
   const S32 first = frameStart(*this, frame);
   if (first < 0)
      return;
   // Taken before any vertex is pushed. Triangle indices count from the frame's first vertex and
   // need this offset to address the feature's list.
   const U32 base = feature->mVertexList.size();
   for (S32 v = 0; v < verticesPerFrame; v++)
   {
      Point3F p;
      transform.mulP(vertices[first + v], &p);
      feature->mVertexList.push_back(p);
   }
   const Vector<U16>& tris = trianglesOf(*this);
   for (U32 t = 0; t + 2 < tris.size(); t += 3)
   {
      const U32 a = base + tris[t], b = base + tris[t + 1], c = base + tris[t + 2];
      PlaneF plane;
      // The plane comes from the vertices already transformed, so the face normal is in the same
      // space as the feature's points.
      plane.set(feature->mVertexList[a], feature->mVertexList[b], feature->mVertexList[c]);
      ConvexFeature::Face face;
      face.normal = Point3F(plane.x, plane.y, plane.z);
      face.vertex[0] = a;
      face.vertex[1] = b;
      face.vertex[2] = c;
      feature->mFaceList.push_back(face);
      const U32 corners[3] = { a, b, c };
      for (U32 e = 0; e < 3; e++)
      {
         // Ordering the two ends makes an edge compare equal whichever way a triangle runs along
         // it. Triangles 0,1,2 and 2,1,3 both give edge (1,2), so five edges are stored rather
         // than six. The search is linear over the feature's edges, so its cost climbs quickly
         // with dense meshes.
         const U32 v0 = std::min(corners[e], corners[(e + 1) % 3]);
         const U32 v1 = std::max(corners[e], corners[(e + 1) % 3]);
         bool present = false;
         for (const ConvexFeature::Edge& edge : feature->mEdgeList)
            if (edge.vertex[0] == v0 && edge.vertex[1] == v1)
            {
               present = true;
               break;
            }
         if (!present)
            feature->mEdgeList.push_back({ { v0, v1 } });
      }
   }
}

// The incoming *bestDistance is the score to beat, which lets a caller run several meshes through
// the same pair of outputs. The comparison is strict: on a tie the earlier vertex stays, and if
// nothing beats the score neither output is written.
void TSMesh::support(S32 frame, const Point3F& direction, F32* bestDistance, Point3F* bestPoint)
{
   const S32 first = frameStart(*this, frame);
   if (first < 0)
      return;
   S32 best = -1;
   F32 bestDot = *bestDistance;
   for (S32 v = 0; v < verticesPerFrame; v++)
   {
      const F32 d = mDot(vertices[first + v], direction);
      if (d > bestDot)
      {
         bestDot = d;
         best = v;
      }
   }
   if (best >= 0)
   {
      *bestDistance = bestDot;
      *bestPoint = vertices[first + best];
   }
}

bool TSMesh::buildConvexHull()
{
   hullNormals.clear();
   hullDistances.clear();
   planesPerFrame = 0;
   const Vector<U16>& tris = trianglesOf(*this);
   for (S32 frame = 0; frame < frameCount; frame++)
   {
      const S32 first = frameStart(*this, frame);
      // Blocks are laid out in frame order, so the first incomplete frame ends the build. castRay
      // then turns down frames beyond the stored blocks by its size check.
      if (first < 0)
         break;
      const U32 frameBegin = hullNormals.size();
      for (U32 t = 0; t + 2 < tris.size(); t += 3)
      {
         const Point3F* v[3] = { &vertices[first + tris[t]], &vertices[first + tris[t + 1]],
                                 &vertices[first + tris[t + 2]] };
         Point3F normal;
         S32 order = 0;
         for (; order < 3; order++)
         {
            const Point3F& a = *v[order];
            const Point3F& b = *v[(order + 1) % 3];
            const Point3F& c = *v[(order + 2) % 3];
            // The squared length of this cross product is four times the squared area of the
            // triangle, so the 0.001 limit drops slivers whose normal would be unreliable. The
            // operand order makes the normal point to the side from which the corners run
            // clockwise.
            normal = mCross(c - a, b - a);
            if (mDot(normal, normal) >= 0.001f)
               break;
         }
         if (order == 3)
            continue;
         normal.normalize();
         const F32 distance = mDot(normal, *v[order]);
         bool known = false;
         for (U32 p = 0; p < hullNormals.size(); p++)
            if (mDot(hullNormals[p], normal) > 0.99f && std::fabs(hullDistances[p] - distance) < 0.01f)
            {
               known = true;
               break;
            }
         if (!known)
         {
            hullNormals.push_back(normal);
            hullDistances.push_back(distance);
         }
      }
      const S32 added = S32(hullNormals.size() - frameBegin);
      if (frame == 0)
      {
         planesPerFrame = added;
         continue;
      }
      // Even out the blocks: every frame gets planesPerFrame planes, short ones repeat their last.
      S32 have = added;
      while (have < planesPerFrame)
      {
         const U32 last = hullNormals.size() - 1;
         hullNormals.push_back(have > 0 ? hullNormals[last] : hullNormals[frameBegin - 1]);
         hullDistances.push_back(have > 0 ? hullDistances[last] : hullDistances[frameBegin - 1]);
         have++;
      }
      while (have > planesPerFrame)
      {
         // Each earlier block grows by its last plane.
         for (S32 f = frame - 1; f >= 0; f--)
         {
            // Going from the last earlier block to the first keeps the offsets of the blocks still
            // to be handled valid. With two blocks of 2 planes and a third of 3, the inserts go in
            // at 4 and then at 2, leaving three blocks of 3. Repeating a plane does not change the
            // volume its block encloses.
            const U32 at = U32((f + 1) * planesPerFrame);
            hullNormals.insert(at);
            hullDistances.insert(at);
            hullNormals[at] = hullNormals[at - 1];
            hullDistances[at] = hullDistances[at - 1];
         }
         planesPerFrame++;
      }
   }
   return true;
}

// Clips the segment against the frame's planes, keeping the latest entry and the earliest exit;
// the ray hits if the entry does not come after the exit. The hull is built only while the plane
// list is empty, so vertices changed later are not picked up unless the list is cleared.
bool TSMesh::castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (hullNormals.empty())
      buildConvexHull();
   if (planesPerFrame <= 0 || frame < 0 || S64(frame + 1) * planesPerFrame > S64(hullNormals.size()))
      return false;
   // Fractions as numerator / positive denominator, compared by cross-multiplication.
   F32 entryNum = -0.01f, entryDen = 1.0f;
   F32 exitNum = 1.01f, exitDen = 1.0f;
   S32 entryPlane = -1;
   const U32 first = U32(frame * planesPerFrame);
   for (U32 p = first; p < first + U32(planesPerFrame); p++)
   {
      const F32 a = mDot(hullNormals[p], start) - hullDistances[p];
      const F32 b = mDot(hullNormals[p], end) - hullDistances[p];
      // Both ends lie on the same side of the plane. Outside one plane means outside the whole
      // hull, so the ray misses; inside, this plane does not limit the segment.
      if (a * b > 0.0f)
      {
         if (a > 0.0f)
            return false;
         continue;
      }
      // The signed distances give the crossing as a fraction of the segment: from 3 outside to 1
      // inside, num is 3 and den is 4, so the crossing is at 0.75. A segment lying in the plane
      // gives 0 over 0, which fails the strict exit test below and changes nothing.
      const F32 num = std::fabs(a);
      const F32 den = std::fabs(a - b);
      if (a > 0.0f)
      {
         if (num * entryDen > entryNum * den)
         {
            entryNum = num;
            entryDen = den;
            entryPlane = S32(p);
         }
      }
      else if (num * exitDen < exitNum * den)
      {
         exitNum = num;
         exitDen = den;
      }
      if (entryNum * exitDen > exitNum * entryDen)
         return false;
   }
   // No plane was crossed from outside to inside, as when the ray starts within the hull. That
   // counts as a miss.
   if (entryPlane < 0)
      return false;
   if (info)
   {
      info->t = entryDen > 0.0f ? entryNum / entryDen : 0.0f;
      info->normal = hullNormals[U32(entryPlane)];
      info->material = 0;
   }
   return true;
}

//------------------------------------------------------------------------------

void TSMesh::blendCollapse(F32 intra)
{
   const S32 n = collapseTargets.count;
   // The merge vertices are the last n of the frame: with 10 vertices and 3 targets they are 7, 8
   // and 9. Vertex indices here carry no frame offset, so blending works on the first frame.
   const S32 a = verticesPerFrame - n;
   Vector<Point3F>& savedV = TSShapeScratch::mergeVertices;
   Vector<Point2F>& savedT = TSShapeScratch::mergeTexCoords;
   if (n <= 0 || a < 0 || mergeVertexOffset < 0 || mergeVertexOffset + n > S32(savedV.size()) ||
       verticesPerFrame > vertices.count)
      return;
   S32 texCount = 0;
   Point2F* tex = const_cast<Point2F*>(getTexCoords(&texCount));
   const bool hasTex = tex && texCount >= verticesPerFrame;
   // All originals are saved before any vertex moves, because a target may itself be a merge
   // vertex and must be read at its unblended position. The copy goes to this mesh's own range of
   // the shared scratch, which has to be sized beforehand. Blending again without restoreCollapse
   // would save the blended positions as the originals.
   for (S32 i = 0; i < n; i++)
   {
      savedV[U32(mergeVertexOffset + i)] = vertices[a + i];
      if (hasTex)
         savedT[U32(mergeVertexOffset + i)] = tex[a + i];
   }
   const F32 f = intra;
   for (S32 i = 0; i < n; i++)
   {
      const S32 t = collapseTargets[i];
      if (t >= verticesPerFrame)
         continue;
      const Point3F target = t < a ? vertices[t] : savedV[U32(mergeVertexOffset + t - a)];
      Point3F& v = vertices[a + i];
      // At 1 the vertex stays where it is and at 0 it sits on its target. With f = 0.25, a
      // coordinate of 8 and a target of 4 give 8 * 0.25 + 4 * 0.75 = 5.
      v = v * f + target * (1.0f - f);
      if (hasTex)
      {
         const Point2F tt = t < a ? tex[t] : savedT[U32(mergeVertexOffset + t - a)];
         Point2F& uv = tex[a + i];
         uv.x = uv.x * f + tt.x * (1.0f - f);
         uv.y = uv.y * f + tt.y * (1.0f - f);
      }
   }
   collapseBlended = true;
}

// Does nothing unless a blend took effect, so it can be called after a blendCollapse that returned
// early. The mesh's scratch range, its offset and its collapse targets must be unchanged since the
// blend.
void TSMesh::restoreCollapse()
{
   if (!collapseBlended)
      return;
   collapseBlended = false;
   const S32 n = collapseTargets.count;
   const S32 a = verticesPerFrame - n;
   S32 texCount = 0;
   Point2F* tex = const_cast<Point2F*>(getTexCoords(&texCount));
   const bool hasTex = tex && texCount >= verticesPerFrame;
   for (S32 i = 0; i < n; i++)
   {
      vertices[a + i] = TSShapeScratch::mergeVertices[U32(mergeVertexOffset + i)];
      if (hasTex)
         tex[a + i] = TSShapeScratch::mergeTexCoords[U32(mergeVertexOffset + i)];
   }
}

//------------------------------------------------------------------------------

void TSSkinMesh::updateSkin()
{
   // Without node transforms the mesh keeps the arrays it has, and a later releaseSkin has nothing
   // to undo unless an earlier update took effect.
   const TSRenderState& rs = TSShapeInstance::smRenderState;
   if (!rs.nodeTransforms)
      return;
   const S32 r = skinInitialVertices.count;
   const S32 bones = skinNodeIndices.count;
   Vector<MatrixF>& matrices = TSShapeScratch::boneMatrices;
   Vector<Point3F>& outV = TSShapeScratch::skinVertices;
   Vector<Point3F>& outN = TSShapeScratch::skinNormals;
   if (S32(matrices.size()) < bones)
      matrices.setSize(U32(bones));
   if (S32(outV.size()) < r)
   {
      outV.setSize(U32(r));
      outN.setSize(U32(r));
   }
   // The loaded arrays are remembered on the first update only. On a repeated update `vertices`
   // already refers to the scratch, and saving that would lose the real ones.
   if (!skinned)
   {
      loadedVertices = vertices;
      loadedNormals = normals;
      skinned = true;
   }
   // Set after the resize, which may move the buffers. The scratch is shared between skins, so
   // this geometry holds only until another skin is updated.
   vertices.set(outV.address(), r);
   normals.set(outN.address(), r);

   // Indices were checked against their tables when the shape was read; the node count is the
   // instance's, so a bone past it stays at its rest transform.
   for (S32 i = 0; i < bones; i++)
   {
      const S32 node = skinNodeIndices[i];
      if (node >= 0 && node < rs.nodeCount && i < skinInitialTransforms.count)
         matrices[U32(i)].mul(rs.nodeTransforms[node], skinInitialTransforms[i]);
      else
         matrices[U32(i)].identity();
   }
   S32 previous = -1;
   for (S32 k = 0; k < skinVertexIndices.count; k++)
   {
      const S32 v = skinVertexIndices[k];
      const S32 bone = skinBoneIndices[k];
      if (v < 0 || v >= r || bone < 0 || bone >= bones)
         continue;
      const MatrixF& m = matrices[U32(bone)];
      const F32 w = skinWeights[k];
      Point3F p, n;
      m.mulP(skinInitialVertices[v], &p);
      m.mulV(skinInitialNormals[v], &n);
      // The first influence of a vertex clears its sums, so the influences of one vertex must
      // stand together in the table; if it came up again after another vertex, its earlier part
      // would be dropped.
      if (v != previous)
      {
         outV[U32(v)].set(0.0f, 0.0f, 0.0f);
         outN[U32(v)].set(0.0f, 0.0f, 0.0f);
         previous = v;
      }
      // Weights are used as they stand and must add up to 1 per vertex to keep its scale. Bones
      // placing a coordinate at 4 and 8 with weights 0.75 and 0.25 give 3 + 2 = 5.
      outV[U32(v)] += p * w;
      outN[U32(v)] += n * w;
   }
   for (S32 v = 0; v < r; v++)
   {
      Point3F& n = outN[U32(v)];
      const F32 len2 = mDot(n, n);
      // Blending normals that point different ways shortens them, so they are brought back to unit
      // length. Those of length 0.1 or less are left alone, as their direction means little and
      // the division could blow up.
      if (len2 > 0.01f)
         n *= 1.0f / std::sqrt(len2);
   }
}

void TSSkinMesh::releaseSkin()
{
   if (!skinned)
      return;
   vertices = loadedVertices;
   normals = loadedNormals;
   skinned = false;
}

bool TSSkinMesh::fillPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey)
{
   // The base method reads `vertices`, so the skinned arrays must be in place around the call and
   // the loaded ones put back after it. This also ends a skinned state set up before the call, so
   // later users of the skinned geometry must update again.
   updateSkin();
   const bool added = TSMesh::fillPolyList(frame, list, surfaceKey);
   releaseSkin();
   return added;
}

bool TSSkinMesh::castRay(S32, const Point3F&, const Point3F&, RayInfo*)
{
   // Rays pass through skins: no hull is kept for geometry that changes with the pose.
   return false;
}

bool TSSkinMesh::buildConvexHull()
{
   return false;
}

bool TSSortedMesh::fillPolyList(S32, AbstractPolyList*, U32&)
{
   // Adds no points or faces and leaves the surface key untouched, so the numbering of other
   // meshes does not shift.
   return false;
}

bool TSSortedMesh::castRay(S32, const Point3F&, const Point3F&, RayInfo*)
{
   return false;
}

bool TSSortedMesh::buildConvexHull()
{
   return false;
}
