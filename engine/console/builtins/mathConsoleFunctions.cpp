// Script functions of the math library: vectors, transforms, random numbers and general math.
#include "console/core/console.h"

#include <cmath>
#include <limits>

#include "math/mRandomGenerator.h"
#include "console/core/scriptFiles.h"
#include "math/mathKernel.h"
#include "math/mathTypes.h"
#include "math/polySolver.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"

namespace
{
   constexpr U32 TextSize = 256;

   /// Components the text lacks are 0.
   Point3F scanVector(const char* text)
   {
      // The zeros set here are what a short text falls back on: "1 2" gives (1, 2, 0), because the
      // scan fills in only the components it finds.
      Point3F v(0.0f, 0.0f, 0.0f);
      Str::scan(text, "%g %g %g", &v.x, &v.y, &v.z);
      return v;
   }

   // Counterpart of scanVector: the functions below parse their arguments with one, compute, and
   // hand the result back through the other, so the output of one call can be the argument of the
   // next.
   char* formatVector(const Point3F& v)
   {
      return Con::formatVectorReturn(v.x, v.y, v.z);
   }

   /// A transform text: position, rotation axis and angle in radians; missing values are 0.
   MatrixF scanTransform(const char* text)
   {
      Point3F pos(0.0f, 0.0f, 0.0f);
      AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
      Str::scan(text, "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y, &aa.axis.z,
                &aa.angle);
      MatrixF mat;
      aa.setMatrix(&mat);
      // The position goes in after the rotation, so nothing that setMatrix writes can replace it.
      mat.setPosition(pos);
      return mat;
   }

   // Writes the same seven values in the same order and unit that scanTransform reads, so a
   // product can be passed straight into another matrix function. The matrix is reduced to
   // position, axis and angle; anything else it might hold is not in the text.
   char* formatTransform(const MatrixF& mat)
   {
      AngAxisF aa(mat);
      aa.axis.normalize();
      const Point3F pos = mat.getPosition();
      return Con::formatReturn("%g %g %g %g %g %g %g", F64(pos.x), F64(pos.y), F64(pos.z), F64(aa.axis.x),
                          F64(aa.axis.y), F64(aa.axis.z), F64(aa.angle));
   }

   // Narrows the parsed number to 32 bits. mFloor and mCeil use Str::toFloat directly instead,
   // since a value such as 16777217 would already become 16777216 here.
   F32 argF32(const char* text)
   {
      return F32(Str::toFloat(text));
   }

   /// A float as a 32-bit integer: out-of-range values stop at the ends, not-a-number is 0 (the plain
   /// conversion of those is undefined and gives any value).
   S32 toS32(F64 value)
   {
      // This test has to come first: not-a-number compares false with both limits below and would
      // reach the plain conversion.
      if (std::isnan(value))
         return 0;
      // The comparison is done in F64, which holds both S32 limits exactly. In F32 the upper one
      // would round up to 2147483648.
      if (value <= F64(std::numeric_limits<S32>::min()))
         return std::numeric_limits<S32>::min();
      if (value >= F64(std::numeric_limits<S32>::max()))
         return std::numeric_limits<S32>::max();
      return S32(value);
   }
}

//------------------------------------------------------------------------------
// Vectors

ConsoleFunctionGroupBegin(VectorMath, "Vector manipulation functions.");

// The two counts are the least and most values of argc, which includes the function name in
// argv[0], so 3, 3 means exactly two script arguments, starting at argv[1].
ConsoleFunction(VectorAdd, const char*, 3, 3, "(Vector3F a, Vector3F b) Returns a+b.")
{
   return formatVector(scanVector(argv[1]) + scanVector(argv[2]));
}

ConsoleFunction(VectorSub, const char*, 3, 3, "(Vector3F a, Vector3F b) Returns a-b.")
{
   return formatVector(scanVector(argv[1]) - scanVector(argv[2]));
}

// The second argument is a single number applied to all three components: "1 2 3" scaled by 2
// gives "2 4 6".
ConsoleFunction(VectorScale, const char*, 3, 3,
                "(Vector3F a, float scalar) Returns a scaled by scalar (ie, a*scalar).")
{
   return formatVector(scanVector(argv[1]) * argF32(argv[2]));
}

ConsoleFunction(VectorNormalize, const char*, 2, 2, "(Vector3F a) Returns a scaled such that length(a) = 1.")
{
   Point3F v = scanVector(argv[1]);
   // A zero vector has no direction and would mean dividing by a length of 0, so it comes back
   // unchanged as "0 0 0". Otherwise "3 4 0", of length 5, becomes "0.6 0.8 0".
   if (v.len() != 0.0f)
      v.normalize();
   return formatVector(v);
}

// Returns a number and not a vector text: "1 2 3" and "4 5 6" give 4 + 10 + 18 = 32.
ConsoleFunction(VectorDot, F32, 3, 3, "(Vector3F a, Vector3F b) Calculate the dot product of a and b.")
{
   return mDot(scanVector(argv[1]), scanVector(argv[2]));
}

// Argument order matters: exchanging a and b reverses the sign of the result.
ConsoleFunction(VectorCross, const char*, 3, 3, "(Vector3F a, Vector3F b) Calculate the cross product of a and b.")
{
   return formatVector(mCross(scanVector(argv[1]), scanVector(argv[2])));
}

// Takes the length of the difference, so the order of the points makes no difference: "1 1 1" and
// "1 4 5" differ by (0, -3, -4), which gives 5.
ConsoleFunction(VectorDist, F32, 3, 3, "(Vector3F a, Vector3F b) Calculate the distance between a and b.")
{
   return (scanVector(argv[1]) - scanVector(argv[2])).len();
}

ConsoleFunction(VectorLen, F32, 2, 2, "(Vector3F v) Calculate the length of a vector.")
{
   return scanVector(argv[1]).len();
}

// The argument is four numbers, an axis and an angle, and the angle goes to setMatrix as radians
// without conversion. The nine numbers returned are the three axes of the rotated frame, one after
// the other.
ConsoleFunction(VectorOrthoBasis, const char*, 2, 2,
                "(AngAxisF aaf) Create an orthogonal basis from the given vector. Return a matrix.")
{
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   Str::scan(argv[1], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   MatrixF mat;
   aa.setMatrix(&mat);
   // The matrix is stored row by row with four floats to a row, so elements 0, 4 and 8 form the
   // first column. The output therefore lists columns, not rows; printing the elements in storage
   // order would give the transposed rotation.
   const F32* m = mat.m;
   return Con::formatReturn("%g %g %g %g %g %g %g %g %g", F64(m[0]), F64(m[4]), F64(m[8]), F64(m[1]), F64(m[5]),
                       F64(m[9]), F64(m[2]), F64(m[6]), F64(m[10]));
}

ConsoleFunctionGroupEnd(VectorMath);

//------------------------------------------------------------------------------
// Transforms

ConsoleFunctionGroupBegin(MatrixMath, "Matrix manipulation functions.");

// No matrix is built: position and axis pass through as given, and only the angle changes, from
// degrees to the radians that scanTransform expects. With "1 2 3" and "0 0 1 90" the result is "1
// 2 3 0 0 1 1.5708".
ConsoleFunction(MatrixCreate, const char*, 3, 3,
                "(Vector3F pos, Vector3F rot) Create a matrix representing the given translation and rotation.")
{
   const Point3F pos = scanVector(argv[1]);
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   Str::scan(argv[2], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   return Con::formatReturn("%g %g %g %g %g %g %g", F64(pos.x), F64(pos.y), F64(pos.z), F64(aa.axis.x),
                       F64(aa.axis.y), F64(aa.axis.z), F64(Math::degToRad(aa.angle)));
}

// Goes from Euler angles through a quaternion to axis and angle. The three angles are handed on
// without a degree conversion, unlike the angle in MatrixCreate, and the position in the result is
// fixed at 0 0 0.
ConsoleFunction(MatrixCreateFromEuler, const char*, 2, 2, "(Vector3F e) Create a matrix from the given rotations.")
{
   Euler3F e(0.0f, 0.0f, 0.0f);
   Str::scan(argv[1], "%g %g %g", &e.x, &e.y, &e.z);
   QuaternionF q;
   q.set(e);
   AngAxisF aa(q);
   return Con::formatReturn("0 0 0 %g %g %g %g", F64(aa.axis.x), F64(aa.axis.y), F64(aa.axis.z), F64(aa.angle));
}

// Both texts become full matrices, are multiplied, and are reduced to seven numbers again. The
// order of the operands counts, since rotations and translations do not in general commute.
ConsoleFunction(MatrixMultiply, const char*, 3, 3, "(Matrix4F left, Matrix4F right) Multiply the two matrices.")
{
   const MatrixF left = scanTransform(argv[1]);
   const MatrixF right = scanTransform(argv[2]);
   return formatTransform(left * right);
}

// For directions, through mulV. A location belongs in MatrixMulPoint, which uses mulP, so that the
// transform's position takes part.
ConsoleFunction(MatrixMulVector, const char*, 3, 3,
                "(MatrixF xfrm, Point3F vector) Multiply the vector by the transform.")
{
   const MatrixF mat = scanTransform(argv[1]);
   Point3F out;
   mat.mulV(scanVector(argv[2]), &out);
   return formatVector(out);
}

ConsoleFunction(MatrixMulPoint, const char*, 3, 3, "(MatrixF xfrm, Point3F pnt) Multiply pnt by xfrm.")
{
   const MatrixF mat = scanTransform(argv[1]);
   Point3F out;
   mat.mulP(scanVector(argv[2]), &out);
   return formatVector(out);
}

ConsoleFunctionGroupEnd(MatrixMath);

// The six numbers are the minimum corner and then the maximum corner; "0 0 0 2 4 6" gives "1 2 3".
// Missing numbers count as 0, so a text with one corner only is averaged with the origin.
ConsoleFunction(getBoxCenter, const char*, 2, 2, "(Box b) Get the center point of a box.")
{
   Point3F lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
   Str::scan(argv[1], "%g %g %g %g %g %g", &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
   return formatVector((lo + hi) / 2.0f);
}

ConsoleFunction(mathInit, void, 1, 10,
                "( ... )Install the math library with specified extensions.\n\nPossible parameters are:\n"
                "    - 'DETECT' Autodetect math lib settings.\n"
                "    - 'C' Enable the C math routines. C routines are always enabled.\n"
                "    - 'FPU' Enable floating point unit routines.\n"
                "    - 'MMX' Enable MMX math routines.\n"
                "    - '3DNOW' Enable 3dNow! math routines.\n"
                "    - 'SSE' Enable SSE math routines.\n")
{
   // Words are compared without regard to case. DETECT is not in the table because it clears flags
   // instead of adding one.
   static const struct
   {
      const char* word;
      U32 flag;
   } Words[] = {
      { "C", MathC }, { "FPU", MathFPU }, { "MMX", MathMMX }, { "3DNOW", Math3DNow }, { "SSE", MathSSE },
   };
   // No extension named, or "DETECT": flags 0, every extension the processor has.
   U32 flags = 0;
   // Starts at 1 to pass over the function name. Named extensions add up, so "FPU" and "SSE" set
   // both flags.
   for (S32 i = 1; i < argc; i++)
   {
      if (!Str::compareNoCase(argv[i], "DETECT"))
      {
         // DETECT overrides the words before it and ends the reading of those after it: "SSE",
         // "DETECT", "FPU" leaves flags at 0.
         flags = 0;
         break;
      }
      // An unknown word is reported and skipped while the others still count. If no word is
      // recognized, flags stays 0, the same as for DETECT.
      bool known = false;
      for (const auto& w : Words)
      {
         if (!Str::compareNoCase(argv[i], w.word))
         {
            flags |= w.flag;
            known = true;
         }
      }
      if (!known)
         Con::printf("Error: MathInit(): ignoring unknown math extension '%s'", argv[i]);
   }
   Math::init(flags);
}

//------------------------------------------------------------------------------
// Random numbers

ConsoleFunctionGroupBegin(RandomNumbers, "Functions relating to the generation of random numbers.");

ConsoleFunction(setRandomSeed, void, 1, 2,
                "(int seed=-1) Set the current random seed. If no seed is provided, then the current time in "
                "ms is used.")
{
   // The clock value is narrowed to 32 bits to fit the seed.
   const S32 seed = argc > 1 ? Str::toInt(argv[1]) : S32(Platform::getRealMilliseconds());
   setGlobalRandomSeed(seed);
}

// Reads the generator's state at the time of the call, not a stored copy of the number given to
// setRandomSeed.
ConsoleFunction(getRandomSeed, S32, 1, 1, "Return the current random seed.")
{
   return gRandGen.getState();
}

// One argument a draws randI() mod (a + 1) on unsigned values; a = -1, where that modulus is 0,
// takes the range between a and 0 that the usage names. Two-argument ranges wrapping to 0 take the
// whole 32 bits.
ConsoleFunction(getRandom, F32, 1, 3, "(int a=1, int b=0)Get a random number between a and b.")
{
   // Without arguments the result comes from randF; the forms below draw whole numbers from randI.
   if (argc == 1)
      return gRandGen.randF();
   const S32 a = Str::toInt(argv[1]);
   // With a = 9 the modulus is 10 and the result is 0 to 9; with a = 0 the modulus is 1 and the
   // result is 0. Results leave as F32, which holds whole numbers exactly only up to 16777216.
   if (argc == 2 && a != -1)
      return F32(gRandGen.randI() % (U32(a) + 1u));
   const S32 b = argc > 2 ? Str::toInt(argv[2]) : 0;
   // Ordering the two ends lets a script give them either way round: 5, 2 draws from the same
   // range as 2, 5.
   return F32(gRandGen.randI(getMin(a, b), getMax(a, b)));
}

ConsoleFunctionGroupEnd(RandomNumbers);

//------------------------------------------------------------------------------
// General math

ConsoleFunctionGroupBegin(GeneralMath, "General math functions. Use these whenever possible, as they'll run "
                                       "much faster than script equivalents.");

ConsoleFunction(mSolveQuadratic, const char*, 4, 4,
                "(float a, float b, float c)Solve a quadratic equation of form a*x^2 + b*x + c = 0.\n\n"
                "Returns a string containing the number of solutions, followed by the solutions. Values "
                "beyond the number of solutions are undefined.")
{
   // Starting at 0 gives the slots a defined value even if the solver does not write them, because
   // both are printed whatever the count is.
   F32 roots[2] = { 0.0f, 0.0f };
   const U32 count = Math::solveQuadratic(argF32(argv[1]), argF32(argv[2]), argF32(argv[3]), roots);
   return Con::formatReturn("%d %g %g", S32(count), F64(roots[0]), F64(roots[1]));
}

// Coefficients run from the highest power down. The text has four fields however many roots there
// are, so a script must read the count before it uses the rest.
ConsoleFunction(mSolveCubic, const char*, 5, 5,
                "(float a, float b, float c, float d)Solve a cubic equation of form a*x^3 + b*x^2 + c*x + d = 0.\n\n"
                "Returns a string containing the number of solutions, followed by the solutions. Values "
                "beyond the number of solutions are undefined.")
{
   F32 roots[3] = { 0.0f, 0.0f, 0.0f };
   const U32 count =
      Math::solveCubic(argF32(argv[1]), argF32(argv[2]), argF32(argv[3]), argF32(argv[4]), roots);
   return Con::formatReturn("%d %g %g %g", S32(count), F64(roots[0]), F64(roots[1]), F64(roots[2]));
}

ConsoleFunction(mSolveQuartic, const char*, 6, 6,
                "(float a, float b, float c, float d, float e)Solve a quartic equation of form a*x^4 + b*x^3 + "
                "c*x^2 + d*x + e = 0.\n\n"
                "Returns a string containing the number of solutions, followed by the solutions. Values "
                "beyond the number of solutions are undefined.")
{
   // The array needs one slot for each possible root, four for this degree, matching the four
   // values printed after the count.
   F32 roots[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
   const U32 count = Math::solveQuartic(argF32(argv[1]), argF32(argv[2]), argF32(argv[3]), argF32(argv[4]),
                                        argF32(argv[5]), roots);
   return Con::formatReturn("%d %g %g %g %g", S32(count), F64(roots[0]), F64(roots[1]), F64(roots[2]),
                       F64(roots[3]));
}

// Rounds toward negative infinity, not toward zero: -2.5 gives -3. The rounded value then passes
// through toS32, so 3e10 returns 2147483647.
ConsoleFunction(mFloor, S32, 2, 2, "(float v) Round v down to the nearest whole number.")
{
   return toS32(std::floor(Str::toFloat(argv[1])));
}

// Rounds toward positive infinity: 2.1 gives 3 and -2.5 gives -2, with the same limits as mFloor.
ConsoleFunction(mCeil, S32, 2, 2, "(float v) Round v up to the nearest whole number.")
{
   return toS32(std::ceil(Str::toFloat(argv[1])));
}

ConsoleFunction(mFloatLength, const char*, 3, 3,
                "(float v, int numDecimals)Return a string containing v formatted with the specified number "
                "of decimal places.")
{
   const S32 decimals = Str::toInt(argv[2]);
   // A local array and not a pointer to the literal, because its digit is overwritten next.
   char format[] = "%.0f";
   // Index 2 is the digit in "%.0f", so 2 decimals makes "%.2f". There is room for one digit only,
   // and a count outside 0 to 9, negative ones included, becomes 9.
   format[2] = char('0' + ((decimals >= 0 && decimals <= 9) ? decimals : 9));
   // Not 256 bytes: they would cut the digits of a large value ("%.9f" of the largest double takes 320).
   constexpr U32 size = 330;
   char* buffer = Con::getReturnBuffer(size);
   Str::format(buffer, size, format, Str::toFloat(argv[1]));
   return buffer;
}

ConsoleFunction(mAbs, F32, 2, 2, "(float v) Returns the absolute value of the argument.")
{
   return std::fabs(argF32(argv[1]));
}

// A negative argument gives not-a-number.
ConsoleFunction(mSqrt, F32, 2, 2, "(float v) Returns the square root of the argument.")
{
   return std::sqrt(argF32(argv[1]));
}

// A negative base needs a whole exponent; -8 to the power 0.5 is not-a-number.
ConsoleFunction(mPow, F32, 3, 3, "(float b, float p) Returns the b raised to the pth power.")
{
   return std::pow(argF32(argv[1]), argF32(argv[2]));
}

// An argument of 0 gives negative infinity and a negative one gives not-a-number.
ConsoleFunction(mLog, F32, 2, 2, "(float v) Returns the natural logarithm of the argument.")
{
   return std::log(argF32(argv[1]));
}

// Angles held in degrees must go through mDegToRad first; the same applies to mCos and mTan.
ConsoleFunction(mSin, F32, 2, 2, "(float th) Returns the sine of th, which is in radians.")
{
   return std::sin(argF32(argv[1]));
}

ConsoleFunction(mCos, F32, 2, 2, "(float th) Returns the cosine of th, which is in radians.")
{
   return std::cos(argF32(argv[1]));
}

ConsoleFunction(mTan, F32, 2, 2, "(float th) Returns the tangent of th, which is in radians.")
{
   return std::tan(argF32(argv[1]));
}

// Takes a ratio from -1 to 1 and returns radians from -pi/2 to pi/2. Outside that range, even by a
// rounding error, the result is not-a-number.
ConsoleFunction(mAsin, F32, 2, 2, "(float th) Returns the arc-sine of th, which is in radians.")
{
   return std::asin(argF32(argv[1]));
}

// Has the same input range as mAsin, but returns radians from 0 to pi.
ConsoleFunction(mAcos, F32, 2, 2, "(float th) Returns the arc-cosine of th, which is in radians.")
{
   return std::acos(argF32(argv[1]));
}

// Taking rise and run separately keeps their signs, so the result covers the full circle: 1 and -1
// give 2.35619, where a plain quotient would give -0.785398. A run of 0 works too, with 1 and 0
// giving 1.5708.
ConsoleFunction(mAtan, F32, 3, 3,
                "(float rise, float run) Returns the slope in radians (the arc-tangent) of a line with the given "
                "rise and run.")
{
   return std::atan2(argF32(argv[1]), argF32(argv[2]));
}

ConsoleFunction(mRadToDeg, F32, 2, 2, "(float radians) Converts a measure in radians to degrees.")
{
   return Math::radToDeg(argF32(argv[1]));
}

ConsoleFunction(mDegToRad, F32, 2, 2, "(float degrees) Convert a measure in degrees to radians.")
{
   return Math::degToRad(argF32(argv[1]));
}

ConsoleFunctionGroupEnd(GeneralMath);
