// Vector, matrix and general math functions.
echo(VectorAdd("1 2 3", "1 1") SPC "|" SPC VectorSub("1 2 3", "1 1 1") SPC "|" SPC VectorScale("1 2 3", 2));
echo(VectorNormalize("3 0 4") SPC "|" SPC VectorNormalize("0 0 0"));
echo(VectorDot("1 2 3", "4 5 6") SPC VectorLen("3 4 0") SPC VectorDist("0 0 0", "0 3 4"));
echo(VectorCross("1 0 0", "0 1 0"));
echo(MatrixCreate("1 2 3", "0 0 1 90"));
echo(MatrixMulPoint("0 0 0 0 0 1 0", "1 1 1") SPC "|" SPC MatrixMulPoint("1 2 3 0 0 1 0", "1 1 1"));
echo(getBoxCenter("-1 -1 -1 3 3 3"));
echo(mFloor(-1.5) SPC mCeil(-1.5) SPC mAbs(-3) SPC mSqrt(9) SPC mPow(2, 8));
echo(mFloatLength(3.14159, 2) SPC mFloatLength(2, 0) SPC mFloatLength(1.5, 12));
echo(mSolveQuadratic(1, -3, 2));
echo(mRadToDeg(3.14159265) SPC mDegToRad(90));
setRandomSeed(42);
%ok = true;
for (%i = 0; %i < 100; %i++)
{
   %r = getRandom(3, 1);
   if (%r < 1 || %r > 3 || %r != mFloor(%r))
      %ok = false;
   %n = getRandom(-1);
   if (%n != 0 && %n != -1)
      %ok = false;
}
echo("random in range: " @ %ok);
// The math set-up again with the extensions named (without case); this processor record holds none.
mathInit("c", "Bogus", "sse");
mathInit("DETECT", "Bogus");
mathInit(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
mSolveQuadratic(1, 2);
mSolveCubic(1, 2);
mSolveQuartic(1, 2);
