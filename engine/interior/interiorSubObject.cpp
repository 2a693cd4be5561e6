// Interior sub-objects and the mirror.
//
// A sub-object in the interior stream:
//   U32           kind key (1: mirror)
// Mirror body (all 4 bytes, little-endian):
//   U32           detailIndex   detail level whose surfaces and planes the mirror uses
//   U32           zoneIndex     interior zone the mirror lies in, 1-based; 0 the outside
//   F32           opacity       alpha of the mirror surface drawn over the reflection
//   U32           faceCount     number of surfaces
//   U32           firstFace     first surface in the detail level's surface list
//   3 F32         center        centre of the mirror, interior space
//
// A scaled instance: the mirror is drawn with the scale applied before the instance's transform,
// and so are its matrix, plane, portal outline and start point, the plane's normal renormalised.
#include "interior/interiorSubObject.h"

#include <cmath>

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/materialList.h"
#include "dgl/textureHandle.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sgUtil.h"

// Reads, checks, copies and writes mirrors, and draws one as a portal. When the camera is in
// front, makeRenderImage hands the scene state a portal; the transform and frustum methods
// describe the reflected view, openPortal marks the mirror's pixels in the stencil buffer, and
// closePortal blends the mirror's surfaces over what was drawn there. The reflection matrix is
// cached until transformChanged. Geometry is reached through the owning instance, so a mirror
// straight from the stream has no detail level until copyFor makes a copy with an owner.
IMPLEMENT_CONOBJECT(MirrorSubObject);

namespace
{
   /// The scene graph's state key while the last mirror opened: it changes from one frame's
   /// render to the next, never within one.
   U32 gLastStencilFrame = ~0u;
   // False until a first mirror has opened. Without it, a first state key of 0xFFFFFFFF would
   // equal the initial gLastStencilFrame and the stencil clear would be skipped.
   bool gStencilFrameSeen = false;
   /// The portal outlines of the mirror asking for a frustum.
   Vector<SGUtil::PortalPolygon> gPortalPolygons;

   const MatrixF& identity()
   {
      static const MatrixF m(true);
      return m;
   }
}

//--- the base ---------------------------------------------------------------------------------------

InteriorSubObject* InteriorSubObject::readSubObject(Stream& stream)
{
   U32 key = 0;
   if (!stream.read(&key))
      return nullptr;
   if (key != MirrorKey)
   {
      Con::errorf(Con::General, "Bad key in subObject stream!");
      return nullptr;
   }
   // The caller owns the object returned; one whose body fails to read is deleted here, so no
   // half-filled mirror gets out.
   InteriorSubObject* object = new MirrorSubObject;
   if (object->readBody(stream))
      return object;
   delete object;
   return nullptr;
}

bool InteriorSubObject::writeSubObject(Stream& stream) const
{
   return stream.write(getKindKey()) && writeBody(stream);
}

bool InteriorSubObject::readBody(Stream& stream)
{
   return stream.getStatus() == Stream::StreamOk;
}

bool InteriorSubObject::writeBody(Stream& stream) const
{
   return stream.getStatus() == Stream::StreamOk;
}

const MatrixF& InteriorSubObject::getSOTransform() const
{
   return instance ? instance->getTransform() : identity();
}

Point3F InteriorSubObject::getSOScale() const
{
   return instance ? instance->getScale() : Point3F(1.0f, 1.0f, 1.0f);
}

//--- the mirror -------------------------------------------------------------------------------------

MirrorSubObject::MirrorSubObject()
{
   mTypeMask = StaticObjectType;
}

bool MirrorSubObject::readBody(Stream& stream)
{
   if (!Parent::readBody(stream))
      return false;
   // The results of the single reads are dropped; the stream status tested after the last one
   // decides. The order must match writeBody.
   stream.read(&detailIndex);
   stream.read(&zoneIndex);
   stream.read(&opacity);
   stream.read(&faceCount);
   stream.read(&firstFace);
   stream.read(&center.x);
   stream.read(&center.y);
   stream.read(&center.z);
   // A centre that is no finite point would carry NaN through the portal traversal of a file a
   // server may send; the indices are checked against the file when copied.
   return stream.getStatus() == Stream::StreamOk && std::isfinite(center.x) && std::isfinite(center.y) &&
          std::isfinite(center.z);
}

bool MirrorSubObject::writeBody(Stream& stream) const
{
   return Parent::writeBody(stream) && stream.write(detailIndex) && stream.write(zoneIndex) && stream.write(opacity) &&
          stream.write(faceCount) && stream.write(firstFace) && stream.write(center.x) && stream.write(center.y) &&
          stream.write(center.z);
}

// Takes over the stream fields and sets the owner, but leaves matrixReady false, so that the copy
// builds its matrix from its own instance's placement. The caller owns the copy.
InteriorSubObject* MirrorSubObject::copyFor(InteriorInstance* owner) const
{
   MirrorSubObject* copy = new MirrorSubObject;
   copy->detailIndex = detailIndex;
   copy->zoneIndex = zoneIndex;
   copy->opacity = opacity;
   copy->faceCount = faceCount;
   copy->firstFace = firstFace;
   copy->center = center;
   copy->instance = owner;
   return copy;
}

bool MirrorSubObject::validate(const InteriorInstance* owner) const
{
   if (!owner || detailIndex >= owner->getNumDetailLevels())
   {
      Con::errorf("MirrorSubObject: detail level %u is not in the file.", detailIndex);
      return false;
   }
   const Interior* detail = owner->getDetailLevel(detailIndex);
   // Subtracting instead of adding keeps a huge faceCount from wrapping round and passing, and the
   // test of firstFace before it keeps the difference from going below zero. With 10 surfaces and
   // firstFace 8, a faceCount of 2 passes and 3 fails.
   if (faceCount == 0 || firstFace >= U32(detail->surfaces.size()) ||
       faceCount > U32(detail->surfaces.size()) - firstFace)
   {
      Con::errorf("MirrorSubObject: surfaces %u (%u of them) are not in detail level %u.", firstFace, faceCount,
                  detailIndex);
      return false;
   }
   if (zoneIndex >= U32(detail->zones.size()))
   {
      Con::errorf("MirrorSubObject: zone %u is not in detail level %u.", zoneIndex, detailIndex);
      return false;
   }
   return true;
}

Interior* MirrorSubObject::getDetail() const
{
   return instance && detailIndex < instance->getNumDetailLevels() ? instance->getDetailLevel(detailIndex) : nullptr;
}

PlaneF MirrorSubObject::getLocalPlane() const
{
   // The first surface's plane stands for the whole mirror. Without a usable surface the result is
   // the plane z = 0 facing up, so callers still get a unit normal.
   const Interior* detail = getDetail();
   if (!detail || firstFace >= U32(detail->surfaces.size()))
      return PlaneF(0.0f, 0.0f, 1.0f, 0.0f);
   return detail->getPlane(detail->surfaces[firstFace].planeIndex);
}

Point3F MirrorSubObject::toWorld(const Point3F& p) const
{
   Point3F out = p * getSOScale();
   getSOTransform().mulP(out);
   return out;
}

PlaneF MirrorSubObject::getWorldPlane() const
{
   const PlaneF local = getLocalPlane();
   const Point3F scale = SceneObject::invertibleScale(getSOScale());
   // The normal times -d is a point of the plane: for the normal (0, 0, 1) and d = -2 it is (0, 0,
   // 2), which a z scale of 3 takes to height 6.
   const Point3F onPlane = toWorld(local.getNormal() * -local.d);
   // Normals go through the inverse of the scale.
   Point3F normal(local.x / scale.x, local.y / scale.y, local.z / scale.z);
   // With scale (2, 1, 1) the normal (0.707, 0.707, 0) has become (0.354, 0.707, 0), or (0.447,
   // 0.894, 0) at unit length. It is still at right angles to the edge (1, -1, 0), now stretched
   // to (2, -1, 0); multiplying by the scale would have tilted it.
   getSOTransform().mulV(normal);
   normal.normalizeSafe();
   return PlaneF(onPlane, normal);
}

void MirrorSubObject::transformChanged()
{
   matrixReady = false;
   getMirrorMatrix();
}

// Moves a point p by -2 (n . p - dn) n, written as a matrix and kept until transformChanged. This
// is a reflection just when n has unit length, hence the renormalising in getWorldPlane. For the
// plane z = 2, n is (0, 0, 1) and dn is 2: the z row becomes (0, 0, -1, 4), so z = 5 goes to -1,
// as far below the plane as it was above.
const MatrixF& MirrorSubObject::getMirrorMatrix()
{
   if (matrixReady)
      return mirrorMatrix;
   const PlaneF plane = getWorldPlane();
   const Point3F n = plane.getNormal();
   const F32 dn = -plane.d; // n . p for any point p of the plane
   mirrorMatrix = MatrixF(true);
   const F32 v[3] = { n.x, n.y, n.z };
   for (U32 r = 0; r < 3; r++)
   {
      for (U32 c = 0; c < 3; c++)
         mirrorMatrix(r, c) = (r == c ? 1.0f : 0.0f) - 2.0f * v[r] * v[c];
      mirrorMatrix(r, 3) = 2.0f * dn * v[r];
   }
   matrixReady = true;
   return mirrorMatrix;
}

U32 MirrorSubObject::sceneZone(bool checkRange) const
{
   // Interior zones from 1 up take consecutive scene zones: with a range start of 10, zone 3 is
   // scene zone 12.
   if (zoneIndex != 0 && (!checkRange || instance->mZoneRangeStart != 0xFFFFFFFF))
      return instance->mZoneRangeStart + zoneIndex - 1;
   return instance->mZoneRefHead ? instance->mZoneRefHead->zone : 0;
}

SubObjectRenderImage* MirrorSubObject::makeRenderImage(SceneState* state, const Point3F& cameraPoint)
{
   if (!instance || !getDetail())
      return nullptr;
   getMirrorMatrix();
   // Seen from behind or edge-on: no reflection.
   const PlaneF plane = getLocalPlane();
   if (plane.distToPlane(cameraPoint) < 0.005f)
      return nullptr;
   SubObjectRenderImage* image = new SubObjectRenderImage;
   image->obj = this;
   image->isTranslucent = false;
   const U32 zone = sceneZone(true);
   // The start point is lifted 0.01 along the normal, in interior units before scaling, so that it
   // lies in front of the mirror and not on its plane.
   state->insertTransformPortal(this, 0, zone, toWorld(center + plane.getNormal() * 0.01f), true);
   return image;
}

void MirrorSubObject::transformModelview(U32, const MatrixF& oldMV, MatrixF* newMV)
{
   *newMV = oldMV;
   // The matrix goes on the right, so a world point is reflected first and then viewed. The other
   // order would reflect in camera space, where the world plane means nothing.
   newMV->mul(getMirrorMatrix());
}

void MirrorSubObject::transformPosition(U32, Point3F& point)
{
   getMirrorMatrix().mulP(point);
}

bool MirrorSubObject::computeNewFrustum(U32, const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                                        const RectI& oldViewport, F64* newFrustum, RectI& newViewport,
                                        bool flippedMatrix)
{
   const Interior* detail = getDetail();
   if (!detail)
      return false;
   gPortalPolygons.clear();
   for (U32 i = 0; i < faceCount && firstFace + i < U32(detail->surfaces.size()); i++)
   {
      U32 fan[Interior::MaxWindingPoints];
      U32 count = 0;
      detail->fanFromSurface(detail->surfaces[firstFace + i], fan, count);
      SGUtil::PortalPolygon polygon;
      // At most 32 points of a fan are taken. They are placed with the same scale and transform as
      // the drawing, so the outline fits the pixels openPortal marks.
      for (U32 k = 0; k < count && k < 32; k++)
         polygon.points[polygon.numPoints++] = toWorld(detail->getPoint(fan[k]));
      if (polygon.numPoints >= 3)
         gPortalPolygons.push_back(polygon);
   }
   if (gPortalPolygons.empty())
      return false;
   MatrixF modelview;
   dgl::getModelview(modelview);
   return SGUtil::computePortalFrustum(oldFrustum, nearPlane, farPlane, oldViewport, gPortalPolygons.address(),
                                       gPortalPolygons.size(), modelview, newFrustum, newViewport, flippedMatrix);
}

void MirrorSubObject::getPortalPlane(U32, PlaneF* plane)
{
   *plane = getWorldPlane();
}

// Leaves one matrix pushed, which openPortal and closePortal pop after drawing. The scale is
// multiplied on last and so acts on a vertex first, as in toWorld.
void MirrorSubObject::pushInstanceTransform() const
{
   glPushMatrix();
   dgl::multMatrix(getSOTransform());
   const Point3F scale = getSOScale();
   glScalef(scale.x, scale.y, scale.z);
}

void MirrorSubObject::drawSurfaces(const Interior* detail) const
{
   for (U32 i = 0; i < faceCount && firstFace + i < U32(detail->surfaces.size()); i++)
   {
      const InteriorSurface& surface = detail->surfaces[firstFace + i];
      glDrawElements(GL_TRIANGLE_STRIP, GLsizei(surface.windingCount), GL_UNSIGNED_INT,
                     &detail->windings[surface.windingStart]);
   }
}

void MirrorSubObject::openPortal(U32, SceneState* state, SceneState*)
{
   const Interior* detail = getDetail();
   if (!detail)
      return;
   state->setupZoneProjection(sceneZone(false));
   pushInstanceTransform();

   glClearStencil(0);
   // glClear obeys the stencil mask, so the mask is opened before the clear below.
   glStencilMask(0xFFFFFFFF);
   glEnable(GL_STENCIL_TEST);
   const U32 frame = SceneGraph::getStateKey();
   // One clear a frame is enough, because closePortal sets the marks back to 0 where its surfaces
   // pass, ready for the next mirror.
   if (!gStencilFrameSeen || frame != gLastStencilFrame)
   {
      glClear(GL_STENCIL_BUFFER_BIT);
      gLastStencilFrame = frame;
      gStencilFrameSeen = true;
   }

   const ColorF fog = gClientSceneGraph ? gClientSceneGraph->getFogColor() : ColorF(0, 0, 0, 1);
   glColor3f(fog.red, fog.green, fog.blue);
   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, sizeof(InteriorPoint), detail->points.address());

   glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFF);
   glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
   drawSurfaces(detail);

   // Depth at the far plane inside the mirror, so the reflected world draws over it.
   glDepthRange(1, 1);
   // The far value would lose a less-or-equal test against the nearer depth already there, so the
   // test is opened. The stencil limits the change to visible mirror pixels, and the colour mask
   // keeps the fog colour.
   glDepthFunc(GL_ALWAYS);
   glColorMask(0, 0, 0, 0);
   glStencilFunc(GL_EQUAL, 1, 0xFFFFFFFF);
   glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
   drawSurfaces(detail);

   glDepthFunc(GL_LEQUAL);
   glColorMask(1, 1, 1, 1);
   glDepthRange(0, 1);
   glDisableClientState(GL_VERTEX_ARRAY);
   glPopMatrix();
   dgl::setDefaultGLState();
}

void MirrorSubObject::closePortal(U32, SceneState*, SceneState*)
{
   const Interior* detail = getDetail();
   if (!detail)
      return;
   pushInstanceTransform();
   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, sizeof(InteriorPoint), detail->points.address());

   glStencilFunc(GL_EQUAL, 1, 0xFFFFFFFF);
   // Drawing zeroes the stencil marks as it goes. Where two surfaces overlap, the first zeroes the
   // mark and the second then fails the test, so no pixel is blended twice.
   glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

   const bool units = gGLState.multitexture;
   // The first surface supplies the base texture, its mapping and the light map for the whole
   // mirror; the light map's mapping is set per surface in the draw loop.
   const InteriorSurface& first = detail->surfaces[firstFace];
   const Vector<MaterialList*>& materials = instance->getMaterialMaps();
   const MaterialList* list =
      detailIndex < U32(materials.size()) && materials[detailIndex] ? materials[detailIndex] : detail->materialList;
   const TextureHandle* texture =
      list && first.textureIndex < list->size() ? &list->getMaterial(first.textureIndex) : nullptr;
   TextureHandle* lightMap = nullptr;
   if (detail->lmHandle != InteriorLMManager::NoHandle &&
       instance->getLightMapHandle() != InteriorLMManager::NoHandle &&
       firstFace < U32(detail->normalLMapIndices.size()) &&
       detail->normalLMapIndices[firstFace] <
          U32(InteriorLMManager::getHandles(detail->lmHandle, instance->getLightMapHandle()).size()))
      lightMap = InteriorLMManager::getHandle(detail->lmHandle, instance->getLightMapHandle(),
                                              detail->normalLMapIndices[firstFace]);

   // Acts on the active texture unit, so the caller selects it first. The planes apply to interior
   // coordinates before scale and placement, so the texture stretches with a scaled instance.
   auto setPlanes = [](const InteriorTexGen& texGen)
   {
      const F32 s[4] = { texGen.planeX.x, texGen.planeX.y, texGen.planeX.z, texGen.planeX.d };
      const F32 t[4] = { texGen.planeY.x, texGen.planeY.y, texGen.planeY.z, texGen.planeY.d };
      glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
      glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
   };
   // Counts down so that unit 0 is active after the loop and takes the bind and planes that
   // follow. Without multitexture it runs once and selects no unit.
   for (U32 unit = units ? 2 : 1; unit-- > 0;)
   {
      if (units)
         glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glEnable(GL_TEXTURE_2D);
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }
   glBindTexture(GL_TEXTURE_2D, texture && texture->getObject() ? texture->getGLName() : 0);
   if (first.texGenIndex < U32(detail->texGens.size()))
      setPlanes(detail->texGens[first.texGenIndex]);
   if (units)
   {
      // Unit 1 stays active through the draw loop, where setPlanes must reach the light map's
      // unit.
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glBindTexture(GL_TEXTURE_2D, lightMap && lightMap->getObject() ? lightMap->getGLName() : 0);
      if (!lightMap || !lightMap->getObject())
         glDisable(GL_TEXTURE_2D);
   }

   // Opacity is the vertex alpha, multiplied by the texture's: at 0.25 over an opaque texture a
   // pixel is a quarter mirror surface and three quarters reflection.
   glColor4f(1, 1, 1, opacity);
   for (U32 i = 0; i < faceCount && firstFace + i < U32(detail->surfaces.size()); i++)
   {
      const InteriorSurface& surface = detail->surfaces[firstFace + i];
      if (units && firstFace + i < U32(detail->lmTexGens.size()))
         setPlanes(detail->lmTexGens[firstFace + i]);
      glDrawElements(GL_TRIANGLE_STRIP, GLsizei(surface.windingCount), GL_UNSIGNED_INT,
                     &detail->windings[surface.windingStart]);
   }

   glDisableClientState(GL_VERTEX_ARRAY);
   for (U32 unit = units ? 2 : 1; unit-- > 0;)
   {
      if (units)
         glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   }
   glDisable(GL_BLEND);
   glDepthFunc(GL_LEQUAL);
   glPopMatrix();
   glDisable(GL_STENCIL_TEST);
   dgl::setDefaultGLState();
}
