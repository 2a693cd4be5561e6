// Clipping of windings against planes, the clip planes of a view, and frusta narrowed through portals.
#pragma once

#include "math/matrixF.h"
#include "math/planeF.h"
#include "math/point.h"
#include "math/rect.h"

namespace SGUtil
{
   /// The largest winding the clipper holds.
   constexpr U32 MaxWindingPoints = 128;
   /// Points within this distance of a plane count as lying on it.
   constexpr F32 PlaneEpsilon = 0.005f;

   /// One portal outline in world space, as zone managers hand it over.
   struct PortalPolygon
   {
      Point3F points[32];
      U32 numPoints = 0;
   };

   /// Keeps the part of the convex winding on the front side of the plane, in place; the array
   /// must have room for count + 1 points, at most MaxWindingPoints. A result of
   /// more than MaxWindingPoints points, or a winding the clipper cannot follow, gives a warning
   /// and an empty winding.
   void clipToPlane(Point3F* points, U32& count, const PlaneF& plane);

   /// The five world-space planes of a view; frustum is left, right, bottom, top, near, far.
   void buildFrustumPlanes(const F64* frustum, const MatrixF& cameraToWorld, const Point3F& camera, PlaneF& farPlane,
                           PlaneF& leftPlane, PlaneF& rightPlane, PlaneF& topPlane, PlaneF& bottomPlane);

   /// The far corners left-top, left-bottom, right-top, right-bottom in world space of a view
   /// given by its frustum (left, right, bottom, top at the near distance) and world-to-camera
   /// matrix.
   void getFarCorners(const F64* frustum, F64 nearPlane, F64 farPlane, const MatrixF& modelview, Point3F* corners);

   /// Left, top, right, bottom and far planes from the camera and the far corners left-top,
   /// left-bottom, right-top, right-bottom; the inside is the positive side of each.
   void buildClipPlanes(PlaneF* planes, const Point3F& camera, const Point3F& c0, const Point3F& c1, const Point3F& c2,
                        const Point3F& c3);

   /// The frustum (left, right, bottom, top) and viewport narrowed to what the portals show;
   /// false when none of them is visible. Not re-entrant.
   bool computePortalFrustum(const F64* frustum, F64 nearPlane, F64 farPlane, const RectI& viewport,
                             const PortalPolygon* portals, U32 numPortals, const MatrixF& modelview, F64* newFrustum,
                             RectI& newViewport, bool flip);

   /// One portal of computePortalFrustum: widens the device-coordinate bounds (left, right,
   /// bottom, top) by what is left of it after clipping; false when nothing is.
   bool clipAndProjectPortal(const PortalPolygon* portal, F64* bounds);

   /// Widens the new frustum to whole pixels of the old viewport and gives their rectangle.
   void fixUpViewport(const F64* frustum, const RectI& viewport, F64* newFrustum, RectI& newViewport);
}
