// Billboard details: which picture a view chooses, the coverage rules of the pictures, and a
// billboard drawn from three directions.
#include <gtest/gtest.h>

#include <cmath>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "shapeTestSupport.h"
#include "ts/tsLastDetail.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"

using namespace ShapeTest;

namespace tsLastDetailPixelTest
{
   constexpr F32 HalfTurn = 3.14159265358979f;

   /// The modelview of a camera turned by the Euler angles (x then z) and standing back from the
   /// origin along its forward axis.
   MatrixF viewOf(F32 rotX, F32 rotZ)
   {
      MatrixF camera = MatrixF(Euler3F(0, 0, rotZ)) * MatrixF(Euler3F(rotX, 0, 0));
      camera.setColumn(3, camera.getColumn(1) * -10.0f);
      camera.inverse();
      return camera;
   }

   /// A block whose sides have their own colours (+x red, -x green, +y blue, -y yellow, top and
   /// bottom grey), then a billboard detail of it.
   TSShape* makeTower(U32 packedBillboard)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("tower", root, 1);
      TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
      static const F32 faces[6][3] = {
         { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 }
      };
      static const U32 materials[6] = { 0, 1, 2, 3, 4, 4 };
      const Point3F half(0.5f, 0.5f, 1.0f), centre(0, 0, 1.0f);
      for (U32 f = 0; f < 6; f++)
      {
         const Point3F n(faces[f][0], faces[f][1], faces[f][2]);
         const Point3F u = std::fabs(n.z) > 0.5f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
         const Point3F v = mCross(u, n);
         const U16 base = U16(mesh.vertices.size());
         for (const auto& c : { Point2F(-1, -1), Point2F(1, -1), Point2F(-1, 1), Point2F(1, 1) })
         {
            const Point3F d = n + u * c.x + v * c.y;
            mesh.vertices.push_back(Point3F(centre.x + d.x * half.x, centre.y + d.y * half.y, centre.z + d.z * half.z));
            mesh.normals.push_back(n);
            mesh.texCoords.push_back(Point2F(0.5f, 0.5f));
         }
         const U16 start = U16(mesh.indices.size());
         for (U16 k : { U16(0), U16(1), U16(2), U16(3) })
            mesh.indices.push_back(U16(base + k));
         mesh.primitives.push_back({ start, 4, TSMesh::Primitive::Strip | materials[f] });
      }
      mesh.verticesPerFrame = S32(mesh.vertices.size());
      b.addSubshape();
      b.addDetail("detail64", 0, 0, 64.0f);
      b.addDetail("billboard16", -1, S32(packedBillboard), 16.0f);
      TSMaterialList* list = new TSMaterialList;
      for (const char* name : { "red", "green", "blue", "yellow", "grey" })
         list->push(name, 0);
      return b.build(list);
   }

   /// Four columns of three pictures (one step above and below the equator, poles within pi/8)
   /// plus the poles, 32 pixels square, of detail 0.
   constexpr U32 kPacked = 4u | (1u << 7) | (16u << 13) | (0u << 19) | (32u << 23) | (1u << 31);

   class LastDetailPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         installShapeResources();
         const U8 colours[5][3] = {
            { 220, 40, 40 }, { 40, 200, 60 }, { 50, 80, 230 }, { 230, 210, 40 }, { 150, 150, 150 }
         };
         const char* names[5] = { "red", "green", "blue", "yellow", "grey" };
         for (U32 i = 0; i < 5; i++)
         {
            GBitmap texture(4, 4, false, RGB);
            for (U32 p = 0; p < 16; p++)
               for (U32 c = 0; c < 3; c++)
                  texture.getWritableBits()[p * 3 + c] = colours[i][c];
            ASSERT_TRUE(writePNGFile(texture, std::string("shapes/") + names[i] + ".png"));
         }
         ShapePtr tower(makeTower(kPacked));
         writeFile(path("shapes/tower.dts"), bytesOf(*tower));
         mShape = Resource<TSShape>(gResourceManager->load("shapes/tower.dts"));
         ASSERT_FALSE(mShape.isNull());
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
         mInstance = std::make_unique<TSShapeInstance>(mShape, true);
      }

      void TearDown() override
      {
         mInstance.reset();
         mShape = Resource<TSShape>();
         TSShapeInstance::destroy();
         PixelTest::TearDown();
      }

      Resource<TSShape> mShape;
      std::unique_ptr<TSShapeInstance> mInstance;
   };
}

using namespace tsLastDetailPixelTest;

TEST(LastDetailGrid, PictureChoiceByViewDirection)
{
   // Pictures are taken at rotZ = i * step - pi; a view takes the picture of the step it lies in,
   // from that picture's direction up to the next one's.
   TSLastDetail::Grid flat;
   flat.numEquatorSteps = 4;
   const F32 step = HalfTurn / 2.0f;
   for (S32 i = 0; i < 4; i++)
      for (F32 off : { 0.1f * step, 0.5f * step, 0.9f * step })
      {
         F32 roll = 1.0f;
         EXPECT_EQ(flat.choose(viewOf(0.0f, F32(i) * step - HalfTurn + off), Point3F(0, 0, 0), &roll), i) << i << " " << off;
         EXPECT_NEAR(roll, 0.0f, 1e-4f);
         // Tilted views choose by the horizontal angle only.
         EXPECT_EQ(flat.choose(viewOf(0.6f, F32(i) * step - HalfTurn + off), Point3F(0, 0, 0), &roll), i) << i;
      }
   // The angle exactly pi falls in the last column, not one past it.
   // (A camera looking along -y, built exactly: a turned one leaves x a hair either side of 0.)
   MatrixF backward(true);
   backward.setColumn(0, Point3F(-1, 0, 0));
   backward.setColumn(1, Point3F(0, -1, 0));
   backward.setColumn(3, Point3F(0, 10, 0));
   backward.inverse();
   F32 roll = 0.0f;
   EXPECT_EQ(flat.choose(backward, Point3F(0, 0, 0), &roll), 3);
   EXPECT_EQ(flat.choose(viewOf(0.0f, HalfTurn - 0.3f * step), Point3F(0, 0, 0), &roll), 3);

   TSLastDetail::Grid grid;
   S32 detail = -1, dimension = 0;
   TSLastDetail::unpack(kPacked, grid, detail, dimension);
   EXPECT_EQ(grid.numEquatorSteps, 4u);
   EXPECT_EQ(grid.numPolarSteps, 1u);
   EXPECT_FLOAT_EQ(grid.polarAngle, HalfTurn / 8.0f);
   EXPECT_TRUE(grid.includePoles);
   EXPECT_EQ(detail, 0);
   EXPECT_EQ(dimension, 32);
   EXPECT_EQ(grid.pictureCount(), 14u);
   // Rows of the second column: from below (rotX < 0 looks up) the first row, up to the level
   // view; from there the second, up to the third's own direction at the pole region's edge.
   const F32 polarStep = (HalfTurn / 2.0f - grid.polarAngle);
   const F32 rotZ = -HalfTurn + 1.5f * step;
   EXPECT_EQ(grid.choose(viewOf(-polarStep * 0.8f, rotZ), Point3F(0, 0, 0), &roll), 3);
   EXPECT_EQ(grid.choose(viewOf(-polarStep * 0.3f, rotZ), Point3F(0, 0, 0), &roll), 3);
   EXPECT_EQ(grid.choose(viewOf(polarStep * 0.3f, rotZ), Point3F(0, 0, 0), &roll), 4);
   EXPECT_EQ(grid.choose(viewOf(polarStep * 0.8f, rotZ), Point3F(0, 0, 0), &roll), 4);
   // Straight from above the first pole picture, from below the second.
   EXPECT_EQ(grid.choose(viewOf(HalfTurn / 2.0f, 0.0f), Point3F(0, 0, 0), &roll), 12);
   EXPECT_EQ(grid.choose(viewOf(-HalfTurn / 2.0f, 0.0f), Point3F(0, 0, 0), &roll), 13);
   // A pole view's square turns by atan2(m[5], m[4]) of the view: the camera's forward axis,
   // (sin rotZ cos rotX, cos rotZ cos rotX, .) in the shape's space, gives pi/2 - rotZ.
   for (F32 rotZ : { 0.3f, -1.2f, 2.5f })
      for (F32 rotX : { HalfTurn / 2.0f - 0.1f, -HalfTurn / 2.0f + 0.1f })
      {
         const S32 index = grid.choose(viewOf(rotX, rotZ), Point3F(0, 0, 0), &roll);
         EXPECT_GE(index, 12) << rotZ << " " << rotX;
         EXPECT_NEAR(roll, HalfTurn / 2.0f - rotZ, 1e-4f) << rotZ << " " << rotX;
      }
}

TEST_F(LastDetailPixelTest, PicturesHoldCoverageAndTheBillboardFacesEachView)
{
   ASSERT_EQ(mShape->billboardDetails.size(), 2u);
   ASSERT_EQ(mShape->billboardDetails[0], nullptr);
   TSLastDetail* billboard = mShape->billboardDetails[1];
   ASSERT_TRUE(billboard);
   ASSERT_EQ(billboard->bitmaps.size(), 14u);

   // Every picture is clear in its corner and covered in its middle.
   for (U32 i = 0; i < billboard->bitmaps.size(); i++)
   {
      const GBitmap* picture = billboard->bitmaps[i];
      ASSERT_TRUE(picture);
      ASSERT_EQ(picture->getWidth(), 32u);
      const U8* corner = picture->getAddress(0, 0);
      EXPECT_EQ(corner[0] | corner[1] | corner[2] | corner[3], 0) << i;
      const U8* middle = picture->getAddress(16, 16);
      EXPECT_EQ(middle[3], 255) << i;
   }
   // Level views from -y see the yellow side, flat-lit as drawn.
   const U8* yellow = billboard->bitmaps[S32(2 * 3 + 1)]->getAddress(16, 16);
   EXPECT_NEAR(yellow[0], 230, 3);
   EXPECT_NEAR(yellow[1], 210, 3);
   EXPECT_NEAR(yellow[2], 40, 3);

   struct View
   {
      const char* reference;
      Point3F eye;
   };
   const View views[] = {
      { "shapeBillboardFront", Point3F(-0.4f, -2.6f, 1.2f) },
      { "shapeBillboardSide", Point3F(2.6f, -0.4f, 1.2f) },
      { "shapeBillboardAbove", Point3F(0.2f, -0.4f, 3.6f) },
   };
   for (const View& v : views)
   {
      SCOPED_TRACE(v.reference);
      beginView(lookAt(v.eye, Point3F(0, 0, 1.0f)));
      glEnable(GL_DEPTH_TEST);
      glClear(GL_DEPTH_BUFFER_BIT);
      mInstance->setCurrentDetail(1, 1.0f);
      mInstance->render();
      EXPECT_TRUE(frameMatches(v.reference));
   }
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LastDetailPixelTest, FogMovesTheBillboardTowardTheFogColour)
{
   // Yellow (230, 210, 40) a quarter of the way to blue fog on a second unit; with one unit the
   // picture fades out by the fog amount instead (over black).
   struct Case
   {
      bool multitexture;
      U8 expected[3];
   };
   const Case cases[] = { { true, { 172, 157, 93 } }, { false, { 172, 157, 30 } } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.multitexture ? "multitexture" : "single texture");
      gRendererPrefs.disableARBMultitexture = !c.multitexture;
      TSShapeInstance::setupFog(0.25f, Point3F(0.0f, 0.0f, 1.0f));
      beginView(lookAt(Point3F(-0.4f, -2.6f, 1.2f), Point3F(0, 0, 1.0f)));
      mInstance->setCurrentDetail(1, 1.0f);
      mInstance->render();
      gRendererPrefs.disableARBMultitexture = false;
      std::unique_ptr<GBitmap> frame = readFrame();
      const U8* middle = frame->getAddress(FrameSize / 2, FrameSize / 2);
      for (U32 k = 0; k < 3; k++)
         EXPECT_NEAR(middle[k], c.expected[k], 3) << k;
   }
   TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
