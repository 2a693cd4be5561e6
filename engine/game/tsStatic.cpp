// Static shape instances: loading and detail discovery, the ghost update, collision and drawing.
//
// Ghost update (every update): the transform (16 F32, row-major), the scale (three F32), the shape
// name (string, at most 255); flag first update: flags receiveSunLight,
// useAdaptiveSelfIllumination, useCustomAmbientLighting, customAmbientSelfIllumination;
// customAmbientLighting (four U8); flags receiveLMLighting, useLightingOcclusion; light-ghost count
// (3 bits, at most 7) and that many ghost indices.
#include "game/tsStatic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "game/shapeBase.h"
#include "game/shapeHull.h"
#include "lighting/lightManager.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/collision.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_NETOBJECT_V1(TSStatic);

namespace
{
   const S32 StaticLightCountBits = 3;

   bool detailNameContainsNoCase(const char* text, const char* part)
   {
      char lower[256];
      Str::format(lower, sizeof(lower), "%s", text ? text : "");
      for (char* c = lower; *c; c++)
         *c = char(std::tolower(U8(*c)));
      return std::strstr(lower, part) != nullptr;
   }

   /// Shared by every hull: getTransform hands out a reference to it.
   MatrixF gStaticHullTransform;
}

TSStatic::TSStatic()
{
   mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType | ShadowReceiverObjectType;
   mNetFlags |= ScopeAlways | Ghostable;
   // Lit by its own lighting fields rather than the environment's ambient.
   mUseEnvironmentAmbient = false;
   mConvexList = new Convex;
}

TSStatic::~TSStatic()
{
   delete mConvexList;
   delete mShapeInstance;
}

void TSStatic::declareFields()
{
   Parent::declareFields();
   addGroup("Media");
   addField("shapeName", TypeFilename, Offset(mShapeName, TSStatic));
   endGroup("Media");
   addGroup("Lighting");
   addField("receiveSunLight", TypeBool, Offset(mReceiveSunLight, TSStatic));
   addField("receiveLMLighting", TypeBool, Offset(mReceiveLMLighting, TSStatic));
   addField("useAdaptiveSelfIllumination", TypeBool, Offset(mUseAdaptiveSelfIllumination, TSStatic));
   addField("useCustomAmbientLighting", TypeBool, Offset(mUseCustomAmbientLighting, TSStatic));
   addField("customAmbientSelfIllumination", TypeBool, Offset(mCustomAmbientSelfIllumination, TSStatic));
   addField("customAmbientLighting", TypeColorF, Offset(mCustomAmbientLighting, TSStatic));
   addField("lightGroupName", TypeString, Offset(mLightGroupName, TSStatic));
   addField("useLightingOcclusion", TypeBool, Offset(mUseLightingOcclusion, TSStatic));
   endGroup("Lighting");
}

void TSStatic::setShapeName(const char* name)
{
   mShapeName = gStringTable->insert(name ? name : "");
}

bool TSStatic::onAdd()
{
   if (!Parent::onAdd())
      return false;
   const char* name = getShapeName();
   if (!name[0])
   {
      Con::errorf("TSStatic::onAdd: no shape name!");
      return false;
   }
   mShapeHash = StringTable::hashString(name);
   // The name may come from a server: it stays inside the content tree.
   mShape = static_cast<ResourceObject*>(nullptr);
   if (std::strlen(name) <= MaxNameLength && ResourceManager::isValidWriteFileName(name) && gResourceManager)
      mShape = gResourceManager->load(name, false);
   if (mShape.isNull())
   {
      Con::errorf("TSStatic::onAdd: unable to load shape: %s", name);
      return false;
   }
   TSShape* shape = mShape;
   // Failing lets the client ask the server for the textures rather than draw the shape white.
   if (isGhost() && NetConnection::requireFilesFlag && TextureManager::isCreated() &&
       !ShapeBaseData::hasMaterials(mShape))
      return false;

   mObjBox = shape->bounds;
   updateWorldBox();
   setRenderTransform(mObjToWorld);
   delete mShapeInstance;
   mShapeInstance = new TSShapeInstance(mShape, isGhost());

   mCollisionDetails.clear();
   mLOSDetails.clear();
   char buffer[64];
   for (S32 i = 0; i < S32(shape->details.size()); i++)
   {
      if (!detailNameContainsNoCase(shape->getName(shape->details[i].nameIndex), "collision-"))
         continue;
      mCollisionDetails.push_back(i);
      Str::format(buffer, sizeof(buffer), "LOS-%d", i + 9);
      const S32 los = shape->findDetail(shape->findName(buffer));
      mLOSDetails.push_back(los != -1 ? los : i);
   }
   for (S32 i = 0; i < S32(shape->details.size()); i++)
   {
      if (!detailNameContainsNoCase(shape->getName(shape->details[i].nameIndex), "los-"))
         continue;
      if (std::find(mLOSDetails.begin(), mLOSDetails.end(), i) == mLOSDetails.end())
         mLOSDetails.push_back(i);
   }
   for (S32 detail : mCollisionDetails)
      shape->getAccelerator(detail);
   addToScene();
   return true;
}

void TSStatic::onRemove()
{
   mConvexList->nukeList();
   removeFromScene();
   delete mShapeInstance;
   mShapeInstance = nullptr;
   Parent::onRemove();
}

void TSStatic::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (!isGhost())
      markDirty(0xFFFFFFFF);
}

void TSStatic::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   setRenderTransform(mat);
}

//--- the ghost update ------------------------------------------------------------------------------

U32 TSStatic::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   for (F32 v : getTransform().m)
      stream->write(v);
   const Point3F& scale = getScale();
   stream->write(scale.x);
   stream->write(scale.y);
   stream->write(scale.z);
   stream->writeString(getShapeName(), MaxNameLength);
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->writeFlag(mReceiveSunLight);
      stream->writeFlag(mUseAdaptiveSelfIllumination);
      stream->writeFlag(mUseCustomAmbientLighting);
      stream->writeFlag(mCustomAmbientSelfIllumination);
      stream->write(mCustomAmbientLighting);
      stream->writeFlag(mReceiveLMLighting);
      stream->writeFlag(mUseLightingOcclusion);
      if (!isGhost())
         collectLightGhostIndices(conn);
      const U32 count = std::min(U32(mLightGhostIndices.size()), MaxLightGhosts);
      stream->writeInt(S32(count), StaticLightCountBits);
      for (U32 i = 0; i < count; i++)
         stream->writeInt(mLightGhostIndices[i], NetConnection::GhostIdBitSize);
   }
   return retMask;
}

void TSStatic::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   MatrixF mat(true);
   for (F32& v : mat.m)
      stream->read(&v);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   char name[256];
   stream->readString(name);
   if (!stream->isValid())
      return;
   setScale(scale);
   setTransform(mat);
   setShapeName(name);
   if (stream->readFlag())
   {
      mReceiveSunLight = stream->readFlag();
      mUseAdaptiveSelfIllumination = stream->readFlag();
      mUseCustomAmbientLighting = stream->readFlag();
      mCustomAmbientSelfIllumination = stream->readFlag();
      U8 rgba[4];
      for (U8& c : rgba)
         stream->read(&c);
      mCustomAmbientLighting = ColorF(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
      mReceiveLMLighting = stream->readFlag();
      mUseLightingOcclusion = stream->readFlag();
      mLightGhostIndices.clear();
      const U32 count = U32(stream->readInt(StaticLightCountBits));
      for (U32 i = 0; i < count && stream->isValid(); i++)
         mLightGhostIndices.push_back(stream->readInt(NetConnection::GhostIdBitSize));
   }
}

//--- collision -------------------------------------------------------------------------------------

bool TSStatic::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (!mShapeInstance)
      return false;
   if (!mShapeInstance->castRayNearest(start, end, info, mLOSDetails))
      return false;
   info->object = this;
   return true;
}

bool TSStatic::fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&)
{
   if (!mShapeInstance)
      return false;
   list->setObjectTransform(&mObjToWorld, mObjScale);
   list->setCurrentObject(this);
   for (S32 detail : mCollisionDetails)
   {
      mShapeInstance->animate(detail);
      mShapeInstance->fillPolyList(list, detail);
   }
   return !mCollisionDetails.empty();
}

void TSStatic::buildConvex(const Box3F& box, Convex* convex)
{
   if (!mShapeInstance)
      return;
   mConvexList->collectGarbage();
   Box3F local = box;
   mWorldToObj.mul(local);
   const Point3F scale = getInvertibleScale();
   for (U32 axis = 0; axis < 3; axis++)
   {
      local.min[axis] /= scale[axis];
      local.max[axis] /= scale[axis];
   }
   if (!local.isOverlapped(mObjBox))
      return;
   for (S32 i = 0; i < S32(mCollisionDetails.size()); i++)
   {
      const TSShape::ConvexHullAccelerator* hull = mShape->getAccelerator(mCollisionDetails[i]);
      if (!hull || hull->vertexCount <= 0 || ShapeHull::isListed<TSStaticConvex>(convex, TSStaticConvexType, this, i))
         continue;
      TSStaticConvex* piece = new TSStaticConvex;
      piece->mObject = this;
      piece->pStatic = this;
      piece->hullId = i;
      piece->box = mObjBox;
      piece->nodeTransform = ShapeHull::findNodeTransform(mShapeInstance, mCollisionDetails[i]);
      mConvexList->registerObject(piece);
      convex->addToWorkingList(piece);
   }
}

const TSShape::ConvexHullAccelerator* TSStaticConvex::getHull() const
{
   return ShapeHull::accelerator(ShapeHull::shapeOf(pStatic->mShape, mCastFrom, mShape),
                                 pStatic->mCollisionDetails[hullId]);
}

const MatrixF& TSStaticConvex::getTransform() const
{
   if (!nodeTransform)
      return pStatic->getTransform();
   gStaticHullTransform.mul(pStatic->getTransform(), *nodeTransform);
   return gStaticHullTransform;
}

Box3F TSStaticConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale) const
{
   Box3F scaled(box.min * scale, box.max * scale);
   mat.mul(scaled);
   return scaled;
}

Box3F TSStaticConvex::getBoundingBox() const
{
   return getBoundingBox(pStatic->getTransform(), pStatic->getScale());
}

Point3F TSStaticConvex::support(const VectorF& direction) const
{
   // Held: what getHull would give again, the query changing nothing it reads.
   const TSShape::ConvexHullAccelerator* hull = mHeldHull ? mHeldHull : getHull();
   const S32 index = ShapeHull::supportIndex(hull, direction);
   return index < 0 ? Point3F(0.0f, 0.0f, 0.0f) : hull->vertexList[index];
}

void TSStaticConvex::getFeatures(const MatrixF& toWorld, const VectorF& direction, ConvexFeature* feature)
{
   ShapeHull::getFeatures(getHull(), toWorld, direction, pStatic, feature);
}

void TSStaticConvex::getPolyList(AbstractPolyList* list)
{
   list->setObjectTransform(&pStatic->getTransform(), pStatic->getScale());
   list->setCurrentObject(pStatic);
   const S32 detail = pStatic->mCollisionDetails[hullId];
   pStatic->mShapeInstance->animate(detail);
   pStatic->mShapeInstance->fillPolyList(list, detail);
}

//--- drawing ---------------------------------------------------------------------------------------

bool TSStatic::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!mShapeInstance || !state->isObjectRendered(this))
      return false;
   const Point3F camera = state->getCameraPosition();
   const Point3F position = getRenderPosition();
   const F32 dist = std::max((position - camera).len(), 0.01f);
   if (state->getHazeAndFog(dist, position.z - camera.z) > 0.99f)
      return false;
   const Point3F scale = getInvertibleScale();
   const F32 invScale = 1.0f / std::max(scale.x, std::max(scale.y, scale.z));
   mShapeDetail.selectPotential(mShapeInstance, dist, invScale);
   if (mShapeInstance->getCurrentDetail() < 0)
      return false;
   if (mShapeInstance->hasSolid())
   {
      SceneRenderImage* image = state->insertObjectImage(this, false, SceneRenderImage::SortNormal);
      image->textureSortKey = mShapeHash;
   }
   if (mShapeInstance->hasTranslucency())
   {
      SceneRenderImage* image = state->insertObjectImage(this, true, SceneRenderImage::SortPoint);
      image->textureSortKey = mShapeHash;
      state->setImageRefPoint(this, image);
   }
   return false;
}

void TSStatic::renderObject(SceneState* state, SceneRenderImage* image)
{
   PROFILE_SCOPE("TSStatic_renderObject");
   if (!mShapeInstance || !mShapeDetail.selectCurrent(mShapeInstance))
      return;
   // As for game shapes: the passes' leftover GL state must not reach the objects drawn after.
   glPushAttrib(GL_ALL_ATTRIB_BITS);
   const RectI viewport = dgl::getViewport();
   LightManager* lights = LightManager::get(getSceneManager());
   if (lights)
      lights->vgSetupLights(this);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);

   const Point3F camera = state->getCameraPosition();
   const Point3F extent = mObjBox.max - mObjBox.min;
   const F32 size = (extent.x + extent.y + extent.z) / 3.0f;
   Point3F nearest;
   for (U32 axis = 0; axis < 3; axis++)
      nearest[axis] = std::clamp(camera[axis], mRenderWorldBox.min[axis], mRenderWorldBox.max[axis]);
   const F32 d = (nearest - camera).len();
   const bool small = d != 0.0f && dgl::projectRadius(d, size) * 0.04f < 0.0625f;
   if (small)
      TextureManager::useSmallTextures = true;

   glPushMatrix();
   dgl::multMatrix(getRenderTransform());
   glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
   // Without a scene environment map there is nothing to reflect.
   const TextureHandle& environment = state->getEnvironmentMap();
   mShapeInstance->setEnvironmentMap(environment, bool(environment), 1.0f);
   const Point3F position = getRenderPosition();
   const F32 dist = (position - camera).len();
   const ColorF& fogColor = state->getFogColor();
   TSShapeInstance::setupFog(state->getHazeAndFog(dist, position.z - camera.z),
                             Point3F(fogColor.red, fogColor.green, fogColor.blue));
   TSRenderState& rs = TSShapeInstance::smRenderState;
   rs.translucentOnly = image->isTranslucent;
   rs.nonTranslucentOnly = !image->isTranslucent;
   mShapeInstance->animate();
   mShapeInstance->render(&mObjScale);
   rs.translucentOnly = false;
   rs.nonTranslucentOnly = false;
   mShapeInstance->setEnvironmentMap(TextureHandle(), false, 1.0f);
   glPopMatrix();

   if (small)
      TextureManager::useSmallTextures = false;
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
   if (lights)
      lights->resetGLLights();
   glPopAttrib();
}
