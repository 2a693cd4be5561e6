// The math kernels: a table of 28 replaceable routines that all math code calls, and their installation.
#pragma once

#include "platform/types.h"

class Point2F;
class Point2D;
class Point3F;
class Point3D;
class Point4F;
class MatrixF;
class PlaneF;
class Euler3F;

/// Every caller goes through these pointers, never to a routine directly, so that start-up can
/// choose the fastest version once. The table starts out holding the portable routines.
struct MathKernel
{
   static S32 (*mulDivS)(S32 a, S32 b, S32 c);                                        //  0
   static U32 (*mulDivU)(U32 a, U32 b, U32 c);                                        //  1
   static F32 (*catmullRom)(F32 t, F32 p0, F32 p1, F32 p2, F32 p3);                   //  2
   static void (*normalizePoint2F)(Point2F* p);                                       //  3
   static void (*normalizePoint2FTo)(Point2F* p, F32 len);                            //  4
   static void (*normalizePoint2D)(Point2D* p);                                       //  5
   static void (*normalizePoint2DTo)(Point2D* p, F64 len);                            //  6
   static void (*normalizePoint3F)(Point3F* p);                                       //  7
   static void (*normalizePoint3FTo)(Point3F* p, F32 len);                            //  8
   static void (*lerpPoint3F)(const Point3F* a, const Point3F* b, F32 t, Point3F* out);  //  9
   static void (*normalizePoint3D)(Point3D* p);                                       // 10
   static void (*lerpPoint3D)(const Point3D* a, const Point3D* b, F64 t, Point3D* out);  // 11
   /// out[i] = v . (the Point3F at base + i * stride bytes).
   static void (*dotArray)(const Point3F* v, const void* base, U32 count, U32 stride, F32* out);  // 12
   /// out[i] = v . (the Point3F at base + indices[i] * stride bytes).
   static void (*dotArrayIndexed)(const Point3F* v, const void* base, U32 count, U32 stride,
                                  const U32* indices, F32* out);                      // 13
   static void (*quatToMatrix)(F32 x, F32 y, F32 z, F32 w, MatrixF* out);             // 14
   static void (*eulerToMatrix)(const Euler3F* e, MatrixF* out);                      // 15
   static void (*eulerPointToMatrix)(const Euler3F* e, const Point3F* p, MatrixF* out);  // 16
   static void (*identity)(MatrixF* m);                                               // 17
   /// 3x3 adjugate over the determinant; a singular matrix is not detected.
   static void (*inverse)(MatrixF* m);                                                // 18
   static void (*affineInverse)(MatrixF* m);                                          // 19
   static void (*transpose)(MatrixF* m);                                              // 20
   static void (*scale)(MatrixF* m, const Point3F* s);                                // 21
   static void (*orthonormalize)(MatrixF* m);                                         // 22
   /// Of the 3x3 part.
   static F32 (*determinant)(const MatrixF* m);                                       // 23
   /// out = a * b; out must be neither a nor b.
   static void (*mul)(const MatrixF* a, const MatrixF* b, MatrixF* out);              // 24
   /// out = m * v over all four rows; out may be v.
   static void (*mulPoint4F)(const MatrixF* m, const Point4F* v, Point4F* out);      // 25
   /// The input plane may be the output plane.
   static void (*transformPlane)(const MatrixF* m, const Point3F* scale, const PlaneF* in,
                                 PlaneF* out);                                        // 26
   /// The axis-aligned box min..max, rewritten in place as the bounds of its transform.
   static void (*transformBox)(const MatrixF* m, F32* min, F32* max);                 // 27
};

/// Flags selecting kernel replacements: the processor property bits.
enum MathExtensions : U32
{
   MathC     = BIT(0),
   MathFPU   = BIT(1),
   MathMMX   = BIT(2),
   Math3DNow = BIT(3),
   MathSSE   = BIT(4),
};

namespace Math
{
   /// Installs the portable routines, then the replacements that both `extensions` (0: all) and the
   /// processor allow, printing "Math Init:" and a line per extension. Runs after processor detection.
   void init(U32 extensions = 0);
   /// The installation and its report for effective flags, without asking the processor.
   void installExtensions(U32 flags);

   void installCKernels();
   void installX86Kernels();
   void install3DNowKernels();
   void installSSEKernels();

   /// The flags named by the words of a "mathInit" call (compared without case): "DETECT" gives 0
   /// and ends the walk; "C", "FPU", "MMX", "3DNOW", "SSE" add their flag; other words are reported
   /// as "Error: MathInit(): ignoring unknown math extension '%s'" and skipped.
   U32 parseExtensions(S32 argc, const char* const* argv);
}
