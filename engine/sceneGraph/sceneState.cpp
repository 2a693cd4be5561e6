// The scene state: fog bands and haze, visibility of objects in zones, and the sorted drawing of render images.
#include "sceneGraph/sceneState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "platform/profiler.h"
#include "sceneGraph/sgUtil.h"
#include "sim/sceneObject.h"

namespace
{
   /// An image of an endless or no-number object has a no-number area or distance, which orders
   /// with nothing: sorted as the largest, so that the sorts keep a strict order.
   F32 sortKey(F32 v)
   {
      // Both users sort from large to small, so such an image comes first: it enters the depth
      // tree before the smaller planes, or is drawn before the other points of its leaf.
      return std::isnan(v) ? std::numeric_limits<F32>::infinity() : v;
   }
}

// The camera, vis factor and fog distances must be set before setupFog runs at the end, since it
// derives the bands from them. The bands are built only here.
SceneState::SceneState(SceneState* parent, U32 numZones, F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane,
                       F64 farPlane, const RectI& viewport, const Point3F& camera, const MatrixF& modelview,
                       F32 fogDistance, F32 visibleDistance, const ColorF& fogColor, U32 numFogVolumes,
                       const FogVolume* fogVolumes, const TextureHandle& envMap, F32 visFactor)
   : mCamera(camera), mNear(nearPlane), mFar(farPlane), mVisFactor(visFactor), mParent(parent), mFogColor(fogColor),
     mFogDistance(fogDistance), mVisibleDistance(visibleDistance), mNumFogVolumes(numFogVolumes),
     mFogVolumes(fogVolumes), mEnvMap(envMap), mModelview(modelview)
{
   mSortNodes.reserve(64);
   // Node 0 is the root of the depth-sorting tree and has to exist at all times; sortImages cuts
   // the tree back to it.
   mSortNodes.increment();
   mZoneStates.setSize(numZones);
   // Zones start with render off, so isObjectRendered rejects every object until a zone is
   // switched on through getZoneState.
   for (ZoneState& zone : mZoneStates)
      zone = ZoneState();
   mOpaqueImages.reserve(128);
   mPlaneImages.reserve(128);
   mPointImages.reserve(128);
   mFirstImages.reserve(32);
   mLastImages.reserve(32);

   mBaseZoneState.frustum[0] = left;
   mBaseZoneState.frustum[1] = right;
   mBaseZoneState.frustum[2] = bottom;
   mBaseZoneState.frustum[3] = top;
   mBaseZoneState.viewport = viewport;
   setupFog();
}

SceneState::~SceneState()
{
   // States added through getSubStates belong to this one and are deleted with it, along with the
   // images they hold.
   for (SceneState* sub : mSubStates)
      delete sub;
   for (Vector<SceneRenderImage*>* list : { &mOpaqueImages, &mPlaneImages, &mPointImages, &mFirstImages, &mLastImages })
      for (SceneRenderImage* image : *list)
         delete image;
}

void SceneState::setPortal(SceneObject* owner, S32 index)
{
   mPortalOwner = owner;
   mPortalIndex = index;
}

// An image may be inserted only once, because the destructor deletes every entry of every list.
void SceneState::insertRenderImage(SceneRenderImage* image)
{
   AssertFatal(image, "SceneState::insertRenderImage: no image");
   // The list is chosen now, so changing isTranslucent or sortType later does not move the image.
   // An opaque image keeps its sortType as a sort key; a translucent one with an opaque type such
   // as SortNormal lands in the last list.
   if (!image->isTranslucent)
      mOpaqueImages.push_back(image);
   else if (image->sortType == SceneRenderImage::SortPlane)
      mPlaneImages.push_back(image);
   else if (image->sortType == SceneRenderImage::SortPoint)
      mPointImages.push_back(image);
   else if (image->sortType == SceneRenderImage::SortFirst)
      mFirstImages.push_back(image);
   else
      mLastImages.push_back(image);
}

SceneRenderImage* SceneState::insertObjectImage(SceneObject* object, bool translucent, U32 sortType)
{
   SceneRenderImage* image = new SceneRenderImage;
   image->obj = object;
   image->isTranslucent = translucent;
   image->sortType = sortType;
   insertRenderImage(image);
   return image;
}

void SceneState::insertTransformPortal(SceneObject* owner, U32 portalIndex, U32 zone, const Point3F& startPoint,
                                       bool flip)
{
   mTransformPortals.push_back({ owner, portalIndex, zone, startPoint, flip });
}

//--- fog -------------------------------------------------------------------------------------------

void SceneState::setupFog()
{
   // The reciprocal of the haze range. Equal distances would divide by zero, so a steep fixed
   // scale stands in for them.
   mFogScale = mVisibleDistance == mFogDistance ? 1000.0f : 1.0f / (mVisibleDistance - mFogDistance);
   mFogBandsUp.clear();
   mFogBandsDown.clear();
   const F32 cameraZ = mCamera.z;
   // Fog per unit of line: percentage 1, vis factor 1 and a visible distance of 200 give 0.005, so
   // 200 units inside the volume add up to 1. A smaller vis factor thickens the fog.
   auto factorOf = [&](const FogVolume& volume) { return volume.percentage / (mVisFactor * volume.visibleDistance); };

   // h climbs from the camera to the top of the last band, which needs the volumes listed from
   // lowest to highest without overlap. With the camera at 10 and volumes 0..20 and 30..50, the
   // bands up are fog 10, clear 10, fog 20.
   F32 h = cameraZ;
   for (U32 i = 0; i < mNumFogVolumes; i++)
   {
      const FogVolume& volume = mFogVolumes[i];
      if (volume.maxHeight <= cameraZ)
         continue;
      if (h < volume.minHeight)
      {
         mFogBandsUp.push_back({ false, volume.minHeight - h, 0.0f, volume.color });
         h = volume.minHeight;
      }
      mFogBandsUp.push_back({ true, volume.maxHeight - h, factorOf(volume), volume.color });
      h = volume.maxHeight;
   }

   // The downward walk starts at the highest volume that begins below the camera. With the camera
   // at 60 and volumes 0..20 and 30..50, the bands down are clear 10, fog 20, clear 10, fog 20.
   S32 last = -1;
   for (U32 i = 0; i < mNumFogVolumes; i++)
      if (mFogVolumes[i].minHeight < cameraZ)
         last = S32(i);
   h = cameraZ;
   for (S32 i = last; i >= 0; i--)
   {
      const FogVolume& volume = mFogVolumes[i];
      if (h > volume.maxHeight)
      {
         mFogBandsDown.push_back({ false, h - volume.maxHeight, 0.0f, volume.color });
         h = volume.maxHeight;
      }
      mFogBandsDown.push_back({ true, h - volume.minHeight, factorOf(volume), volume.color });
      h = volume.minHeight;
   }
}

namespace
{
   /// Walks the line through the bands of its side; `visit` gets each fog band's amount.
   template <class Visit> void walkBands(const Vector<SceneState::FogBand>& up, const Vector<SceneState::FogBand>& down,
                                         F32 dist, F32 dz, Visit visit)
   {
      const Vector<SceneState::FogBand>& bands = dz >= 0.0f ? up : down;
      if (dz < 0.0f)
         dz = -dz;
      for (const SceneState::FogBand& band : bands)
      {
         // The line ends inside this band, so all of its remaining length lies here.
         if (dz < band.height)
         {
            if (band.isFog)
               visit(band, dist * band.factor);
            return;
         }
         // The line is straight, so its length splits in proportion to height. A line of 100
         // rising 20 spends 50 in a first band of height 10. An end exactly on a band's edge goes
         // on to the next band with length 0, so a fog band there is still visited, with amount 0.
         const F32 part = dist * band.height / dz;
         if (band.isFog)
            visit(band, part * band.factor);
         // Length and height shrink together, which keeps the slope for the next band. What is
         // left after the last band adds no fog.
         dist -= part;
         dz -= band.height;
      }
   }
}

F32 SceneState::getHaze(F32 dist) const
{
   if (dist <= mFogDistance)
      return 0.0f;
   // A parabola that rises fast and levels off at the visible distance. With fog from 100 and
   // visibility 300 the scale is 0.005: at 200, t is -0.5 and the haze 0.75; at 300, t is 0 and
   // the haze 1. Past that the curve would fall again, so getHazeAndFog answers 1 there without
   // using it.
   const F32 t = (dist - mFogDistance) * mFogScale - 1.0f;
   return 1.0f - t * t;
}

F32 SceneState::getFog(F32 dist, F32 dz) const
{
   F32 sum = 0.0f;
   walkBands(mFogBandsUp, mFogBandsDown, dist, dz, [&](const FogBand&, F32 amount) { sum += amount; });
   return sum;
}

void SceneState::getFogs(F32 dist, F32 dz, ColorF* out, U32& count) const
{
   count = 0;
   // Amounts are not clamped, so an alpha can exceed 1.
   walkBands(mFogBandsUp, mFogBandsDown, dist, dz,
             [&](const FogBand& band, F32 amount)
             { out[count++] = ColorF(band.color.red, band.color.green, band.color.blue, amount); });
}

F32 SceneState::getHazeAndFog(F32 dist, F32 dz) const
{
   if (dist > mVisibleDistance)
      return 1.0f;
   const F32 sum = getHaze(dist) + getFog(dist, dz);
   return sum > 1.0f ? 1.0f : sum;
}

F32 SceneState::getFogOfBand(F32 dist, F32 dz, U32 band) const
{
   const Vector<FogBand>& bands = dz >= 0.0f ? mFogBandsUp : mFogBandsDown;
   // A band that is clear or does not exist on that side gives 0, so the index needs no check
   // beforehand.
   if (band >= bands.size() || !bands[band].isFog)
      return 0.0f;
   const F32 adz = std::fabs(dz);
   const FogBand& b = bands[band];
   return adz >= b.height ? dist * b.height / adz * b.factor : dist * b.factor;
}

namespace
{
   // True while some tested line to the box gathers less than 1 of fog and haze. nearDz and farDz
   // are the positive height differences to its nearer and farther face, which lets one test serve
   // both above and below. Only the first fog band is counted; later ones are ignored, which can
   // only keep a box visible.
   bool fogBandTest(F32 dist, F32 haze, F32 nearDz, F32 farDz, const Vector<SceneState::FogBand>& bands)
   {
      if (bands.empty())
         return true;
      // The fog gathered on a line to the far face that crosses the whole band. Swapping nearDz
      // for farDz under the root keeps the horizontal distance: dist 25, nearDz 7 and farDz 10
      // give a length of 26. A band of height 5 holds half of it, 13 units.
      auto lineThrough = [&](const SceneState::FogBand& b)
      { return std::sqrt(dist * dist + farDz * farDz - nearDz * nearDz) * (b.height / farDz) * b.factor; };
      const SceneState::FogBand& b0 = bands[0];
      if (!b0.isFog)
      {
         if (nearDz < b0.height)
            return true;
         // A clear band is always followed by a fog band; a list ending in a clear band has
         // nothing beyond it to hide the box.
         if (bands.size() < 2)
            return true;
         const SceneState::FogBand& b1 = bands[1];
         const F32 top1 = b0.height + b1.height;
         if (nearDz > top1)
            return lineThrough(b1) + haze < 1.0f;
         // The near face lies inside the fog band, so only the share of the line beyond the clear
         // band counts.
         if ((nearDz - b0.height) * dist * b1.factor / nearDz + haze < 1.0f)
            return true;
         // The far face is still in the fog, where its line is longer and more fogged than the
         // near one that just failed. Only a box reaching past the band can have a steeper line
         // with less fog.
         if (farDz < top1)
            return false;
         return lineThrough(b1) + haze < 1.0f;
      }
      if (nearDz < b0.height)
      {
         if (dist * b0.factor + haze < 1.0f)
            return true;
         // Both faces are in the camera's own fog band and the nearer one is already hidden, so
         // the farther one is too.
         if (farDz < b0.height)
            return false;
      }
      return lineThrough(b0) + haze < 1.0f;
   }
}

bool SceneState::isBoxFogVisible(F32 dist, F32 top, F32 bottom) const
{
   const F32 haze = getHaze(dist);
   const F32 cameraZ = mCamera.z;
   if (top < cameraZ)
      return fogBandTest(dist, haze, cameraZ - top, cameraZ - bottom, mFogBandsDown);
   if (bottom > cameraZ)
      return fogBandTest(dist, haze, bottom - cameraZ, top - cameraZ, mFogBandsUp);

   if (mFogBandsUp.empty() || mFogBandsDown.empty())
      return true;
   // The box spans the camera's height, so the level line is tried first; its whole length lies in
   // the band next to the camera.
   const FogBand& up = mFogBandsUp[0];
   if (!up.isFog || dist * up.factor + haze < 1.0f)
      return true;
   // A steep line to the top may leave the fog early. With dist 30, u 40 and a band of height 10,
   // the line is 50 long but only 12.5 of it is fogged, against 30 for the level line.
   const F32 u = top - cameraZ;
   if (u > up.height && std::sqrt(u * u + dist * dist) * (up.height / u) * up.factor + haze < 1.0f)
      return true;
   const FogBand& down = mFogBandsDown[0];
   const F32 d = cameraZ - bottom;
   if (d < down.height)
      return false;
   return std::sqrt(d * d + dist * dist) * (down.height / d) * down.factor + haze < 1.0f;
}

//--- visibility ------------------------------------------------------------------------------------

void SceneState::buildClipPlanes(ZoneState& zone)
{
   Point3F corners[4];
   SGUtil::getFarCorners(zone.frustum, mNear, mFar, mModelview, corners);
   SGUtil::buildClipPlanes(zone.clipPlanes, mCamera, corners[0], corners[1], corners[2], corners[3]);
   // The planes stay cached until this flag is cleared. Code that changes the zone's frustum, or
   // needs a new far plane to count, must clear it after the planes have been built.
   zone.clipPlanesValid = true;
}

namespace
{
   /// Whether the object's scaled, transformed box reaches the inside of all five planes.
   bool boxInsidePlanes(SceneObject* object, const PlaneF* planes)
   {
      const Box3F& box = object->getObjBox();
      const Point3F& scale = object->getScale();
      const MatrixF& toWorld = object->getRenderTransform();
      Point3F center = box.getCenter();
      // The scale applies in object space, so it has to come before the transform.
      center.set(center.x * scale.x, center.y * scale.y, center.z * scale.z);
      toWorld.mulP(center);
      const Point3F half = box.getExtents() * 0.5f;
      Point3F axes[3];
      for (U32 i = 0; i < 3; i++)
         axes[i] = toWorld.getColumn(i) * (half[i] * scale[i]);
      for (U32 p = 0; p < 5; p++)
      {
         const Point3F normal = planes[p].getNormal();
         const F32 d = planes[p].distToPlane(center);
         // r is how far the box reaches from its centre along the normal. A centre 3 outside with
         // a reach of 2 is out; with a reach of 4 it stays. Merely touching counts as outside, and
         // a no-number distance fails the comparison and keeps the object.
         const F32 r =
            std::fabs(mDot(axes[0], normal)) + std::fabs(mDot(axes[1], normal)) + std::fabs(mDot(axes[2], normal));
         if (d <= -r)
            return false;
      }
      return true;
   }
}

// One rendered zone that sees the object is enough. Objects with global bounds skip the box test
// but still need a zone that is rendered.
bool SceneState::isObjectRendered(SceneObject* object)
{
   for (SceneObjectRef* ref = object->mZoneRefHead; ref; ref = ref->nextInObj)
   {
      if (ref->zone >= mZoneStates.size())
         continue;
      ZoneState& zone = mZoneStates[ref->zone];
      if (!zone.render)
         continue;
      if (!zone.clipPlanesValid)
         buildClipPlanes(zone);
      if (object->isGlobalBounds() || boxInsidePlanes(object, zone.clipPlanes))
         return true;
   }
   return false;
}

bool SceneState::isBoxInsidePlanes(SceneObject* object, const PlaneF* planes)
{
   return boxInsidePlanes(object, planes);
}

void SceneState::setImageRefPoint(SceneObject* object, SceneRenderImage* image) const
{
   const Box3F& box = object->getObjBox();
   const Point3F& scale = object->getScale();
   Point3F p;
   object->getRenderWorldToObj().mulP(mCamera, &p);
   for (U32 i = 0; i < 3; i++)
   {
      // Clamping is done in unscaled box space: with a box of -1..1, scale 2 and the camera at 6,
      // 3 clamps to 1 and scales back to 2. A scale of zero avoids the division, and the result is
      // 0 anyway. A camera inside the box yields its own position.
      F32 v = scale[i] != 0.0f ? p[i] / scale[i] : 0.0f;
      v = std::min(std::max(v, box.min[i]), box.max[i]);
      p[i] = v * scale[i];
   }
   object->getRenderTransform().mulP(p, &image->poly[0]);
}

//--- projections -----------------------------------------------------------------------------------

void SceneState::setupProjection(const F64* frustum, const RectI& viewport)
{
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   // Reads the current near and far planes, so a changed far plane takes effect at the next
   // projection setup.
   dgl::setFrustum(frustum[0], frustum[1], frustum[2], frustum[3], mNear, mFar, dgl::isOrtho());
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
}

void SceneState::setupZoneProjection(U32 zone)
{
   AssertFatal(zone < mZoneStates.size(), "SceneState::setupZoneProjection: no such zone");
   setupProjection(mZoneStates[zone].frustum, mZoneStates[zone].viewport);
}

void SceneState::setupBaseProjection()
{
   setupProjection(mBaseZoneState.frustum, mBaseZoneState.viewport);
}

void SceneState::setupObjectProjection(SceneObject* object)
{
   // The limits start inverted so that the first rendered zone replaces them. The object must be
   // in at least one rendered zone, or the inverted frustum is what gets set.
   F64 frustum[4] = { 1e10, -1e10, 1e10, -1e10 };
   RectI viewport;
   bool first = true;
   for (SceneObjectRef* ref = object->mZoneRefHead; ref; ref = ref->nextInObj)
   {
      if (ref->zone >= mZoneStates.size() || !mZoneStates[ref->zone].render)
         continue;
      const ZoneState& zone = mZoneStates[ref->zone];
      frustum[0] = std::min(frustum[0], zone.frustum[0]);
      frustum[1] = std::max(frustum[1], zone.frustum[1]);
      frustum[2] = std::min(frustum[2], zone.frustum[2]);
      frustum[3] = std::max(frustum[3], zone.frustum[3]);
      if (first)
         viewport = zone.viewport;
      else
      {
         const Point2I lo(std::min(viewport.point.x, zone.viewport.point.x),
                          std::min(viewport.point.y, zone.viewport.point.y));
         // The union is built from corners, since extents alone cannot be merged: x 100 width 200
         // and x 250 width 100 become x 100 width 250. Both corners are computed before the
         // viewport is overwritten.
         const Point2I hi(
            std::max(viewport.point.x + viewport.extent.x, zone.viewport.point.x + zone.viewport.extent.x),
            std::max(viewport.point.y + viewport.extent.y, zone.viewport.point.y + zone.viewport.extent.y));
         viewport.set(lo, hi - lo);
      }
      first = false;
   }
   setupProjection(frustum, viewport);
}

//--- sorting and drawing ---------------------------------------------------------------------------

void SceneState::sortImages()
{
   // Stable sorts: equal keys keep the order of queuing, so frames repeat exactly.
   std::stable_sort(mOpaqueImages.begin(), mOpaqueImages.end(),
                    [](const SceneRenderImage* a, const SceneRenderImage* b)
                    {
                       // The kind decides first, so sky precedes terrain and terrain precedes
                       // normal objects; the texture key then groups images within a kind.
                       if (a->sortType != b->sortType)
                          return a->sortType < b->sortType;
                       return a->textureSortKey < b->textureSortKey;
                    });
   std::stable_sort(mPointImages.begin(), mPointImages.end(),
                    [](const SceneRenderImage* a, const SceneRenderImage* b)
                    { return a->textureSortKey < b->textureSortKey; });
   // The largest planes go in first and become the nodes near the root, which the smaller ones are
   // sorted against.
   std::stable_sort(mPlaneImages.begin(), mPlaneImages.end(), [](const SceneRenderImage* a, const SceneRenderImage* b)
                    { return sortKey(a->polyArea) > sortKey(b->polyArea); });

   // The tree is rebuilt from a bare root on each call, so the order can be asked for repeatedly.
   mSortNodes.setSize(1);
   mSortNodes[0] = SortNode();
   for (SceneRenderImage* image : mPlaneImages)
      insertIntoTree(0, image, true);
   // Points go in only after all planes. Inserting a plane turns a leaf into an inner node, and
   // collectTree reads leafImages from leaves alone, so points dropped earlier would be lost.
   for (SceneRenderImage* image : mPointImages)
      dropPointImage(image);
}

void SceneState::insertIntoTree(U16 node, SceneRenderImage* image, bool draw)
{
   while (!mSortNodes[node].isLeaf())
   {
      const PlaneF plane = mSortNodes[node].plane;
      U32 front = 0;
      F32 sum = 0.0f;
      for (const Point3F& p : image->poly)
      {
         const F32 d = plane.distToPlane(p);
         sum += d;
         front += d >= 0.0f;
      }
      if (front == 4)
         node = mSortNodes[node].front;
      else if (front == 0)
         node = mSortNodes[node].back;
      else
      {
         // Drawn on the side holding most of it; the other side only splits by its plane.
         insertIntoTree(mSortNodes[node].front, image, draw && sum >= 0.0f);
         // The two conditions on sum exclude each other, so an image is drawn once however often
         // it is split. Corner distances 3, 3, -1, -1 sum to 4: the front copy draws, and the back
         // copy leaves a node without an image.
         draw = draw && sum < 0.0f;
         node = mSortNodes[node].back;
         continue;
      }
   }
   // Each insertion adds two nodes, and the index 0xFFFF is reserved to mean no child.
   AssertFatal(mSortNodes.size() + 2 < SortNode::None, "SceneState: depth-sort tree full");
   const U16 front = U16(mSortNodes.size());
   mSortNodes.increment(2);
   mSortNodes[front] = SortNode();
   mSortNodes[front + 1] = SortNode();
   // Taken only after the vector has grown, since growing can move the nodes and leave an earlier
   // reference dangling.
   SortNode& leaf = mSortNodes[node];
   leaf.plane = image->plane;
   leaf.front = front;
   leaf.back = U16(front + 1);
   if (draw)
      leaf.planeImage = image;
}

void SceneState::dropPointImage(SceneRenderImage* image)
{
   U16 node = 0;
   while (!mSortNodes[node].isLeaf())
      node =
         mSortNodes[node].plane.distToPlane(image->poly[0]) >= 0.0f ? mSortNodes[node].front : mSortNodes[node].back;
   // Prepending reverses the order within the leaf, and the stable sort in collectTree keeps that
   // reversed order for points that tie.
   image->nextInLeaf = mSortNodes[node].leafImages;
   mSortNodes[node].leafImages = image;
}

void SceneState::collectTree(U16 node, Vector<SceneRenderImage*>& order)
{
   while (!mSortNodes[node].isLeaf())
   {
      const SortNode& n = mSortNodes[node];
      const bool cameraInFront = n.plane.distToPlane(mCamera) >= 0.0f;
      // Back to front: the side away from the camera, then this node's image, then the camera's
      // side, so that nearer images blend over farther ones. The far side recurses and the near
      // side continues the loop.
      collectTree(cameraInFront ? n.back : n.front, order);
      if (n.planeImage)
         order.push_back(n.planeImage);
      node = cameraInFront ? n.front : n.back;
   }
   Vector<SceneRenderImage*> points(128);
   for (SceneRenderImage* image = mSortNodes[node].leafImages; image; image = image->nextInLeaf)
   {
      // Squared distances order the same as distances and spare the root.
      image->pointDist = (image->poly[0] - mCamera).lenSquared();
      points.push_back(image);
   }
   std::stable_sort(points.begin(), points.end(),
                    [](const SceneRenderImage* a, const SceneRenderImage* b)
                    {
                       if (sortKey(a->pointDist) != sortKey(b->pointDist))
                          return sortKey(a->pointDist) > sortKey(b->pointDist);
                       return a->tieBreaker && !b->tieBreaker;
                    });
   for (SceneRenderImage* image : points)
      order.push_back(image);
}

void SceneState::getDrawOrder(Vector<SceneRenderImage*>& order)
{
   sortImages();
   order.clear();
   order.merge(mOpaqueImages);
   // The first and last lists are not sorted; their images keep the order in which they were
   // queued.
   order.merge(mFirstImages);
   collectTree(0, order);
   order.merge(mLastImages);
}

void SceneState::renderCurrentImages()
{
   Vector<SceneRenderImage*> order;
   getDrawOrder(order);

   if (mPortalOwner)
   {
      PlaneF plane;
      mPortalOwner->getPortalPlane(U32(mPortalIndex), &plane);
      // With culling flipped, the opposite side of the portal plane is kept.
      if (mFlipCull)
         plane.invert();
      const GLdouble equation[4] = { plane.x, plane.y, plane.z, plane.d };
      // OpenGL transforms the equation by the modelview matrix current at this call, which is the
      // one on entry. Moving this below the matrix load would change where the plane lies.
      glClipPlane(GL_CLIP_PLANE0, equation);
      glEnable(GL_CLIP_PLANE0);
   }
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dgl::loadMatrix(mModelview);
   for (SceneRenderImage* image : order)
   {
      PROFILE_SCOPE("SceneStateRenderImage");
      // Each image needs its obj set by now. The matrix is loaded once for the whole loop, so a
      // renderer that changes it has to restore it for the next image.
      image->obj->renderObject(this, image);
   }
   // A renderer may leave another matrix mode active, and the pop must hit the modelview stack.
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   if (mPortalOwner)
      glDisable(GL_CLIP_PLANE0);
}
