// Interior: one detail level of a BSP building, its tables as the stream holds them plus the
// few derived from them after reading.
#pragma once

#include "core/tVector.h"
#include "math/box3F.h"
#include "math/color.h"
#include "math/planeF.h"
#include "math/point.h"
#include "math/rect.h"
#include "math/matrixF.h"
#include "platform/types.h"

class AbstractPolyList;
class ConstructorSimpleMesh;
class GBitmap;
class InteriorSubObject;
class InteriorInstance;
class MaterialList;
class SceneState;
class Stream;
struct LightInfo;
struct RayInfo;
class TextureHandle;

/// A point; fogCoord is not stored and is rewritten each frame.
struct InteriorPoint
{
   F32 x, y, z;
   F32 fogCoord;
   bool operator==(const InteriorPoint&) const = default;
};
static_assert(sizeof(InteriorPoint) == 16, "InteriorPoint is four floats");

struct InteriorBSPNode
{
   U16 planeIndex;
   U32 frontIndex;
   U32 backIndex;
   U16 terminalZone; ///< derived: 0 mixed, 0x8000 | zone one zone, 0xFFFF all solid
   bool operator==(const InteriorBSPNode&) const = default;
};

/// A BSP node as ray casts walk it (derived): the plane as the node uses it, so that its front
/// child lies on the positive side, and the children in one encoding whatever the file's version.
struct InteriorRayNode
{
   static constexpr U32 Leaf = 0x80000000u;  ///< the child is a leaf
   static constexpr U32 Solid = 0x40000000u; ///< ... a solid one; the low bits are its number
   PlaneF plane;
   U32 children[2]; ///< behind the plane, in front of it
   U32 planeIndex;  ///< the node's plane index as stored, reverse bit included
   U32 unused;
};
static_assert(sizeof(InteriorRayNode) == 32, "two ray nodes to a cache line");

struct InteriorSolidLeaf
{
   U32 surfaceStart;
   U16 surfaceCount;
   bool operator==(const InteriorSolidLeaf&) const = default;
};

struct InteriorTexGen
{
   PlaneF planeX;
   PlaneF planeY;
};

struct InteriorWindingRange
{
   U32 windingStart;
   U32 windingCount;
   bool operator==(const InteriorWindingRange&) const = default;
};

struct InteriorSurface
{
   U32 windingStart;
   U16 planeIndex;
   U16 textureIndex;
   U32 texGenIndex;
   U16 lightCount;
   U8 surfaceFlags;
   U32 windingCount;
   U32 fanMask;
   U32 lightStateInfoStart;
   U32 mapOffsetX, mapOffsetY, mapSizeX, mapSizeY;
   U8 reservedFlag;
   bool operator==(const InteriorSurface&) const = default;
};

struct InteriorNullSurface
{
   U32 windingStart;
   U16 planeIndex;
   U8 surfaceFlags;
   U32 windingCount;
   bool operator==(const InteriorNullSurface&) const = default;
};

struct InteriorEdge
{
   S32 vertexes[2];
   S32 faces[2];
   bool operator==(const InteriorEdge&) const = default;
};

struct InteriorZone
{
   U16 portalStart;
   U16 portalCount;
   U32 surfaceStart;
   U32 planeStart; ///< derived
   U16 surfaceCount;
   U16 planeCount; ///< derived
   U32 staticMeshStart;
   U32 staticMeshCount;
   U16 flags;
   U16 zoneId;
   bool operator==(const InteriorZone&) const = default;
};

struct InteriorPortal
{
   U16 planeIndex;
   U16 triFanCount;
   U32 triFanStart;
   U16 zoneFront;
   U16 zoneBack;
   bool operator==(const InteriorPortal&) const = default;
};

struct InteriorHull
{
   F32 minX, maxX, minY, maxY, minZ, maxZ;
   U32 hullStart;
   U32 surfaceStart;
   U32 planeStart;
   U16 hullCount;
   U16 surfaceCount;
   U32 polyListPlaneStart;
   U32 polyListPointStart;
   U32 polyListStringStart;
   U16 searchTag;
   bool staticMesh;
   bool operator==(const InteriorHull&) const = default;
};

struct InteriorCoordBin
{
   U32 binStart;
   U32 binCount;
   bool operator==(const InteriorCoordBin&) const = default;
};

struct InteriorAnimLight
{
   U32 nameIndex;
   U32 stateIndex;
   U16 stateCount;
   U16 flags;
   U32 duration;
   bool operator==(const InteriorAnimLight&) const = default;
};

struct InteriorLightState
{
   U8 red, green, blue;
   U32 activeTime;
   U32 dataIndex;
   U16 dataCount;
   bool operator==(const InteriorLightState&) const = default;
};

struct InteriorStateData
{
   U32 surfaceIndex;
   U32 mapIndex; ///< 0xFFFFFFFF: no intensity map
   U16 lightStateIndex;
   bool operator==(const InteriorStateData&) const = default;
};

struct InteriorTexMatrix
{
   S32 T, N, B;
   bool operator==(const InteriorTexMatrix&) const = default;
};

/// Which zones of an interior a render sees: mode 0 reads the scene state's zone states, mode 1
/// the last prepareTraversal's zoneResults.
struct InteriorZoneVisitor
{
   U32 mode = 0;
   SceneState* state = nullptr;
   U32 zoneRangeStart = 0;
   U32 baseZone = 0;
   bool isZoneRendered(U32 zone) const;
};

class Interior
{
public:
   /// The newest stream version, the one written.
   static constexpr U32 FileVersion = 14;
   static constexpr U32 NumCoordBins = 16;
   /// A fan mask has a bit per winding point.
   static constexpr U32 MaxWindingPoints = 32;
   static constexpr U16 PlaneReversed = 0x8000;
   static constexpr U32 NullSurfaceBit = 0x80000000;
   static constexpr U16 NoZone = 0x0FFF;
   static constexpr U32 NoStateMap = 0xFFFFFFFF;

   Interior();
   ~Interior();
   Interior(const Interior&) = delete;
   Interior& operator=(const Interior&) = delete;

   /// Reads one stream; false for a refused version, a short stream or any index out of its table.
   bool read(Stream& stream);
   /// Writes the stream at `version` (FileVersion; older ones only for tests of the reader).
   bool write(Stream& stream, U32 version = FileVersion) const;
   bool readVehicleCollision(Stream& stream);
   bool writeVehicleCollision(Stream& stream) const;
   static bool readLMapTG(Stream& stream, PlaneF& planeX, PlaneF& planeY);
   static bool writeLMapTG(Stream& stream, const PlaneF& planeX, const PlaneF& planeY);

   /// Loads the textures once: the materials' from `path` (none for "NULL", "ORIGIN", "TRIGGER"
   /// and "FORCEFIELD"), the static meshes', the environment maps of the material property map
   /// and the lighting textures; registers the light maps with the light-map manager. False,
   /// with nothing else done, while a material's texture is missing; a later call tries again.
   bool prepareForRender(const char* path);

   /// Checks every index and range against its table; false, without a message, at a fault.
   bool validate() const;
   /// The same for the vehicle-collision tables.
   bool validateVehicleCollision() const;
   /// One colour per winding entry, sampled from the light maps under each point (the nearest
   /// texel when a point maps outside its map, white where a map has no bitmap); alarm colours
   /// only with an alarm state. Once registered with the light-map manager the maps are the
   /// instance's (its own copies, else the base maps); before, the detail level's own.
   void fillVertexColors(Vector<ColorI>& normalColors, Vector<ColorI>& alarmColors, S32 instanceHandle = 0) const;
   /// Rebuilds the zone planes, terminal zones, surface zones and ray nodes from the stored tables.
   void buildDerivedTables();
   /// Rebuilds the ray nodes alone.
   void buildRayNodes();

   // BSP child encoding, chosen by the stream version of this detail level.
   bool isBSPLeafIndex(U32 index) const { return fileVersion >= 14 ? (index & 0x80000) != 0 : (index & 0x8000) != 0; }
   bool isBSPSolidLeaf(U32 index) const { return fileVersion >= 14 ? (index & 0x40000) != 0 : (index & 0x4000) != 0; }
   U32 getBSPLeafNumber(U32 index) const { return fileVersion >= 14 ? index & 0xFFFF : index & 0x3FFF; }
   static U32 planeIndexOf(U32 index) { return index & ~U32(PlaneReversed) & 0xFFFF; }
   static bool planeIsReversed(U32 index) { return (index & PlaneReversed) != 0; }

   U32 extensionValue = 0;
   S32 lmHandle = -1;
   U32 fileVersion = FileVersion;
   U32 detailLevel = 0;
   U32 minPixels = 0;
   F32 averageTexelDensity = 0;
   Box3F boundingBox;
   SphereF boundingSphere;

   Vector<PlaneF> planes;
   Vector<InteriorPoint> points;
   Vector<U8> pointFlags;
   Vector<Point3F> normals;
   Vector<InteriorTexMatrix> texMatrices;
   Vector<U32> texMatIndices;
   ColorF baseAmbient;
   ColorF alarmAmbient;

   Vector<InteriorBSPNode> bspNodes;
   Vector<InteriorRayNode> rayNodes; ///< derived from bspNodes and planes
   Vector<InteriorSolidLeaf> bspSolidLeaves;

   bool preparedForRender = false;
   MaterialList* materialList = nullptr;
   /// Made by prepareForRender, owned.
   TextureHandle* whiteAlphaTexture = nullptr;
   TextureHandle* whiteNoAlphaTexture = nullptr;
   TextureHandle* lightFalloffTexture = nullptr;
   /// The lighting's detail-texture record of the materials and the function that frees it (kept
   /// with the record: the hooks may be gone by then).
   void* detailMapping = nullptr;
   void (*releaseDetailMapping)(void* record) = nullptr;
   /// Per material its environment map (null for none) and factor (1 when none is given).
   Vector<TextureHandle*> envMapTextures;
   Vector<F32> envMapFactors;
   U32 envMapCount = 0;

   Vector<U32> windings;
   Vector<InteriorTexGen> texGens;
   Vector<InteriorTexGen> lmTexGens;
   Vector<InteriorWindingRange> windingIndices;
   Vector<InteriorSurface> surfaces;
   Vector<InteriorNullSurface> nullSurfaces;
   Vector<U32> solidLeafSurfaces;
   Vector<InteriorEdge> edges;

   Vector<InteriorZone> zones;
   Vector<U16> zonePlanes;
   Vector<U16> zoneSurfaces;
   Vector<U16> zonePortalList;
   Vector<InteriorPortal> portals;
   Vector<U32> zoneStaticMeshes;
   Vector<S32> surfaceZone;

   bool hasAlarmState = false;
   U32 numLightStateEntries = 0;
   Vector<GBitmap*> lightDirMaps;
   Vector<GBitmap*> lightMaps;
   Vector<bool> lightMapKeep;
   Vector<U32> normalLMapIndices;
   Vector<U32> alarmLMapIndices;

   U32 numTriggerableLights = 0;
   Vector<InteriorAnimLight> animatedLights;
   Vector<InteriorLightState> lightStates;
   Vector<InteriorStateData> stateDatas;
   Vector<U8> stateDataBuffer;
   Vector<U8> nameBuffer;

   Vector<InteriorHull> hulls;
   Vector<U8> hullFeatureStrings;
   Vector<U32> hullIndices;
   Vector<U32> hullFeatureStringIndices;
   Vector<U32> hullSurfaceIndices;
   Vector<U16> hullPlaneIndices;
   Vector<U16> polyListPlanes;
   Vector<U32> polyListPoints;
   Vector<U8> polyListStrings;
   InteriorCoordBin coordBins[NumCoordBins * NumCoordBins];
   Vector<U16> coordBinIndices;
   U32 coordBinMode = 0;

   Vector<InteriorHull> vehicleHulls;
   Vector<U8> vehicleHullFeatureStrings;
   Vector<U32> vehicleHullIndices;
   Vector<U32> vehicleHullFeatureStringIndices;
   Vector<U32> vehicleHullSurfaceIndices;
   Vector<U16> vehicleHullPlaneIndices;
   Vector<U16> vehiclePolyListPlanes;
   Vector<U32> vehiclePolyListPoints;
   Vector<U8> vehiclePolyListStrings;
   Vector<InteriorPoint> vehiclePoints;
   Vector<InteriorNullSurface> vehicleNullSurfaces;
   Vector<PlaneF> vehiclePlanes;
   Vector<U32> vehicleWindings;
   Vector<InteriorWindingRange> vehicleWindingIndices;

   /// Sub-objects (mirrors), owned; placed interiors use copies.
   Vector<InteriorSubObject*> subObjects;

   /// Static meshes, owned (stream version 10 and later).
   Vector<ConstructorSimpleMesh*> staticMeshes;

   U16 hullSearchTag = 0;

   static bool lightingRayMode;
   static bool skipStaticMeshHulls;

   //--- zones, portals and visible surfaces (interiorZones.cpp) -------------------------------------

   /// The zone rectangle a traversal saw, in the frustum's own near-plane coordinates.
   struct ZoneRect
   {
      F64 x, y, w, h;
      bool seen;
   };
   /// What a traversal found for one zone.
   struct ZoneResult
   {
      bool rendered;
      F64 frustum[4]; ///< left, right, bottom, top
      RectI viewport;
   };

   /// The zone at p (the front child on a plane), or -1 in solid or no zone.
   S32 zoneOfPoint(const Point3F& p) const;
   /// The enclosed zones the box (placed by transform) overlaps, into zones (room for the zone
   /// count); true when it also touches the outside or no zone at all.
   bool scanZones(const Box3F& box, const MatrixF& transform, U16* zones, U32& count) const;
   /// Sets flags[z] for every zone seen from the point (flags has a slot per zone); flags[0].
   bool markVisibleZones(S32 startZone, const Point3F& point, bool* flags) const;
   /// The portal traversal of a camera, written into the state's zone states; whether the
   /// outside is seen.
   bool traverseForState(SceneState* state, U32 baseZone, S32 startZone, U32 zoneRangeStart, const MatrixF& transform,
                         const Point3F& scale, bool modifyBaseState, bool useBaseFrustum, bool mirrored);
   /// The same traversal, its results left in zoneResults.
   void prepareTraversal(SceneState* state, U32 baseZone, S32 startZone, const MatrixF& transform, const Point3F& scale,
                         bool mirrored);
   /// The frame's visible surfaces and fog data (activeSurfaces and the rest below).
   void setupActivePolyList(InteriorZoneVisitor& visitor, SceneState* state, const Point3F& camera,
                            const Point3F& forwardAxis, const Point3F& upAxis, F32 zOffset, const Point3F& scale);
   /// Fog through per-vertex fog coordinates rather than the fog texture.
   static bool useFogCoordinates();
   /// Keeps the part of a polygon in front of the plane (epsilon 0.005), in place; empty when no
   /// point is in front.
   static void clipWindingToPlaneFront(Vector<Point3F>& points, const PlaneF& plane);

   static RectI travViewport;
   static F64 travFrustum[4];
   static F64 travNearFar[2];
   static MatrixF travClipMatrix;
   static MatrixF travCameraToInterior;
   static Point3F travCameraPoint;
   static PlaneF travClipPlanes[5];
   static Vector<ZoneRect> zoneRects;
   static Vector<ZoneResult> zoneResults;
   static Vector<U32> zoneStack;

   static Vector<U16> activeSurfaces;
   static Vector<U16> envMapSurfaces;
   static bool fogActive;
   static Vector<F32> fogTexCoords;
   static Vector<U16> fogSurfaces;

   //--- surface passes (interiorRender.cpp) --------------------------------------------------------

   /// The batch limits of the shared vertex and index buffers.
   static constexpr U32 MaxBatchVertices = 511;
   static constexpr U32 MaxBatchIndices = 2047;
   /// The GL path a render takes.
   enum RenderPath
   {
      PathARB,   ///< light maps on a second texture unit, fog by texture
      PathARBFC, ///< light maps on a second texture unit, fog by coordinate
      PathVCTF,  ///< light-map colours per vertex, fog by texture
      PathVCFC,  ///< light-map colours per vertex, fog by coordinate
   };
   /// The path the current GL and preferences choose.
   static RenderPath chooseRenderPath();
   /// The path the last render took, and the profiler block it ran in.
   static RenderPath lastRenderPath;
   static const char* lastRenderBlock;
   /// Draws the frame's active surfaces (the modelview holds the instance transform).
   void render(bool alarm, MaterialList* materials, S32 instanceHandle, const Vector<ColorI>* normalColors,
               const Vector<ColorI>* alarmColors);
   /// GL fog by coordinate around a render, when this frame's fog is drawn that way.
   static void setupFog(SceneState* state);
   static void clearFog();
   /// What one dynamic light puts on one surface: the two planes through the light's centre on the
   /// surface that map it onto the falloff texture, the inverted radius of its circle there and
   /// its alpha.
   struct LightSurfaceSetup
   {
      PlaneF planeA, planeB;
      F32 scale = 0.0f;
      F32 alpha = 0.0f;
   };
   /// False when the surface lies outside the light's reach or faces away from it (unless back
   /// faces are admitted); `light` in interior space.
   bool computeLightTexCoords(const InteriorSurface& surface, const Point3F& light, F32 radius, bool backFaces,
                              LightSurfaceSetup& out) const;
   /// Adds one point light over the listed surfaces (the modelview holds the instance transform).
   void renderLight(const LightInfo* light, const MatrixF& worldToObject, const Point3F& scale, U32 count,
                    const U32* surfaceList);
   /// The static meshes in world space under the instance's dynamic GL lights: the opaque
   /// primitives (static lights left out, the light maps hold them), then the translucent ones.
   void renderStaticMeshes(InteriorInstance* instance);
   /// Every surface lit by the installed GL lights instead of light maps, then the static meshes.
   void renderWithGLLighting();
   void renderStaticMeshesGLLit(bool doubledColour, bool lightMapsOn, S32 instanceHandle);
   /// The vertex and index counts a batch walk of these surfaces flushes, in order (tests).
   void planBatches(const U16* surfaceList, U32 count, Vector<U32>& vertexCounts, Vector<U32>& indexCounts) const;

   /// Per render: the scene's fog colour and the camera in interior space.
   static ColorF renderFogColor;
   static Point3F renderCameraPoint;
   static U32 renderFogTexture;

   //--- collision (interiorCollision.cpp) --------------------------------------------------------

   /// Interior space; the hit's point, normal, surface (face), material and fraction t.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);
   /// The hulls inside the box (worldToObject and scale place it); false when nothing was added.
   bool fillPolyList(AbstractPolyList* list, const Box3F& box, const MatrixF& worldToObject, const Point3F& scale);
   /// Hulls whose bounds overlap the interior-space box, through the coordinate bins.
   bool findHullsInBox(const Box3F& box, Vector<U16>& hullsOut);
   bool findVehicleHullsInBox(const Box3F& box, Vector<U16>& hullsOut) const;
   /// Surfaces touching the interior-space box, each once.
   bool surfacesInBox(Vector<S32>& out, const Box3F& box) const;
   /// The surface's corners in polygon order (point indices); count at most MaxWindingPoints.
   void fanFromSurface(const InteriorSurface& surface, U32* pointIndices, U32& count) const;
   /// The plane of a plane index, reversed when its bit says so.
   PlaneF getPlane(U32 index) const
   {
      const PlaneF& p = planes[planeIndexOf(index)];
      return planeIsReversed(index) ? PlaneF(-p.x, -p.y, -p.z, -p.d) : p;
   }
   Point3F getPoint(U32 index) const { return Point3F(points[index].x, points[index].y, points[index].z); }

private:
   void freeOwned();
};
