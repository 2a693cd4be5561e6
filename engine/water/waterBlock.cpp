// The water block: fields, the terrain search and grid snapping, the depth-alpha maps, the
// submersion and ray tests, its render image and frame, and its ghost update.
//
// Ghost update (bit stream, after the base NetObject data; every field on every update):
//   flag tile, affine transform, F32 scale x y z,
//   strings surfaceTexture, specularMaskTex, envMapOverTexture, envMapUnderTexture, ShoreTexture,
//           submergeTexture 0 and 1 (<= 255 each; a reader refuses names outside the game tree),
//   S32 liquidType, F32 density, viscosity, waveMagnitude, surfaceOpacity, envMapIntensity,
//   U8 removeWetEdges, flag audio environment [then its datablock id - 3 in 10 bits],
//   U8 UseDepthMask, F32 ShoreDepth, MinAlpha, MaxAlpha, DepthGradient, TessSurface, TessShore,
//   SurfaceParallax, FlowAngle, FlowRate, DistortGridScale, DistortMag, DistortTime,
//   specularColor as 4 bytes, F32 specularPower, flag depth maps dirty
#include "water/waterBlock.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sgUtil.h"
#include "sim/netConnection.h"
#include "terrain/terrainBlock.h"

// Joins the server's settings for a body of liquid to the Fluid that simulates and draws it. On
// the server, a change of transform or scale passes through updateFluid, which snaps the block and
// marks it for sending; packUpdate then writes the whole state. On a client, unpackUpdate reads
// that state in the same order and runs updateFluid again, while textures and depth maps exist on
// ghosts alone. Rendering and the point and ray tests work in fluid space, which is world space
// shifted by terrainHalfSize in x and y, so any new query must apply the same shift.
IMPLEMENT_CO_NETOBJECT_V1(WaterBlock);

bool WaterBlock::cameraSubmerged = false;
S32 WaterBlock::submergedLiquidType = 0;
TextureHandle WaterBlock::submergeTextures[2];
SceneState* WaterBlock::renderState = nullptr;

namespace
{
   const EnumTable::Enums gLiquidTypeEnums[] = {
      { WaterBlock::Water, "Water" },
      { WaterBlock::OceanWater, "OceanWater" },
      { WaterBlock::RiverWater, "RiverWater" },
      { WaterBlock::StagnantWater, "StagnantWater" },
      { WaterBlock::Lava, "Lava" },
      { WaterBlock::HotLava, "HotLava" },
      { WaterBlock::CrustyLava, "CrustyLava" },
      { WaterBlock::Quicksand, "Quicksand" },
   };
   // The count must match the entries above; a new liquid type needs both changed, as well as the
   // enum in the class.
   const EnumTable gLiquidTypeTable(8, gLiquidTypeEnums);

   /// Datablock ids travel as id - 3 in 10 bits.
   constexpr U32 FirstDataBlockId = 3;
   constexpr U32 DataBlockIdBits = 10;

   /// A texture the server names, loaded when the name stays inside the game tree.
   TextureHandle loadNamedTexture(const char* name)
   {
      // An unset field is null on the server but arrives on a client as an empty string, so both
      // count as no texture and raise no error.
      if (!name || !name[0])
         return TextureHandle();
      if (!ResourceManager::isValidWriteFileName(name))
      {
         Con::errorf("WaterBlock - refused texture name \"%s\".", name);
         return TextureHandle();
      }
      return TextureHandle(name, HeldMipTexture, false);
   }

   // Only gathers the objects; findTerrain works through them once the search is over, because
   // updateFluid moves this very block.
   void collectTerrain(SceneObject* object, void* key)
   {
      static_cast<Vector<SceneObject*>*>(key)->push_back(object);
   }
}

WaterBlock::WaterBlock()
{
   mTypeMask = WaterObjectType;
   mNetFlags |= ScopeAlways | Ghostable;
   // The box is a unit cube, so mObjScale alone gives the size. Its top face at object z = 1 is
   // the surface, which puts the surface at position.z + mObjScale.z in the world.
   mObjBox = Box3F(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
   // The callback is static and gets no block or scene state passed in, which is why renderObject
   // leaves the state in renderState while the fluid draws.
   fluid.setFogFunction(fogCallback);
}

WaterBlock::~WaterBlock()
{
   // The two depth bitmaps are not deleted here, because their textures own them and would free
   // them a second time.
   submergeHandles[1].unlock();
   submergeHandles[0].unlock();
   shoreDepthHandle.unlock();
   depthHandle.unlock();
   shoreHandle.unlock();
   envMapUnderHandle.unlock();
   envMapOverHandle.unlock();
   specularMaskHandle.unlock();
   surfaceHandle.unlock();
}

void WaterBlock::declareFields()
{
   Parent::declareFields();
   addGroup("Debugging");
   // Scripts find a field by the quoted name, which here and there differs in case from the
   // member; renaming a member is free, renaming the string breaks the scripts that set it.
   addField("UseDepthMask", TypeBool, Offset(useDepthMask, WaterBlock));
   endGroup("Debugging");
   addGroup("Media");
   addField("surfaceTexture", TypeFilename, Offset(surfaceTexture, WaterBlock));
   addField("ShoreTexture", TypeFilename, Offset(shoreTexture, WaterBlock));
   addField("envMapOverTexture", TypeFilename, Offset(envMapOverTexture, WaterBlock));
   addField("envMapUnderTexture", TypeFilename, Offset(envMapUnderTexture, WaterBlock));
   addField("submergeTexture", TypeFilename, Offset(submergeTexture, WaterBlock), 2);
   addField("specularMaskTex", TypeFilename, Offset(specularMaskTex, WaterBlock));
   endGroup("Media");
   addGroup("Fluid");
   // The table lets scripts read and write the type by name, while the member stays a plain S32.
   addField("liquidType", TypeEnum, Offset(liquidType, WaterBlock), 1, &gLiquidTypeTable);
   addField("density", TypeF32, Offset(density, WaterBlock));
   addField("viscosity", TypeF32, Offset(viscosity, WaterBlock));
   endGroup("Fluid");
   addGroup("Surface");
   addField("waveMagnitude", TypeF32, Offset(waveMagnitude, WaterBlock));
   addField("surfaceOpacity", TypeF32, Offset(surfaceOpacity, WaterBlock));
   addField("envMapIntensity", TypeF32, Offset(envMapIntensity, WaterBlock));
   addField("TessSurface", TypeF32, Offset(tessSurface, WaterBlock));
   addField("TessShore", TypeF32, Offset(tessShore, WaterBlock));
   addField("SurfaceParallax", TypeF32, Offset(surfaceParallax, WaterBlock));
   endGroup("Surface");
   addGroup("Movement");
   addField("FlowAngle", TypeF32, Offset(flowAngle, WaterBlock));
   addField("FlowRate", TypeF32, Offset(flowRate, WaterBlock));
   addField("DistortGridScale", TypeF32, Offset(distortGridScale, WaterBlock));
   addField("DistortMag", TypeF32, Offset(distortMag, WaterBlock));
   addField("DistortTime", TypeF32, Offset(distortTime, WaterBlock));
   endGroup("Movement");
   addGroup("Depth Fx");
   addField("ShoreDepth", TypeF32, Offset(shoreDepth, WaterBlock));
   addField("DepthGradient", TypeF32, Offset(depthGradient, WaterBlock));
   addField("MinAlpha", TypeF32, Offset(minAlpha, WaterBlock));
   addField("MaxAlpha", TypeF32, Offset(maxAlpha, WaterBlock));
   endGroup("Depth Fx");
   addGroup("Misc");
   addField("tile", TypeBool, Offset(tile, WaterBlock));
   addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(audioEnvironment, WaterBlock));
   addField("removeWetEdges", TypeBool, Offset(removeWetEdges, WaterBlock));
   addField("specularColor", TypeColorF, Offset(specularColor, WaterBlock));
   addField("specularPower", TypeF32, Offset(specularPower, WaterBlock));
   endGroup("Misc");
}

//--- life ------------------------------------------------------------------------------------------

void WaterBlock::loadTextures()
{
   surfaceHandle = loadNamedTexture(surfaceTexture);
   specularMaskHandle = loadNamedTexture(specularMaskTex);
   envMapOverHandle = loadNamedTexture(envMapOverTexture);
   envMapUnderHandle = loadNamedTexture(envMapUnderTexture);
   shoreHandle = loadNamedTexture(shoreTexture);
   // The position in this array tells the fluid what a texture is for, so the order must follow
   // the fluid's own. The depth handles are copied in as they are now, so they must exist before
   // this runs.
   const TextureHandle textures[Fluid::TextureCount] = { surfaceHandle,     envMapOverHandle, envMapUnderHandle,
                                                         shoreHandle,       depthHandle,      shoreDepthHandle,
                                                         specularMaskHandle };
   fluid.setTextures(textures);
}

bool WaterBlock::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (isGhost())
   {
      // Taken before the first load, so that the check at the end of this branch covers the files
      // missed by this add and not earlier ones.
      const U32 mark = NetConnection::missingFilesMark();
      for (U32 i = 0; i < 2; i++)
      {
         if (!submergeTexture[i] || !submergeTexture[i][0])
            continue;
         submergeHandles[i] = loadNamedTexture(submergeTexture[i]);
         // The static pair is shared by all blocks: with several of them, the last one to load a
         // submerge texture decides what the slot holds.
         submergeTextures[i] = submergeHandles[i];
         // A client of a remote server cannot go on without what it will be shown under water.
         if (!submergeHandles[i] && !getServerObject())
            return false;
      }
      // Made before loadTextures, which hands the depth handles to the fluid. Each map takes 512 *
      // 512 * 4 bytes, 1 MiB, so a ghost holds 2 MiB of bitmaps.
      depthBitmap = new GBitmap(DepthMapSize, DepthMapSize, false, RGBA);
      shoreDepthBitmap = new GBitmap(DepthMapSize, DepthMapSize, false, RGBA);
      depthHandle = TextureHandle(nullptr, depthBitmap, false);
      shoreDepthHandle = TextureHandle(nullptr, shoreDepthBitmap, false);
      if (!depthHandle || !shoreDepthHandle)
         return false;
      loadTextures();
      // A surface texture missing while the client may still ask for it fails the add, so that it
      // is downloaded rather than the water drawn white for the whole game.
      const std::pair<StringTableEntry, const TextureHandle*> named[] = {
         { surfaceTexture, &surfaceHandle },       { specularMaskTex, &specularMaskHandle },
         { envMapOverTexture, &envMapOverHandle }, { envMapUnderTexture, &envMapUnderHandle },
         { shoreTexture, &shoreHandle },
      };
      bool lacksTexture = false;
      // Only a field that names a texture can lack one; an empty name leaves an empty handle on
      // purpose and does not fail the add.
      for (const auto& [name, handle] : named)
         lacksTexture = lacksTexture || (name && name[0] && !*handle);
      if (lacksTexture && NetConnection::lacksFilesSince(mark))
         return false;
   }
   // Comes before joining the scene, since findTerrain searches inside mWorldBox.
   updateWorldBox();
   addToScene();
   // setTransform, setScale or a terrain found earlier may already have run updateFluid; this
   // covers a server block for which none of them did. A ghost gets its call from unpackUpdate.
   if (!isGhost() && !fluidInitialized)
      updateFluid();
   return true;
}

void WaterBlock::onRemove()
{
   submergeTextures[0].unlock();
   submergeTextures[1].unlock();
   removeFromScene();
   Parent::onRemove();
}

bool WaterBlock::onSceneAdd(SceneGraph* graph)
{
   if (!Parent::onSceneAdd(graph))
      return false;
   if (!terrain)
      findTerrain();
   return true;
}

void WaterBlock::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // The alphas are baked into the clients' depth maps, so edited depth fields show only after a
   // rebuild. The flag travels with the next update and asks for one.
   depthMapsDirty = true;
   updateWorldBox();
   markDirty(1);
}

void WaterBlock::findTerrain()
{
   // Without a container there is nothing to search; terrain stays unset, and queueRenderImages
   // tries again on later frames.
   if (!mContainer)
      return;
   Vector<SceneObject*> found;
   mContainer->findObjects(mWorldBox, TerrainObjectType, collectTerrain, &found);
   for (SceneObject* object : found)
   {
      if (TerrainBlock* block = dynamic_cast<TerrainBlock*>(object))
      {
         terrain = block;
         // Its block's width in units, twice over, stays within an S32.
         terrainSquareSize =
            std::clamp(block->getIntSquareSize(), -TerrainBlock::MaxSquareSize, TerrainBlock::MaxSquareSize);
         // A terrain block is 256 squares wide and centred on the origin, so half of it is 128
         // squares: a square size of 8 gives 1024, the same as the default.
         terrainHalfSize = 128 * terrainSquareSize;
         updateFluid();
      }
      else
      {
         terrain = nullptr;
         terrainHalfSize = 1024;
         terrainSquareSize = 8;
      }
   }
   // Also checks the file, because a terrain can be found while it has none; the heights come from
   // there. This follows the loop, so the fluid already has the sizes that updateFluid passed on.
   if (terrain && terrain->getFile())
   {
      fluid.setTerrainHeights(terrain->getFile()->heightMap);
      // Only ghosts have the bitmaps that the maps are drawn into.
      if (isGhost())
         buildDepthMaps();
   }
}

void WaterBlock::updateFluid()
{
   // Done first, so that setInfo never runs with the heights of a terrain that is gone.
   if (!terrain)
      fluid.forgetTerrainHeights();
   const Point3F position = getPosition();
   // Fluid space starts at the terrain's corner, not its centre: with a half size of 1024, a block
   // at world x = -1000 lies at fluid x = 24.
   F32 x0 = position.x + F32(terrainHalfSize);
   F32 y0 = position.y + F32(terrainHalfSize);
   surfaceHeight = position.z + mObjScale.z;
   F32 xSize = mObjScale.x, ySize = mObjScale.y;

   Fluid::Settings settings;
   settings.surfaceZ = surfaceHeight;
   settings.waveMagnitude = waveMagnitude;
   settings.surfaceOpacity = surfaceOpacity;
   settings.envMapIntensity = envMapIntensity;
   settings.removeWetEdges = removeWetEdges;
   settings.useDepthMask = useDepthMask;
   settings.tessSurface = tessSurface;
   settings.tessShore = tessShore;
   settings.surfaceParallax = surfaceParallax;
   settings.flowAngle = flowAngle;
   settings.flowRate = flowRate;
   settings.distortGridScale = distortGridScale;
   settings.distortMag = distortMag;
   settings.distortTime = distortTime;
   settings.specularColor = specularColor;
   settings.specularPower = specularPower;
   settings.tile = tile;
   settings.terrainSize = 2 * terrainHalfSize;
   settings.squareSize = terrainSquareSize;
   // The snapped corner comes back in x0 and y0, which the new transform is built from. xSize and
   // ySize are not read again, so mObjScale is untouched by the snapping.
   fluid.setInfo(x0, y0, xSize, ySize, settings);

   // Unrotated, on the nearest square corner; the scale stays as given.
   MatrixF snapped(true);
   snapped.setPosition(Point3F(x0 - F32(terrainHalfSize), y0 - F32(terrainHalfSize), position.z));
   // Must be the parent's version: this class's own setTransform calls updateFluid, and the two
   // would call each other without end.
   Parent::setTransform(snapped);
   updateWorldBox();
   // A ghost only follows the server, so it has nothing to send.
   if (!isGhost())
      markDirty(1);
   fluidInitialized = true;
}

void WaterBlock::setTransform(const MatrixF& mat)
{
   // Stored raw because updateFluid reads the position back from it. Any rotation in mat is lost
   // there, as the snapped transform replaces the whole matrix.
   mObjToWorld = mat;
   updateFluid();
}

void WaterBlock::setScale(const Point3F& scale)
{
   // The surface height depends on scale.z, so the fluid and the world box have to be worked out
   // again.
   mObjScale = scale;
   updateFluid();
}

//--- depth maps ------------------------------------------------------------------------------------

F32 WaterBlock::depthAlpha(F32 depth, bool shore) const
{
   // Used as an exponent, so a gradient above 1 makes the water turn opaque sooner. With the
   // default alphas and a shore depth of 20, depth 5 gives 0.25 * 0.97 + 0.03 = 0.2725 at gradient
   // 1, but 0.5 * 0.97 + 0.03 = 0.515 at gradient 2.
   const F32 gradient = 1.0f / depthGradient;
   const F32 range = maxAlpha - minAlpha;
   if (depth <= 0.0f)
      return minAlpha;
   if (depth < shoreDepth)
      return std::pow(std::clamp(depth / shoreDepth, 0.0f, 1.0f), gradient) * range + minAlpha;
   if (!shore)
      return maxAlpha;
   // Past the shore depth the shore layer fades out again over as much depth.
   return maxAlpha - (std::pow(std::clamp((depth - shoreDepth) / shoreDepth, 0.0f, 1.0f), gradient) * range + minAlpha);
}

void WaterBlock::fillDepthMap(GBitmap* bitmap, bool shore)
{
   const Point3F position = getPosition();
   for (U32 r = 0; r < DepthMapSize; r++)
      for (U32 c = 0; c < DepthMapSize; c++)
      {
         // Columns run along x and rows along y, in fluid space. A block scaled to 2048 units has
         // a sample every 2048 / 512 = 4 units, starting exactly on its corner.
         const Point2F sample(position.x + F32(terrainHalfSize) + F32(c) * mObjScale.x / F32(DepthMapSize),
                              position.y + F32(terrainHalfSize) + F32(r) * mObjScale.y / F32(DepthMapSize));
         U8* pixel = bitmap->getAddress(c, r);
         pixel[0] = pixel[1] = pixel[2] = 255;
         F32 height;
         // Where the terrain gives no height, the texel becomes fully transparent; height is not
         // set in that case and must not be used.
         if (!terrain->getHeight(sample, &height))
         {
            pixel[3] = 0;
            continue;
         }
         // Alphas the fields put outside 0..1, or no number, have no byte (the conversion is undefined):
         // held at the ends, no number at 0.
         const F32 alpha = depthAlpha(surfaceHeight - height, shore);
         // The fraction is cut off, not rounded: an alpha of 0.515 gives 131.325 and is stored as
         // 131.
         pixel[3] = U8((alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f) * 255.0f);
      }
}

void WaterBlock::buildDepthMaps()
{
   if (!terrain || !terrain->getFile() || !depthBitmap || !shoreDepthBitmap)
      return;
   fillDepthMap(depthBitmap, false);
   // The fill changes only the bitmap in memory; the texture shows the new texels after this
   // refresh.
   depthHandle.refresh();
   fillDepthMap(shoreDepthBitmap, true);
   shoreDepthHandle.refresh();
}

//--- queries ---------------------------------------------------------------------------------------

bool WaterBlock::isPointSubmergedSimple(const Point3F& point, bool worldSpace) const
{
   // A point exactly on the surface counts as submerged. There is no lower limit here, so depth
   // below the surface never rules a point out.
   if (point.z > surfaceHeight)
      return false;
   F32 x = point.x, y = point.y;
   // With worldSpace false, x and y are taken as fluid space already, but z is still compared with
   // the world height of the surface.
   if (worldSpace)
   {
      x += F32(terrainHalfSize);
      y += F32(terrainHalfSize);
   }
   return fluid.isInWater(x, y);
}

bool WaterBlock::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   // Only the surface, the box's top face at object z = 1.
   if ((start.z > 1.0f && end.z > 1.0f) || (start.z < 1.0f && end.z < 1.0f) || start.z == end.z)
      return false;
   // The fraction of the ray at which z reaches 1: from z = 3 to z = -1 it is 2 / 4 = 0.5. The
   // test above has ruled out equal heights, so the divisor is not zero.
   const F32 t = (start.z - 1.0f) / (start.z - end.z);
   const F32 x = start.x + (end.x - start.x) * t;
   const F32 y = start.y + (end.y - start.y) * t;
   const Point3F position = getPosition();
   // Start and end are in object space, so the hit is scaled and moved into fluid space by hand.
   // Leaving out rotation is right because updateFluid keeps the block unrotated.
   if (!fluid.isInWater(position.x + x * mObjScale.x + F32(terrainHalfSize),
                        position.y + y * mObjScale.y + F32(terrainHalfSize)))
      return false;
   info->object = this;
   info->point.set(x, y, 1.0f);
   info->normal.set(0.0f, 0.0f, 1.0f);
   info->material = 0;
   info->t = t;
   return true;
}

//--- the frame -------------------------------------------------------------------------------------

F32 WaterBlock::fogCallback(F32 distance, F32 heightDifference)
{
   // Outside renderObject there is no scene state to ask, and the answer is no fog.
   return renderState ? renderState->getHazeAndFog(distance, heightDifference) : 0.0f;
}

bool WaterBlock::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // Retried each time the block is queued, so a terrain that turns up after the water, or
   // replaces a deleted one, is still picked up.
   if (!terrain)
      findTerrain();
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;

   SceneRenderImage* image = state->insertObjectImage(this, true, SceneRenderImage::SortPlane);
   // The plane z = surfaceHeight in the world, facing up; the image is sorted by it and by the
   // polygon below.
   image->plane = PlaneF(0.0f, 0.0f, 1.0f, -surfaceHeight);
   const Point3F corners[4] = { Point3F(mObjBox.min.x, mObjBox.min.y, 1.0f),
                                Point3F(mObjBox.min.x, mObjBox.max.y, 1.0f),
                                Point3F(mObjBox.max.x, mObjBox.max.y, 1.0f),
                                Point3F(mObjBox.max.x, mObjBox.min.y, 1.0f) };
   for (U32 i = 0; i < 4; i++)
   {
      Point3F p = corners[i] * mObjScale;
      mObjToWorld.mulP(p);
      image->poly[i] = p;
   }
   // Half the cross product of the diagonals is the area of the quad: for 100 by 50 units, 10000 *
   // 0.5 = 5000.
   image->polyArea = mCross(image->poly[3] - image->poly[1], image->poly[2] - image->poly[0]).len() * 0.5f;
   return false;
}

void WaterBlock::renderObject(SceneState* state, SceneRenderImage*)
{
   PROFILE_SCOPE("WaterBlock_render");
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   const F32 half = F32(terrainHalfSize);
   // Moves the origin to the terrain's corner, so the fluid can draw in its own coordinates.
   glTranslatef(-half, -half, 0.0f);

   // Shifted the opposite way to the matrix, to name the same place in fluid space: a camera at
   // (0, 0, 50) with a half size of 1024 becomes (1024, 1024, 50).
   fluid.setEyePosition(state->getCameraPosition() + Point3F(half, half, 0.0f));

   // The clip planes in fluid space: the near plane first, then the frustum's five.
   MatrixF camera;
   // Read after the translation above, so that its inverse takes camera space to fluid space and
   // not to world space.
   dgl::getModelview(camera);
   camera.fullInverse();
   F64 frustum[6];
   dgl::getFrustum(&frustum[0], &frustum[1], &frustum[2], &frustum[3], &frustum[4], &frustum[5]);
   const Point3F eye = camera.getPosition();
   SGUtil::buildFrustumPlanes(frustum, camera, eye, clipPlanes[1], clipPlanes[2], clipPlanes[3], clipPlanes[4],
                              clipPlanes[5]);
   Point3F nearNormal(0.0f, 1.0f, 0.0f);
   camera.mulV(nearNormal);
   nearNormal.normalize();
   // The camera looks along +y, and frustum[4] is the near distance, so this point lies in the
   // middle of the near plane.
   Point3F nearPoint(0.0f, F32(frustum[4]), 0.0f);
   camera.mulP(nearPoint);
   clipPlanes[0].set(nearPoint, nearNormal);
   fluid.setClipPlanes(clipPlanes);

   renderState = state;
   const ColorF& fog = state->getFogColor();
   fluid.setFogColor(fog.red, fog.green, fog.blue);
   const bool underwater = fluid.render();
   // The state belongs to the caller's frame; clearing the pointer keeps fogCallback from using it
   // later.
   renderState = nullptr;

   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   dgl::setViewport(viewport);
   // Only ever sets the flag, so a block drawn later with the camera above its surface does not
   // undo it. If several blocks report the camera under water, the last one drawn decides the
   // type.
   if (underwater)
   {
      cameraSubmerged = true;
      submergedLiquidType = liquidType;
   }
}

void WaterBlock::toggleWireFrame()
{
   fluid.setWireFrame(!fluid.getWireFrame());
   Con::printf(fluid.getWireFrame() ? "WaterBlock wire frame ENABLED" : "WaterBlock wire frame DISABLED");
}

//--- the ghost update ------------------------------------------------------------------------------

U32 WaterBlock::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   // The mask goes to the parent alone; what follows is written whatever its bits are, so any
   // non-zero mask passed to markDirty sends the whole block.
   const U32 result = Parent::packUpdate(conn, mask, stream);
   stream->writeFlag(tile);
   stream->writeAffineTransform(mObjToWorld.m);
   stream->write(mObjScale.x);
   stream->write(mObjScale.y);
   stream->write(mObjScale.z);
   for (StringTableEntry name : { surfaceTexture, specularMaskTex, envMapOverTexture, envMapUnderTexture, shoreTexture,
                                  submergeTexture[0], submergeTexture[1] })
      stream->writeString(name ? name : "");
   stream->write(liquidType);
   stream->write(density);
   stream->write(viscosity);
   stream->write(waveMagnitude);
   stream->write(surfaceOpacity);
   stream->write(envMapIntensity);
   stream->write(removeWetEdges);
   // The id is sent less 3, so datablock 10 travels as 7, and 10 bits reach ids 3 to 1026. The
   // flag spares those bits when no environment is set.
   if (stream->writeFlag(audioEnvironment != nullptr))
      stream->writeInt(audioEnvironment->getId() - FirstDataBlockId, DataBlockIdBits);
   stream->write(useDepthMask);
   for (F32 value : { shoreDepth, minAlpha, maxAlpha, depthGradient, tessSurface, tessShore, surfaceParallax, flowAngle,
                      flowRate, distortGridScale, distortMag, distortTime })
      stream->write(value);
   stream->write(specularColor);
   stream->write(specularPower);
   stream->writeFlag(depthMapsDirty);
   depthMapsDirty = false;
   return result;
}

void WaterBlock::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   tile = stream->readFlag();
   MatrixF transform(true);
   stream->readAffineTransform(transform.m);
   // An update cut short leaves what it could not read as it was.
   Point3F scale = mObjScale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   mObjScale = scale;
   StringTableEntry* names[7] = { &surfaceTexture, &specularMaskTex,    &envMapOverTexture, &envMapUnderTexture,
                                  &shoreTexture,   &submergeTexture[0], &submergeTexture[1] };
   for (StringTableEntry* name : names)
   {
      // Holds the longest string, 255 characters, and its terminator. The text is then put in the
      // string table, because the fields keep pointers that must outlive this buffer.
      char buffer[256];
      stream->readString(buffer);
      *name = gStringTable->insert(buffer, true);
   }
   // On the first update the ghost is not added yet, and onAdd will load the textures from the
   // names just read; later updates must load them here.
   if (isProperlyAdded())
   {
      loadTextures();
      for (U32 i = 0; i < 2; i++)
         if (submergeTexture[i] && submergeTexture[i][0])
         {
            submergeHandles[i] = loadNamedTexture(submergeTexture[i]);
            submergeTextures[i] = submergeHandles[i];
         }
   }
   stream->read(&liquidType);
   stream->read(&density);
   stream->read(&viscosity);
   stream->read(&waveMagnitude);
   stream->read(&surfaceOpacity);
   stream->read(&envMapIntensity);
   stream->read(&removeWetEdges);
   // Cleared first, so an update without an environment removes the old one. An id that is unknown
   // here, or belongs to another kind of object, also ends as null.
   audioEnvironment = nullptr;
   if (stream->readFlag())
   {
      SimObject* object = Sim::findObjectById(SimObjectId(stream->readInt(DataBlockIdBits) + FirstDataBlockId));
      audioEnvironment = dynamic_cast<AudioEnvironment*>(object);
   }
   stream->read(&useDepthMask);
   for (F32* value : { &shoreDepth, &minAlpha, &maxAlpha, &depthGradient, &tessSurface, &tessShore, &surfaceParallax,
                       &flowAngle, &flowRate, &distortGridScale, &distortMag, &distortTime })
      stream->read(value);
   // The colour crosses the network as one byte a channel, so the client's copy is in steps of
   // 1/255 and can differ slightly from the server's.
   ColorI specular;
   stream->read(&specular);
   specularColor = ColorF::fromColorI(specular);
   stream->read(&specularPower);
   const bool rebuild = stream->readFlag();
   // Set directly and not through setTransform, which would run updateFluid an extra time.
   mObjToWorld = transform;
   if (rebuild)
      buildDepthMaps();
   // Comes after all the reads, since it copies every surface field into the fluid.
   updateFluid();
   if (isProperlyAdded())
      updateWorldBox();
}

// The limits of 2 and 2 count the method name and the object, so the call takes no arguments of
// its own. It switches this block's fluid and no other.
ConsoleMethod(WaterBlock, toggleWireFrame, void, 2, 2, "()")
{
   object->toggleWireFrame();
}
