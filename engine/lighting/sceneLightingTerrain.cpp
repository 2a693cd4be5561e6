// Scene lighting of a terrain block: vector lights swept over the height field (its own shadows,
// and those of interiors through a shadow volume), static lights through a terrain light map;
// both added, clamped and packed into the block's 16-bit light map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/concretePolyList.h"
#include "core/crc.h"
#include "dgl/gBitmap.h"
#include "interior/interiorInstance.h"
#include "console/core/console.h"
#include "lighting/lightManager.h"
#include "lighting/sceneLightingProxies.h"
#include "sceneGraph/shadowVolumeBSP.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "terrain/terrainShadowSweep.h"

namespace
{
   /// The lit share of one texel: the part of its patch of ground the shadow volume leaves lit.
   F32 texelFactor(const TerrainBlock& terrain, ShadowVolumeBSP& volume, U32 texelX, U32 texelY)
   {
      // An empty volume shades nothing (and has no tree to clip against).
      if (!volume.mRoot)
         return 1.0f;
      const F32 half = terrain.getSquareSize() * 0.5f;
      const F32 x0 = texelX * half, y0 = texelY * half;
      const Point2F corners[4] = { Point2F(x0, y0), Point2F(x0 + half, y0), Point2F(x0 + half, y0 + half),
                                   Point2F(x0, y0 + half) };
      ShadowVolumeBSP::SVPoly* poly = volume.createPoly();
      for (const Point2F& corner : corners)
      {
         F32 height = 0;
         // An empty square has no ground to shade.
         if (!terrain.getHeight(corner, &height))
         {
            volume.freePoly(poly);
            return 1.0f;
         }
         Point3F world;
         terrain.getTransform().mulP(Point3F(corner.x, corner.y, height), &world);
         poly->addPoint(world);
      }
      poly->plane = PlaneF(poly->points[0], poly->points[1], poly->points[2]);
      const F32 area = volume.getPolyArea(poly);
      // A patch of no area would divide by zero.
      if (area <= 0)
      {
         volume.freePoly(poly);
         return 1.0f;
      }
      return volume.getClippedSurfaceArea(volume.mRoot, poly) / area;
   }
}

SceneLighting::TerrainProxy::TerrainProxy(TerrainBlock* terrain, SceneLighting* inOwner)
   : ObjectProxy(terrain), owner(inOwner)
{
}

SceneLighting::TerrainProxy::~TerrainProxy()
{
   delete shadowVolume;
   delete[] sunBuffer;
   delete[] staticBuffer;
}

TerrainBlock* SceneLighting::TerrainProxy::getTerrain() const
{
   return static_cast<TerrainBlock*>(object);
}

U16 SceneLighting::TerrainProxy::packTexel(const ColorF& colour)
{
   // A channel that is no number counts as 0: converted to an integer it would be undefined.
   auto q = [](F32 v) { return U32((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 31.0f + 0.5f); };
   return U16((((q(colour.blue) << 10) | (q(colour.green) << 5) | q(colour.red)) << 1) | 1);
}

void SceneLighting::TerrainProxy::prepare()
{
   const U32 texels = LightMapSize * LightMapSize;
   if (!sunBuffer)
      sunBuffer = new ColorF[texels];
   if (!staticBuffer)
      staticBuffer = new ColorF[texels];
   for (U32 i = 0; i < texels; i++)
      sunBuffer[i] = staticBuffer[i] = ColorF(0, 0, 0, 0);
   squareMarks.setSize(SquareCount);
}

bool SceneLighting::TerrainProxy::acceptLight(LightInfo* light)
{
   if (!getTerrain())
      return false;
   if (light->type == LightInfo::StaticPoint || light->type == LightInfo::StaticSpot)
      staticLights.push_back(light);
   else if (light->type != LightInfo::Vector)
      return false;
   for (U32 i = 0; i < squareMarks.size(); i++)
      squareMarks[i] = false;
   return true;
}

U32 SceneLighting::TerrainProxy::computeValidation()
{
   TerrainBlock* terrain = getTerrain();
   if (!terrain)
      return 0;
   // Placement and square size too: a block moved in the editor would otherwise load its old light map.
   const U32 crc = terrain->getFileCRC();
   U32 value = calculateCRC(&crc, sizeof(crc));
   value = calculateCRC(terrain->getTransform().m, sizeof(F32) * 16, value);
   const F32 squareSize = terrain->getSquareSize();
   value = calculateCRC(&squareSize, sizeof(squareSize), value);
   return value ? value : 1;
}

void SceneLighting::TerrainProxy::applyLight(LightInfo* light)
{
   TerrainBlock* terrain = getTerrain();
   if (!terrain || !sunBuffer)
      return;
   if (light->type == LightInfo::StaticPoint || light->type == LightInfo::StaticSpot)
   {
      if (staticLights.empty() || staticLights[0] != light)
         return;
      const F64 w = F64(terrain->getSquareSize()) * 256.0;
      vgTerrainLightMap map(LightMapSize, LightMapSize, terrain);
      map.origin = Point3D(-w / 2, -w / 2, 0);
      map.stepS = Point3D(w / LightMapSize, 0, 0);
      map.stepT = Point3D(0, w / LightMapSize, 0);
      for (LightInfo* staticLight : staticLights)
         map.processLight(staticLight);
      map.addInto(staticBuffer);
      return;
   }
   // Only vector lights are swept: a dynamic spot's axis would light the whole block as a sun.
   if (light->type != LightInfo::Vector)
      return;
   shadowVolume = new ShadowVolumeBSP;
   if (LightManager::smLightingProfileAllowShadows)
      for (ObjectProxy* proxy : owner->getObjectList())
         if (InteriorProxy* interior = dynamic_cast<InteriorProxy*>(proxy); interior && interior->getInstance())
         {
            // An interior may shade any square.
            for (U32 i = 0; i < squareMarks.size(); i++)
               squareMarks[i] = true;
            interior->addTerrainOccluders(shadowVolume, light, -1);
         }
   if (LightManager::smLightingProfileAllowShadows && SceneLighting::getHooks().isStaticShape &&
       terrain->getContainer())
   {
      const Container::Link* end = terrain->getContainer()->getEnd();
      for (Container::Link* link = terrain->getContainer()->getStart()->next; link != end; link = link->next)
      {
         SceneObject* object = static_cast<SceneObject*>(link);
         if ((object->getTypeMask() & ShadowReceiverObjectType) && object->getCollisionCount() == 0 &&
             SceneLighting::getHooks().isStaticShape(object))
            addShapeOccluders(object, light);
      }
   }
   sweepSun(light);
   delete shadowVolume;
   shadowVolume = nullptr;
}

void SceneLighting::TerrainProxy::addShapeOccluders(SceneObject* shape, const LightInfo* light)
{
   TerrainBlock* terrain = getTerrain();
   Point3F direction = light->direction;
   if (direction.isZero())
      return;
   direction.normalize();

   // The squares the shape's shadow may reach: its world box and that box carried down the light
   // to the terrain's lowest ground, taken in block squares (the block repeats). Marked by this
   // whole reach: the first eight planes of the faces' volumes would cut off all but the first
   // face's shadow.
   const Box3F box = shape->getWorldBox();
   Point3F lowest(0, 0, 0);
   terrain->getTransform().mulP(Point3F(0, 0, 0), &lowest);
   if (direction.z >= 0 || box.min.z < lowest.z - 1.0e6f)
      return;
   const F32 reach = (box.max.z - lowest.z) / -direction.z;
   Box3F shadow = box;
   shadow.extend(box.min + direction * reach);
   shadow.extend(box.max + direction * reach);
   Point3F low, high;
   terrain->getWorldToObj().mulP(shadow.min, &low);
   terrain->getWorldToObj().mulP(shadow.max, &high);
   const F32 square = terrain->getSquareSize();
   // Squares of size 0 take no shadow, and their indices would divide by it.
   if (square == 0.0f)
      return;
   const F32 fx0 = std::floor(std::min(low.x, high.x) / square), fx1 = std::floor(std::max(low.x, high.x) / square);
   const F32 fy0 = std::floor(std::min(low.y, high.y) / square), fy1 = std::floor(std::max(low.y, high.y) / square);
   // An index past a 64-bit integer (or no number) has no square to mark; the conversion would be
   // undefined.
   const F32 most = 4.0e18f;
   if (!(fx1 - fx0 <= 512.0f) || !(fy1 - fy0 <= 512.0f) || !(std::fabs(fx0) < most) || !(std::fabs(fx1) < most) ||
       !(std::fabs(fy0) < most) || !(std::fabs(fy1) < most))
      return;
   const S64 x0 = S64(fx0), x1 = S64(fx1), y0 = S64(fy0), y1 = S64(fy1);
   for (S64 y = y0; y <= y1; y++)
      for (S64 x = x0; x <= x1; x++)
         squareMarks[U32(x & 255) + U32(y & 255) * 256] = true;

   // Its collision triangles that face the light cast the shadow.
   ConcretePolyList polys;
   SphereF sphere(box.getCenter(), (box.max - box.getCenter()).len());
   if (!shape->fillPolyList(&polys, box, sphere))
      return;
   for (const PolyListPoly& poly : polys.mPolyList)
   {
      if (poly.vertexCount < 3)
         continue;
      const PlaneF& plane = poly.plane;
      if (mDot(Point3F(plane.x, plane.y, plane.z), direction) >= 0.01f)
         continue;
      for (U32 k = 1; k + 1 < poly.vertexCount; k++)
      {
         const U32 corner[3] = { polys.mIndexList[poly.vertexStart], polys.mIndexList[poly.vertexStart + k],
                                 polys.mIndexList[poly.vertexStart + k + 1] };
         Point3F points[3];
         for (U32 i = 0; i < 3; i++)
            points[i] = polys.mVertexList[corner[i]];
         const bool reverse = mDot(mCross(points[1] - points[0], points[2] - points[0]), direction) < 0;
         ShadowVolumeBSP::SVPoly* triangle = shadowVolume->createPoly();
         for (U32 i = 0; i < 3; i++)
            triangle->addPoint(points[reverse ? 2 - i : i]);
         triangle->plane = PlaneF(-plane.x, -plane.y, -plane.z, -plane.d);
         shadowVolume->buildPolyVolume(triangle, light);
         shadowVolume->insertPoly(&shadowVolume->mRoot, triangle);
      }
   }
}

void SceneLighting::TerrainProxy::sweepSun(const LightInfo* light)
{
   TerrainBlock* terrain = getTerrain();
   ShadowVolumeBSP* volume = shadowVolume;
   sweepVectorLight(*terrain, *light, squareMarks, sunBuffer,
                    [terrain, volume](U32 texelX, U32 texelY, const Point3F&)
                    { return texelFactor(*terrain, *volume, texelX, texelY); });
}

void SceneLighting::TerrainProxy::sweepVectorLight(const TerrainBlock& terrain, const LightInfo& light,
                                                   const Vector<bool>& marks, ColorF* sunBuffer,
                                                   const TexelFactor& factor)
{
   const TerrainFile* file = terrain.getFile();
   if (!file || marks.size() < SquareCount)
      return;
   Point3F d = light.direction;
   d.normalize();
   if (d.x == 0 && d.y == 0)
      return;
   const S32 level = std::clamp(Con::getIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0), 0, 4);
   const bool allowSplits = Con::getBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", false);
   const U32 block = 1u << level;       // lexels along a texel's side
   const U32 n = LightMapSize << level; // lexels along a row
   const U32 perSquare = n / 256;       // lexels along a square's side
   const F32 squareSize = terrain.getSquareSize();
   const F32 lexelWidth = squareSize * 256.0f / F32(n);

   std::vector<Point3F> cornerNormals(SquareCount);
   for (U32 y = 0; y < 256; y++)
      for (U32 x = 0; x < 256; x++)
      {
         Point3F normal(0, 0, 1);
         terrain.getNormal(Point2F(F32(x) * squareSize, F32(y) * squareSize), &normal, true);
         cornerNormals[TerrainFile::index(x, y)] = normal;
      }

   // Lexel (a, b) lies a / perSquare, b / perSquare squares in, on the triangle of its square
   // that holds it; its offsets inside the square are multiples of 1 / perSquare from 0.
   auto lexelHeight = [&](U32 a, U32 b)
   {
      const U32 x = a / perSquare, y = b / perSquare;
      const F32 u = F32(a % perSquare) / F32(perSquare), v = F32(b % perSquare) / F32(perSquare);
      const F32 h00 = file->height(x, y), h10 = file->height(x + 1, y), h01 = file->height(x, y + 1),
                h11 = file->height(x + 1, y + 1);
      F32 h;
      if (((x + y) & 1) == 0) // split from corner (0, 0) to (1, 1)
         h = u > v ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + v * (h01 - h00) + u * (h11 - h01);
      else // split from corner (1, 0) to (0, 1)
         h = 1.0f - u > v ? h10 + (1.0f - u) * (h00 - h10) + v * (h01 - h00)
                          : h10 + (1.0f - u) * (h01 - h11) + v * (h11 - h10);
      return h * 0.03125f;
   };
   auto lexelNormal = [&](U32 a, U32 b)
   {
      return terrainLexelNormal(cornerNormals, a / perSquare, b / perSquare, F32(a % perSquare) / F32(perSquare),
                                F32(b % perSquare) / F32(perSquare));
   };

   // The sweep runs along the larger horizontal part of the light, from the edge it comes from.
   TerrainShadowSweep sweep(n, lexelWidth, d);
   sweep.prime(lexelHeight);

   const F32 scale = 1.0f / F32(block * block);
   std::vector<F32> factors(LightMapSize);
   std::vector<ColorF> sums(LightMapSize);
   for (U32 k = 0; k < n; k++)
   {
      sweep.carry(k, lexelHeight);
      if (k % block == 0)
      {
         std::fill(factors.begin(), factors.end(), 1.0f);
         std::fill(sums.begin(), sums.end(), ColorF(0, 0, 0, 0));
      }
      for (U32 i = 0; i < n; i++)
      {
         U32 a, b;
         sweep.lexelAt(k, i, a, b);
         const U32 texelX = a >> level, texelY = b >> level;
         F32& texelFactor = factors[i >> level];
         Point3F normal(0, 0, 1);
         bool haveNormal = false;
         // A marked texel's share of the light, taken at its first lexel.
         if (k % block == 0 && i % block == 0 && marks[(texelX >> 1) + (texelY >> 1) * 256])
         {
            normal = lexelNormal(a, b);
            haveNormal = true;
            if (mDot(normal, d) >= 0)
               texelFactor = 0.0f;
            else if (!allowSplits)
               texelFactor = std::clamp(factor(texelX, texelY, normal), 0.0f, 1.0f);
         }
         ColorF colour = light.ambient;
         if (sweep.isLit(i))
         {
            if (!haveNormal)
               normal = lexelNormal(a, b);
            const F32 f = -mDot(normal, d);
            if (f > 0)
               colour += light.color * (f * texelFactor);
         }
         sums[i >> level] += colour;
      }
      if (k % block == block - 1)
      {
         const U32 texelRow = (sweep.sweepsForward() ? k : n - 1 - k) >> level;
         for (U32 t = 0; t < LightMapSize; t++)
         {
            // Scaled one light at a time: scaling the whole buffer would dim the earlier lights again.
            ColorF& texel =
               sweep.sweepsAlongY() ? sunBuffer[texelRow * LightMapSize + t] : sunBuffer[t * LightMapSize + texelRow];
            texel += sums[t] * scale;
            texel.red = std::clamp(texel.red, 0.0f, 1.0f);
            texel.green = std::clamp(texel.green, 0.0f, 1.0f);
            texel.blue = std::clamp(texel.blue, 0.0f, 1.0f);
            texel.alpha = std::clamp(texel.alpha, 0.0f, 1.0f);
         }
      }
   }
}

void SceneLighting::TerrainProxy::lightMapChanged()
{
   TerrainBlock* terrain = getTerrain();
   terrain->deleteRendererWork();
   terrain->rebuildMaterialTextures();
}

void SceneLighting::TerrainProxy::endLighting(bool rebuild)
{
   TerrainBlock* terrain = getTerrain();
   if (!rebuild || !terrain || !terrain->getLightMap() || !sunBuffer)
      return;
   U16* texels = reinterpret_cast<U16*>(terrain->getLightMap()->getWritableBits());
   for (U32 i = 0; i < LightMapSize * LightMapSize; i++)
   {
      const ColorF& a = sunBuffer[i];
      const ColorF& b = staticBuffer[i];
      texels[i] = packTexel(ColorF(a.red + b.red, a.green + b.green, a.blue + b.blue, 1));
   }
   lightMapChanged();
}

bool SceneLighting::TerrainProxy::writeToChunk(PersistInfo::PersistChunk* chunk)
{
   TerrainBlock* terrain = getTerrain();
   PersistInfo::TerrainChunk* terrainChunk = dynamic_cast<PersistInfo::TerrainChunk*>(chunk);
   if (!terrain || !terrain->getLightMap() || !terrainChunk || !ObjectProxy::writeToChunk(chunk))
      return false;
   std::memcpy(terrainChunk->allocateLightMap(), terrain->getLightMap()->getBits(),
               LightMapSize * LightMapSize * sizeof(U16));
   return true;
}

bool SceneLighting::TerrainProxy::readFromChunk(PersistInfo::PersistChunk* chunk)
{
   TerrainBlock* terrain = getTerrain();
   PersistInfo::TerrainChunk* terrainChunk = dynamic_cast<PersistInfo::TerrainChunk*>(chunk);
   if (!terrain || !terrain->getLightMap() || !terrainChunk || !terrainChunk->lightMap ||
       !ObjectProxy::readFromChunk(chunk))
      return false;
   std::memcpy(terrain->getLightMap()->getWritableBits(), terrainChunk->lightMap,
               LightMapSize * LightMapSize * sizeof(U16));
   lightMapChanged();
   return true;
}
