// The per-object workers of scene lighting: interiors (planar light maps per surface, vertex
// colours) and terrain blocks (the sun swept over the height field, static lights by light map).
#pragma once

#include <functional>

#include "lighting/lightMap.h"
#include "lighting/sceneLighting.h"

class Interior;
class InteriorInstance;
class ShadowVolumeBSP;
class TerrainBlock;

class SceneLighting::InteriorProxy : public SceneLighting::ObjectProxy
{
public:
   /// One surface of a detail level, or one primitive of a static mesh.
   struct SurfaceRecord
   {
      Interior* detail = nullptr;
      S32 surface = 0; ///< -2 for a static-mesh primitive
      ConstructorSimpleMesh* mesh = nullptr;
      PlaneF worldPlane;
      bool sunFlag = false; ///< seen from outside
      Vector<vgPlanarLightMap::Vertex> vertices;
      Point3D origin, stepS, stepT;
      S32 x = 0, y = 0; ///< the rectangle in its light map, widened by the border
      U32 width = 0, height = 0;
      U32 lightMapIndex = 0;
   };

   InteriorProxy(InteriorInstance* instance, SceneLighting* owner);
   ~InteriorProxy() override;

   bool loadObjectResources() override;
   void prepare() override;
   bool acceptLight(LightInfo* light) override;
   void applyLight(LightInfo* light) override;
   void endLighting(bool rebuild) override;
   U32 computeValidation() override;
   bool readFromChunk(PersistInfo::PersistChunk* chunk) override;
   bool writeToChunk(PersistInfo::PersistChunk* chunk) override;

   /// Adds the instance's sun-facing outside surfaces of a detail level (-1: the coarsest) to a
   /// shadow volume as occluders of the terrain.
   void addTerrainOccluders(ShadowVolumeBSP* volume, const LightInfo* light, S32 detail);

   InteriorInstance* getInstance() const;
   const Vector<SurfaceRecord*>& getRecords() const { return records; }

private:
   void buildRecords();
   bool buildSurfaceRecord(SurfaceRecord& record, Interior* detail, U32 surface);
   bool buildMeshRecord(SurfaceRecord& record, Interior* detail, ConstructorSimpleMesh* mesh, U32 primitive);
   void lightRecord(SurfaceRecord& record);

   SceneLighting* owner;
   U32 nextRecord = 0;
   U32 recordsPerLight = 0;
   Vector<LightInfo*> acceptedLights;
   Vector<SurfaceRecord*> records;
};

class SceneLighting::TerrainProxy : public SceneLighting::ObjectProxy
{
public:
   static constexpr U32 LightMapSize = 512;
   static constexpr U32 SquareCount = 256 * 256;

   TerrainProxy(TerrainBlock* terrain, SceneLighting* owner);
   ~TerrainProxy() override;

   void prepare() override;
   bool acceptLight(LightInfo* light) override;
   void applyLight(LightInfo* light) override;
   void endLighting(bool rebuild) override;
   U32 computeValidation() override;
   bool readFromChunk(PersistInfo::PersistChunk* chunk) override;
   bool writeToChunk(PersistInfo::PersistChunk* chunk) override;

   /// The lit share (0..1) of a texel whose square is marked, asked at its first lexel (row and
   /// column 0 of its block in the sweep's order) when that lexel faces the light.
   using TexelFactor = std::function<F32(U32 texelX, U32 texelY, const Point3F& lexelNormal)>;
   /// Adds one vector light, swept over the terrain's height field with its own shadows, into the
   /// 512 x 512 sun buffer; the factor shades the texels of the marked squares.
   static void sweepVectorLight(const TerrainBlock& terrain, const LightInfo& light, const Vector<bool>& marks,
                                ColorF* sunBuffer, const TexelFactor& factor);

   TerrainBlock* getTerrain() const;
   /// A 16-bit texel: the third channel in bits 11-15, the second in 6-10, the first in 1-5, bit 0 set.
   static U16 packTexel(const ColorF& colour);

private:
   void sweepSun(const LightInfo* light);
   /// Adds a static shape's light-facing collision triangles to the shadow volume and marks the
   /// squares its shadow may reach.
   void addShapeOccluders(SceneObject* shape, const LightInfo* light);
   /// Rebuilds the terrain's textures from its light map.
   void lightMapChanged();

   SceneLighting* owner;
   Vector<bool> squareMarks;
   ShadowVolumeBSP* shadowVolume = nullptr;
   ColorF* sunBuffer = nullptr;
   ColorF* staticBuffer = nullptr;
   Vector<LightInfo*> staticLights;
};
