// Every value type of the math library in one include.
#pragma once

#include "math/box3F.h"
#include "math/color.h"
#include "math/mathKernel.h"
#include "math/mathScalar.h"
#include "math/matrixF.h"
#include "math/planeF.h"
#include "math/point.h"
#include "math/quaternionF.h"
#include "math/rect.h"
