// Light-map builders: the static light on one flat surface of an interior (planar) or on a
// terrain block, gathered lexel by lexel through the lighting models, with shadows found by
// segments cast from each lexel toward the light.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/color.h"
#include "math/planeF.h"
#include "lighting/volumePartitionTree.h"
#include "math/point.h"
#include "sceneGraph/lightInfo.h"

class ConstructorSimpleMesh;
class Container;
class GBitmap;
class Interior;
class InteriorInstance;
class SceneObject;
class TerrainBlock;

class vgLightMap
{
public:
   vgLightMap(U32 width, U32 height);
   virtual ~vgLightMap();
   vgLightMap(const vgLightMap&) = delete;
   vgLightMap& operator=(const vgLightMap&) = delete;

   /// Adds one light's contribution.
   virtual void processLight(LightInfo* light) = 0;

   U32 getWidth() const { return width; }
   U32 getHeight() const { return height; }
   ColorF& lexel(U32 x, U32 y) { return lexels[y * width + x]; }
   const ColorF* getLexels() const { return lexels; }

   /// Smooths the grid: each inner lexel becomes its 3 x 3 neighbourhood weighted 0.1 (corners and
   /// centre) and 0.125 (edges); border lexels stay.
   void smooth();
   /// Writes "lightmaps/lightmap_<n>.png" (a debugging aid); false when it cannot be written.
   bool exportBitmap() const;

   /// Releases the per-run shadow state (static-mesh triangles, potential occluders).
   static void resetSharedState();

   Point3D origin = Point3D(0, 0, 0); ///< world position of lexel (0, 0)
   Point3D stepS = Point3D(0, 0, 0);  ///< from lexel (x, y) to (x + 1, y)
   Point3D stepT = Point3D(0, 0, 0);  ///< from lexel (x, y) to (x, y + 1)

protected:
   U32 width;
   U32 height;
   ColorF* lexels;
};

/// The light on one interior surface rectangle (or one static-mesh primitive).
class vgPlanarLightMap : public vgLightMap
{
public:
   struct Vertex
   {
      Point3F position;
      Point3F normal;
   };

   vgPlanarLightMap(U32 width, U32 height, InteriorInstance* instance, Interior* detail, S32 surface,
                    ConstructorSimpleMesh* mesh, const PlaneF& worldPlane, const Vector<Vertex>& vertices);

   /// Builds the triangles and the lexel records (origin and steps must be set).
   void setupSurface();
   void processLight(LightInfo* light) override;
   /// Adds the lexels (after the quality replication and smoothing) into the RGB bytes of the
   /// bitmap at (x, y), saturating at 255.
   void mergeIntoBitmap(GBitmap* bitmap, S32 x, S32 y);
   bool isLit() const { return lit; }

   /// Every client-container object of ShadowReceiverObjectType with collision enabled.
   static void collectPotentialOccluders(Container* container);

   struct LexelRecord
   {
      bool probe = false; ///< lit and tested, never stored
      F64 column = 0;
      F64 row = 0;
      Point3F position;
      Point3F normal;
   };
   const Vector<LexelRecord>& getInnerRecords() const { return inner; }
   const Vector<LexelRecord>& getBorderRecords() const { return border; }

   /// Copies each skipped lexel of the sampling quality from its computed neighbour.
   void replicateQuality();

private:
   struct Triangle
   {
      Point3F gradientU, gradientV;
      Point3F position[3], edge[3], normal[3];
      F32 insideSign; ///< the sign of the edge tests for a point inside
   };
   struct MeshOccluder
   {
      Box3F box;
      ConstructorSimpleMesh* mesh;
      InteriorInstance* instance;
   };
   /// The {object, surface} that shadowed an inner lexel or probe.
   using OccluderKey = std::pair<const void*, S32>;

   Point3F normalAt(const Triangle& triangle, const Point3F& p) const;
   void collectOccluders(LightInfo* light, const Box3F& shadowBox);
   /// Whether the segment is shadowed for the record.
   bool isShadowed(const Point3F& start, const Point3F& end, bool innerRecord);
   bool byOccluderMap(const void* object, S32 surface, bool innerRecord);
   bool meshHit(ConstructorSimpleMesh* mesh, InteriorInstance* instance, const Point3F& start, const Point3F& end);
   S32 surfaceAdjacency(S32 a, S32 b) const;

   InteriorInstance* instance;
   Interior* detail;
   S32 surface;
   ConstructorSimpleMesh* mesh;
   PlaneF plane;
   Vector<Vertex> vertices;
   bool smoothed = false;
   U32 axisU = 0, axisV = 1;
   Vector<Triangle> triangles;
   Box3F surfaceBox;
   Vector<LexelRecord> inner;
   Vector<LexelRecord> border;
   Vector<SceneObject*> occluderObjects;
   /// The static meshes of other interiors that may shadow for the current light.
   vgBinaryVolumePartitionTree<MeshOccluder> meshOccluders;
   std::vector<MeshOccluder> occluderCandidates;
   std::map<OccluderKey, bool> occluderMap;
   bool lit = false;
};

/// The static lights on a terrain block's 512 x 512 light map.
class vgTerrainLightMap : public vgLightMap
{
public:
   vgTerrainLightMap(U32 width, U32 height, TerrainBlock* terrain);
   void processLight(LightInfo* light) override;
   /// Smooths, then adds each lexel into the buffer element of the same index.
   void addInto(ColorF* buffer);

private:
   TerrainBlock* terrain;
};
