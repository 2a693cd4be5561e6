// The collision debugging aid: runs the switched-on poly-list tests in a box around the camera against the client's objects and draws what they found.
#pragma once

#include "collision/clippedPolyList.h"
#include "collision/depthSortList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "collision/polytope.h"
#include "core/dataChunker.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "sim/collision.h"

class SceneObject;

class CollisionTest
{
public:
   CollisionTest();
   ~CollisionTest();
   CollisionTest(const CollisionTest&) = delete;
   CollisionTest& operator=(const CollisionTest&) = delete;

   /// Binds the "Collision::..." switches.
   static void registerClassGlobals();

   /// Runs the switched-on tests around the camera's position (camera to world).
   void collide(const MatrixF& camera);
   /// Draws the results of the last test.
   void render();
   /// The per-object step of collide.
   static void testObject(SceneObject* object, CollisionTest* test);

   static F32 smBoxSize;
   static bool smTestPolytope;
   static bool smTestClippedPolyList;
   static bool smTestExtrudedPolyList;
   static bool smTestDepthSortList;
   static bool smDepthSort;
   static bool smDepthRender;
   static bool smRenderAlways;

   Box3F mBox;
   SphereF mSphere;
   Point3F mMark = Point3F(0.0f, 0.0f, 0.0f); ///< the camera position of the last test, where the cube goes
   Box3F mDepthBox;
   SphereF mDepthSphere;
   Point3F mDepthSize = Point3F(5.0f, 20.0f, 5.0f);
   DataChunker mNodeAllocator;
   Polytope mPolytope;
   ClippedPolyList mClippedList;
   DepthSortList mDepthSortList;
   CollisionList mCollisionList;
   Polyhedron mPolyhedron;
   Point3F mDisplacement = Point3F(0.0f, 0.0f, 0.0f);
   ExtrudedPolyList mExtrudedList;
};

/// The program's one instance, made at start-up and deleted at shutdown.
extern CollisionTest* gCollisionTest;
