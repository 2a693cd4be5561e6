// Precipitation and its datablock.
//
// Datablock (PrecipitationData::packData, after GameBaseData's):
//   flag [soundProfile id - 3   10 bits]
//   dropTexture, splashTexture  strings, at most 255 characters
//   dropSize, splashSize        raw F32
//   splashMS                    raw S32
//   useTrueBillboards           flag
//
// Ghost update (Precipitation::packUpdate, after GameBase's):
//   flag (FieldsMask): numDrops S32; minSpeed, maxSpeed, boxWidth, boxHeight, minMass, maxMass,
//                      maxTurbulence, turbulenceSpeed F32; useTurbulence, rotateWithCamVel,
//                      doCollision flags (any numbers; one that is none makes a bad packet)
//   flag (PercentMask): percentage F32
//   flag (StormChangeMask alone, never in a first update): end percentage F32, duration ms S32
#include "fx/precipitation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/contentBudget.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "math/mRandomGenerator.h"
#include "platform/platformTimer.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "sim/dataBlockPtrType.h"
#include "sky/sky.h"

IMPLEMENT_CO_DATABLOCK_V1(PrecipitationData);
IMPLEMENT_CO_NETOBJECT_V1(Precipitation);

ConsoleType(PrecipitationDataPtr, TypePrecipitationDataPtr, sizeof(PrecipitationData*));

ConsoleGetType(TypePrecipitationDataPtr)
{
   return DataBlockPtrType::getText(*static_cast<PrecipitationData**>(dptr));
}

ConsoleSetType(TypePrecipitationDataPtr)
{
   DataBlockPtrType::set<PrecipitationData>(dptr, argc, argv, "PrecipitationData");
}

U32 Precipitation::smCutoffRays = 0;

namespace
{
   constexpr F32 DropTwoPi = 6.2831853f;
   constexpr U32 CutoffMask =
      TerrainObjectType | InteriorObjectType | WaterObjectType | StaticShapeObjectType | StaticTSObjectType;

   /// The vertex the drop and splash arrays hold: position, then texture coordinates.
   struct DropVertex
   {
      Point3F position;
      F32 u, v;
   };
   static_assert(sizeof(DropVertex) == 20, "the drop arrays are drawn with a 20-byte stride");

   /// The whole part of the float product numDrops x percentage, which an update compares.
   S32 truncatedDropProduct(S32 numDrops, F32 percentage)
   {
      const F32 product = F32(numDrops) * percentage;
      // A product beyond an S32 has no whole value of that width: held at the range's ends.
      if (!(product > -2147483648.0f))
         return product < 0.0f ? S32(-2147483647 - 1) : 0;
      if (!(product < 2147483648.0f))
         return 2147483647;
      return S32(product);
   }

   constexpr size_t QuadsPerBatch = 16384;

   /// Shared by every precipitation object and reused each frame: grown, never shrunk.
   std::vector<DropVertex> gVertices;
   std::vector<U16> gIndices;

   /// (u, v) pairs of frame k of an n x n grid.
   void gridFrame(U32 k, U32 n, F32 (&uv)[4][2])
   {
      const F32 cell = 1.0f / F32(n);
      const F32 column = F32(k % n), row = F32(k / n);
      uv[0][0] = column * cell, uv[0][1] = row * cell;
      uv[1][0] = (column + 1) * cell, uv[1][1] = row * cell;
      uv[2][0] = (column + 1) * cell, uv[2][1] = (row + 1) * cell;
      uv[3][0] = column * cell, uv[3][1] = (row + 1) * cell;
   }

   /// Four corners and six indices of one quad around `p`.
   void appendQuad(const Point3F& p, const Point3F& right, const Point3F& up, const F32 (&uv)[4][2])
   {
      const U16 base = U16(gVertices.size());
      gVertices.push_back({ p + right - up, uv[3][0], uv[3][1] });
      gVertices.push_back({ p - right - up, uv[2][0], uv[2][1] });
      gVertices.push_back({ p - right + up, uv[1][0], uv[1][1] });
      gVertices.push_back({ p + right + up, uv[0][0], uv[0][1] });
      for (U16 i : { 0, 1, 2, 2, 3, 0 })
         gIndices.push_back(U16(base + i));
   }

   void drawQuads(const TextureHandle& texture)
   {
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // One draw's 16-bit indices reach 65536 vertices, 16384 quads: more are drawn in batches, each
      // quad's indices counted from its batch's first vertex (the 16-bit base wraps there).
      const size_t quads = gIndices.size() / 6;
      for (size_t first = 0; first < quads; first += QuadsPerBatch)
      {
         const size_t count = std::min(QuadsPerBatch, quads - first);
         glVertexPointer(3, GL_FLOAT, sizeof(DropVertex), &gVertices[4 * first].position);
         glTexCoordPointer(2, GL_FLOAT, sizeof(DropVertex), &gVertices[4 * first].u);
         glDrawElements(GL_TRIANGLES, GLsizei(6 * count), GL_UNSIGNED_SHORT, gIndices.data() + 6 * first);
      }
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   }

   /// The camera's right and up vectors in the world, from the current model-view matrix.
   void cameraAxes(Point3F& right, Point3F& up)
   {
      MatrixF modelview;
      glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
      // GL's column-major matrix read as rows is the transpose: its columns are the camera's axes.
      right = modelview.getColumn(0);
      up = modelview.getColumn(2);
      right.normalizeSafe();
      up.normalizeSafe();
   }

   /// A texture a server names: only the game's own tree is read, other names silently not.
   TextureHandle loadTexture(const char* name)
   {
      if (!name || !name[0] || !ResourceManager::isValidWriteFileName(name))
         return TextureHandle();
      return TextureHandle(name, HeldMipTexture, false);
   }

   /// A displacement shared out by a drop's mass: a drop of no mass would be blown infinitely far, so
   /// wind and turbulence leave it where it is.
   Point3F perMass(const Point3F& displacement, F32 mass)
   {
      return mass != 0.0f ? displacement / mass : Point3F(0, 0, 0);
   }

   /// What is left of `distance` past whole box sizes: a box of no size holds its drops at its one
   /// place instead of dividing by zero.
   F32 wrapRest(F32 distance, F32 size)
   {
      return size != 0.0f ? std::fmod(distance, size) : 0.0f;
   }

   ShapeBase* clientCamera()
   {
      GameConnection* conn = GameConnection::getConnectionToServer();
      return conn ? conn->getCameraObject() : nullptr;
   }
}

//--- the datablock -------------------------------------------------------------------------------------

PrecipitationData::PrecipitationData()
{
   dropTexture = gStringTable->insert("");
   splashTexture = gStringTable->insert("");
}

void PrecipitationData::declareFields()
{
   Parent::declareFields();
   addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, PrecipitationData));
   addField("dropTexture", TypeFilename, Offset(dropTexture, PrecipitationData));
   addField("splashTexture", TypeFilename, Offset(splashTexture, PrecipitationData));
   addField("dropSize", TypeF32, Offset(dropSize, PrecipitationData));
   addField("splashSize", TypeF32, Offset(splashSize, PrecipitationData));
   addField("splashMS", TypeS32, Offset(splashMS, PrecipitationData));
   addField("useTrueBillboards", TypeBool, Offset(useTrueBillboards, PrecipitationData));
}

bool PrecipitationData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (!soundProfile && soundProfileId != 0)
   {
      soundProfile = dynamic_cast<AudioProfile*>(Sim::findObjectById(SimObjectId(soundProfileId)));
      if (!soundProfile)
         Con::errorf("Error, unable to load sound profile for precipitation datablock");
   }
   return true;
}

void PrecipitationData::packData(BitStream* stream)
{
   Parent::packData(stream);
   GameBase::writeDataBlockId(stream, soundProfile);
   stream->writeString(dropTexture ? dropTexture : "");
   stream->writeString(splashTexture ? splashTexture : "");
   stream->write(dropSize);
   stream->write(splashSize);
   stream->write(splashMS);
   stream->writeFlag(useTrueBillboards);
}

void PrecipitationData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   SimObjectId soundId = 0;
   GameBase::readDataBlockId(stream, &soundId);
   char name[256];
   stream->readString(name);
   dropTexture = gStringTable->insert(name);
   stream->readString(name);
   splashTexture = gStringTable->insert(name);
   F32 drop = 0.5f, splash = 0.5f;
   S32 ms = 250;
   stream->read(&drop);
   stream->read(&splash);
   stream->read(&ms);
   useTrueBillboards = stream->readFlag();
   if (!stream->isValid())
      return;
   soundProfileId = S32(soundId);
   dropSize = drop;
   splashSize = splash;
   splashMS = ms;
}

//--- the object ----------------------------------------------------------------------------------------

Precipitation::Precipitation()
{
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= ProjectileObjectType;
}

Precipitation::~Precipitation()
{
   deleteDrops();
}

void Precipitation::declareFields()
{
   Parent::declareFields();
   addGroup("Movement");
   addField("minSpeed", TypeF32, Offset(mMinSpeed, Precipitation));
   addField("maxSpeed", TypeF32, Offset(mMaxSpeed, Precipitation));
   addField("minMass", TypeF32, Offset(mMinMass, Precipitation));
   addField("maxMass", TypeF32, Offset(mMaxMass, Precipitation));
   endGroup("Movement");
   addGroup("Turbulence");
   addField("maxTurbulence", TypeF32, Offset(mMaxTurbulence, Precipitation));
   addField("turbulenceSpeed", TypeF32, Offset(mTurbulenceSpeed, Precipitation));
   addField("rotateWithCamVel", TypeBool, Offset(mRotateWithCamVel, Precipitation));
   addField("useTurbulence", TypeBool, Offset(mUseTurbulence, Precipitation));
   endGroup("Turbulence");
   addField("numDrops", TypeS32, Offset(mNumDrops, Precipitation));
   addField("boxWidth", TypeF32, Offset(mBoxWidth, Precipitation));
   addField("boxHeight", TypeF32, Offset(mBoxHeight, Precipitation));
   addField("doCollision", TypeBool, Offset(mDoCollision, Precipitation));
}

bool Precipitation::onAdd()
{
   if (!Parent::onAdd())
      return false;
   mObjBox = Box3F(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
   if (isGhost())
   {
      if (mPrecipData && mPrecipData->soundProfile)
         mAudioHandle = alxPlayProfile(mPrecipData->soundProfile, &getTransform());
      resizeDropList();
      // A texture missing while the client may still ask for it fails the add, so that it is.
      const U32 mark = NetConnection::missingFilesMark();
      loadTextures();
      if ((!mDropHandle || !mSplashHandle) && NetConnection::lacksFilesSince(mark))
         return false;
   }
   updateWorldBox();
   addToScene();
   return true;
}

void Precipitation::onRemove()
{
   removeFromScene();
   Parent::onRemove();
   if (mAudioHandle != NULL_AUDIOHANDLE)
      alxStop(mAudioHandle);
   mAudioHandle = NULL_AUDIOHANDLE;
   deleteDrops();
}

void Precipitation::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (isGhost())
      resizeDropList();
   markDirty(FieldsMask);
}

bool Precipitation::onNewDataBlock(GameBaseData* dataBlock)
{
   mPrecipData = dynamic_cast<PrecipitationData*>(dataBlock);
   if (!mPrecipData || !Parent::onNewDataBlock(dataBlock))
      return false;
   // A ghost's first update comes before its add, which loads the textures when files are asked for.
   if (isGhost() && isProperlyAdded())
      loadTextures();
   scriptOnNewDataBlock();
   return true;
}

void Precipitation::loadTextures()
{
   if (!mPrecipData)
      return;
   mDropHandle = loadTexture(mPrecipData->dropTexture);
   mSplashHandle = loadTexture(mPrecipData->splashTexture);
}

//--- intensity -----------------------------------------------------------------------------------------

void Precipitation::setPercentage(F32 percentage)
{
   mPercentage = percentage;
   if (!isGhost())
      markDirty(PercentMask);
}

void Precipitation::modifyStorm(F32 percentage, S32 ms)
{
   mStormEndPercentage = std::clamp(percentage, 0.0f, 1.0f);
   mStormDuration = ms;
   if (!isGhost())
   {
      markDirty(StormChangeMask);
      return;
   }
   mStormStart = Platform::getVirtualMilliseconds();
   mStormStartPercentage = mPercentage;
   mStormActive = true;
}

U32 Precipitation::getDropCount() const
{
   U32 count = 0;
   for (const PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
      count++;
   return count;
}

void Precipitation::resizeDropList()
{
   const char* text = Con::getVariable("$pref::precipitationDensity");
   const F32 density = text && text[0] ? F32(std::atof(text)) : 1.0f;
   const F32 wanted = F32(mNumDrops) * mPercentage * density;
   // Below 0 (or no number) no drops; beyond an S32 the whole part has no value of that width. The
   // client's total of drops bounds the list.
   const S32 count = !(wanted > 0.0f) ? 0 : wanted < 2147483648.0f ? S32(wanted) : 2147483647;

   PrecipitationDrop** link = &mDropHead;
   S32 kept = 0;
   while (*link && kept < count)
   {
      link = &(*link)->next;
      kept++;
   }
   while (PrecipitationDrop* drop = *link)
   {
      *link = drop->next;
      destroySplash(drop);
      delete drop;
      ContentBudget::give(ContentBudget::PrecipitationDrops, isGhost());
   }
   // Many objects together are held to the total of all drops, whatever each one asks.
   for (; kept < count && ContentBudget::take(ContentBudget::PrecipitationDrops, isGhost()); kept++)
   {
      PrecipitationDrop* drop = new PrecipitationDrop;
      spawnDropInBox(drop);
      *link = drop;
      link = &drop->next;
   }
}

void Precipitation::deleteDrops()
{
   while (PrecipitationDrop* drop = mDropHead)
   {
      mDropHead = drop->next;
      delete drop;
      ContentBudget::give(ContentBudget::PrecipitationDrops, isGhost());
   }
   mSplashHead = nullptr;
}

//--- the drops -----------------------------------------------------------------------------------------

Point3F Precipitation::getWind() const
{
   const Sky* sky = gClientSceneGraph ? dynamic_cast<const Sky*>(gClientSceneGraph->getCurrentSky()) : nullptr;
   if (!sky || !sky->windEffectPrecipitation)
      return Point3F(0, 0, 0);
   // The drops move with the wind every step: one that is no number would make them so.
   Point3F wind = -sky->getWindVelocity();
   holdVelocity(wind);
   return wind;
}

void Precipitation::spawnDrop(PrecipitationDrop* drop)
{
   PROFILE_SCOPE("PrecipSpawnDrop");
   drop->velocity = mMinSpeed + Platform::getRandom() * (mMaxSpeed - mMinSpeed);
   drop->position.x = Platform::getRandom() * mBoxWidth - mBoxWidth / 2;
   drop->position.y = Platform::getRandom() * mBoxWidth - mBoxWidth / 2;
   drop->frame = U32(Platform::getRandom() * 15.5f);
   drop->falling = true;
   drop->time = Platform::getRandom() * DropTwoPi;
   drop->mass = mMinMass + Platform::getRandom() * (mMaxMass - mMinMass);
}

void Precipitation::spawnDropInBox(PrecipitationDrop* drop)
{
   spawnDrop(drop);
   drop->position.z = Platform::getRandom() * mBoxHeight - mBoxHeight / 2;
}

void Precipitation::findDropCutoff(PrecipitationDrop* drop)
{
   PROFILE_SCOPE("PrecipFindDropCutoff");
   drop->cutoff.set(0, 0, -1000);
   drop->falling = true;
   if (!mDoCollision)
      return;
   Point3F direction = perMass(getWind(), drop->mass) - Point3F(0, 0, drop->velocity);
   direction.normalizeSafe();
   smCutoffRays++;
   RayInfo info;
   Container* container = getContainer() ? getContainer() : &gClientContainer;
   if (container->castRay(drop->position - direction * 500.0f, drop->position + direction * 100.0f, CutoffMask, &info))
      drop->cutoff = info.point;
   drop->falling = drop->position.z > drop->cutoff.z;
}

void Precipitation::createSplash(PrecipitationDrop* drop)
{
   PROFILE_SCOPE("PrecipCreateSplash");
   if (drop != mSplashHead && !drop->nextSplash && !drop->prevSplash)
   {
      drop->nextSplash = mSplashHead;
      if (mSplashHead)
         mSplashHead->prevSplash = drop;
      mSplashHead = drop;
   }
   drop->splashStart = Platform::getVirtualMilliseconds();
}

void Precipitation::destroySplash(PrecipitationDrop* drop)
{
   PROFILE_SCOPE("PrecipDestroySplash");
   if (drop == mSplashHead)
      mSplashHead = drop->nextSplash;
   if (drop->nextSplash)
      drop->nextSplash->prevSplash = drop->prevSplash;
   if (drop->prevSplash)
      drop->prevSplash->nextSplash = drop->nextSplash;
   drop->nextSplash = drop->prevSplash = nullptr;
}

void Precipitation::processTick(const Move* move)
{
   Parent::processTick(move);
   if (!isGhost())
      return;
   ShapeBase* camera = clientCamera();
   if (!camera)
      return;
   MatrixF eye;
   camera->getEyeTransform(&eye);
   Point3F view = eye.getColumn(1);
   view.normalizeSafe();
   simulate(eye.getPosition(), view, camera->getCameraFov());
}

void Precipitation::simulate(const Point3F& camera, const Point3F& view, F32 fovDegrees)
{
   PROFILE_SCOPE("PrecipProcess");
   const U32 now = Platform::getVirtualMilliseconds();
   if (mStormActive)
   {
      // A storm of no time ends at once rather than dividing by zero.
      const F32 t = mStormDuration != 0 ? F32(now - mStormStart) / F32(mStormDuration) : 1.0f;
      if (t >= 1.0f)
      {
         mPercentage = mStormEndPercentage;
         mStormActive = false;
      }
      else
         mPercentage = (1.0f - t) * mStormStartPercentage + t * mStormEndPercentage;
      resizeDropList();
   }

   const Point3F half(mBoxWidth / 2, mBoxWidth / 2, mBoxHeight / 2);
   const Point3F shift(view.x * mBoxWidth / 4, view.y * mBoxWidth / 4, view.z * mBoxHeight / 4);
   const Point3F boxMin = camera - half + shift;
   const Point3F boxMax = camera + half + shift;
   // Not a cosine: a drop is drawn when it lies more than fov / 180 units ahead of the camera along
   // the view, which keeps the picture's corners full of rain.
   const F32 fovDot = fovDegrees / 180.0f;
   const bool splashes = bool(mSplashHandle);
   const Point3F wind = getWind();

   for (PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
   {
      if (mUseTurbulence)
         drop->time += mTurbulenceSpeed;
      Point3F& p = drop->position;
      const Point3F drift = perMass(wind, drop->mass);
      p += drift;
      p.z -= drop->velocity;

      bool wrapped = false;
      if (p.x < boxMin.x)
         p.x = mBoxWidth - wrapRest(boxMin.x - p.x, mBoxWidth) + boxMin.x, wrapped = true;
      else if (p.x > boxMax.x)
         p.x = boxMax.x - (mBoxWidth - wrapRest(p.x - boxMin.x, mBoxWidth)), wrapped = true;
      if (p.y < boxMin.y)
         p.y = mBoxWidth - wrapRest(boxMin.y - p.y, mBoxWidth) + boxMin.y, wrapped = true;
      else if (p.y > boxMax.y)
         p.y = boxMax.y - (mBoxWidth - wrapRest(p.y - boxMin.y, mBoxWidth)), wrapped = true;
      if (p.z < boxMin.z)
      {
         const F32 below = boxMin.z - p.z;
         spawnDrop(drop);
         // Offset from the box's corner: a drop that lands past the min side wraps in across the
         // box on the next tick, so the drops stay spread evenly over it.
         p.x += boxMin.x;
         p.y += boxMin.y;
         p.z = mBoxHeight - wrapRest(below, mBoxHeight) + boxMin.z;
         findDropCutoff(drop);
      }
      else if (p.z > boxMax.z)
      {
         p.z = boxMax.z - (mBoxHeight - wrapRest(p.z - boxMin.z, mBoxHeight));
         findDropCutoff(drop);
      }
      else if (wrapped)
         findDropCutoff(drop);

      if (drop->falling && p.z < drop->cutoff.z)
      {
         drop->falling = false;
         p -= drift;
         p.z += drop->velocity;
         if (splashes)
            createSplash(drop);
      }

      drop->visible = drop->falling && mDot(p - camera, view) > fovDot;
      drop->renderPosition = p;
   }

   for (PrecipitationDrop* drop = mSplashHead; drop;)
   {
      PrecipitationDrop* next = drop->nextSplash;
      const F32 t =
         mPrecipData && mPrecipData->splashMS > 0 ? F32(now - drop->splashStart) / F32(mPrecipData->splashMS) : 1.0f;
      if (t >= 1.0f)
         destroySplash(drop);
      else
         drop->splashFrame = std::min(U32(t * 4.0f), 3u);
      drop = next;
   }
}

void Precipitation::interpolateBetweenTicks(F32 delta)
{
   PROFILE_SCOPE("PrecipInterpolate");
   Parent::interpolateBetweenTicks(delta);
   if (!isGhost())
      return;
   const F32 dt = 1.0f - delta;
   const Point3F wind = getWind();
   for (PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
   {
      if (!drop->visible)
         continue;
      Point3F offset = wind * dt;
      if (mUseTurbulence)
      {
         const F32 a = drop->time + dt * mTurbulenceSpeed;
         offset += Point3F(std::sin(a), std::cos(a), 0.0f) * mMaxTurbulence;
      }
      drop->renderPosition = drop->position + perMass(offset, drop->mass);
      drop->renderPosition.z -= dt * drop->velocity;
   }
}

//--- drawing -------------------------------------------------------------------------------------------

bool Precipitation::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (state->isObjectRendered(this))
   {
      state->insertObjectImage(this, true, SceneRenderImage::SortLast);
   }
   if (mPrecipData && mPrecipData->soundProfile && !alxIsPlaying(mAudioHandle))
      mAudioHandle = alxPlayProfile(mPrecipData->soundProfile, &getTransform());
   return false;
}

void Precipitation::renderObject(SceneState* state, SceneRenderImage*)
{
   PROFILE_SCOPE("PrecipRender");
   if (!mPrecipData)
      return;
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   renderDrops(state);
   renderSplashes(state);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dgl::setViewport(viewport);
}

void Precipitation::renderDrops(SceneState* state)
{
   PROFILE_SCOPE("PrecipRenderPrecip");
   const Point3F camera = state->getCameraPosition();
   Point3F cameraRight, cameraUp;
   cameraAxes(cameraRight, cameraUp);
   ShapeBase* cameraObject = clientCamera();
   const Point3F cameraVelocity = cameraObject ? cameraObject->getVelocity() : Point3F(0, 0, 0);
   const Point3F wind = getWind();

   gVertices.clear();
   gIndices.clear();
   F32 uv[4][2];
   for (const PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
   {
      if (!drop->visible)
         continue;
      const Point3F& p = drop->renderPosition;
      Point3F right = cameraRight, up = cameraUp;
      if (!mPrecipData->useTrueBillboards)
      {
         Point3F toCamera = camera - p;
         const F32 distance = toCamera.len();
         toCamera.normalizeSafe();
         Point3F v = perMass(wind, drop->mass);
         if (mRotateWithCamVel && !cameraVelocity.isZero())
            v -= cameraVelocity * 0.3f / std::max(distance, 2.0f);
         v.z -= drop->velocity;
         v.normalizeSafe();
         right = mCross(-v, toCamera);
         right.normalizeSafe();
         up = mCross(toCamera, right) * 0.5f - v * 0.5f;
         up.normalizeSafe();
      }
      gridFrame(drop->frame, 4, uv);
      appendQuad(p, right * mPrecipData->dropSize, up * mPrecipData->dropSize, uv);
   }
   if (gIndices.empty())
      return;
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDepthMask(GL_FALSE);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glColor3f(1.0f, 1.0f, 1.0f);
   drawQuads(mDropHandle);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
}

void Precipitation::renderSplashes(SceneState*)
{
   PROFILE_SCOPE("PrecipRenderSplash");
   if (!mSplashHandle || !mSplashHead)
      return;
   Point3F right, up;
   cameraAxes(right, up);
   right *= mPrecipData->splashSize;
   up *= mPrecipData->splashSize;
   gVertices.clear();
   gIndices.clear();
   F32 uv[4][2];
   for (const PrecipitationDrop* drop = mSplashHead; drop; drop = drop->nextSplash)
   {
      gridFrame(drop->splashFrame, 2, uv);
      appendQuad(drop->cutoff, right, up, uv);
   }
   // Blended with the function the drops (or whatever drew before) left set.
   glEnable(GL_BLEND);
   glDepthMask(GL_FALSE);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glColor3f(1.0f, 1.0f, 1.0f);
   drawQuads(mSplashHandle);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
}

//--- the wire ------------------------------------------------------------------------------------------

U32 Precipitation::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & FieldsMask))
   {
      stream->write(mNumDrops);
      for (F32 value :
           { mMinSpeed, mMaxSpeed, mBoxWidth, mBoxHeight, mMinMass, mMaxMass, mMaxTurbulence, mTurbulenceSpeed })
         stream->write(value);
      stream->writeFlag(mUseTurbulence);
      stream->writeFlag(mRotateWithCamVel);
      stream->writeFlag(mDoCollision);
   }
   if (stream->writeFlag(mask & PercentMask))
      stream->write(mPercentage);
   // A first update carries the present percentage: no storm replays on a newcomer.
   if (stream->writeFlag((mask & StormChangeMask) && !(mask & ~(FieldsMask | PercentMask | StormChangeMask))))
   {
      stream->write(mStormEndPercentage);
      stream->write(mStormDuration);
   }
   return 0;
}

void Precipitation::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   const S32 before = truncatedDropProduct(mNumDrops, mPercentage);
   if (stream->readFlag())
   {
      S32 numDrops = 0;
      F32 values[8];
      stream->read(&numDrops);
      for (F32& value : values)
         stream->read(&value);
      const bool useTurbulence = stream->readFlag();
      const bool rotate = stream->readFlag();
      const bool collide = stream->readFlag();
      if (!stream->isValid())
         return;
      mNumDrops = numDrops;
      mMinSpeed = values[0], mMaxSpeed = values[1], mBoxWidth = values[2], mBoxHeight = values[3];
      mMinMass = values[4], mMaxMass = values[5], mMaxTurbulence = values[6], mTurbulenceSpeed = values[7];
      mUseTurbulence = useTurbulence;
      mRotateWithCamVel = rotate;
      mDoCollision = collide;
   }
   if (stream->readFlag())
   {
      F32 percentage = 1.0f;
      stream->read(&percentage);
      if (!stream->isValid())
         return;
      // Taken as sent: the drop count holds one that is no number at no drops.
      mPercentage = percentage;
   }
   if (stream->readFlag())
   {
      F32 percentage = 0.0f;
      S32 ms = 0;
      stream->read(&percentage);
      stream->read(&ms);
      if (!stream->isValid())
         return;
      modifyStorm(percentage, ms);
   }
   if (isProperlyAdded() && truncatedDropProduct(mNumDrops, mPercentage) != before)
      resizeDropList();
}

//--- script methods ------------------------------------------------------------------------------------

ConsoleMethod(Precipitation, setPercentage, void, 3, 3, "precipitation.setPercentage(percentage <0.0 to 1.0>)")
{
   object->setPercentage(F32(std::atof(argv[2])));
}

ConsoleMethod(Precipitation, modifyStorm, void, 4, 4, "precipitation.modifyStorm(Percentage <0 to 1>, Time<sec>)")
{
   const F32 percentage = F32(std::atof(argv[2]));
   const F64 ms = std::atof(argv[3]) * 1000.0;
   // A time that is no number has no whole milliseconds to convert to (taken as none), and one past
   // an S32 is held at its ends rather than overflowing.
   object->modifyStorm(percentage, std::isnan(ms) ? 0 : S32(std::clamp(ms, -2147483648.0, 2147483647.0)));
}
