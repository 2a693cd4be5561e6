// SSE versions of the matrix product and the four-row point transform.
#include "math/mathKernel.h"
#include "math/matrixF.h"
#include "platform/platformAssert.h"

#if defined(__SSE__)
#include <xmmintrin.h>

namespace
{
   // Each output row is a sum of b's rows weighted by a's elements, added in the same order as
   // the portable routine, so both give the same bits. No alignment is required of any matrix.
   void mulSSE(const MatrixF* a, const MatrixF* b, MatrixF* out)
   {
      AssertFatal(out != a && out != b, "MathKernel::mul - the output must not be one of the inputs");
      const F32* x = a->m;
      const __m128 b0 = _mm_loadu_ps(b->m + 0);
      const __m128 b1 = _mm_loadu_ps(b->m + 4);
      const __m128 b2 = _mm_loadu_ps(b->m + 8);
      const __m128 b3 = _mm_loadu_ps(b->m + 12);
      for (U32 row = 0; row < 4; row++)
      {
         const F32* r = x + row * 4;
         __m128 sum = _mm_mul_ps(_mm_set1_ps(r[0]), b0);
         sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r[1]), b1));
         sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r[2]), b2));
         sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r[3]), b3));
         _mm_storeu_ps(out->m + row * 4, sum);
      }
   }

   void mulPoint4FSSE(const MatrixF* matrix, const Point4F* v, Point4F* out)
   {
      const __m128 p = _mm_loadu_ps(&v->x);
      __m128 r0 = _mm_mul_ps(_mm_loadu_ps(matrix->m + 0), p);
      __m128 r1 = _mm_mul_ps(_mm_loadu_ps(matrix->m + 4), p);
      __m128 r2 = _mm_mul_ps(_mm_loadu_ps(matrix->m + 8), p);
      __m128 r3 = _mm_mul_ps(_mm_loadu_ps(matrix->m + 12), p);
      // After the transpose lane i of rN holds row i's product with element N.
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(r0, r1), r2), r3);
      _mm_storeu_ps(&out->x, sum);
   }
}

void Math::installSSEKernels()
{
   MathKernel::mul = mulSSE;
   MathKernel::mulPoint4F = mulPoint4FSSE;
}

#else

void Math::installSSEKernels()
{
}

#endif
