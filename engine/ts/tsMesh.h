// TSMesh: the geometry of one shape object at one detail: vertex frames, primitives, collapse targets.
#pragma once

#include "core/tVector.h"
#include "math/color.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "math/point.h"
#include "platform/types.h"
#include "ts/tsShape.h"

class TSShapeAlloc;
class TSBufferWriter;
class TSMaterialList;
class AbstractPolyList;
struct ConvexFeature;
struct RayInfo;

/// What a decoded mesh leaves for the later meshes that share its arrays (by slot).
struct TSMeshRegistryEntry
{
   bool filled = false;
   bool kept = false;
   U8 type = 0;
   const Point3F* vertices = nullptr;
   S32 vertexCount = 0;
   const Point2F* texCoords = nullptr;
   S32 texCoordCount = 0;
   const Point3F* normals = nullptr;
   // Skins: rest normals stand in `normals` beside the rest vertices in `vertices`.
   const Point3F* initialVertices = nullptr;
   const Point3F* initialNormals = nullptr;
   S32 restCount = 0;
   const MatrixF* initialTransforms = nullptr;
   S32 boneCount = 0;
   const S32* vertexIndices = nullptr;
   const S32* boneIndices = nullptr;
   const F32* weights = nullptr;
   S32 influenceCount = 0;
   const S32* nodeIndices = nullptr;
   S32 nodeCount = 0;
};

/// The state one mesh record is decoded in.
struct TSMeshDecodeContext
{
   TSShapeAlloc& alloc;
   Vector<TSMeshRegistryEntry>& registry;
   S32 slot;    ///< registry slot of this record
   bool skip;   ///< the mesh is passed over (its data stays in the file buffer)
   S32 version; ///< file version
};

/// What shape drawing asks of the lighting system, which lies above it and installs them at
/// start-up (TSMesh::setLightingHooks). Null entries keep the built-in behaviour.
struct TSLightingHooks
{
   /// The doubled modulate on the current unit (materials send colour 0.5), and back to plain
   /// modulate; built in: the texture-environment combiner with a colour scale of 2.
   void (*enableTexEnvScale2)() = nullptr;
   void (*disableTexEnvScale2)() = nullptr;
   /// True while self-illuminating materials are to be drawn unlit; `colour` is their colour when
   /// `hasColour` comes back true. Built in: never.
   bool (*selfIlluminationOverride)(ColorF* colour, bool* hasColour) = nullptr;
};

class TSMesh
{
public:
   enum : U32
   {
      StandardMeshType = 0,
      SkinMeshType = 1,
      DecalMeshType = 2,
      SortedMeshType = 3,
      NullMeshType = 4,
      TypeMask = 0x7,
      MeshEncodedNormals = 0x10000000,
      MeshBillboardZ = 0x20000000,
      MeshBillboard = 0x80000000,
   };
   enum : U32
   {
      /// The vertex-attribute key of texture coordinates (Point2F).
      TexCoordAttribute = 1,
      LightMapAttribute = 2,
   };

   struct Primitive
   {
      enum : U32
      {
         Triangles = 0x00000000,
         Strip = 0x40000000,
         KindMask = 0xC0000000,
         NoMaterial = 0x10000000,
         MaterialMask = 0x0FFFFFFF,
      };
      U16 start; ///< first entry in `indices` (unsigned: meshes may hold up to 65,535 indices)
      U16 elementCount;
      U32 materialWord;
      bool isStrip() const { return (materialWord & KindMask) == Strip; }
   };

   struct VertexAttribute
   {
      U32 key;
      void* data;
      S32 count;
   };

   /// The most indices a mesh may hold: primitives address them with 16 bits.
   static constexpr S32 MaxIndices = 65535;

   U32 meshFlags = 0;
   Box3F bounds;
   Point3F center = Point3F(0.0f, 0.0f, 0.0f);
   F32 radius = 0.0f;
   S32 sourceMesh = -1;
   S32 frameCount = 0;
   S32 materialFrameCount = 0;
   S32 verticesPerFrame = 0;
   TSBlockArray<Point3F> vertices;
   TSBlockArray<Point3F> normals;
   TSBlockArray<Primitive> primitives;
   TSBlockArray<U8> normalCodes;
   TSBlockArray<U16> indices;
   TSBlockArray<U16> collapseTargets;
   Vector<VertexAttribute> vertexAttributes;
   Vector<Point3F> hullNormals;
   Vector<F32> hullDistances;
   S32 planesPerFrame = 0;
   S32 mergeVertexOffset = 0;
   bool collapseBlended = false; ///< between blendCollapse and restoreCollapse

   TSMesh();
   virtual ~TSMesh() = default;
   TSMesh(const TSMesh&) = delete;
   TSMesh& operator=(const TSMesh&) = delete;

   U32 getMeshType() const { return meshFlags & TypeMask; }

   /// Bounds of one frame (all frames when negative) under a transform; zeros without vertices.
   virtual void computeBounds(const MatrixF& transform, Box3F& box, S32 frame = 0, Point3F* centre = nullptr,
                              F32* outRadius = nullptr) const;
   virtual S32 getNumPolys() const;
   /// Reads the record (after its type word); false when the alloc failed.
   virtual bool decode(TSMeshDecodeContext& context);
   /// Writes the version-25 record (without the type word).
   virtual void encode(TSBufferWriter& out) const;
   /// Index checks against the mesh's own tables and the shape's materials; false with a message.
   virtual bool validate(S32 materialCount, const TSShape& shape, char* message, U32 size) const;

   // Collision queries on one frame, in the mesh's own space.
   /// Adds the frame's vertices and every triangle (one surface key each); true.
   virtual bool fillPolyList(S32 frame, AbstractPolyList* list, U32& surfaceKey);
   /// Vertices (transformed), faces and unique edges of the frame appended to the feature.
   virtual void getFeatures(S32 frame, const MatrixF& transform, const VectorF& direction, ConvexFeature* feature);
   /// The vertex with the largest dot product above *bestDistance replaces the best so far.
   virtual void support(S32 frame, const Point3F& direction, F32* bestDistance, Point3F* bestPoint);
   /// A ray against the frame's convex hull; the hull is built on first use.
   virtual bool castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* info);
   /// Hull planes of every frame in blocks of planesPerFrame.
   virtual bool buildConvexHull();

   /// Collapse blending between details: merge vertices move toward their targets as intra falls
   /// to 0; restoreCollapse puts them back.
   void blendCollapse(F32 intra);
   void restoreCollapse();

   // Drawing, with the instance's TSRenderState set (main thread; the material state is class-wide).
   /// Draws the frame's primitives with the material frame's texture coordinates.
   virtual void render(S32 frame, S32 materialFrame, TSMaterialList* list);
   /// The separate fog pass: the frame's opaque primitives in the colour already set.
   virtual void renderFog(S32 frame, TSMaterialList* list);
   /// The separate passes: reflection through each material's reflectance map, the detail maps
   /// and the light maps, over what the main pass drew.
   void renderEnvironmentMap(S32 frame, TSMaterialList* list);
   void renderDetailMap(S32 frame, S32 materialFrame, TSMaterialList* list);
   void renderLightMap(S32 frame, S32 materialFrame, TSMaterialList* list);
   /// Rasterises the frame into a dim x dim 1-bit mask through rows 0 and 2 of the projection;
   /// a mesh whose first material is translucent casts nothing.
   virtual void renderShadow(S32 frame, const MatrixF& projection, S32 dim, U32* bits, TSMaterialList* list);

   /// The material state between the meshes of a detail: set up, per-primitive change, reset.
   static void initMaterials();
   static void resetMaterials();
   static void setMaterial(U32 materialWord, TSMaterialList* list);
   /// Object visibility fade.
   static void setFade(F32 alpha);
   static void clearFade();
   static void initEnvironmentMapPass();
   static void resetEnvironmentMapPass();
   static void initDetailMapPass();
   static void resetDetailMapPass();
   static void initLightMapPass();
   static void resetLightMapPass();

   /// While below 1, the alpha of every material drawn (the game's fade of a whole object).
   static F32 overrideAlpha;

   /// The lighting system's part of the material state (null: the built-in behaviour).
   static void setLightingHooks(const TSLightingHooks* hooks);
   static void enableTexEnvScale2();
   static void disableTexEnvScale2();

   struct MaterialState
   {
      U32 currentMaterial = 0x10000000;
      U32 currentMaterialFlags = 3;
      bool lightingWasOn = false;
      bool overrideMatrixPushed = false;
      F32 currentDetailScale = 1.0f;
      bool objectFadeOn = false;
      F32 objectAlpha = 1.0f;
      F32 materialAlpha = 1.0f;
      F32 fogAlpha = 1.0f;
      F32 fadeAlpha = 1.0f;
      F32 combinedAlpha = 1.0f;
   };
   static MaterialState smMaterialState;
   static TSLightingHooks smLightingHooks;

   bool addVertexAttribute(U32 key, void* data, S32 count);
   /// The data of a key, or null; the count through `count`.
   void* findVertexAttribute(U32 key, S32* count = nullptr) const;
   const Point2F* getTexCoords(S32* count = nullptr) const
   {
      return static_cast<const Point2F*>(findVertexAttribute(TexCoordAttribute, count));
   }
   /// The normals of one frame from its first vertex.
   const Point3F* getNormals(S32 firstVertex) const { return normals.address + firstVertex; }
   /// Triangles of the mesh's primitives, three indices each, degenerate strip triangles left out.
   void getTriangles(Vector<U16>& out) const;
   /// The same for one primitive.
   void getTriangles(const Primitive& prim, Vector<U16>& out) const;

   /// Makes a mesh of a record type (null for type 4) and decodes its record. Without a block
   /// destination, or for a skipped mesh, the record is decoded into a scratch mesh and null
   /// returned; `ok` is false on a failed read.
   static TSMesh* decodeMesh(U32 type, TSMeshDecodeContext& context, bool& ok);
   /// Size of the mesh object of a record type.
   static size_t objectSize(U32 type);

   /// The 256 unit normals that normal codes index, and the code of the closest one.
   static const Point3F& getEncodedNormal(U8 code);
   static U8 encodeNormal(const Point3F& normal);

   /// Faces a billboard mesh to the eye on the GL modelview.
   void applyBillboard() const;
   /// The normals of a frame, decoded when the mesh holds codes.
   const Point3F* frameNormals(S32 firstVertex) const;
   /// Sends a change of the combined alpha (above 0.001, or always when forced) as colour and material.
   static void updateCombinedAlpha(bool force = false);

protected:
   /// The extra units' texture-coordinate arrays of the detail and light modes (render step 4).
   void setExtraTexCoords(const Point2F* texCoords, S32 materialFrame) const;
   /// Primitives [first, end) with material changes applied; depth writes forced back on after each
   /// change when `rewriteDepth`.
   void drawPrimitives(S32 first, S32 end, TSMaterialList* list, bool rewriteDepth = false) const;
   /// Draws the primitive `first` with those after it (before `stop`) in the same material, in one
   /// call as a triangle list when there are several; the last one drawn.
   S32 drawMaterialRun(S32 first, S32 stop) const;

   static void boundsOf(const Point3F* points, S32 count, const MatrixF& transform, Box3F& box, Point3F* centre,
                        F32* outRadius);
   /// Shared arrays (vertices, texture coordinates, normals) by the rules of `sourceMesh`.
   const void* decodeShared(TSMeshDecodeContext& context, S32 count, U32 wordsEach, const void* source, S32 sourceCount,
                            bool sourceKept);
   bool decodeBase(TSMeshDecodeContext& context, bool allowTriangles);
   void encodeBase(TSBufferWriter& out) const;
   void registerArrays(TSMeshDecodeContext& context) const;
   bool convertPrimitives(TSMeshDecodeContext& context, const U16* rawPrims, const U32* rawWords, S32 primCount,
                          const U16* rawIndices, S32 indexCount, bool allowTriangles);

   friend class TSShape;
};
