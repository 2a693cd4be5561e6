// Closed-form real roots of polynomials of degree 2, 3 and 4.
#pragma once

#include "platform/types.h"

namespace Math
{
   // Coefficients from the highest power down. Each solver writes the real roots in ascending order
   // and returns their count; entries beyond the count are not written. A value strictly between
   // -1e-8 and 1e-8 counts as zero, so a leading zero coefficient lowers the degree. The pointers
   // are set at load time; the cubic and the quartic reach the lower degrees through them.
   extern U32 (*solveQuadratic)(F32 a, F32 b, F32 c, F32* roots /*[2]*/);
   extern U32 (*solveCubic)(F32 a, F32 b, F32 c, F32 d, F32* roots /*[3]*/);
   extern U32 (*solveQuartic)(F32 a, F32 b, F32 c, F32 d, F32 e, F32* roots /*[4]*/);
}
