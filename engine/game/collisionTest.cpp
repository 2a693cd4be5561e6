// The collision debugging aid: the query box around the camera, the four poly-list tests and their debug drawing.
#include "game/collisionTest.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/glBinding.h"
#include "sim/container.h"
#include "sim/sceneObject.h"

// Gathers collision geometry from the client's objects near the camera and draws it for
// inspection. collide rebuilds the query volumes and empties the lists of the enabled tests, then
// testObject offers each eligible object in gClientContainer to those lists. render only reads
// what the last collide left behind, so it shows nothing new until collide runs again. The static
// switches are bound to console variables and may change between the two calls. A test that is
// switched off keeps its old results, which smRenderAlways can still draw.
CollisionTest* gCollisionTest = nullptr;

// Half the edge of the query cube: 2 gives a cube 4 units wide, centred on the camera.
F32 CollisionTest::smBoxSize = 2.0f;
bool CollisionTest::smTestPolytope = false;
bool CollisionTest::smTestClippedPolyList = false;
bool CollisionTest::smTestExtrudedPolyList = false;
bool CollisionTest::smTestDepthSortList = false;
bool CollisionTest::smDepthSort = false;
bool CollisionTest::smDepthRender = false;
bool CollisionTest::smRenderAlways = false;

namespace
{
   constexpr U32 NodeChunkSize = 16376;

   /// The six faces of a cube of half-size `size` about `centre` as line loops, each corner
   /// coloured by its place (low/high x, y, z to red, green, blue), culling off.
   void renderWireCube(F32 size, const Point3F& centre)
   {
      // Each corner number packs three bits: 1 for high x, 2 for high y, 4 for high z. Corner 5 (4
      // + 1) is therefore high x, low y, high z. The first three loops meet at corner 0, the last
      // three at corner 7.
      static const U8 faces[6][4] = { { 0, 2, 6, 4 }, { 0, 4, 5, 1 }, { 0, 1, 3, 2 },
                                      { 7, 5, 4, 6 }, { 7, 6, 2, 3 }, { 7, 3, 1, 5 } };
      glDisable(GL_CULL_FACE);
      for (const auto& face : faces)
      {
         glBegin(GL_LINE_LOOP);
         for (U8 corner : face)
         {
            const F32 x = (corner & 1) ? 1.0f : -1.0f, y = (corner & 2) ? 1.0f : -1.0f, z = (corner & 4) ? 1.0f : -1.0f;
            // Maps -1 to 0 and 1 to 1, so corner 5 comes out as red plus blue.
            glColor3f(x * 0.5f + 0.5f, y * 0.5f + 0.5f, z * 0.5f + 0.5f);
            glVertex3f(centre.x + x * size, centre.y + y * size, centre.z + z * size);
         }
         glEnd();
      }
   }
}

CollisionTest::CollisionTest()
   : mBox(0, 0, 0, 0, 0, 0), mSphere(Point3F(0.0f, 0.0f, 0.0f), 0.0f), mDepthBox(0, 0, 0, 0, 0, 0),
     mDepthSphere(Point3F(0.0f, 0.0f, 0.0f), 0.0f), mNodeAllocator(NodeChunkSize)
{
   for (Collision& collision : mCollisionList.collision)
      collision.material = 0;
}

CollisionTest::~CollisionTest() = default;

void CollisionTest::registerClassGlobals()
{
   Con::addVariable("Collision::boxSize", TypeF32, &smBoxSize);
   Con::addVariable("Collision::testPolytope", TypeBool, &smTestPolytope);
   Con::addVariable("Collision::testClippedPolyList", TypeBool, &smTestClippedPolyList);
   Con::addVariable("Collision::testExtrudedPolyList", TypeBool, &smTestExtrudedPolyList);
   Con::addVariable("Collision::testDepthSortList", TypeBool, &smTestDepthSortList);
   Con::addVariable("Collision::depthSort", TypeBool, &smDepthSort);
   Con::addVariable("Collision::depthRender", TypeBool, &smDepthRender);
   Con::addVariable("Collision::renderAlways", TypeBool, &smRenderAlways);
}

// Each branch prepares one test. The extruded branch must stay last: it widens mBox and mSphere,
// while the polytope and the clip planes above are built from the plain camera cube.
void CollisionTest::collide(const MatrixF& camera)
{
   const Point3F pos = camera.getPosition();
   const F32 s = smBoxSize;
   mBox = Box3F(pos - Point3F(s, s, s), pos + Point3F(s, s, s), true);
   mSphere = SphereF(pos, 1.5f * s);

   if (smTestPolytope)
   {
      // mBox is already in world space, hence the identity matrix. Freeing the blocks drops the
      // trees that testObject built from this allocator in the previous run.
      mPolytope.buildBox(MatrixF(true), mBox);
      mNodeAllocator.freeBlocks();
   }
   if (smTestClippedPolyList)
   {
      // The six planes are pushed again on each run, so the old ones have to go first.
      mClippedList.clear();
      mClippedList.mNormal.set(0.0f, 0.0f, 0.0f);
      mClippedList.mPlaneList.clear();
      const struct
      {
         Point3F normal;
         const Point3F& through;
      } faces[] = {
         { { -1, 0, 0 }, mBox.min }, { { 0, 1, 0 }, mBox.max },  { { 1, 0, 0 }, mBox.max },
         { { 0, -1, 0 }, mBox.min }, { { 0, 0, -1 }, mBox.min }, { { 0, 0, 1 }, mBox.max },
      };
      // Each plane faces outward and passes through the min or max corner of the box. With the
      // camera at the origin and s = 2, the normal (-1, 0, 0) goes through (-2, -2, -2) and bounds
      // the low x side.
      for (const auto& face : faces)
         mClippedList.mPlaneList.push_back(PlaneF(face.through, face.normal));
   }
   if (smTestDepthSortList)
   {
      mDepthSortList.clear();
      // camera maps camera space to world space; the list is given the inverse, world to camera.
      MatrixF view = camera;
      view.inverse();
      mDepthSortList.set(view, mDepthSize);
      const Point3F x = camera.getColumn(0) * (mDepthSize.x * 0.5f);
      const Point3F y = camera.getColumn(1) * mDepthSize.y;
      const Point3F z = camera.getColumn(2) * (mDepthSize.z * 0.5f);
      // The depth volume is turned with the camera, but the container query needs a world-aligned
      // box, so the box grows from pos over all eight corners. With the default mDepthSize it
      // reaches 2.5 units to either side, 2.5 up and down, and 20 ahead.
      mDepthBox = Box3F(pos, pos, true);
      for (F32 sx : { -1.0f, 1.0f })
         for (F32 sz : { -1.0f, 1.0f })
         {
            const Point3F corner = pos + x * sx + z * sz;
            mDepthBox.extend(corner);
            mDepthBox.extend(corner + y);
         }
      // The radius is the full diagonal, not half of it, so the sphere holds the box with room to
      // spare: about 21.2 for an unrotated 5 x 20 x 5 volume.
      mDepthSphere = SphereF(mDepthBox.getCenter(), (mDepthBox.max - mDepthBox.min).len());
   }
   if (smTestExtrudedPolyList)
   {
      mPolyhedron.buildBox(MatrixF(true), mBox);
      // The sweep is 3 units along the camera's own y axis; mulV turns the vector without adding
      // the camera's position.
      Point3F forward(0.0f, 3.0f, 0.0f);
      camera.mulV(forward, &mDisplacement);
      mExtrudedList.extrude(mPolyhedron, mDisplacement);
      mExtrudedList.setVelocity(mDisplacement);
      mExtrudedList.setCollisionList(&mCollisionList);
      // The query must cover the whole sweep, not just its start. From here on the wider box and
      // sphere serve the other mBox tests too.
      mBox = Box3F(pos, pos + mDisplacement);
      mBox.min -= Point3F(s, s, s);
      mBox.max += Point3F(s, s, s);
      mSphere.radius += mDisplacement.len();
   }

   // Leaving before mMark is set keeps the drawn cube where the last real test took place.
   if (!(smTestPolytope || smTestClippedPolyList || smTestExtrudedPolyList || smTestDepthSortList))
      return;
   mMark = pos;
   // Every object, not only those binned near the box: a debugging aid may be slow.
   const Container::Link* end = gClientContainer.getEnd();
   // The start and end links are markers rather than objects, so the walk begins after one and
   // stops at the other.
   for (Container::Link* link = gClientContainer.getStart()->next; link != end; link = link->next)
   {
      SceneObject* object = static_cast<SceneObject*>(link);
      // Objects without type bits, or with a nonzero collision count, are passed over.
      if (object->getTypeMask() != 0 && object->getCollisionCount() == 0)
         testObject(object, this);
   }
   // Done once after the walk, because any object may have added hits to the list.
   if (smTestExtrudedPolyList)
      mExtrudedList.clampCollisionTime();
}

// The tests are independent, so one object can feed several lists in one call. The depth test uses
// its own box and sphere, not the camera cube.
void CollisionTest::testObject(SceneObject* object, CollisionTest* test)
{
   AssertFatal(object && test, "CollisionTest::testObject - no object or test");
   if (smTestPolytope)
   {
      // The objects build the polytope's own nodes; the object layer names them without their layout.
      if (CollisionBSPNode* tree = object->buildCollisionBSP(&test->mNodeAllocator, test->mBox, test->mSphere))
         test->mPolytope.intersect(object, reinterpret_cast<const BSPNode*>(tree));
   }
   if (smTestClippedPolyList)
      object->fillPolyList(&test->mClippedList, test->mBox, test->mSphere);
   if (smTestExtrudedPolyList)
      object->fillPolyList(&test->mExtrudedList, test->mBox, test->mSphere);
   if (smTestDepthSortList)
      object->fillPolyList(&test->mDepthSortList, test->mDepthBox, test->mDepthSphere);
}

// Only the clipped and extruded tests can set hit. Polytope or depth results alone therefore do
// not bring up the wire cube, unless smRenderAlways is on.
void CollisionTest::render()
{
   bool hit = false;
   if ((smTestPolytope || smRenderAlways) && mPolytope.volumeList.size() > 1)
      mPolytope.render();
   if (smTestClippedPolyList || smRenderAlways)
   {
      mClippedList.render();
      hit |= !mClippedList.isEmpty();
   }
   if (smTestExtrudedPolyList || smRenderAlways)
   {
      mExtrudedList.render();
      // Saves the depth state, so that the depth test enabled for the extruded shape does not leak
      // into later drawing.
      glPushAttrib(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      mPolyhedron.renderExtruded(mDisplacement, mCollisionList.t);
      glPopAttrib();
      hit |= mCollisionList.count != 0;
   }
   if (smTestDepthSortList || smRenderAlways)
   {
      // Sorting needs the test itself to be on; with only smRenderAlways the list is drawn in the
      // order it already has.
      if (smDepthSort && smTestDepthSortList)
         mDepthSortList.sort();
      DepthSortList::renderWithDepth = smDepthRender;
      mDepthSortList.render();
   }
   // Uses the current smBoxSize, so a changed size shows here before the next collide has tested
   // with it.
   if (hit || smRenderAlways)
      renderWireCube(smBoxSize, mMark);
}
