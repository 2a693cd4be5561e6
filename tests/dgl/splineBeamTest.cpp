// Spline beams on a real context: ribbons along curves facing the camera, their width, colours and texture, and splines with nothing to show.
#include "dgl/pixelTestSupport.h"

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/splineBeam.h"
#include "dgl/textureHandle.h"

namespace
{
   /// A quadratic Bézier curve.
   class QuadraticSpline : public SplinePatch
   {
   public:
      // The curve starts at a, ends at c and is only pulled toward b: at t = 0.5 it gives a
      // quarter of a, half of b and a quarter of c.
      QuadraticSpline(const Point3F& a, const Point3F& b, const Point3F& c) : p0(a), p1(b), p2(c) {}
      void calc(F32 t, Point3F& result) const override
      {
         const F32 s = 1.0f - t;
         result = p0 * (s * s) + p1 * (2.0f * s * t) + p2 * (t * t);
      }

   private:
      Point3F p0, p1, p2;
   };

   class SplineBeamPixelTest : public PixelTest
   {
   protected:
      // The base fixture comes first, because the default state is set on the context it works
      // with.
      void SetUp() override
      {
         PixelTest::SetUp();
         dgl::setDefaultGLState();
      }

      /// Stripes across u: four texels of white, four of dark red; v darkens from 0 to 1.
      static TextureHandle stripeTexture()
      {
         // Shades run from 255 in row 0 to 255 - 3 × 40 = 135 in row 3, halved for the red texels.
         // Alpha is 255 throughout, so the texture adds no transparency of its own.
         GBitmap* bitmap = new GBitmap(8, 4, false, RGBA);
         for (U32 y = 0; y < 4; y++)
            for (U32 x = 0; x < 8; x++)
            {
               const U8 shade = U8(255 - y * 40);
               bitmap->setColor(x, y, x < 4 ? ColorI(shade, shade, shade, 255) : ColorI(shade / 2, 0, 0, 255));
            }
         return TextureHandle("stripes", bitmap, NoMipTexture, false);
      }

      // Counts the pixels of one column that are not pure black, whatever their alpha. The topmost
      // lit row goes to firstRow, which is left untouched when the column is dark, so the caller
      // must preset it.
      static U32 litPixels(const GBitmap& frame, S32 column, S32* firstRow = nullptr)
      {
         U32 lit = 0;
         for (S32 y = 0; y < FrameSize; y++)
         {
            ColorI c;
            frame.getColor(U32(column), U32(y), c);
            if (c.red + c.green + c.blue > 0)
            {
               if (firstRow && lit == 0)
                  *firstRow = y;
               lit++;
            }
         }
         return lit;
      }
   };

   // The eye handed to the beam functions. It must agree with the view, and the identity transform
   // given to beginView also puts the camera at the origin, looking along +y.
   const Point3F camera(0.0f, 0.0f, 0.0f);
}

TEST_F(SplineBeamPixelTest, BeamsFollowTheirSplinesWithTextureAndColour)
{
   const TextureHandle stripes = stripeTexture();
   beginView(MatrixF(true));
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, stripes.getGLName());
   // Modulation multiplies texels by the current colour, so white shows the stripes unchanged.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   // The middle point is a control point: at t = 0.5 the arc's z is -0.75 + 3.5 - 0.75 = 2, not 7.
   const QuadraticSpline arc(Point3F(-5.0f, 10.0f, -3.0f), Point3F(0.0f, 10.0f, 7.0f), Point3F(5.0f, 10.0f, -3.0f));
   drawSplineBeam(camera, 16, 1.2f, arc, 0.25f, 0.4f);

   // A blue beam fading in from its start, over the texture's stripes.
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Smooth shading interpolates colours between vertices, so the fade is gradual instead of
   // stepping from triangle to triangle.
   glShadeModel(GL_SMOOTH);
   const QuadraticSpline line(Point3F(-8.0f, 12.0f, -6.0f), Point3F(0.0f, 12.0f, -5.0f), Point3F(8.0f, 12.0f, -8.0f));
   SplineBeamInfo info;
   // The record holds pointers, so the camera and the spline must stay alive until it is drawn.
   info.camera = &camera;
   info.pointCount = 8;
   info.width = 2.0f;
   info.spline = &line;
   info.textureStart = 0.0f;
   info.textureScale = 0.25f;
   info.color = ColorF(0.3f, 0.6f, 1.0f, 1.0f);
   info.fadeStart = true;
   drawSplineBeamInfo(info);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   EXPECT_TRUE(frameMatches("splineBeams"));
}

// The 90-degree view is as wide as twice the distance, so at distance 10 the 64 pixels cover 20
// units, 3.2 pixels each. The beam then reaches from 32 - 3.2 = 28.8 to 35.2; the bounds leave a
// row for rasterization.
TEST_F(SplineBeamPixelTest, ABeamIsAsWideAsAskedAcrossTheLineOfSight)
{
   // A level beam 10 ahead: width 2 at distance 10 spans 2 / 10 × 32 = 6.4 rows at the centre.
   beginView(MatrixF(true));
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   const QuadraticSpline level(Point3F(-4.0f, 10.0f, 0.0f), Point3F(0.0f, 10.0f, 0.0f), Point3F(4.0f, 10.0f, 0.0f));
   drawSplineBeam(camera, 5, 2.0f, level, 0.0f, 1.0f);
   const std::unique_ptr<GBitmap> frame = readFrame();
   // A dark column would leave -1 here and fail the row check too.
   S32 first = -1;
   const U32 lit = litPixels(*frame, 32, &first);
   EXPECT_GE(lit, 6u);
   EXPECT_LE(lit, 7u);
   EXPECT_GE(first, 28);
   EXPECT_LE(first, 29);
   // It spans the spline from x -4 to 4: 32 ± 12.8 columns.
   EXPECT_GT(litPixels(*frame, 20), 0u);
   // The left edge falls at 19.2, so columns 20 and 18 lie clearly on either side and column 19 is
   // left untested.
   EXPECT_EQ(litPixels(*frame, 18), 0u);
}

TEST_F(SplineBeamPixelTest, SplinesWithNothingToShowDrawNothing)
{
   struct Case
   {
      const char* what;
      QuadraticSpline spline;
      bool withInfo;
   };
   const Point3F p(1.0f, 10.0f, 1.0f);
   // The first two splines give no usable ribbon direction: one has no length, the other runs
   // straight away from the eye, so nothing lies across both the curve and the line of sight.
   const Case cases[] = {
      { "a spline that stands still", QuadraticSpline(p, p, p), false },
      { "a spline seen along its length", QuadraticSpline(Point3F(0, 5, 0), Point3F(0, 10, 0), Point3F(0, 15, 0)),
        false },
      { "a record without a camera", QuadraticSpline(Point3F(-4, 10, 0), Point3F(0, 10, 0), Point3F(4, 10, 0)), true },
   };
   for (const Case& c : cases)
   {
      beginView(MatrixF(true));
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      if (c.withInfo)
      {
         SplineBeamInfo info;
         info.pointCount = 4;
         info.width = 2.0f;
         info.spline = &c.spline;
         drawSplineBeamInfo(info);
         // The same record is tried again the other way round, with a camera but no spline.
         info.camera = &camera;
         info.spline = nullptr;
         drawSplineBeamInfo(info);
      }
      else
         drawSplineBeam(camera, 6, 2.0f, c.spline, 0.0f, 1.0f);
      // beginView cleared the frame for this case, so a lit pixel can only come from the calls
      // just made.
      const std::unique_ptr<GBitmap> frame = readFrame();
      U32 lit = 0;
      for (S32 x = 0; x < FrameSize; x++)
         lit += litPixels(*frame, x);
      EXPECT_EQ(lit, 0u) << c.what;
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
   }
}
