// ConvexBrush: one brush of a map file, the intersection of the half-spaces behind its face
// planes, built into vertices, windings and edges for drawing, poly lists and ray casts.
#pragma once

#include "collision/optimizedPolyList.h"
#include "core/stringTable.h"
#include "math/quaternionF.h"
#include "sim/collision.h"

/// The map entity whose block holds a brush (defined by the map resource, which lies above).
struct InteriorMapEntity;

class ConvexBrush
{
public:
   enum BrushKind : S32
   {
      Structural = 0,
      Detail = 1,
      Collision = 2,
      Portal = 3,
      Trigger = 4,
   };

   enum Status : S32
   {
      Unbuilt = 0,
      Built = 1,
      BadWindings = 2,
      TooFewPlanes = 3,
      BadFaces = 4,
      BadPlanePoints = 5,
      NotClosedOrConcave = 6,
      Excluded = 7, ///< never drawn, collided, hit or written
   };

   /// Points within this of a plane lie on it.
   static constexpr F32 PlaneEpsilon = 0.005f;
   /// A face's material that is not drawn.
   static constexpr S32 HiddenMaterial = -2;

   /// Texture coordinates of one face: s = S . p + S offset, t = T . p + T offset.
   struct TexGen
   {
      StringTableEntry texture = nullptr;
      PlaneF sPlane = PlaneF(0, 0, 0, 0);
      PlaneF tPlane = PlaneF(0, 0, 0, 0);
      F32 scaleS = 1.0f;
      F32 scaleT = 1.0f;
      F32 rotation = 0.0f;
      F32 textureWidth = 1.0f; ///< recorded when the map object prepares the planes
      F32 textureHeight = 1.0f;
   };

   /// A light-map texture and its planes, for the debug light-map drawing.
   struct LightMapRecord
   {
      U32 glName = 0;
      PlaneF sPlane = PlaneF(0, 0, 0, 0);
      PlaneF tPlane = PlaneF(0, 0, 0, 0);
   };

   ConvexBrush();

   /// Adds a face: a brush has as many faces as its planes give.
   void appendFace(const PlaneF& plane, const PlaneF& sPlane, const PlaneF& tPlane, F32 scaleS, F32 scaleT,
                   S32 material);
   /// Vertices, windings, closure and convexity; false when the status was not Unbuilt on entry or
   /// the brush fails (its status and message say why).
   bool build();
   /// Divides every point and plane offset by the map's geometry scale.
   void setScale(F32 factor);
   /// Orders one face's vertex indices clockwise as seen from outside; false when they do not
   /// form one convex loop.
   bool createWinding(const Vector<U32>& indices, const PlaneF& plane, Vector<U32>& out);
   bool getPolyList(AbstractPolyList* list);
   /// start and end in object space; a ray starting inside does not hit.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);
   /// Draws one face as triangles around its first vertex; the caller binds its texture.
   bool debugRenderFace(U32 face, bool useLightMap);

   /// The point farthest along a direction, in object space.
   Point3F support(const VectorF& direction) const;

   U32 getFaceCount() const { return faces.mPolyList.size(); }
   U32 getPlaneCount() const { return faces.mPlaneList.size(); }
   S32 getFaceMaterial(U32 face) const { return S32(faces.mPolyList[face].material); }
   const PlaneF& getFacePlane(U32 face) const { return faces.mPlaneList[faces.mPolyList[face].plane]; }
   /// The face's winding, indices into faces.mPoints.
   const U32* getFaceIndices(U32 face, U32* count) const
   {
      const OptimizedPolyList::Poly& poly = faces.mPolyList[face];
      *count = poly.vertexCount;
      return faces.mIndexList.address() + poly.vertexStart;
   }
   bool isDrawnOrCollided() const { return type != Portal && type != Trigger && status != Excluded; }

   InteriorMapEntity* owner = nullptr;
   Box3F bounds = Box3F(0, 0, 0, 0, 0, 0);
   Point3F centroid = Point3F(0.0f, 0.0f, 0.0f);
   MatrixF transform = MatrixF(true);
   Point3F scale = Point3F(1.0f, 1.0f, 1.0f);
   QuaternionF rotation = QuaternionF(0.0f, 0.0f, 0.0f, 1.0f);
   MatrixF lightMapTransform = MatrixF(true);
   F32 scaleFactor = 1.0f;
   S32 id = -1;
   S32 type = Structural;
   S32 status = Unbuilt;
   StringTableEntry errorMessage = nullptr;
   MatrixF editTransform = MatrixF(true);
   QuaternionF editRotation = QuaternionF(0.0f, 0.0f, 0.0f, 1.0f);
   OptimizedPolyList faces;
   Vector<TexGen> texGens;
   /// Per face, its first record in lightMaps.
   Vector<U32> faceLightMaps;
   Vector<LightMapRecord> lightMaps;

private:
   void fail(S32 newStatus, const char* message);
   void computeBounds();
};

/// Draws a box as six line loops, each corner in its own colour (debug drawing).
void wireCube(const Point3F& halfExtents, const Point3F& center);
