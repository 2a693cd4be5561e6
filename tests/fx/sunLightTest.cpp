// The sun flare: its direction folded over the poles and limited, the key channels on the virtual
// clock, the time setters, following the scene's sun on the client only, the ghost update; and on
// Mesa the flare in the sky, the local one fading behind a box while the remote one is hidden by it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "fx/fxSunLight.h"
#include "fxPixelView.h"
#include "math/mathUtils.h"
#include "platform/platformTimer.h"
#include "sim/container.h"

namespace sunLightTest
{
   /// A white disc fading to its rim.
   std::unique_ptr<GBitmap> disc()
   {
      auto bitmap = std::make_unique<GBitmap>(32, 32, false, RGBA);
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
         {
            const F32 dx = (F32(x) - 15.5f) / 15.5f, dy = (F32(y) - 15.5f) / 15.5f;
            const F32 edge = 1.0f - std::sqrt(dx * dx + dy * dy);
            U8* texel = bitmap->getAddress(x, y);
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = U8(edge > 0.0f ? std::min(255.0f, edge * 600.0f) : 0.0f);
         }
      return bitmap;
   }

   /// The viewer: counts as a camera, so that the local flare may show.
   class SunEye : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      DECLARE_CONOBJECT(SunEye);
      SunEye() { mTypeMask |= CameraObjectType; }
   };
   IMPLEMENT_CO_NETOBJECT_V1(SunEye);

   /// A dark box that stops rays and hides what is behind it.
   class Blocker : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      DECLARE_CONOBJECT(Blocker);
      Blocker()
      {
         mTypeMask |= StaticObjectType;
         mNetFlags |= IsGhost;
         mObjBox = Box3F(Point3F(-3.0f, 2.0f, -2.0f), Point3F(3.0f, 3.0f, 6.0f));
      }
      bool onAdd() override
      {
         if (!SceneObject::onAdd())
            return false;
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         SceneObject::onRemove();
      }
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         F32 t = 0.0f;
         Point3F normal;
         if (!MathUtils::intersectSegmentBox(mObjBox, start, end, t, normal))
            return false;
         info->t = t;
         info->normal = normal;
         info->object = this;
         return true;
      }
      bool queueRenderImages(SceneState* state, U32, U32, bool) override
      {
         if (state->isObjectRendered(this))
         {
            SceneRenderImage* image = new SceneRenderImage;
            image->obj = this;
            state->insertRenderImage(image);
         }
         return false;
      }
      void renderObject(SceneState* state, SceneRenderImage*) override
      {
         glMatrixMode(GL_PROJECTION);
         glPushMatrix();
         state->setupBaseProjection();
         glMatrixMode(GL_MODELVIEW);
         glColor3f(0.1f, 0.1f, 0.1f);
         // The face towards the camera (at y below the box) is enough.
         const Box3F& b = mObjBox;
         glBegin(GL_QUADS);
         glVertex3f(b.min.x, b.min.y, b.min.z);
         glVertex3f(b.max.x, b.min.y, b.min.z);
         glVertex3f(b.max.x, b.min.y, b.max.z);
         glVertex3f(b.min.x, b.min.y, b.max.z);
         glEnd();
         glMatrixMode(GL_PROJECTION);
         glPopMatrix();
         glMatrixMode(GL_MODELVIEW);
      }
   };
   IMPLEMENT_CO_NETOBJECT_V1(Blocker);

   /// A server object's client copy, made from its update.
   fxSunLight* ghostOf(fxSunLight& server)
   {
      std::vector<U8> buffer(1500);
      BitStream out(buffer.data(), S32(buffer.size()));
      server.packUpdate(nullptr, 0xFFFFFFFF, &out);
      fxSunLight* ghost = new fxSunLight;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
      BitStream in(buffer.data(), out.getPosition());
      ghost->unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
      EXPECT_TRUE(ghost->registerObject());
      Sim::getRootGroup()->addObject(ghost);
      return ghost;
   }

   class SunLightPixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      SunEye* eye = nullptr;

      void SetUp() override
      {
         setUpScene();
         ASSERT_TRUE(writePNGFile(*disc(), "fx/sun.png"));
         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(
            GameViewPixel::open(connection, Point3F(0.0f, -2.2f, 0.5f), Point3F(0, 0, 0.5f), "64 64", &eye));
      }
      void TearDown() override { tearDownScene(); }

      /// A sun ahead of the camera, 12 degrees up, with a flare of half-angle about 10 degrees.
      fxSunLight* placeSun()
      {
         fxSunLight server;
         server.mLockToRealSun = false;
         server.mSunElevation = 12.0f;
         server.mFlareSize = 0.035f;
         server.mFadeTime = 0.5f;
         server.mColour = ColorF(1.0f, 0.9f, 0.5f, 1.0f);
         server.setFlareBitmaps("fx/sun", "fx/sun");
         return ghostOf(server);
      }

      /// Frames of `ms` virtual milliseconds each; the last one read back.
      std::unique_ptr<GBitmap> frames(U32 count, U32 ms)
      {
         std::unique_ptr<GBitmap> frame;
         for (U32 i = 0; i < count; i++)
         {
            Platform::advanceTime(ms);
            frame = GameViewPixel::drawSquare(FrameSize);
         }
         return frame;
      }

      /// The middle of the pixels brighter than the grey sky.
      static Point2I brightest(const GBitmap& frame)
      {
         U32 sumX = 0, sumY = 0, count = 0;
         for (U32 y = 0; y < U32(FrameSize); y++)
            for (U32 x = 0; x < U32(FrameSize); x++)
               if (frame.getAddress(x, y)[0] > 200)
               {
                  sumX += x;
                  sumY += y;
                  count++;
               }
         return count ? Point2I(S32(sumX / count), S32(sumY / count)) : Point2I(0, 0);
      }
      static U32 redAt(const GBitmap& frame, Point2I at) { return frame.getAddress(at.x, at.y)[0]; }
   };
}

using namespace sunLightTest;

TEST(SunLightTest, TheDirectionFoldsOverThePolesAndIsLimited)
{
   struct Case
   {
      F32 azimuth, elevation, drawnAzimuth, drawnElevation;
   };
   const Case cases[] = {
      { 10.0f, 120.0f, 190.0f, 60.0f },
      { 10.0f, -120.0f, 190.0f, -60.0f },
      { 400.0f, 30.0f, 359.0f, 30.0f },
      { -20.0f, 30.0f, 0.0f, 30.0f },
      { 200.0f, 100.0f, 20.0f, 80.0f },
      { 0.0f, 30.0f, 0.0f, 30.0f },
      { INFINITY, 30.0f, 359.0f, 30.0f },
      { -INFINITY, 30.0f, 0.0f, 30.0f },
      // Not above 0: no number is drawn at 0 too.
      { NAN, 30.0f, 0.0f, 30.0f },
   };
   for (const Case& c : cases)
   {
      F32 a = 0.0f, e = 0.0f;
      const Point3F direction = fxSunLight::sunDirection(c.azimuth, c.elevation, &a, &e);
      EXPECT_FLOAT_EQ(a, c.drawnAzimuth) << c.azimuth << " " << c.elevation;
      EXPECT_FLOAT_EQ(e, c.drawnElevation) << c.azimuth << " " << c.elevation;
      const Point3F same = fxSunLight::sunDirection(c.drawnAzimuth, c.drawnElevation);
      EXPECT_NEAR((direction - same).len(), 0.0f, 1e-5f);
   }
   // The default: 30 degrees up toward +Y.
   const Point3F up30 = fxSunLight::sunDirection(0.0f, 30.0f);
   EXPECT_NEAR(up30.x, 0.0f, 1e-5f);
   EXPECT_NEAR(up30.y, std::cos(3.14159265f / 6.0f), 1e-5f);
   EXPECT_NEAR(up30.z, 0.5f, 1e-5f);
}

TEST_F(SunLightPixelTest, TheElevationRisesThroughTheKeysOnTheVirtualClock)
{
   fxSunLight* sun = placeSun();
   sun->mAnimElevationOn = true;
   sun->resetAnimation();
   sun->animateSun();
   EXPECT_FLOAT_EQ(sun->getAnimElevation(), -30.0f);
   Platform::advanceTime(2500);
   sun->animateSun();
   EXPECT_NEAR(sun->getAnimElevation(), 90.0f, 1e-3f) << "overhead half way";
   Platform::advanceTime(2500);
   sun->animateSun();
   EXPECT_NEAR(sun->getAnimElevation(), 210.0f, 1e-3f);
   // The sun stands at 0.999 of the fog distance from the camera.
   MatrixF camera;
   ASSERT_TRUE(connection->getControlCameraTransform(0.0f, &camera));
   EXPECT_NEAR((sun->getSunPosition() - camera.getPosition()).len(), gClientSceneGraph->getFogDistance() * 0.999f,
               1e-2f);
}

TEST_F(SunLightPixelTest, KeyStringsShorterThanTheRateNeverReadPastTheirEnd)
{
   fxSunLight* sun = placeSun();
   sun->mAnimColourOn = true;
   sun->mSingleColourKeys = false;
   sun->mRedKeys = gStringTable->insert("AZAZAZ");
   sun->mGreenKeys = gStringTable->insert("Z");
   sun->mBlueKeys = gStringTable->insert("");
   sun->resetAnimation();
   Platform::advanceTime(4000);
   sun->animateSun();
   EXPECT_EQ(sun->getAnimColour(), sun->mColour) << "blue has no keys: the plain colour";
   sun->mBlueKeys = gStringTable->insert("A");
   sun->resetAnimation();
   Platform::advanceTime(4000);
   sun->animateSun();
   EXPECT_FLOAT_EQ(sun->getAnimColour().green, 1.0f);
   EXPECT_FLOAT_EQ(sun->getAnimColour().blue, 0.0f);
   // An empty red string with green and blue keys: nothing read, the plain colour.
   sun->mRedKeys = gStringTable->insert("");
   sun->resetAnimation();
   Platform::advanceTime(1000);
   sun->animateSun();
   EXPECT_EQ(sun->getAnimColour(), sun->mColour);
}

TEST_F(SunLightPixelTest, AChannelTimeBelowATenthOfASecondRunsAtItsOwnRate)
{
   fxSunLight* sun = placeSun();
   sun->mAnimElevationOn = true;
   sun->mElevationTime = 0.05f;
   sun->resetAnimation();
   sun->animateSun();
   // "AZ" over 0.05 s: 0.025 s in, half way from -30 to 210.
   Platform::advanceTime(25);
   sun->animateSun();
   EXPECT_NEAR(sun->getAnimElevation(), 90.0f, 1e-2f);
}

TEST_F(SunLightPixelTest, AnInfiniteChannelTimeHoldsTheFirstKey)
{
   // Rate = (keys - 1) / time: 0, so "AZ" stays at A, the minimum, however long it runs.
   fxSunLight* sun = placeSun();
   sun->mAnimElevationOn = true;
   sun->mElevationTime = INFINITY;
   sun->resetAnimation();
   for (U32 ms : { 0u, 2500u, 60000u })
   {
      Platform::advanceTime(ms);
      sun->animateSun();
      EXPECT_FLOAT_EQ(sun->getAnimElevation(), -30.0f) << ms;
   }
}

TEST_F(SunLightPixelTest, AChannelTimeTooSmallForItsRateStaysOnItsKeys)
{
   // (keys - 1) / 1e-39 is infinite: the position past the last key reads the last key ("AZ": 210
   // degrees), with or without the lerp, and the colour's too; nothing becomes no number.
   struct Case
   {
      F32 time;
      bool lerp;
   };
   for (const Case c : { Case{ 1.0e-39f, false }, Case{ 1.0e-39f, true }, Case{ 1.0e-45f, true } })
   {
      fxSunLight* sun = placeSun();
      sun->mAnimElevationOn = sun->mAnimColourOn = true;
      sun->mLerpElevation = sun->mLerpColour = c.lerp;
      sun->mElevationTime = sun->mColourTime = c.time;
      sun->mRedKeys = gStringTable->insert("AZ");
      sun->resetAnimation();
      sun->animateSun();
      EXPECT_GE(sun->getAnimElevation(), -30.0f) << c.time << " " << c.lerp;
      EXPECT_LE(sun->getAnimElevation(), 210.0f) << c.time << " " << c.lerp;
      for (U32 ms : { 25u, 1000u })
      {
         Platform::advanceTime(ms);
         sun->animateSun();
         EXPECT_EQ(sun->getAnimElevation(), 210.0f) << c.time << " " << c.lerp << " " << ms;
         EXPECT_TRUE(std::isfinite(sun->getAnimColour().red)) << c.time << " " << c.lerp << " " << ms;
      }
   }
}

TEST_F(SunLightPixelTest, AChannelTimeNotAboveZeroStepsLikeTheSmallestTime)
{
   // Set through the fields, a time of 0 would divide by zero and a negative one read before the
   // first key: each runs as a time of a tenth of a second does.
   fxSunLight* reference = placeSun();
   reference->mAnimElevationOn = true;
   reference->mElevationTime = 0.1f;
   reference->resetAnimation();
   std::vector<fxSunLight*> suns;
   for (F32 time : { 0.0f, -2.0f, NAN })
   {
      fxSunLight* sun = placeSun();
      sun->mAnimElevationOn = true;
      sun->mElevationTime = time;
      sun->resetAnimation();
      suns.push_back(sun);
   }
   for (U32 ms : { 25u, 40u, 1000u })
   {
      Platform::advanceTime(ms);
      reference->animateSun();
      EXPECT_GT(reference->getAnimElevation(), -30.0f) << ms;
      for (fxSunLight* sun : suns)
      {
         sun->animateSun();
         EXPECT_FLOAT_EQ(sun->getAnimElevation(), reference->getAnimElevation()) << sun->mElevationTime << " " << ms;
      }
   }
}

TEST_F(SunLightPixelTest, TimeSettersIgnoreTimesNotAboveZero)
{
   fxSunLight* sun = placeSun();
   sun->assignName("TestSun");
   const std::string id = "TestSun";
   Con::evaluate((id + ".setColourTime(0); " + id + ".setSizeTime(-3); " + id + ".setElevationTime(2);").c_str());
   EXPECT_FLOAT_EQ(sun->mColourTime, 5.0f);
   EXPECT_FLOAT_EQ(sun->mSizeTime, 5.0f);
   EXPECT_FLOAT_EQ(sun->mElevationTime, 2.0f);
   Con::evaluate((id + ".setFlareColour(0.5, 0.25, 1);").c_str());
   EXPECT_EQ(sun->mColour, ColorF(0.5f, 0.25f, 1.0f, 1.0f));
}

TEST_F(SunLightPixelTest, TheUpdateCarriesEverySettingAsTheServerHoldsIt)
{
   fxSunLight server;
   server.mSunAzimuth = 123.0f;
   server.mSunElevation = -12.0f;
   server.mLockToRealSun = false;
   server.mFlareTP = false;
   server.mBlendMode = 2;
   server.mAnimSizeOn = true;
   server.mLerpElevation = false;
   server.mMaxElevation = 80.0f;
   server.mSizeKeys = gStringTable->insert("AMZ");
   server.mAzimuthTime = 0.0f;
   server.mRotationTime = 7.5f;
   server.mSizeTime = 0.05f;
   server.mBrightnessTime = 2.0e5f;
   server.setTransform(MatrixF(Euler3F(0.0f, 0.0f, 1.0f), Point3F(1, 2, 3)));
   fxSunLight* ghost = ghostOf(server);
   EXPECT_FLOAT_EQ(ghost->mSunAzimuth, 123.0f);
   EXPECT_FLOAT_EQ(ghost->mSunElevation, -12.0f);
   EXPECT_FALSE(ghost->mLockToRealSun);
   EXPECT_FALSE(ghost->mFlareTP);
   EXPECT_EQ(ghost->mBlendMode, 2);
   EXPECT_TRUE(ghost->mAnimSizeOn);
   EXPECT_FALSE(ghost->mLerpElevation);
   EXPECT_FLOAT_EQ(ghost->mMaxElevation, 80.0f);
   EXPECT_STREQ(ghost->mSizeKeys, "AMZ");
   // A time of 0 travels as it is; the channel steps it as the smallest time.
   EXPECT_EQ(ghost->mAzimuthTime, 0.0f);
   EXPECT_FLOAT_EQ(ghost->mRotationTime, 7.5f);
   // Any time above 0 is the sun's own: no floor of a tenth and no ceiling.
   EXPECT_FLOAT_EQ(ghost->mSizeTime, 0.05f);
   EXPECT_FLOAT_EQ(ghost->mBrightnessTime, 2.0e5f);
   EXPECT_NEAR((ghost->getPosition() - Point3F(1, 2, 3)).len(), 0.0f, 1e-5f);
   EXPECT_TRUE(!ghost->getLocalTexture() && !ghost->getRemoteTexture()) << "no corona in the test's tree";

   // Angles, extents and times far out, infinite or no number are the server's. Azimuth and
   // elevation are drawn as the server draws them.
   const F32 inf = std::numeric_limits<F32>::infinity(), nan = std::numeric_limits<F32>::quiet_NaN();
   const struct
   {
      F32 azimuth, elevation, held[2], drawn[2];
   } angles[] = {
      { inf, 2.0e5f, { inf, 2.0e5f }, { 359.0f, -360.0f } },
      { -2.0e5f, -inf, { -2.0e5f, -inf }, { 0.0f, 360.0f } },
      { nan, nan, { nan, nan }, { 0.0f, nan } },
   };
   // Equal, or both no number.
   const auto same = [](F32 a, F32 b) { return a == b || (std::isnan(a) && std::isnan(b)); };
   for (const auto& c : angles)
   {
      server.mSunAzimuth = c.azimuth;
      server.mSunElevation = c.elevation;
      server.mMaxRotation = -inf;
      server.mMinSize = 3.0e5f;
      server.mElevationTime = inf;
      server.mSizeTime = -2.0f;
      fxSunLight* far = ghostOf(server);
      EXPECT_TRUE(same(far->mSunAzimuth, c.held[0])) << c.azimuth;
      EXPECT_TRUE(same(far->mSunElevation, c.held[1])) << c.elevation;
      F32 drawn[2];
      fxSunLight::sunDirection(far->mSunAzimuth, far->mSunElevation, &drawn[0], &drawn[1]);
      EXPECT_TRUE(same(drawn[0], c.drawn[0])) << c.azimuth;
      EXPECT_TRUE(same(drawn[1], c.drawn[1])) << c.elevation;
      EXPECT_EQ(far->mMaxRotation, -inf);
      EXPECT_EQ(far->mMinSize, 3.0e5f);
      EXPECT_EQ(far->mElevationTime, inf);
      EXPECT_EQ(far->mSizeTime, -2.0f);
   }

   // An update cut short is refused.
   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   server.packUpdate(nullptr, 0xFFFFFFFF, &out);
   BitStream in(buffer.data(), S32(out.getPosition() / 2));
   fxSunLight cut;
   cut.setNetFlags(cut.getNetFlags() | NetObject::IsGhost);
   cut.unpackUpdate(nullptr, &in);
   EXPECT_FALSE(in.isValid());
}

TEST_F(SunLightPixelTest, LockToRealSunMovesTheClientsSunOnly)
{
   GameViewPixel::PixelSun* scene = GameViewPixel::addSun();
   ASSERT_NE(scene, nullptr);
   fxSunLight server;
   server.mLockToRealSun = true;
   fxSunLight* ghost = ghostOf(server);
   // The scene's sun as a mission asks for it (azimuth, elevation in degrees): the flare takes its
   // yaw, and as pitch atan2(|z|, max(|x|, |y|)) of the way to the sun. Light travelling toward -Y and
   // down comes from +Y, 45 degrees up; the second is the valley's sun.
   const struct
   {
      F32 azimuth, elevation, pitch;
   } suns[] = { { 0.0f, 45.0f, 45.0f }, { 220.0f, 50.0f, 57.267593f }, { 100.0f, 20.0f, 20.283559f } };
   for (const auto& sun : suns)
   {
      Point3F toSun;
      MathUtils::vectorFromAngles(toSun, sun.azimuth * F32(M_PI) / 180.0f, sun.elevation * F32(M_PI) / 180.0f);
      scene->light.direction = -toSun;
      LightManager::getClient()->registerLights(false);
      std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
      EXPECT_NEAR(ghost->mSunElevation, sun.pitch, 1e-3f);
      EXPECT_NEAR(ghost->mSunAzimuth, sun.azimuth, 1e-3f);
   }
   EXPECT_FLOAT_EQ(server.mSunElevation, 30.0f);
}

TEST_F(SunLightPixelTest, AFadeTimeOfNoNumberIsTakenAsSentAndTheFadeStaysANumber)
{
   fxSunLight server;
   server.mLockToRealSun = false;
   server.mSunElevation = 12.0f;
   server.mFlareSize = 0.035f;
   server.mFadeTime = std::numeric_limits<F32>::quiet_NaN();
   server.setFlareBitmaps("fx/sun", "fx/sun");
   fxSunLight* sun = ghostOf(server);
   EXPECT_TRUE(std::isnan(sun->mFadeTime));
   const F32 start = sun->getFlareFade();
   frames(3, 50);
   EXPECT_EQ(sun->getFlareFade(), start);
}

TEST_F(SunLightPixelTest, TheFlareSitsInTheSkyAndFadesBehindABox)
{
   fxSunLight* sun = placeSun();
   ASSERT_TRUE(sun->getLocalTexture());
   std::unique_ptr<GBitmap> shown = frames(12, 50);
   EXPECT_FLOAT_EQ(sun->getFlareFade(), 1.0f);
   EXPECT_TRUE(matchesReferenceImage(*shown, "sunFlareShown", DefaultTolerance));
   const Point2I centre = brightest(*shown);
   EXPECT_LT(centre.y, FrameSize / 2) << "above the horizon";
   EXPECT_NEAR(centre.x, FrameSize / 2, 2);
   EXPECT_GT(redAt(*shown, centre), 240u) << "both flares add up over the grey sky";

   // A box between the camera and the sun: the remote flare is hidden at once by depth, the
   // local one fades out over FadeTime.
   Blocker* box = new Blocker;
   box->setTransform(MatrixF(true));
   ASSERT_TRUE(box->registerObject());
   Sim::getRootGroup()->addObject(box);
   std::unique_ptr<GBitmap> half = frames(5, 50);
   EXPECT_NEAR(sun->getFlareFade(), 0.5f, 1e-3f);
   EXPECT_TRUE(matchesReferenceImage(*half, "sunFlareHalfFaded", DefaultTolerance));
   std::unique_ptr<GBitmap> hidden = frames(5, 50);
   EXPECT_FLOAT_EQ(sun->getFlareFade(), 0.0f);
   EXPECT_LT(redAt(*hidden, centre), 60u) << "only the dark box";
   EXPECT_GT(redAt(*half, centre), 200u) << "the local flare over the box";

   box->deleteObject();
   frames(10, 50);
   EXPECT_FLOAT_EQ(sun->getFlareFade(), 1.0f) << "back when clear";
}
