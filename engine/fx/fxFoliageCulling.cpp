// The foliage replicator's drawing half: the quad tree of its sprites, the frustum walk that
// collects the sprites of visible leaves, and the sprites, rings and debug cells on screen.
#include <algorithm>
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/replicatorPlacement.h"
#include "game/shapeBase.h"
#include "platform/platformTimer.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/sgUtil.h"

namespace foliageCulling
{
   struct Tables
   {
      F32 cosine[fxFoliageReplicator::TableSize];
      F32 sine[fxFoliageReplicator::TableSize];
      Tables()
      {
         for (U32 k = 0; k < fxFoliageReplicator::TableSize; k++)
         {
            cosine[k] = F32(std::cos(F64(k) * 0.008726646259971648));
            sine[k] = F32(std::sin(F64(k) * 0.008726646259971648));
         }
      }
   };

   const Tables& tables()
   {
      static const Tables made;
      return made;
   }

   /// Advances a phase and wraps it into 0..720 by remainder: a long frame may pass whole turns.
   void advancePhase(F32& phase, F32 step)
   {
      phase = std::fmod(phase + step, F32(fxFoliageReplicator::TableSize));
      if (!(phase >= 0.0f))
         phase = phase < 0.0f ? phase + F32(fxFoliageReplicator::TableSize) : 0.0f;
   }

   U32 tableIndex(F32 phase)
   {
      return std::min(U32(std::max(phase, 0.0f)), fxFoliageReplicator::TableSize - 1);
   }

   /// Whether a sprite standing at `base`, `height` tall and reaching `reach` to either side, lies
   /// wholly outside one of the view's four sides.
   bool outsideSides(const fxFoliageReplicator::FrustumCuller& culler, const Point3F& base, F32 reach, F32 height)
   {
      const Point3F centre(base.x, base.y, base.z + height * 0.5f);
      const F32 radius = reach + height * 0.5f;
      for (U32 i = 0; i < 4; i++)
         if (culler.planes[i].distToPlane(centre) < -radius)
            return true;
      return false;
   }

   bool overlaps(const Box3F& a, const Box3F& b)
   {
      for (U32 axis = 0; axis < 3; axis++)
         if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis])
            return false;
      return true;
   }
}

//--- the tree -------------------------------------------------------------------------------------------

void fxFoliageReplicator::buildTree()
{
   mUsedNodes = 0;
   Node* root = new Node;
   root->level = mLevels;
   root->box = getWorldBox();
   mNodes.push_back(root);
   mUsedNodes++;
   divideNode(root, mItems);
}

void fxFoliageReplicator::divideNode(Node* node, const std::vector<Item*>& items)
{
   const Box3F& box = node->box;
   const F32 midX = (box.min.x + box.max.x) * 0.5f;
   const F32 midY = (box.min.y + box.max.y) * 0.5f;
   // A box that would land in more than 256 leaves stays in the first cell whose quadrants it is
   // as wide or as deep as: filed down to the leaves, a sway of thousands of units lands in every
   // leaf under its edges, hundreds of millions of them. Memory then grows with the sprites alone,
   // and sprites of any sensible size are filed in every leaf they overlap.
   const F32 quarterX = midX - box.min.x, quarterY = midY - box.min.y;
   const S32 depth = -S32(std::max(node->level, 1u));
   const F32 leafX = std::ldexp(box.max.x - box.min.x, depth), leafY = std::ldexp(box.max.y - box.min.y, depth);
   std::vector<Item*> smaller;
   smaller.reserve(items.size());
   for (Item* item : items)
   {
      const F32 wide = item->cullBox.max.x - item->cullBox.min.x, deep = item->cullBox.max.y - item->cullBox.min.y;
      const bool fewLeaves = (wide / leafX + 2.0f) * (deep / leafY + 2.0f) <= 256.0f;
      if (!fewLeaves && (wide >= quarterX || deep >= quarterY))
         node->items.push_back(item);
      else
         smaller.push_back(item);
   }
   mLeafReferences += U32(node->items.size());
   for (U32 quadrant = 0; quadrant < 4; quadrant++)
   {
      Box3F cell = box;
      const bool highX = quadrant == 1 || quadrant == 3;
      const bool highY = quadrant == 0 || quadrant == 1;
      (highX ? cell.min.x : cell.max.x) = midX;
      (highY ? cell.min.y : cell.max.y) = midY;
      std::vector<Item*> inside;
      for (Item* item : smaller)
         if (foliageCulling::overlaps(item->cullBox, cell))
            inside.push_back(item);
      if (inside.empty())
         continue;
      Node* child = new Node;
      // A root that is already a leaf would wrap its children's level below 0 and divide without end.
      child->level = node->level ? node->level - 1 : 0;
      child->box = cell;
      mNodes.push_back(child);
      mUsedNodes++;
      node->children[quadrant] = child;
      if (child->level == 0)
      {
         mLeafReferences += U32(inside.size());
         child->items = std::move(inside);
      }
      else
         divideNode(child, inside);
   }
}

//--- the frustum ----------------------------------------------------------------------------------------

void fxFoliageReplicator::setupFrustum(SceneState* state, F32 farDistance)
{
   FrustumCuller& c = mCuller;
   const F64 nearPlane = state->getNearPlane();
   SGUtil::getFarCorners(state->getBaseZoneState().frustum, nearPlane, farDistance, state->getModelview(),
                         c.farCorners);
   c.camera = state->getCameraPosition();
   c.bounds.min = c.bounds.max = c.camera;
   for (const Point3F& corner : c.farCorners)
   {
      c.bounds.min.setMin(corner);
      c.bounds.max.setMax(corner);
   }
   SGUtil::buildClipPlanes(c.planes, c.camera, c.farCorners[0], c.farCorners[1], c.farCorners[2], c.farCorners[3]);
}

bool fxFoliageReplicator::isCellVisible(const Box3F& box) const
{
   const FrustumCuller& c = mCuller;
   for (U32 axis = 0; axis < 3; axis++)
      if (box.min[axis] > c.bounds.max[axis] || box.max[axis] < c.bounds.min[axis])
         return false;
   // The cell as an oriented box in the replicator's frame, so that a turned replicator's cells
   // are tested as they stand.
   MatrixF toObject = getRenderTransform();
   toObject.fullInverse();
   Point3F a = box.min, b = box.max;
   toObject.mulP(a);
   toObject.mulP(b);
   Box3F local;
   local.min = a;
   local.max = a;
   local.min.setMin(b);
   local.max.setMax(b);
   Point3F centre = (local.min + local.max) * 0.5f;
   const Point3F half = (local.max - local.min) * 0.5f;
   getRenderTransform().mulP(centre);
   Point3F axes[3] = { getRenderTransform().getColumn(0) * half.x, getRenderTransform().getColumn(1) * half.y,
                       getRenderTransform().getColumn(2) * half.z };
   for (const PlaneF& plane : c.planes)
   {
      const Point3F n = plane.getNormal();
      const F32 reach = std::fabs(mDot(axes[0], n)) + std::fabs(mDot(axes[1], n)) + std::fabs(mDot(axes[2], n));
      if (plane.distToPlane(centre) <= -reach)
         return false;
   }
   return true;
}

void fxFoliageReplicator::walkNode(Node* node)
{
   const bool visible = isCellVisible(node->box);
   if (mSettings.useDebugInfo)
      renderDebugCell(node->box, visible);
   if (!visible)
      return;
   mCuller.renderList.insert(mCuller.renderList.end(), node->items.begin(), node->items.end());
   for (Node* child : node->children)
      if (child)
         walkNode(child);
}

void fxFoliageReplicator::cullFoliage(SceneState* state)
{
   mCuller.renderList.clear();
   if (mNodes.empty())
      return;
   const F32 farDistance = std::min(F32(state->getFarPlane()), mSettings.viewDistance + mSettings.fadeInRegion);
   setupFrustum(state, farDistance);
   if (mSettings.useDebugInfo)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }
   walkNode(mNodes.front());
   if (mSettings.useDebugInfo)
      glDisable(GL_BLEND);
}

F32 fxFoliageReplicator::distanceFade(F32 d) const
{
   const Settings& s = mSettings;
   if (d < s.viewClosest)
      return 1.0f - (s.viewClosest - d) * mFadeOutGradient;
   if (d > s.viewDistance)
      return 1.0f - (d - s.viewDistance) * mFadeInGradient;
   return 1.0f;
}

//--- drawing --------------------------------------------------------------------------------------------

bool fxFoliageReplicator::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!state->isObjectRendered(this))
      return false;
   SceneRenderImage* image = state->insertObjectImage(this, true, SceneRenderImage::SortPoint);
   image->poly[0] = getPosition();
   return false;
}

void fxFoliageReplicator::renderDebugCell(const Box3F& box, bool visible) const
{
   if (visible)
      glColor4f(0.0f, 0.8f, 0.1f, 0.2f);
   else
      glColor4f(0.0f, 0.1f, 1.0f, 0.2f);
   const Point3F lo = box.min;
   Point3F hi = box.max;
   hi.z = lo.z + mCuller.debugBoxHeight * (box.max.z - box.min.z);
   const Point3F corner[8] = { { lo.x, lo.y, lo.z }, { hi.x, lo.y, lo.z }, { hi.x, hi.y, lo.z }, { lo.x, hi.y, lo.z },
                               { lo.x, lo.y, hi.z }, { hi.x, lo.y, hi.z }, { hi.x, hi.y, hi.z }, { lo.x, hi.y, hi.z } };
   static const U8 faces[6][4] = { { 0, 1, 2, 3 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 },
                                   { 1, 2, 6, 5 }, { 2, 3, 7, 6 }, { 3, 0, 4, 7 } };
   for (const auto& face : faces)
   {
      glBegin(GL_LINE_LOOP);
      for (U8 i : face)
         glVertex3f(corner[i].x, corner[i].y, corner[i].z);
      glEnd();
   }
}

void fxFoliageReplicator::renderPlacementArea(F32 dt)
{
   const Settings& s = mSettings;
   ReplicatorPlacement::renderRings(getTransform(), s.rules(s.foliageRetries), s.placementAreaHeight, s.placementColour,
                                    mRingPhase);
   // A clock turned back gives a negative step, one that stood still for ages a vast one: neither
   // may leave the phase outside the ring.
   const F32 step = std::clamp(dt * 1000.0f, 0.0f, 1.0e9f);
   mRingPhase = U32((U64(mRingPhase) + U64(step)) % 360);
}

void fxFoliageReplicator::renderFoliage(SceneState* state, F32 dt)
{
   using foliageCulling::advancePhase;
   using foliageCulling::tableIndex;
   const Settings& s = mSettings;
   const foliageCulling::Tables& table = foliageCulling::tables();
   const F32 nearLimit = s.viewClosest - s.fadeOutRegion;
   const F32 farLimit = s.viewDistance + s.fadeInRegion;
   F32 luminance = 1.0f;
   Point2F sway(0.0f, 0.0f);
   const F32 mid = (s.minLuminance + s.maxLuminance) * 0.5f;
   const F32 amplitude = s.maxLuminance - mid;
   if (s.swayOn && s.swaySync)
   {
      const U32 k = tableIndex(mGlobalSwayPhase);
      sway.set(table.cosine[k] * s.swayMagSide, table.sine[k] * s.swayMagFront);
      advancePhase(mGlobalSwayPhase, dt * mGlobalSwayRate);
   }
   if (s.lightOn && s.lightSync)
   {
      luminance = amplitude * table.cosine[tableIndex(mGlobalLightPhase)] + mid;
      advancePhase(mGlobalLightPhase, dt * mGlobalLightRate);
   }

   mCuller.renderList.clear();
   if (s.useCulling)
      cullFoliage(state);
   else
      mCuller.renderList = mItems;

   mFrameTag++;
   mDrawnCount = 0;
   if (mCuller.renderList.empty())
      return;
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_ALPHA_TEST);
   glAlphaFunc(GL_GREATER, s.alphaCutoff);
   // Back faces stay drawn: the sprite's corners wind clockwise, so culling them would hide every sprite.

   const Point3F camera = state->getCameraPosition();
   GLfloat view[16];
   glGetFloatv(GL_MODELVIEW_MATRIX, view);
   const Point3F up(view[8], view[9], view[10]);
   const F32 swayReach = s.swayOn ? std::fabs(s.swayMagSide) + std::fabs(s.swayMagFront) : 0.0f;
   std::vector<SpriteVertex>& vertices = mSpriteVertices;
   vertices.clear();
   for (Item* item : mCuller.renderList)
   {
      if (item->drawnFrame == mFrameTag)
         continue;
      item->drawnFrame = mFrameTag;
      if (s.swayOn && !s.swaySync)
      {
         const U32 k = tableIndex(item->swayPhase);
         sway.set(table.cosine[k] * s.swayMagSide, table.sine[k] * s.swayMagFront);
         advancePhase(item->swayPhase, dt * item->swayRate);
      }
      if (s.lightOn && !s.lightSync)
      {
         luminance = amplitude * table.cosine[tableIndex(item->lightPhase)] + mid;
         advancePhase(item->lightPhase, dt * item->lightRate);
      }
      const Point3F position = item->position();
      const F32 d = (position - camera).len();
      if (d > state->getVisibleDistance())
         continue;
      const F32 fogAlpha = 1.0f - state->getHazeAndFog(d, position.z - camera.z);
      if (fogAlpha < 0.0001f || d < nearLimit || d > farLimit)
         continue;
      const F32 alpha = std::min(distanceFade(d), fogAlpha);
      mDrawnCount++;
      const F32 w = item->width * 0.5f, h = item->height;
      // A visible leaf's cell reaches well past the view's sides: its sprites that stand wholly
      // outside them would only be clipped away after their vertices were made.
      if (s.useCulling && foliageCulling::outsideSides(mCuller, position, w + swayReach, h))
         continue;

      // The item's transform is a translation, and the sprite's modelview is the view times it
      // with its first two columns replaced (upright, facing the camera). The corners are taken to
      // eye space here, so that every sprite goes into one batch.
      Point3F at;
      for (U32 row = 0; row < 3; row++)
         at[row] = view[row] * position.x + view[4 + row] * position.y + view[8 + row] * position.z + view[12 + row];
      const F32 flip = item->flipped ? 1.0f : 0.0f;
      const F32 groundAlpha = s.groundAlpha < 1.0f ? std::min(s.groundAlpha, alpha) : alpha;
      auto corner = [&](F32 x, F32 y, F32 z, F32 u, F32 v, F32 a)
      {
         vertices.push_back(
            { at.x + x + up.x * z, at.y + y + up.y * z, at.z + up.z * z, u, v, luminance, luminance, luminance, a });
      };
      corner(sway.x - w, sway.y, h, flip, 0.0f, alpha);
      corner(sway.x + w, sway.y, h, 1.0f - flip, 0.0f, alpha);
      corner(w, 0.0f, 0.0f, 1.0f - flip, 1.0f, groundAlpha);
      corner(-w, 0.0f, 0.0f, flip, 1.0f, groundAlpha);
   }

   if (!vertices.empty())
   {
      glLoadIdentity();
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glVertexPointer(3, GL_FLOAT, sizeof(SpriteVertex), &vertices[0].x);
      glTexCoordPointer(2, GL_FLOAT, sizeof(SpriteVertex), &vertices[0].s);
      glColorPointer(4, GL_FLOAT, sizeof(SpriteVertex), &vertices[0].r);
      glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size()));
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
   }
   glLoadMatrixf(view);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_ALPHA_TEST);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
}

void fxFoliageReplicator::renderObject(SceneState* state, SceneRenderImage*)
{
   PROFILE_START("FoliageRep_renderObject");
   const U32 now = Platform::getVirtualMilliseconds();
   const F32 dt = F32(S32(now - mLastRenderTime)) * 0.001f;
   mLastRenderTime = now;

   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glMatrixMode(GL_MODELVIEW);
   if (missionEditorActive && mSettings.showPlacementArea)
      renderPlacementArea(dt);
   if (!mSettings.hideFoliage && !mItems.empty())
      renderFoliage(state, dt);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
   PROFILE_END();
}
