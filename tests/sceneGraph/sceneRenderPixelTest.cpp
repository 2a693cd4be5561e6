// The frame's render on a real GL context: opaque images first, translucent ones far to near, a closed portal hiding a room.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "sceneGraphTestSupport.h"
#include "support/inScene.h"

namespace
{
   class SceneRenderPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         createSceneGraphs();
         gQueued.clear();
         gDrawn.clear();
      }
      void TearDown() override
      {
         Sim::shutdown();
         destroySceneGraphs();
         PixelTest::TearDown();
      }

      static RecordingBox* coloured(const Box3F& box, const char* name, const ColorI& color, bool translucent)
      {
         RecordingBox* object = makeBox(box, name);
         object->color = color;
         object->translucent = translucent;
         if (translucent)
            object->sortType = SceneRenderImage::SortPoint;
         return object;
      }
   };
}

TEST_F(SceneRenderPixelTest, BoxesBehindTranslucentOnesAndARoomSeenThroughItsDoor)
{
   // The camera at the origin looks along +y; a face at depth y spans x/y of the half frame.
   coloured(Box3F(-30, 50, -30, 30, 52, -12), "wall", ColorI(128, 128, 128, 255), false);
   coloured(Box3F(-15, 20, -5, 5, 22, 15), "red", ColorI(255, 0, 0, 128), true);
   coloured(Box3F(-5, 10, -8, 5, 12, 2), "blue", ColorI(0, 0, 255, 128), true);
   DoorZoneManager* room = makeRoom(Box3F(0, 25, -10, 40, 35, 10), "room");
   ASSERT_NE(room, nullptr);
   coloured(Box3F(12, 28, -2, 18, 30, 2), "inA", ColorI(255, 255, 0, 255), false);
   coloured(Box3F(22, 28, -2, 28, 30, 2), "inB", ColorI(0, 255, 0, 255), false);

   beginView(MatrixF(true));
   Con::setFloatVariable("pref::visibleDistanceMod", 2.0f);
   gClientSceneGraph->renderScene(~0u);

   EXPECT_EQ(Con::getFloatVariable("pref::visibleDistanceMod"), 1.0f); // clamped at the frame
   EXPECT_EQ(gClientSceneGraph->getCameraPosition(), Point3F(0, 0, 0));
   ASSERT_EQ(gDrawn.size(), 4u);
   // The opaque ones in the order queued, then the translucent far to near; inB stays hidden.
   EXPECT_EQ(gDrawn[2], "red");
   EXPECT_EQ(gDrawn[3], "blue");
   EXPECT_TRUE(std::find(gDrawn.begin(), gDrawn.end(), "inB") == gDrawn.end());
   EXPECT_TRUE(gClientSceneGraph->getFogTexture()); // made at the first frame
   EXPECT_TRUE(frameMatches("sceneGraphRender"));

   // With the portal open the room's far zone shows.
   room->portalOpen = true;
   gDrawn.clear();
   beginView(MatrixF(true));
   gClientSceneGraph->renderScene(~0u);
   EXPECT_TRUE(std::find(gDrawn.begin(), gDrawn.end(), "inB") != gDrawn.end());
}

namespace
{
   /// A mirror in view: a portal that shows the same view again, followed until the depth limit.
   class TestMirror : public InClientScene<SceneObject>
   {
      typedef InClientScene<SceneObject> Parent;

   public:
      DECLARE_CONOBJECT(TestMirror);
      TestMirror()
      {
         mTypeMask = StaticObjectType;
         mObjBox = Box3F(-2, 20, -2, 2, 21, 2);
      }
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         mLastStateKey = stateKey;
         if (state->isObjectRendered(this))
            state->insertTransformPortal(this, 0, 0, Point3F(0, 5, 0), true);
         return false;
      }
      bool computeNewFrustum(U32, const F64* oldFrustum, F64, F64, const RectI& oldViewport, F64* newFrustum,
                             RectI& newViewport, bool) override
      {
         frusta++;
         for (U32 i = 0; i < 4; i++)
            newFrustum[i] = oldFrustum[i];
         newViewport = oldViewport;
         return true;
      }
      void transformModelview(U32, const MatrixF& oldMV, MatrixF* newMV) override { *newMV = oldMV; }
      void transformPosition(U32, Point3F&) override {}
      void openPortal(U32, SceneState* state, SceneState* parent) override
      {
         opened++;
         EXPECT_EQ(state->getParent(), parent);
      }
      void closePortal(U32, SceneState*, SceneState*) override { closed++; }
      void getPortalPlane(U32, PlaneF* plane) override { plane->set(0.0f, -1.0f, 0.0f, 100.0f); }

      U32 frusta = 0, opened = 0, closed = 0;
   };
}
IMPLEMENT_CONOBJECT(TestMirror);

TEST_F(SceneRenderPixelTest, MirrorsAreFollowedToTheDepthLimit)
{
   TestMirror* mirror = registerInRoot(new TestMirror, "mirror");
   ASSERT_NE(mirror, nullptr);
   coloured(Box3F(-1, 10, -1, 1, 11, 1), "box", ColorI(255, 255, 255, 255), false);
   beginView(MatrixF(true));
   gClientSceneGraph->renderScene(~0u);
   // The frame's state and three mirrored ones below it (depths 2 to 4); each draws the box,
   // and the mirrored ones cull front faces.
   EXPECT_EQ(mirror->frusta, 3u);
   EXPECT_EQ(mirror->opened, 3u);
   EXPECT_EQ(mirror->closed, 3u);
   EXPECT_EQ(gDrawn, std::vector<std::string>(4, "box"));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace
{
   std::vector<bool> gSkipFogCalls;
}

// "$pref::TS::skipFirstFog", as it is at the first frame, has the shapes skip fog in that frame
// alone: the first frame sets their flag, the second clears it, later frames leave it be.
TEST_F(SceneRenderPixelTest, ShapesSkipFogInTheFirstFrameOnly)
{
   const SceneEnvironmentHooks saved = SceneGraph::getEnvironmentHooks();
   SceneEnvironmentHooks hooks = saved;
   hooks.setShapesSkipFog = [](bool skip) { gSkipFogCalls.push_back(skip); };
   SceneGraph::setEnvironmentHooks(&hooks);
   struct Case
   {
      bool atFirstFrame, afterIt;
      std::vector<bool> calls;
   };
   const Case cases[] = {
      { true, true, { true, false } },
      { true, false, { true, false } },
      { false, true, {} },
      { false, false, {} },
   };
   for (const Case& c : cases)
   {
      SceneGraph::smFirstFrameFog = SceneGraph::FirstFrameFog();
      gSkipFogCalls.clear();
      Con::setBoolVariable("$pref::TS::skipFirstFog", c.atFirstFrame);
      for (U32 frame = 0; frame < 4; frame++)
      {
         beginView(MatrixF(true));
         gClientSceneGraph->renderScene(~0u);
         Con::setBoolVariable("$pref::TS::skipFirstFog", c.afterIt);
      }
      EXPECT_EQ(gSkipFogCalls, c.calls) << c.atFirstFrame << " then " << c.afterIt;
   }
   SceneGraph::setEnvironmentHooks(&saved);
   Con::setBoolVariable("$pref::TS::skipFirstFog", false);
}
