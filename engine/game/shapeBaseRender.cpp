// Shape-based game objects in the scene render and in collision: render images, the lit draw with
// cloak and fade, ray casts and poly lists of the datablock's details, hull convexes, and the
// queue that reports contacts to scripts once per pair and timeout.
#include <algorithm>
#include <cstring>

#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "core/dataChunker.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "game/shapeHull.h"
#include "lighting/lightManager.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/collision.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   /// The cloak texture crawls: one step per cloaked draw.
   U32 gCloakU = 0;
   // Wraps at 127 where gCloakU wraps at 128. The two lengths share no factor, so the pair of
   // offsets repeats only after 128 * 127 = 16256 cloaked draws.
   U32 gCloakV = 0;

   /// Restores the shape renderer's screen error when the queueing call returns.
   struct ScreenErrorGuard
   {
      F32 saved = TSShapeInstance::smScreenError;
      ~ScreenErrorGuard() { TSShapeInstance::smScreenError = saved; }
   };

   // Callers pass the reciprocal to the detail selection: a shape scaled by (1, 2, 1) gives 2 and
   // selects with 0.5.
   F32 largestScale(const Point3F& scale)
   {
      return std::max(scale.x, std::max(scale.y, scale.z));
   }

   // Clamps the point to the box on each axis and measures to the result, so a point inside gives
   // exactly 0. With a box from 0 to 1 on each axis, (3, 0.5, 0.5) clamps to (1, 0.5, 0.5) and
   // gives 2.
   F32 distanceToBox(const Box3F& box, const Point3F& p)
   {
      Point3F nearest;
      for (U32 axis = 0; axis < 3; axis++)
         nearest[axis] = std::clamp(p[axis], box.min[axis], box.max[axis]);
      return (nearest - p).len();
   }

   /// A render image of a mounted image: which slot it draws.
   class ShapeImageRenderImage : public SceneRenderImage
   {
   public:
      U32 slot = 0;
   };

   /// The detail-selection distance and the fog of an object seen from the state's camera.
   void distanceAndFog(SceneState* state, SceneObject* object, F32* dist, F32* fog)
   {
      // The distance is held at 0.01 or more, so a camera sitting on the object's origin does not
      // yield zero. The fog also depends on how far the object lies above or below the camera.
      const Point3F camera = state->getCameraPosition();
      const Point3F position = object->getRenderPosition();
      *dist = std::max((position - camera).len(), 0.01f);
      *fog = state->getHazeAndFog(*dist, position.z - camera.z);
   }
}

//--- queueing and drawing ------------------------------------------------------------------------

bool ShapeBase::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   // The return value is false on every path, drawn or not; the result of this method is the set
   // of images inserted into the state.
   if (!takeRenderPass(state, stateKey))
      return false;
   if (mDamageState == Destroyed && mDataBlock && !mDataBlock->renderWhenDestroyed)
      return false;

   // The control object (and what it rides) draws at its finest detail.
   ScreenErrorGuard screenErrorGuard;
   // Used twice: it tightens the screen error here, and further down it exempts the shape from
   // being dropped for heavy fog.
   bool controlled = false;
   if (GameConnection* connection = GameConnection::getConnectionToServer())
   {
      ShapeBase* control = connection->getControlObject();
      controlled = control && (control == this || control->getObjectMount() == this);
      if (controlled)
         TSShapeInstance::smScreenError = 0.001f;
   }
   if (!state->isObjectRendered(this))
      return false;

   mLastRenderFrame = currentRenderFrame;
   F32 dist, fog;
   distanceAndFog(state, this, &dist, &fog);
   if (!mShapeInstance)
      return false;
   mShapeDetail.selectPotential(mShapeInstance, dist, 1.0f / largestScale(getInvertibleScale()));
   mShapeInstance->animate();
   // Leaving here also skips the mounted images, so a shape that is fogged out or has no detail to
   // draw takes what it carries with it.
   if ((fog > 0.99f && !controlled) || mShapeInstance->getCurrentDetail() < 0)
      return false;

   // A cloaked or fading shape queues no solid image, only a translucent one. With mFadeVal at 0.5
   // that single image has to draw the solid parts too, which is why renderObject turns off both
   // pass filters in that case.
   const bool plain = mCloakLevel == 0.0f && mFadeVal == 1.0f;
   for (U32 i = 0; i < MaxMountedImages; i++)
   {
      MountedImage& mounted = mMountedImageList[i];
      if (!mounted.dataBlock || !mounted.shapeInstance)
         continue;
      // An image held at the eye takes its detail by its own distance: by the carrier's, a weapon
      // changed its look as its carrier sat down (the eye nearer the carrier's origin).
      F32 imageDist = dist;
      if (isImageAtEye(i))
      {
         MatrixF at;
         getRenderImageTransform(i, &at);
         imageDist = std::max((at.getPosition() - state->getCameraPosition()).len(), 0.01f);
      }
      mounted.detail.selectPotential(mounted.shapeInstance, imageDist, 1.0f / largestScale(getInvertibleScale()));
      const U32 sortKey = U32(mounted.dataBlock->getId());
      if (plain && mounted.shapeInstance->hasSolid())
      {
         ShapeImageRenderImage* image = new ShapeImageRenderImage;
         image->obj = this;
         image->slot = i;
         image->isTranslucent = false;
         image->textureSortKey = sortKey;
         state->insertRenderImage(image);
      }
      if (!plain || mShapeInstance->hasTranslucency() || !isMounted())
      {
         ShapeImageRenderImage* image = new ShapeImageRenderImage;
         image->obj = this;
         image->slot = i;
         image->isTranslucent = true;
         image->sortType = SceneRenderImage::SortPoint;
         image->textureSortKey = sortKey;
         state->setImageRefPoint(this, image);
         state->insertRenderImage(image);
      }
   }

   if (plain && mShapeInstance->hasSolid())
   {
      SceneRenderImage* image = state->insertObjectImage(this, false, SceneRenderImage::SortNormal);
      // Shapes with the same skin and datablock get the same key. Without a skin the hash is 0 and
      // the key is the datablock id alone.
      image->textureSortKey = mSkinHash ^ U32(mDataBlock ? mDataBlock->getId() : 0);
   }
   // An unmounted shape always gets a translucent image: its shadow draws with it.
   if (!plain || mShapeInstance->hasTranslucency() || !isMounted())
   {
      SceneRenderImage* image = state->insertObjectImage(this, true, SceneRenderImage::SortPoint);
      image->textureSortKey = mSkinHash ^ U32(mDataBlock ? mDataBlock->getId() : 0);
      state->setImageRefPoint(this, image);
   }
   prepClassRenderData();
   return false;
}

// Sets up the state shared by all shape draws, hands over to renderMountedImage or renderImage
// according to the type of the image, then undoes the setup in reverse. A return added in the
// middle would leave the GL stacks and the static render state altered for the next object.
void ShapeBase::renderObject(SceneState* state, SceneRenderImage* image)
{
   PROFILE_SCOPE("ShapeBaseRenderObject");
   // The shape's passes leave texture units, lights and depth state as they last set them; the
   // objects drawn after (water among them) must start from the scene's own state.
   glPushAttrib(GL_ALL_ATTRIB_BITS);
   const RectI viewport = dgl::getViewport();
   LightManager* lights = LightManager::get(getSceneManager());
   if (lights)
      lights->vgSetupLights(this);
   // glPushAttrib does not save matrices, so the projection needs its own push, and the matching
   // pop below must again run in projection mode.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);

   const Point3F extent = mObjBox.max - mObjBox.min;
   const F32 size = (extent.x + extent.y + extent.z) / 3.0f;
   const F32 d = distanceToBox(mRenderWorldBox, state->getCameraPosition());
   // The size is the mean edge of the object box, and the test holds for a projected size under
   // 1.5625 (1/16 divided by 0.04). A camera inside the box has distance 0 and always gets the
   // full textures.
   const bool small = d != 0.0f && dgl::projectRadius(d, size) * 0.04f < 1.0f / 16.0f;
   if (small)
      TextureManager::useSmallTextures = true;

   // This state is static and read by whichever shape instance draws next, so it is put back to
   // its defaults after the draw.
   TSRenderState& rs = TSShapeInstance::smRenderState;
   if (mCloakLevel != 0.0f || mFadeVal != 1.0f)
   {
      rs.translucentOnly = false;
      rs.nonTranslucentOnly = false;
   }
   else
   {
      rs.translucentOnly = image->isTranslucent;
      rs.nonTranslucentOnly = !image->isTranslucent;
   }
   rs.fadeOn = mFadeVal != 1.0f;
   rs.fadeValue = mFadeVal;

   glMatrixMode(GL_MODELVIEW);
   if (dynamic_cast<ShapeImageRenderImage*>(image))
      renderMountedImage(state, image);
   else
      renderImage(state, image);

   rs.fadeOn = false;
   rs.fadeValue = 1.0f;
   rs.translucentOnly = false;
   rs.nonTranslucentOnly = false;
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

// Gives -1 for the image of the shape's own body, which is not a ShapeImageRenderImage, and for a
// slot out of range.
S32 ShapeBase::getRenderImageSlot(const SceneRenderImage* image)
{
   const ShapeImageRenderImage* imageImage = dynamic_cast<const ShapeImageRenderImage*>(image);
   return imageImage && imageImage->slot < MaxMountedImages ? S32(imageImage->slot) : -1;
}

void ShapeBase::renderMountedImage(SceneState* state, SceneRenderImage* image)
{
   PROFILE_SCOPE("ShapeBaseRenderMounted");
   const ShapeImageRenderImage* imageImage = dynamic_cast<ShapeImageRenderImage*>(image);
   if (!imageImage || imageImage->slot >= MaxMountedImages)
      return;
   MountedImage& mounted = mMountedImageList[imageImage->slot];
   TSShapeInstance* instance = mounted.shapeInstance;
   // The detail was chosen per slot in queueRenderImages. The slot is looked up afresh here, so an
   // image removed since then draws nothing.
   if (!mounted.dataBlock || !instance || !mounted.detail.selectCurrent(instance))
      return;
   F32 dist, fog;
   distanceAndFog(state, this, &dist, &fog);
   glPushMatrix();
   MatrixF at;
   getRenderImageTransform(imageImage->slot, &at);
   dgl::multMatrix(at);
   if (mounted.dataBlock->cloakable && mCloakLevel != 0.0f)
   {
      // Full cloak still leaves an alpha of 0.15, and a level of 0.5 gives 0.5 * 0.85 + 0.15 =
      // 0.575. An image whose datablock is not cloakable takes the other branch and stays opaque
      // on a cloaked carrier.
      const F32 alpha = (1.0f - mCloakLevel) * 0.85f + 0.15f;
      instance->setAlphaAlways(alpha < 0.99f, alpha);
   }
   else
      instance->setAlphaAlways(false, 1.0f);
   if (mCloakLevel == 0.0f && mounted.dataBlock->emap && smEnvironmentMaps && state->getEnvironmentMap())
      instance->setEnvironmentMap(state->getEnvironmentMap(), true, 1.0f);
   TSShapeInstance::setupFog(fog,
                             Point3F(state->getFogColor().red, state->getFogColor().green, state->getFogColor().blue));
   instance->animate();
   instance->render();
   // The environment map and alpha are set on the instance and would last into its next draw, so
   // both are cleared after rendering.
   instance->setEnvironmentMap(TextureHandle(), false, 1.0f);
   instance->setAlphaAlways(false, 1.0f);
   glPopMatrix();
}

void ShapeBase::renderImage(SceneState* state, SceneRenderImage* image)
{
   if (!mShapeInstance || !mShapeDetail.selectCurrent(mShapeInstance))
      return;
   F32 dist, fog;
   distanceAndFog(state, this, &dist, &fog);
   {
      PROFILE_SCOPE("ShapeBaseRenderPrimary");
      glPushMatrix();
      dgl::multMatrix(getRenderTransform());
      glScalef(mObjScale.x, mObjScale.y, mObjScale.z);

      const bool cloaked = mCloakLevel != 0.0f;
      if (cloaked)
      {
         // The crawl works by shifting the texture matrix. It gets its own push, and the mode
         // returns to modelview at once because the draw expects that matrix to be current.
         glMatrixMode(GL_TEXTURE);
         glPushMatrix();
         gCloakU = (gCloakU + 1) % 128;
         gCloakV = (gCloakV + 1) % 127;
         // Each offset runs from 0 to exactly 1 before its counter wraps: U ends at 127/127 and V
         // at 126/126. A gCloakU of 64 shifts by about 0.504.
         glTranslatef(F32(gCloakU) / 127.0f, F32(gCloakV) / 126.0f, 0.0f);
         glMatrixMode(GL_MODELVIEW);
         // The body's floor is 0.125, a little lower than that of mounted images: level 0.5 gives
         // 0.5625 and level 1 gives 0.125. From 0.99 up the alpha override stays off.
         const F32 alpha = (1.0f - mCloakLevel) * 0.875f + 0.125f;
         mShapeInstance->setAlphaAlways(alpha < 0.99f, alpha);
         mShapeInstance->setOverrideTexture(mCloakTexture);
      }
      else
         mShapeInstance->setAlphaAlways(false, 1.0f);

      if (!cloaked && mDataBlock && mDataBlock->emap && smEnvironmentMaps && state->getEnvironmentMap())
         mShapeInstance->setEnvironmentMap(state->getEnvironmentMap(), true, 1.0f);
      TSShapeInstance::setupFog(
         fog, Point3F(state->getFogColor().red, state->getFogColor().green, state->getFogColor().blue));
      mShapeInstance->animate();
      mShapeInstance->render(&mObjScale);
      mShapeInstance->setEnvironmentMap(TextureHandle(), false, 1.0f);

      if (cloaked)
      {
         // glPopMatrix acts on the current mode's stack, so the texture matrix must be popped in
         // texture mode before the modelview pop below.
         glMatrixMode(GL_TEXTURE);
         glPopMatrix();
         glMatrixMode(GL_MODELVIEW);
         mShapeInstance->clearOverrideTexture();
         mShapeInstance->setAlphaAlways(false, 1.0f);
      }
      glPopMatrix();
   }
   // A plain unmounted shape may have both a solid and a translucent image. Drawing the shadow
   // with the translucent one alone keeps it to one shadow, and it comes after the pop so that the
   // shape's own transform no longer applies.
   if (mCloakLevel == 0.0f && !isMounted() && image->isTranslucent)
   {
      PROFILE_SCOPE("ShapeBaseRenderShadow");
      renderShadow(dist, fog);
   }
}

void ShapeBase::renderShadow(F32 distance, F32 fogAmount)
{
   if (mDataBlock && mDataBlock->shadowEnable)
      mObjectShadows.render(this, mShapeInstance, distance, fogAmount, mDataBlock->shadowBlobLevel,
                            mDataBlock->shadowMinLevel, mDataBlock->shadowNode, mDataBlock->shadowCanMove,
                            mDataBlock->shadowCanAnimate);
}

// Each face lists its corners so that neighbours differ in one bit, which makes the loop follow
// edges and not diagonals: 0, 2, 6, 4 all have bit 0 clear and go round the -x side. Corner 5 is
// +x, -y, +z.
void renderWireBox(const Point3F& halfSize, const Point3F& centre)
{
   // Corner k has bit 0 for +x, bit 1 for +y, bit 2 for +z.
   static const U8 faces[6][4] = {
      { 0, 2, 6, 4 }, { 1, 5, 7, 3 }, { 0, 4, 5, 1 }, { 2, 3, 7, 6 }, { 0, 1, 3, 2 }, { 4, 6, 7, 5 },
   };
   for (const U8* face : faces)
   {
      glBegin(GL_LINE_LOOP);
      for (U32 i = 0; i < 4; i++)
      {
         const U8 k = face[i];
         glVertex3f(centre.x + (k & 1 ? halfSize.x : -halfSize.x), centre.y + (k & 2 ? halfSize.y : -halfSize.y),
                    centre.z + (k & 4 ? halfSize.z : -halfSize.z));
      }
      glEnd();
   }
}

//--- collision -------------------------------------------------------------------------------------

bool ShapeBase::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (!mShapeInstance || !mDataBlock)
      return false;
   if (!mShapeInstance->castRayNearest(start, end, info, mDataBlock->LOSDetails))
      return false;
   info->object = this;
   return true;
}

// The query box and sphere are ignored: every collision detail is submitted whole. The result says
// whether the datablock has such details, not whether any polygon was added.
bool ShapeBase::fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&)
{
   if (!mShapeInstance || !mDataBlock)
      return false;
   list->setObjectTransform(&getTransform(), getScale());
   list->setCurrentObject(this);
   for (S32 detail : mDataBlock->collisionDetails)
   {
      // Poses the nodes for this detail first, so that the polygons match the current animation.
      mShapeInstance->animate(detail);
      mShapeInstance->fillPolyList(list, detail);
   }
   return !mDataBlock->collisionDetails.empty();
}

// Returns one world box per collision detail, in the datablock's order, and recomputes them only
// when the transform, scale or local boxes differ byte for byte from the cached copies. The caller
// must have checked mDataBlock. The reference is to a member that a later call may rewrite.
const Vector<Box3F>& ShapeBase::getWorldCollisionBounds()
{
   const U32 count = mDataBlock->collisionDetails.size();
   const Box3F* local = mDataBlock->collisionBounds.address();
   if (mWorldBoundsCached && mWorldBounds.size() == count &&
       std::memcmp(&getTransform(), &mWorldBoundsTransform, sizeof(MatrixF)) == 0 &&
       std::memcmp(&mObjScale, &mWorldBoundsScale, sizeof(Point3F)) == 0 &&
       (count == 0 || std::memcmp(local, mWorldBoundsLocal.address(), count * sizeof(Box3F)) == 0))
      return mWorldBounds;
   mWorldBoundsTransform = getTransform();
   mWorldBoundsScale = mObjScale;
   mWorldBoundsLocal.setSize(count);
   mWorldBounds.setSize(count);
   for (U32 i = 0; i < count; i++)
   {
      mWorldBoundsLocal[i] = local[i];
      // Scale applies in object space, so it comes before the transform.
      Box3F bounds(local[i].min * mObjScale, local[i].max * mObjScale);
      getTransform().mul(bounds);
      mWorldBounds[i] = bounds;
   }
   mWorldBoundsCached = true;
   return mWorldBounds;
}

void ShapeBase::buildConvex(const Box3F& box, Convex* convex)
{
   if (!mShapeInstance || !mDataBlock)
      return;
   mConvexList->collectGarbage();
   const Vector<Box3F>& worldBounds = getWorldCollisionBounds();
   // Every hull added needs its detail's box to meet the query and no hull of that detail listed
   // yet (adding one lists only its own detail): with no such detail the object box test below
   // could only end in the same nothing, so its box transform is skipped.
   bool anyNew = false;
   for (S32 i = 0; i < S32(worldBounds.size()) && !anyNew; i++)
      anyNew = worldBounds[i].isOverlapped(box) && !ShapeHull::isListed<ShapeBaseConvex>(convex, ShapeBaseConvexType, this, i);
   if (!anyNew)
      return;
   // mObjBox is unscaled, so the query is moved into object space and then divided by the scale:
   // at scale 2, a range of -4 to 4 becomes -2 to 2.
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
   for (S32 i = 0; i < S32(worldBounds.size()); i++)
   {
      if (!worldBounds[i].isOverlapped(box) || ShapeHull::isListed<ShapeBaseConvex>(convex, ShapeBaseConvexType, this, i))
         continue;
      // The index i is shared by the world boxes, the datablock's collisionBounds and hullId. The
      // hull's fields are filled before findNodeTransform, which takes no arguments. The hull is
      // registered with this shape's mConvexList and also put on the asking convex's working list.
      ShapeBaseConvex* hull = new ShapeBaseConvex;
      hull->mObject = this;
      hull->pShapeBase = this;
      hull->hullId = i;
      hull->box = mDataBlock->collisionBounds[i];
      hull->findNodeTransform();
      mConvexList->registerObject(hull);
      convex->addToWorkingList(hull);
   }
}

//--- the collision queue ---------------------------------------------------------------------------

namespace
{
   DataChunker* gTimeoutChunker = nullptr;
   // One list of spare entries serves all shapes. Memory taken from the chunker is reused through
   // this list and not handed back to it.
   void* gTimeoutFreeList = nullptr;
}

ShapeBase::CollisionTimeout* ShapeBase::allocTimeout()
{
   CollisionTimeout* timeout;
   if (gTimeoutFreeList)
   {
      timeout = static_cast<CollisionTimeout*>(gTimeoutFreeList);
      gTimeoutFreeList = timeout->next;
   }
   else
   {
      if (!gTimeoutChunker)
         gTimeoutChunker = new DataChunker(DataChunker::DefaultChunkSize);
      timeout = static_cast<CollisionTimeout*>(gTimeoutChunker->alloc(sizeof(CollisionTimeout)));
   }
   // Constructs a fresh entry in the recycled memory. The link to the next spare entry has to be
   // read before this, since it lives in the same memory.
   return new (timeout) CollisionTimeout;
}

void ShapeBase::freeTimeout(CollisionTimeout* timeout)
{
   timeout->next = static_cast<CollisionTimeout*>(gTimeoutFreeList);
   gTimeoutFreeList = timeout;
}

// Records a contact for notifyCollision, with one entry per other object. The search also frees
// expired entries of other objects that it passes; those behind a match wait for a later call.
void ShapeBase::queueCollision(ShapeBase* other, const VectorF& velocity)
{
   const U32 now = Sim::getCurrentTime();
   const SimObjectId otherId = other->getId();
   CollisionTimeout** link = &mTimeoutList;
   while (CollisionTimeout* entry = *link)
   {
      if (entry->objectId == otherId)
      {
         // A repeat within the timeout is dropped, its velocity included. For a contact queued at
         // 1000, repeats are ignored up to and including 1000 + CollisionTimeoutMs; the next
         // millisecond renews the entry.
         if (entry->expireTime >= now)
            return;
         entry->expireTime = now + CollisionTimeoutMs;
         entry->object = other;
         entry->velocity = velocity;
         return;
      }
      // After unlinking, link stays where it is, because it already points at the following entry.
      if (entry->expireTime < now)
      {
         *link = entry->next;
         freeTimeout(entry);
         continue;
      }
      link = &entry->next;
   }
   CollisionTimeout* entry = allocTimeout();
   entry->object = other;
   entry->objectId = otherId;
   entry->velocity = velocity;
   entry->expireTime = now + CollisionTimeoutMs;
   entry->next = mTimeoutList;
   mTimeoutList = entry;
}

void ShapeBase::notifyCollision()
{
   // Nothing queued: no entry to report, and no need of the time (read under a lock).
   if (!mTimeoutList)
      return;
   // An entry queued at this very sim time expires at exactly this value, so equality picks out
   // the new contacts. One queued at 5000 is reported by a call at 5000, but not by a call at
   // 5032, so this must run at the same sim time as queueCollision.
   const U32 expire = Sim::getCurrentTime() + CollisionTimeoutMs;
   // Most ticks queued nothing due now: the entries before the first due one are passed over
   // below as well, and with none there is nothing to report.
   CollisionTimeout* first = mTimeoutList;
   while (first && (first->expireTime != expire || !first->object))
      first = first->next;
   if (!first)
      return;
   // The callbacks may delete this shape or the other one. These pointers turn null when that
   // happens, and the loop must then stop before touching the entry or the list again.
   SimObjectPtr<ShapeBase> self(this);
   for (CollisionTimeout* entry = first; entry; entry = entry->next)
   {
      if (entry->expireTime != expire || !entry->object)
         continue;
      SimObjectPtr<ShapeBase> other(entry->object);
      const VectorF velocity = entry->velocity;
      // Cleared before the callbacks, so the contact is reported once even if a callback leads
      // back into this method. The entry itself stays in the list to hold off repeats until it
      // expires.
      entry->object = nullptr;
      onCollision(other, velocity);
      if (self.isNull())
         return;
      // The other shape gets the same velocity, not a negated one, and is skipped if the first
      // callback deleted it.
      if (!other.isNull())
         other->onCollision(this, velocity);
      if (self.isNull())
         return;
   }
}
