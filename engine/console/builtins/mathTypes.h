// Console data types of the math library: points, rectangles, boxes and the two halves of a transform.
#pragma once

#include "console/core/consoleTypes.h"

DefineConsoleType(TypePoint2I)         // Point2I, "x y"
DefineConsoleType(TypePoint2F)         // Point2F, "x y"
DefineConsoleType(TypePoint3F)         // Point3F, "x y z"
DefineConsoleType(TypePoint4F)         // Point4F, "x y z w"
DefineConsoleType(TypeRectI)           // RectI, "x y w h"
DefineConsoleType(TypeRectF)           // RectF, "x y w h"
DefineConsoleType(TypeMatrixPosition)  // the translation of a MatrixF, "x y z" (or "x y z w")
DefineConsoleType(TypeMatrixRotation)  // the 3x3 part of a MatrixF, "axisX axisY axisZ degrees"
DefineConsoleType(TypeBox3F)           // Box3F, "xMin yMin zMin xMax yMax zMax"
