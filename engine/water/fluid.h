// Fluid: the surface of a water block. It knows which parts of its area are wet (a quad tree of
// bit sets over the terrain's heights), answers point-in-water queries, and builds and draws each
// frame's level-of-detail mesh with waves, fog, environment and specular colours.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/planeF.h"
#include "math/point.h"

/// One vertex of the shared mesh, laid out as the render passes' arrays read it.
struct FluidVertex
{
   F32 x, y, z;            ///< 0: position (z is the wave height)
   F32 surfaceU, surfaceV; ///< 12
   F32 shoreU, shoreV;     ///< 20
   F32 envColor[4];        ///< 28: (1, 1, 1, environment alpha)
   F32 envU, envV;         ///< 44
   F32 fogColor[4];        ///< 52: fog colour and fog alpha
   F32 depthU, depthV;     ///< 68: 0..1 across the area
   F32 specularColor[4];   ///< 76
};
static_assert(sizeof(FluidVertex) == 92, "the render passes read a 92-byte stride");

class Fluid
{
public:
   /// The block's settings that Fluid::setInfo takes besides the area.
   struct Settings
   {
      F32 surfaceZ = 0.0f;
      F32 waveMagnitude = 0.0f;
      F32 surfaceOpacity = 0.0f;
      F32 envMapIntensity = 1.0f;
      bool removeWetEdges = false;
      bool useDepthMask = true;
      F32 tessSurface = 50.0f;
      F32 tessShore = 60.0f;
      F32 surfaceParallax = 0.5f;
      F32 flowAngle = 0.0f;
      F32 flowRate = 0.0f;
      F32 distortGridScale = 0.1f;
      F32 distortMag = 0.05f;
      F32 distortTime = 0.5f;
      ColorF specularColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
      F32 specularPower = 6.0f;
      bool tile = true; ///< not used
      S32 terrainSize = 2048;
      S32 squareSize = 8;
   };
   /// The seven textures, in the order Fluid::setTextures takes them.
   enum TextureSlot : U32
   {
      SurfaceTexture,
      EnvMapOverTexture,
      EnvMapUnderTexture,
      ShoreTexture,
      DepthTexture,
      ShoreDepthTexture,
      SpecularMaskTexture,
      TextureCount,
   };
   /// Fog alpha for (distance, surface height - eye height).
   typedef F32 (*FogFunction)(F32 distance, F32 heightDifference);
   /// The sun's direction, false when there is none; the lighting subsystem installs it.
   typedef bool (*SunDirectionFunction)(Point3F& direction);

   static constexpr U32 BitSetBytes = 172;
   static constexpr U32 StackSize = 32;

   Fluid();
   ~Fluid();
   Fluid(const Fluid&) = delete;
   Fluid& operator=(const Fluid&) = delete;

   /// The area (in: world units in fluid space; out: snapped to the square grid) and settings.
   void setInfo(F32& x0, F32& y0, F32& xSize, F32& ySize, const Settings& settings);
   /// The terrain's 256 x 256 heights (1/32 units), or null; rebuilds the bit sets.
   void setTerrainHeights(const U16* heights);
   /// Drops the heights without a rebuild (the next setInfo rebuilds): their terrain has gone.
   void forgetTerrainHeights() { terrainHeights = nullptr; }
   void setTextures(const TextureHandle textures[TextureCount]);
   /// Planes 0 to 4 are widened by half the wave magnitude.
   void setClipPlanes(const PlaneF planes[6]);
   void setFogColor(F32 r, F32 g, F32 b);
   void setFogFunction(FogFunction function) { fogFunction = function; }
   void setEyePosition(const Point3F& eye) { eyePos = eye; }
   static void setSunDirectionFunction(SunDirectionFunction function);

   /// Whether the point's block (fluid space) holds any wet vertex.
   bool isInWater(F32 x, F32 y) const;

   //--- the frame ---------------------------------------------------------------------------------
   /// Advances the clock, builds the mesh and draws it; true when the eye is under the surface.
   bool render();
   /// The mesh of the frame at `time` seconds since the fluid began; true when the eye is under.
   bool buildMesh();
   void computeSpecular();
   void setTime(F32 seconds) { time = seconds; }

   //--- what tests and the owner read -------------------------------------------------------------
   S32 getSquareX() const { return squareX; }
   S32 getSquareY() const { return squareY; }
   S32 getSizeX() const { return sizeX; }
   S32 getSizeY() const { return sizeY; }
   S32 getBlocksX() const { return blocksX; }
   S32 getBlocksY() const { return blocksY; }
   bool hasFineBlocks() const { return fineBlocks; }
   F32 getSurfaceZ() const { return surfaceZ; }
   F32 getSurfaceOpacity() const { return surfaceOpacity; }
   bool usesDepthMask() const { return useDepthMask; }
   bool getWireFrame() const { return wireFrame; }
   void setWireFrame(bool on) { wireFrame = on; }
   /// Quad-tree bits: level 0..5, node (x, y).
   bool isDry(U32 level, U32 x, U32 y) const;
   bool isWet(U32 level, U32 x, U32 y) const;
   /// The wet flag of every vertex of the area after the last rebuild, row by row.
   const Vector<U8>& getWetVertices() const { return wetVertices; }
   /// Blocks emitted by the last mesh build by form: full, morphed, transition, low.
   const U32* getBlockForms() const { return blockForms; }
   /// Passes drawn by the last render (for tests); the path it took.
   U32 getPassesDrawn() const { return passesDrawn; }
   bool usedMultiTexturePath() const { return multiTexturePath; }
   F32 getFlowOffsetX() const { return flowOffsetX; }
   F32 getFlowOffsetY() const { return flowOffsetY; }

   static const Vector<FluidVertex>& getVertices();
   static const Vector<U32>& getIndices();
   static F32 fade(F32 distance);

private:
   struct Node
   {
      U32 level, x, y;
      F32 x0, y0, x1, y1;
      U8 masks[4]; ///< clip masks of (x0, y0), (x1, y0), (x0, y1), (x1, y1)
   };

   void rebuildBits();
   void floodFillBorders(U32 columns, U32 rows);
   void setBit(U8* set, U32 level, U32 x, U32 y, bool on);
   bool getBit(const U8* set, U32 level, U32 x, U32 y) const;
   U8 clipMask(F32 x, F32 y) const;
   void emitNode(const Node& node);
   void emitBlock(F32 x0, F32 y0);
   FluidVertex makeVertex(F32 x, F32 y) const;
   /// Blends a side vertex's z and environment coordinates towards the straight line between the
   /// side's corners by the side's fade at that quarter.
   static void morph(FluidVertex& v, const FluidVertex& a, const FluidVertex& b, F32 k, F32 fadeA, F32 fadeB);
   void drawMultiTexture(F32 tx, F32 ty);
   void drawSingleTexture(F32 tx, F32 ty);
   void drawTriangles();

   S32 squareX = 0, squareY = 0;
   S32 sizeX = 4, sizeY = 4;
   F32 invSizeX = 1.0f, invSizeY = 1.0f;
   S32 blocksX = 1, blocksY = 1;
   F32 surfaceZ = 0.0f;
   bool removeWetEdges = false;
   bool fineBlocks = true;
   PlaneF clipPlanes[6];
   Point3F eyePos = Point3F(0.0f, 0.0f, 0.0f);
   F32 time = 0.0f;
   F32 baseTime = 0.0f;
   F32 fogColor[3] = { 0.0f, 0.0f, 0.0f };
   F32 surfaceOpacity = 0.0f;
   F32 envMapIntensity = 1.0f;
   F32 waveMagnitude = 0.0f;
   F32 waveAmplitude = 0.0f;
   const U16* terrainHeights = nullptr;
   bool useDepthMask = true;
   F32 tessSurface = 50.0f, tessShore = 60.0f, surfaceParallax = 0.5f, flowAngle = 0.0f, flowRate = 0.0f;
   F32 flowOffsetX = 0.0f, flowOffsetY = 0.0f;
   F32 distortGridScale = 0.1f, distortMag = 0.05f, distortTime = 0.5f;
   ColorF specularColor = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   F32 specularPower = 6.0f;
   S32 terrainSize = 2048;
   S32 squareSize = 8;
   TextureHandle textures[TextureCount];
   F32 vertexOffsets[5] = { 0.0f, 8.0f, 16.0f, 24.0f, 32.0f };
   U8 dryBits[BitSetBytes];
   U8 wetBits[BitSetBytes];
   FogFunction fogFunction = nullptr;
   bool wireFrame = false;

   // The frame's values.
   F32 eyeDepth = 0.0f;
   F32 eyeWaveHeight = 0.0f;
   bool eyeUnderwater = false;
   Vector<U8> wetVertices;
   U32 blockForms[4] = { 0, 0, 0, 0 };
   U32 passesDrawn = 0;
   bool multiTexturePath = false;
};
