// Shape shadows: the detail tables, the projection onto receivers, the silhouette mask and the draw.
#include "lighting/shadow.h"

#include <algorithm>
#include <cmath>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "lighting/lightManager.h"
#include "math/box3F.h"
#include "platform/platformTimer.h"
#include "sim/container.h"
#include "sim/sceneObject.h"
#include "ts/bitRender.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   // Rows hold distance, bend and reduction, and distances must rise strictly because
   // lookupDistanceFade divides by the gap between neighbours. At distance 300, halfway from 100
   // to 500, the result is bend 0.5 and reduction 0.25.
   const ShadowFadeEntry gFadeTable[Shadow::TableEntries] = {
      { 0.0f, 0.0f, 0.0f },
      { 100.0f, 0.0f, 0.0f },
      { 500.0f, 1.0f, 0.5f },
      { 1000.0f, 1.0f, 0.7f },
   };

   // Indexed by "$pref::LightManager::vgDynamicShadowQuality": finer bitmaps and shorter
   // intervals first, the blob everywhere at 6.
   const ShadowSizeRecord gSizeTables[Shadow::QualityCount][Shadow::TableEntries] = {
      { { 130, 5, 256, 1, false }, { 25, 10, 128, 1, false }, { 5, 20, 64, 1, false }, { 0, 0, 0, 0, true } },
      { { 130, 10, 256, 1, false }, { 25, 20, 128, 1, false }, { 7, 50, 64, 0, false }, { 0, 0, 0, 0, true } },
      { { 130, 10, 128, 1, false }, { 25, 20, 128, 1, false }, { 7, 50, 64, 0, false }, { 0, 0, 0, 0, true } },
      { { 130, 20, 64, 1, false }, { 25, 40, 64, 1, false }, { 7, 100, 32, 1, false }, { 0, 0, 0, 0, true } },
      { { 130, 25, 64, 1, false }, { 25, 50, 64, 1, false }, { 10, 100, 32, 1, false }, { 0, 0, 0, 0, true } },
      { { 130, 25, 64, 1, false }, { 25, 75, 32, 1, false }, { 10, 0, 0, 0, true }, { 0, 0, 0, 0, true } },
      { { 130, 0, 0, 0, true }, { 25, 0, 0, 0, true }, { 10, 0, 0, 0, true }, { 0, 0, 0, 0, true } },
   };

   /// Shared by every shadow: one is updated, rendered and drawn completely before the next.
   TextureHandle* gBlobTexture = nullptr;
   DepthSortList* gSortList = nullptr;
   // One bit per mask pixel, packed into words row after row. It holds a single shadow's
   // silhouette at a time, so it has to be uploaded before another shadow clears it.
   Vector<U32> gMask;
   // Box and sphere reach fillReceiver through these globals, so projectOntoReceivers must set
   // both before it starts the container search.
   Box3F gShadowBox;
   SphereF gShadowSphere;

   F32 largest(const Point3F& p)
   {
      return std::max(p.x, std::max(p.y, p.z));
   }

   // Container callback that adds one receiver's polygons to gSortList, which must already be
   // cleared and set up for the current light frame.
   void fillReceiver(SceneObject* object, void*)
   {
      // Polygons scaled by an infinite side are no numbers, which the depth sort cannot order.
      if (object->getCollisionCount() != 0 || SceneObject::isEndlessScale(object->getScale()))
         return;
      // Touching boxes count: a flat ground's box has no height to overlap with.
      const Box3F& world = object->getWorldBox();
      for (U32 axis = 0; axis < 3; axis++)
         if (world.min[axis] > gShadowBox.max[axis] || world.max[axis] < gShadowBox.min[axis])
            return;
      // Both flags are static and read outside this shadow code, so they are saved and put back
      // around the fill. Only interiors are filled with newPolyFlag on.
      const bool savedClip = ClippedPolyList::newPolyFlag;
      const bool savedHulls = Interior::skipStaticMeshHulls;
      ClippedPolyList::newPolyFlag = dynamic_cast<InteriorInstance*>(object) != nullptr;
      Interior::skipStaticMeshHulls = true;
      object->fillPolyList(gSortList, gShadowBox, gShadowSphere);
      Interior::skipStaticMeshHulls = savedHulls;
      ClippedPolyList::newPolyFlag = savedClip;
   }
}

// These starting values equal what setGlobalShadowDetailLevel(1) computes, so the two must be
// changed together.
F32 Shadow::globalDetailLevel = 1.0f;
F32 Shadow::pixelSizeScale = 1.0f;
S32 Shadow::maxShadowDetail = 2;
F32 Shadow::minPixelSize = 6.0f;
F32 Shadow::directionBend = 0.0f;
F32 Shadow::lengthReduction = 0.0f;
// Read only when the first live shadow builds the blob texture; a later change shows once every
// shadow is gone and a new one is made.
S32 Shadow::blobSize = 32;
U32 Shadow::receiverTypeMask = TerrainObjectType | InteriorObjectType;
F32 Shadow::blobRadiusScale = 0.4f;
F32 Shadow::shadowIntensity = 1.0f;
U32 Shadow::smLiveCount = 0;

Shadow::Shadow()
{
   bindDetailTables();
   // The first live shadow creates the shared blob texture and sort list, and the destructor of
   // the last one frees them. Every constructed shadow therefore has to be counted exactly once.
   if (smLiveCount++ == 0)
   {
      gBlobTexture = new TextureHandle(TextureManager::registerTexture(nullptr, makeBlobBitmap(blobSize), false));
      gSortList = new DepthSortList;
   }
}

Shadow::~Shadow()
{
   mShadowTexture.unlock();
   if (--smLiveCount == 0)
   {
      delete gBlobTexture;
      gBlobTexture = nullptr;
      delete gSortList;
      gSortList = nullptr;
      gMask.clear();
      gMask.compact();
   }
}

// Lower levels shrink the measured size, raise the size below which shadows vanish, and make
// shadows steeper and shorter. Level 0.5 gives scale 0.75, detail 2, minimum 7, bend 0.425 and
// length reduction 0.25.
void Shadow::setGlobalShadowDetailLevel(F32 level)
{
   globalDetailLevel = level;
   pixelSizeScale = (level + 1.0f) * 0.5f;
   maxShadowDetail = level > 0.49f ? 2 : 3;
   minPixelSize = level > 0.7f ? 6.0f : level > 0.4f ? 7.0f : level > 0.3f ? 8.0f : level > 0.2f ? 9.0f : 10.0f;
   directionBend = (1.0f - level) * 0.85f;
   lengthReduction = (1.0f - level) * 0.5f;
}

// Brightness falls with the squared distance from the middle. At size 32 the centre texel is 180,
// one 8 texels away is 135, and those 16 or more away are 0, so the rim stays clear. Size 1 has no
// half width and takes the d = 1 path, avoiding a division by zero.
GBitmap* Shadow::makeBlobBitmap(S32 size)
{
   GBitmap* bitmap = new GBitmap(U32(size), U32(size), false, Luminance);
   const S32 h = size / 2;
   const F32 h2 = F32(h * h);
   for (S32 i = 0; i < size; i++)
      for (S32 j = 0; j < size; j++)
      {
         const F32 d = h2 > 0.0f ? F32((i - h) * (i - h) + (j - h) * (j - h)) / h2 : 1.0f;
         *bitmap->getAddress(U32(j), U32(i)) = d > 0.99f ? 0 : U8(S32(180.0f - 180.0f * d));
      }
   return bitmap;
}

const ShadowSizeRecord* Shadow::getSizeTable(S32 quality)
{
   return gSizeTables[std::clamp(quality, 0, QualityCount - 1)];
}

void Shadow::bindDetailTables()
{
   const S32 quality = std::clamp(LightManager::smDynamicShadowQuality, 0, QualityCount - 1);
   // The clamped value is written back so that refreshDetailTables finds both numbers equal.
   // Without it, a setting of 9 would differ from the stored 6 and rebind on every update.
   LightManager::smDynamicShadowQuality = quality;
   mQualityIndex = quality;
   mFadeTable = gFadeTable;
   mSizeTable = gSizeTables[quality];
   mFadeCount = TableEntries;
   mSizeCount = TableEntries;
}

void Shadow::refreshDetailTables()
{
   if (mQualityIndex != LightManager::smDynamicShadowQuality)
      bindDetailTables();
}

ShadowFadeEntry Shadow::lookupDistanceFade(F32 d)
{
   if (d <= gFadeTable[0].distance)
      return gFadeTable[0];
   for (S32 i = 1; i < TableEntries; i++)
   {
      // Skipping rows nearer than d leaves the first row at or beyond it, so d lies between rows i
      // - 1 and i and t stays within 0..1.
      if (gFadeTable[i].distance < d)
         continue;
      const ShadowFadeEntry& a = gFadeTable[i - 1];
      const ShadowFadeEntry& b = gFadeTable[i];
      const F32 t = (d - a.distance) / (b.distance - a.distance);
      return { d, a.bend + (b.bend - a.bend) * t, a.reduction + (b.reduction - a.reduction) * t };
   }
   return gFadeTable[TableEntries - 1];
}

// Thresholds fall from row to row, so the first one not above p wins. At quality 0 a size of 60
// skips 130 and takes the 25 row: 128 texels, interval 10.
const ShadowSizeRecord& Shadow::lookupSizeRecord(F32 p) const
{
   for (S32 i = 0; i < mSizeCount; i++)
      if (mSizeTable[i].threshold <= p)
         return mSizeTable[i];
   return mSizeTable[mSizeCount - 1];
}

// Half the diagonal of the scaled bounds: a 2 x 4 x 4 box at scale 1 gives 3. This has to be set
// before update, whose projection divides by the radius.
void Shadow::computeRadius(TSShapeInstance* instance, const Point3F& scale)
{
   const Box3F& bounds = instance->getShape()->bounds;
   mRadius = ((bounds.max - bounds.min) * scale * 0.5f).len();
}

// Rejects shadows too small to see, projects onto the receivers, shades the vertices and decides
// whether the mask is stale. False means there is nothing to draw. When mNeedsRender is set,
// clearMask, drawShapeIntoMask and uploadMask must run in that order before draw.
bool Shadow::update(const Point3F& centre, Point3F lightDir, F32 shadowLength, const Point3F& scale, F32 distance,
                    F32 fade, TSShapeInstance* instance)
{
   refreshDetailTables();
   const TSShape* shape = instance->getShape();
   const F32 maxScale = largest(scale);
   const F32 pixelSize =
      dgl::projectRadius(distance / maxScale, shape->radius) * dgl::getPixelScale() * TSShapeInstance::smDetailAdjust;

   const F32 minSize = std::max(shape->smallestVisibleSize, minPixelSize);
   const F32 size = pixelSizeScale * pixelSize;
   if (size < minSize)
      return false;
   // Fades the shadow out as it nears the minimum size, where fade 0 is full strength and 1 is
   // gone. With a minimum of 6, size 12 or more adds no fade, size 8 gives 0.75 and so a fade of
   // 0.5, and size 6 is dropped.
   F32 smallness = minSize / size;
   smallness = smallness > 0.5f ? (smallness - 0.5f) * 2.0f : 0.0f;
   if (smallness > fade)
   {
      if (smallness >= 0.99f)
         return false;
      fade = smallness;
   }

   // A shadow that cannot move keeps its first non-empty projection, so it uses distance 0 rather
   // than baking in the distance it was first seen from.
   const ShadowFadeEntry distanceFade = lookupDistanceFade(cannotMove ? 0.0f : distance);
   const ShadowSizeRecord& record = lookupSizeRecord(pixelSize);

   if (!cannotMove || mPartitionPolys.empty())
   {
      // Pulls the light towards straight down while x and y stay as they are. With c = 0.5, a z of
      // -0.6 becomes -0.8. Normalizing must follow, since buildLightFrame expects a unit
      // direction.
      const F32 c = (1.0f - directionBend) * (1.0f - distanceFade.bend);
      if (c < 0.99f)
         lightDir.z = c * lightDir.z - (1.0f - c);
      lightDir.normalize();
      shadowLength *= (1.0f - lengthReduction) * (1.0f - distanceFade.reduction);
      F32 r = mRadius;
      if (record.blobOnly || useBlob)
         r *= blobRadiusScale;
      projectOntoReceivers(centre, lightDir, r, shadowLength);
   }
   // Runs even when the projection was kept, because fade can change from one update to the next.
   shadeVertices(fade);
   if (mPartitionPolys.empty())
      return false;

   mNeedsRender = false;
   if (useBlob || record.blobOnly)
   {
      // A null bitmap tells draw to bind the shared blob, and makes bitmapChanges true when the
      // shadow later returns to a silhouette.
      mShadowBitmap = nullptr;
      return true;
   }

   const U32 now = Platform::getVirtualMilliseconds();
   // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps. A shape
   // that cannot animate skips the timer but is still rendered after a change of size or mask
   // mode.
   const bool timedOut = now - mLastRenderTime > record.interval && !cannotAnimate;
   const bool bitmapChanges = !mShadowBitmap || mBitmapSize != S32(record.size) || mMaskMode != S32(record.maskMode);
   if (!timedOut && !bitmapChanges)
      return true;
   mMaskMode = S32(record.maskMode);
   mLastRenderTime = now;
   mNeedsRender = true;
   if (mShadowBitmap && mBitmapSize == S32(record.size))
      return true;
   mBitmapSize = S32(record.size);
   mShadowBitmap = new GBitmap(U32(mBitmapSize), U32(mBitmapSize), false, Luminance);
   mShadowTexture = TextureHandle(TextureManager::registerTexture(nullptr, mShadowBitmap, false));
   return true;
}

// Completes a right-handed frame of unit axes a, dir, b. The first branch would give a zero vector
// for a light along x, the second for a vertical one, hence the test on z. Straight down yields a
// = (-1, 0, 0) and b = (0, -1, 0).
void Shadow::buildLightFrame(const Point3F& dir, Point3F& a, Point3F& b)
{
   if (std::fabs(dir.z) > 0.001f)
   {
      b.set(0.0f, dir.z, -dir.y);
      b.normalize();
      mCross(dir, b, &a);
   }
   else
   {
      a.set(dir.y, -dir.x, 0.0f);
      a.normalize();
      mCross(a, dir, &b);
   }
}

// Works in light space: the origin is the shape's centre, y runs along the light, and x and z span
// the shadow's square. The resulting vertices stay in that space, so draw applies mLightToWorld.
void Shadow::projectOntoReceivers(const Point3F& centre, const Point3F& dir, F32 r, F32 length)
{
   Point3F a, b;
   buildLightFrame(dir, a, b);
   mLightToWorld.identity();
   mLightToWorld.setColumn(0, a);
   mLightToWorld.setColumn(1, dir);
   mLightToWorld.setColumn(2, b);
   mLightToWorld.setPosition(centre);
   mWorldToLight = mLightToWorld;
   mWorldToLight.inverse();

   // The list's box is given whole: x and z span +-2r, y runs 0..2L.
   gSortList->clear();
   gSortList->set(mWorldToLight, Point3F(4.0f * r, 2.0f * length, 4.0f * r));

   // The floor of 1 keeps the inverse finite for a zero or very short length.
   const F32 projected = std::max(length, 1.0f);
   mInvShadowLength = 1.0f / projected;

   // The receivers are gathered with the raised length; the list above keeps the given one.
   Point3F extent;
   // Sums each axis's share to get a world-aligned box. With the light straight down, r = 1 and
   // length 10, the extent is (1, 1, 10) around a point 5 below the centre.
   for (U32 axis = 0; axis < 3; axis++)
      extent[axis] = std::fabs(a[axis]) * r + std::fabs(dir[axis]) * projected + std::fabs(b[axis]) * r;
   const Point3F boxCentre = centre + dir * (projected * 0.5f);
   gShadowBox = Box3F(boxCentre - extent, boxCentre + extent);
   gShadowSphere = SphereF(boxCentre, extent.len());

   gClientContainer.findObjects(gShadowBox, receiverTypeMask, fillReceiver, nullptr);

   const Point3F square[4] = {
      Point3F(-r, 0.0f, -r),
      Point3F(-r, 0.0f, r),
      Point3F(r, 0.0f, r),
      Point3F(r, 0.0f, -r),
   };
   mPartitionPolys.clear();
   mPartitionVerts.clear();
   gSortList->depthPartition(square, 4, mPartitionPolys, mPartitionVerts);
   mTexCoords.setSize(mPartitionVerts.size());
   mVertexColors.setSize(mPartitionVerts.size());
   for (U32 i = 0; i < mPartitionVerts.size(); i++)
   {
      const Point3F& v = mPartitionVerts[i];
      // Maps -r..r to 0..1, so the centre lands at 0.5, matching where drawShapeIntoMask puts it
      // in the bitmap.
      mTexCoords[i].set((v.x / r + 1.0f) * 0.5f, (v.z / r + 1.0f) * 0.5f);
   }
}

void Shadow::shadeVertices(F32 fade)
{
   for (U32 i = 0; i < mPartitionVerts.size(); i++)
   {
      // Strength fades along the light: with fade 0 and intensity 1 it is 0.5 at the shape's
      // centre, 0.25 halfway and 0 at the full length.
      const F32 g = (1.0f - fade) * 0.5f * shadowIntensity * (1.0f - mInvShadowLength * mPartitionVerts[i].y);
      mVertexColors[i].set(g, g, g, g);
   }
}

S32 Shadow::pickShapeDetail(TSShapeInstance* instance, F32 distance, F32 maxScale, S32 maxDetail)
{
   if (maxDetail < 0)
      maxDetail = maxShadowDetail;
   const TSShape* shape = instance->getShape();
   const F32 size = dgl::projectRadius(distance, dgl::getPixelScale() * shape->radius * pixelSizeScale *
                                                    TSShapeInstance::smDetailAdjust * maxScale);
   const S32 detail = instance->selectDetailBySize(size);
   // A detail finer than the limit is moved up to it, but not past the smallest visible one: limit
   // 2 with detail 0 selected gives 2, or 1 if the smallest visible is 1. A negative selection is
   // left alone.
   if (detail >= 0 && detail < maxDetail)
      instance->setCurrentDetail(std::min(maxDetail, shape->smallestVisibleDetail), 1.0f);
   return instance->getCurrentDetail();
}

void Shadow::clearMask()
{
   // Each row takes size / 32 words, so sizes must be multiples of 32; 64 gives 128 words.
   gMask.setSize(U32(mBitmapSize * (mBitmapSize / 32)));
   std::fill(gMask.begin(), gMask.end(), 0u);
}

void Shadow::drawShapeIntoMask(TSShapeInstance* instance, const MatrixF& objToWorld, const Point3F& centre,
                               Point3F scale)
{
   if (mBitmapSize <= 0 || mRadius <= 0.0f)
      return;
   // Pixels per world unit: 128 texels over a radius of 4 gives 16. The shape's offset from the
   // centre is scaled alike and moved by half the bitmap, so a point 4 units along x lands at
   // pixel 128.
   const F32 k = F32(mBitmapSize) / (2.0f * mRadius);
   MatrixF m = mWorldToLight * objToWorld;
   m.scale(scale * k);
   Point3F c = centre;
   mWorldToLight.mulP(c);
   const Point3F t = m.getPosition();
   const F32 half = F32(mBitmapSize) * 0.5f;
   m.setPosition(Point3F((t.x - c.x) * k + half, (t.y - c.y) * k, (t.z - c.z) * k + half));
   instance->animate();
   instance->renderShadow(instance->getCurrentDetail(), m, mBitmapSize, gMask.address());
}

void Shadow::uploadMask()
{
   // The shared mask may be smaller than this bitmap needs, and converting it would then read past
   // its end.
   if (!mShadowBitmap || gMask.size() < U32(mBitmapSize * (mBitmapSize / 32)))
      return;
   if (mMaskMode == 1)
      BitRender::bitTo8BitSmoothed(gMask.address(), mShadowBitmap->getWritableBits(), mBitmapSize);
   else
      BitRender::bitTo8Bit(gMask.address(), mShadowBitmap->getWritableBits(), mBitmapSize);
   mShadowTexture.refresh();
}

void Shadow::draw()
{
   // Only lighting goes back to what the caller had. Blending, texturing, depth writes and the
   // client arrays end in fixed states, so callers must set them again if needed.
   const bool lighting = glIsEnabled(GL_LIGHTING);
   glDisable(GL_LIGHTING);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dgl::multMatrix(mLightToWorld);

   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glDepthMask(GL_FALSE);
   // The background is multiplied by one minus texture times vertex colour: black texels change
   // nothing, while a white texel at strength 0.5 halves what is there.
   glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   const TextureHandle* texture = mShadowBitmap ? &mShadowTexture : gBlobTexture;
   glBindTexture(GL_TEXTURE_2D, texture && *texture ? texture->getGLName() : 0);

   const F32 fade = TSShapeInstance::smRenderState.fadeValue;
   if (fade >= 1.0f)
   {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, mVertexColors.address());
   }
   else
      glColor4f(fade, fade, fade, fade);
   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, 0, mPartitionVerts.address());
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, 0, mTexCoords.address());
   const bool lock = gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray;
   if (lock)
      glLockArraysEXT(0, GLsizei(mPartitionVerts.size()));

   glEnable(GL_POLYGON_OFFSET_FILL);
   // The polygons lie on the receivers' own surfaces, so they are pulled towards the viewer to
   // keep them from flickering against those in the depth test.
   glPolygonOffset(-2.0f, -2.0f);
   for (const DepthSortList::Poly& poly : mPartitionPolys)
      glDrawArrays(GL_POLYGON, GLint(poly.vertexStart), GLsizei(poly.vertexCount));

   if (lock)
      glUnlockArraysEXT();
   glPopMatrix();
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDisable(GL_POLYGON_OFFSET_FILL);
   glDepthMask(GL_TRUE);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   if (lighting)
      glEnable(GL_LIGHTING);
}
