// Mirrors: the record in the stream, the copies bound to each placed interior and checked against
// its file, the reflection matrix of a moved and a scaled instance, no image edge-on or from
// behind, and a red box behind the camera seen in a mirror of the builder's room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "interior/interiorSubObject.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"

namespace interiorMirrorTest
{
   // Lets a test turn an interior into a client ghost by hand, without a connection. place()
   // registers a server instance first and passes its checksum on here.
   class MirrorInstance : public InteriorInstance
   {
   public:
      // Has to run before registerObject(), as place() does, so that the object already counts as
      // a ghost while it is being added.
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   /// A red square facing -x at its position, drawn by the client scene graph.
   class RedSquare : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      // The ghost flag makes this a client object, so it joins the client scene graph that the
      // tests draw. Both transforms are set because renderObject() reads the render position,
      // which is kept apart from the object's own transform.
      explicit RedSquare(const Point3F& at)
      {
         // 0.2 units thick around a flat 3 x 3 square, so the box has volume; its 1.5 matches the
         // offsets that renderObject() draws with.
         mObjBox = Box3F(Point3F(-0.1f, -1.5f, -1.5f), Point3F(0.1f, 1.5f, 1.5f));
         mNetFlags |= IsGhost;
         mTypeMask |= StaticObjectType;
         MatrixF placed(true);
         placed.setPosition(at);
         setTransform(placed);
         setRenderTransform(placed);
      }
      // Joins the scene only after the parent accepted the object, so a failed registration leaves
      // nothing in the graph; onRemove() undoes the two steps in the opposite order.
      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         Parent::onRemove();
      }
      // Queues one image when the state has marked the square as visible. The image points back to
      // this object, which is how the scene comes to call renderObject().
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
      void renderObject(SceneState*, SceneRenderImage*) override
      {
         const Point3F p = getRenderPosition();
         glDisable(GL_TEXTURE_2D);
         // Drawn from either side: a reflection reverses the winding of the corners, so with
         // culling on the square could vanish in the direct view or in the mirror.
         glDisable(GL_CULL_FACE);
         glColor4f(1, 0, 0, 1);
         glBegin(GL_QUADS);
         // The corners are already world coordinates, built from the render position, so no object
         // matrix is pushed.
         glVertex3f(p.x, p.y - 1.5f, p.z - 1.5f);
         glVertex3f(p.x, p.y + 1.5f, p.z - 1.5f);
         glVertex3f(p.x, p.y + 1.5f, p.z + 1.5f);
         glVertex3f(p.x, p.y - 1.5f, p.z + 1.5f);
         glEnd();
      }
   };

   /// A mirror over surface `face` of one room (face 1: the wall at x = 10, facing -x).
   MirrorSubObject* makeMirror(U32 face, U32 zone, const Point3F& center)
   {
      // The caller hands the new object on to mirrorRoomFile(), which puts it into a level. Detail
      // index 0 fits because those files hold a single detail level.
      MirrorSubObject* m = new MirrorSubObject;
      m->detailIndex = 0;
      m->zoneIndex = zone;
      m->opacity = 0.5f;
      m->faceCount = 1;
      m->firstFace = face;
      m->center = center;
      return m;
   }

   /// One room with the given mirrors, as file bytes.
   std::string mirrorRoomFile(std::vector<MirrorSubObject*> mirrors)
   {
      InteriorResource file;
      Interior* level = InteriorBuilder::buildRooms(1);
      // A mirror's surfaces are drawn by the mirror alone, not listed in their zone.
      for (MirrorSubObject* m : mirrors)
      {
         // Drops each zone entry that names one of the mirror's faces and keeps the zones' ranges
         // in step. With zones of start 0, count 2 and start 2, count 3, erasing entry 1 leaves
         // start 0, count 1 and start 1, count 3. A face the level does not have matches nothing,
         // so such a mirror still gets into the file.
         for (U32 i = 0; i < level->zoneSurfaces.size(); i++)
            if (level->zoneSurfaces[i] >= m->firstFace && level->zoneSurfaces[i] < m->firstFace + m->faceCount)
            {
               level->zoneSurfaces.erase(i);
               for (InteriorZone& zone : level->zones)
                  if (zone.surfaceStart > i)
                     zone.surfaceStart--;
                  else if (zone.surfaceStart <= i && i < zone.surfaceStart + zone.surfaceCount)
                     zone.surfaceCount--;
               // The next entry has moved into this place and must be looked at too. At 0 the
               // unsigned index wraps and the loop's increment brings it back to 0.
               i--;
            }
         level->subObjects.push_back(m);
      }
      file.detailLevels.push_back(level);
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(file.write(out));
      // Built with an explicit length, as the bytes hold zeros; only what was written is returned,
      // not the whole 1 MiB buffer.
      return std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition());
   }

   // Texel (5, 2) lies in check 1 + 0 = 1, which is odd, and takes `a`; texel (0, 0) takes `b`.
   GBitmap mirrorChecks(const ColorI& a, const ColorI& b)
   {
      GBitmap bitmap(16, 16, false, RGB);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
            bitmap.setColor(x, y, ((x / 4) + (y / 4)) % 2 ? a : b);
      return bitmap;
   }

   class InteriorMirrorPixelTest : public PixelTest
   {
   protected:
      // The simulation and the scene graphs must be up before an instance is registered, and the
      // textures the builder's room names are written before any interior is placed.
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         NetStringTable::create();
         installInteriorResource();
         installSceneGraph();
         createSceneGraphs();
         ASSERT_TRUE(writePNGFile(mirrorChecks(ColorI(200, 200, 200), ColorI(120, 120, 120)), "interiors/wall.png"));
         ASSERT_TRUE(writePNGFile(mirrorChecks(ColorI(60, 90, 160), ColorI(40, 60, 120)), "interiors/floor.png"));
      }
      // The objects go first, while the simulation and the scene graphs they belong to still
      // exist.
      void TearDown() override
      {
         for (SimObject* object : mObjects)
            object->deleteObject();
         mObjects.clear();
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         NetStringTable::destroy();
         PixelTest::TearDown();
      }

      /// A server object and its ghost of a file; the ghost.
      MirrorInstance* place(const char* name, const std::string& bytes, const MatrixF& at = MatrixF(true),
                            const Point3F& scale = Point3F(1, 1, 1))
      {
         writeFile(name, bytes);
         MirrorInstance* server = new MirrorInstance;
         server->setInteriorFile(name);
         server->setTransform(at);
         server->setScale(scale);
         // Registered before the ghost is made, since the ghost takes over the checksum the server
         // object holds by then.
         EXPECT_TRUE(server->registerObject());
         mObjects.push_back(server);
         MirrorInstance* ghost = new MirrorInstance;
         ghost->setInteriorFile(name);
         ghost->makeGhost(server->getCRC());
         ghost->setTransform(at);
         ghost->setScale(scale);
         EXPECT_TRUE(ghost->registerObject());
         mObjects.push_back(ghost);
         return ghost;
      }

      // Deleted by TearDown(). A test that deletes one of these itself must take it out of the
      // list, or it would be deleted twice.
      std::vector<SimObject*> mObjects;
   };
}

using namespace interiorMirrorTest;

TEST_F(InteriorMirrorPixelTest, RecordsReadBackAndBadOnesAreRefused)
{
   MirrorInstance* ghost =
      place("interiors/mirror.dif",
            mirrorRoomFile({ makeMirror(1, 1, Point3F(10, 5, 5)), makeMirror(4, 0, Point3F(5, 5, 0)) }));
   const Interior* level = ghost->getDetailLevel(0);
   ASSERT_EQ(level->subObjects.size(), 2u);
   const MirrorSubObject* read = dynamic_cast<MirrorSubObject*>(level->subObjects[0]);
   ASSERT_NE(read, nullptr);
   EXPECT_EQ(read->firstFace, 1u);
   EXPECT_EQ(read->zoneIndex, 1u);
   EXPECT_EQ(read->opacity, 0.5f);
   EXPECT_EQ(read->center, Point3F(10, 5, 5));
   EXPECT_EQ(read->instance, nullptr) << "the level's own copy belongs to no instance";
   ASSERT_EQ(ghost->getSubObjects(0)->size(), 2u);
   // The instance has copies of its own that point back to it, so two instances of one file can
   // hold different reflection matrices.
   EXPECT_EQ((*ghost->getSubObjects(0))[0]->instance, ghost);

   // Surfaces past the level's, and an unknown kind.
   MirrorInstance* bad =
      place("interiors/bad.dif", mirrorRoomFile({ makeMirror(5, 1, Point3F(0, 0, 0)), makeMirror(40, 1, Point3F()) }));
   EXPECT_EQ(bad->getSubObjects(0)->size(), 1u);
   std::vector<U8> bytes = { 2, 0, 0, 0 };
   MemStream in(U32(bytes.size()), bytes.data());
   EXPECT_EQ(InteriorSubObject::readSubObject(in), nullptr);
}

TEST_F(InteriorMirrorPixelTest, ReflectionOfAMovedAndAScaledInstance)
{
   // The instance maps x to 100 - x, so the wall at 10 lands on 90 and the point 95 goes to 2 * 90
   // - 95 = 85. With scale 2 the wall is at 100 - 20 = 80, and 95 goes to 160 - 95 = 65.
   MatrixF at(true);
   at.set(Euler3F(0, 0, M_PI_F)); // half a turn: +x becomes -x
   at.setPosition(Point3F(100, 0, 0));
   struct Case
   {
      const char* what;
      Point3F scale;
      Point3F point, reflected;
   } cases[] = {
      // The wall x = 10 of the room is the plane x = 90 once turned and moved.
      { "turned and moved", Point3F(1, 1, 1), Point3F(95, 3, 2), Point3F(85, 3, 2) },
      // Scaled by 2 first, then turned and moved: the wall is x = 80.
      { "scaled", Point3F(2, 2, 2), Point3F(95, 3, 2), Point3F(65, 3, 2) },
   };
   for (const Case& c : cases)
   {
      MirrorInstance* ghost = place(c.scale.x == 1 ? "interiors/a.dif" : "interiors/b.dif",
                                    mirrorRoomFile({ makeMirror(1, 1, Point3F(10, 5, 5)) }), at, c.scale);
      MirrorSubObject* m = dynamic_cast<MirrorSubObject*>((*ghost->getSubObjects(0))[0]);
      ASSERT_NE(m, nullptr);
      Point3F p = c.point;
      m->getMirrorMatrix().mulP(p);
      EXPECT_NEAR((p - c.reflected).len(), 0.0f, 1e-3f) << c.what;
      // The second pass starts from the computed point, not the expected one, so it tests the
      // matrix against itself.
      Point3F twice = p;
      m->getMirrorMatrix().mulP(twice);
      EXPECT_NEAR((twice - c.point).len(), 0.0f, 1e-3f) << c.what << ": a reflection undoes itself";
   }

   // Moving the instance moves the mirror.
   MirrorInstance* moved = place("interiors/c.dif", mirrorRoomFile({ makeMirror(1, 1, Point3F(10, 5, 5)) }));
   MirrorSubObject* m = dynamic_cast<MirrorSubObject*>((*moved->getSubObjects(0))[0]);
   Point3F p(4, 5, 5);
   m->getMirrorMatrix().mulP(p);
   // The wall stands at x = 10 here, so 4 goes to 20 - 4 = 16. After the shift by 1 it stands at
   // 11 and 4 goes to 22 - 4 = 18. The same pointer is used for both: setTransform() must update
   // the existing copy.
   EXPECT_NEAR(p.x, 16.0f, 1e-4f);
   MatrixF shifted(true);
   shifted.setPosition(Point3F(1, 0, 0));
   moved->setTransform(shifted);
   p = Point3F(4, 5, 5);
   m->getMirrorMatrix().mulP(p);
   EXPECT_NEAR(p.x, 18.0f, 1e-4f);
}

TEST_F(InteriorMirrorPixelTest, NoImageEdgeOnOrFromBehind)
{
   MirrorInstance* ghost = place("interiors/mirror.dif", mirrorRoomFile({ makeMirror(1, 1, Point3F(10, 5, 5)) }));
   MirrorSubObject* m = dynamic_cast<MirrorSubObject*>((*ghost->getSubObjects(0))[0]);
   beginView(lookAt(Point3F(3, 5, 5), Point3F(10, 5, 5)));
   // Built after the interior is placed, so that the zone count includes the ghost's zones.
   SceneState state(nullptr, gClientSceneGraph->getNumZones(), -0.1, 0.1, -0.1, 0.1, 0.1, 100.0, RectI(0, 0, 64, 64),
                    Point3F(3, 5, 5), MatrixF(true), 0.0f, 100.0f, ColorF(0, 0, 0, 1), 0, nullptr, nullptr, 1.0f);
   const struct
   {
      // The cameras stand 7 units in front of the wall, on it, 0.004 in front of it and 2 behind
      // it. The third is on the visible side and still gets no image, being too close to the
      // plane.
      Point3F camera;
      bool image;
   } cases[] = { { Point3F(3, 5, 5), true },
                 { Point3F(10, 5, 5), false },
                 { Point3F(9.996f, 5, 5), false },
                 { Point3F(12, 5, 5), false } };
   for (const auto& c : cases)
   {
      // The image belongs to the caller, and null means there is nothing to draw.
      std::unique_ptr<SubObjectRenderImage> image(m->makeRenderImage(&state, c.camera));
      EXPECT_EQ(image != nullptr, c.image) << c.camera.x;
   }
   // One portal after four calls: the refused cameras must not leave a portal in the state either.
   ASSERT_EQ(state.getTransformPortals().size(), 1u);
   EXPECT_EQ(state.getTransformPortals()[0].zone, ghost->mZoneRangeStart) << "room 1 is the instance's first zone";
   // The portal starts 0.01 in front of the wall, at 10 - 0.01.
   EXPECT_NEAR(state.getTransformPortals()[0].startPoint.x, 9.99f, 1e-4f);
}

TEST_F(InteriorMirrorPixelTest, ARedSquareBehindTheCameraShowsInTheMirror)
{
   place("interiors/mirror.dif", mirrorRoomFile({ makeMirror(1, 1, Point3F(10, 5, 5)) }));
   // The camera at x = 4 looks along +x, so the square at 1 is behind it. The wall at 10 reflects
   // it to 20 - 1 = 19, straight ahead of the camera.
   RedSquare* square = new RedSquare(Point3F(1, 5, 5));
   ASSERT_TRUE(square->registerObject());
   mObjects.push_back(square);
   // Fog begins far beyond the room, so it tints neither frame.
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);

   beginView(lookAt(Point3F(4, 5, 5), Point3F(10, 5, 5)));
   // The stencil is cleared along with the depth because the mirrors draw through it.
   glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   gClientSceneGraph->renderScene(~0u);
   glDisable(GL_DEPTH_TEST);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("interiorMirror"));

   // The square, 12 units away in the mirror, shows in the middle of the frame; without it the
   // mirror shows the room's far wall there.
   const std::unique_ptr<GBitmap> frame = readFrame();
   ColorI withSquare;
   frame->getColor(32, 32, withSquare);
   square->deleteObject();
   // The square was the last object added, so this drops just its entry.
   mObjects.pop_back();
   beginView(lookAt(Point3F(4, 5, 5), Point3F(10, 5, 5)));
   glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
   glEnable(GL_DEPTH_TEST);
   gClientSceneGraph->renderScene(~0u);
   glDisable(GL_DEPTH_TEST);
   ColorI without;
   readFrame()->getColor(32, 32, without);
   // Redness is measured as red minus green, which stays near zero on a grey wall however bright
   // it is; the square must raise it by more than 60.
   EXPECT_GT(S32(withSquare.red) - S32(withSquare.green), S32(without.red) - S32(without.green) + 60);
   ColorI corner, cornerWithout;
   frame->getColor(4, 32, corner);
   readFrame()->getColor(4, 32, cornerWithout);
   EXPECT_EQ(corner, cornerWithout) << "the rest of the frame is the same";
}

TEST_F(InteriorMirrorPixelTest, TwoMirrorsInOneFrame)
{
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   auto draw = [&]
   {
      beginView(lookAt(Point3F(3, 3, 5), Point3F(10, 10, 5)));
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      gClientSceneGraph->renderScene(~0u);
      glDisable(GL_DEPTH_TEST);
      return readFrame();
   };
   MirrorInstance* plain = place("interiors/plain.dif", mirrorRoomFile({}));
   const std::unique_ptr<GBitmap> walls = draw();
   // Only the ghost is drawn by the client graph, so deleting it clears the view; its server
   // object stays listed for TearDown().
   plain->deleteObject();
   mObjects.erase(std::find(mObjects.begin(), mObjects.end(), plain));

   // Both walls the camera faces are mirrors: each shows its own reflection, neither clears the
   // other's stencil.
   place("interiors/two.dif",
         mirrorRoomFile({ makeMirror(1, 1, Point3F(10, 5, 5)), makeMirror(3, 1, Point3F(5, 10, 5)) }));
   const std::unique_ptr<GBitmap> mirrored = draw();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(matchesReferenceImage(*mirrored, "interiorTwoMirrors", DefaultTolerance));
   auto differs = [&](U32 x, U32 y)
   {
      // The channel differences are summed, so small rounding spread over the three does not count
      // as a change.
      ColorI a, b;
      walls->getColor(x, y, a);
      mirrored->getColor(x, y, b);
      return std::abs(S32(a.red) - S32(b.red)) + std::abs(S32(a.green) - S32(b.green)) +
                std::abs(S32(a.blue) - S32(b.blue)) >
             30;
   };
   // Each side samples 24 x 32 = 768 pixels, columns 4 to 27 and 36 to 59, keeping off the corner
   // between the walls and the frame's edges. The camera looks along +x and +y, so the left half
   // is the wall y = 10 (face 3) and the right half the wall x = 10 (face 1).
   U32 left = 0, right = 0;
   for (U32 y = 16; y < 48; y++)
      for (U32 x = 4; x < 28; x++)
      {
         left += differs(x, y);
         right += differs(x + 32, y);
      }
   EXPECT_GT(left, 100u) << "the mirror on the left";
   EXPECT_GT(right, 100u) << "the mirror on the right";
}
