// Spline beams: a camera-facing textured ribbon drawn along a spline.
#pragma once

#include "math/color.h"
#include "math/point.h"
#include "platform/types.h"

/// What a beam needs of a spline: its point at a parameter, 0 at the start and 1 at the end.
class SplinePatch
{
public:
   virtual ~SplinePatch() = default;
   virtual void calc(F32 t, Point3F& result) const = 0;
};

struct SplineBeamInfo
{
   const Point3F* camera = nullptr;
   U32 pointCount = 0; ///< at least 2
   F32 width = 0.0f;
   const SplinePatch* spline = nullptr;
   F32 textureStart = 0.0f;
   F32 textureScale = 1.0f; ///< u runs over the spline's span (start to end) times this
   ColorF color = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   bool fadeStart = false;
};

/// A GL_TRIANGLE_STRIP of `count` point pairs across the spline, each pair `width` apart at right
/// angles to the spline and to the line of sight; texture v is 0 on one side and 1 on the other.
/// Points where the spline does not move are skipped. Texturing and blending are the caller's.
void drawSplineBeam(const Point3F& camera, U32 count, F32 width, const SplinePatch& spline, F32 textureStart,
                    F32 textureScale);
/// The same from the record, with its colour at every point (alpha 0 at the first with fadeStart);
/// nothing without a camera position or a spline.
void drawSplineBeamInfo(const SplineBeamInfo& info);
