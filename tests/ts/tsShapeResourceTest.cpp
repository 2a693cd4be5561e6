// Shapes through the resource manager: the ".dts" type loads the builder's files and refuses
// damaged ones; animated materials show their frames with balanced texture references.
#include <gtest/gtest.h>

#include "core/contentTree.h"
#include "core/fileStream.h"
#include "demoShapes.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "dgl/textureObject.h"
#include "shapeTestSupport.h"
#include "support/objectSystemEnvironment.h"

using namespace ShapeTest;

namespace
{
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment);

   class ShapeResourceTest : public ContentTreeTest
   {
   protected:
      void SetUp() override
      {
         ContentTreeTest::SetUp();
         installShapeResources();
      }

      void writeShape(const char* name, const std::string& bytes) { writeFile(path(name), bytes); }
   };
}

TEST_F(ShapeResourceTest, DtsFilesLoadAsSharedShapesAndDamagedOnesAsNothing)
{
   ShapePtr box(DemoShapes::make("box"));
   // The bytes are kept in a string so that the whole file and the damaged one come from the same
   // shape.
   const std::string bytes = bytesOf(*box);
   writeShape("shapes/box.dts", bytes);
   // Cut to its first half, the file begins as a good one does and ends early.
   writeShape("shapes/broken.dts", bytes.substr(0, bytes.size() / 2));
   gResourceManager->setModPaths("shapes");

   Resource<TSShape> shape(gResourceManager->load("shapes/box.dts"));
   ASSERT_FALSE(shape.isNull());
   // The index goes through the name table, so this needs both names and details to survive the
   // round trip.
   EXPECT_EQ(shape->findDetail(shape->findName("Collision-1")), 3);
   Resource<TSShape> again(gResourceManager->load("shapes/box.dts"));
   // Addresses of the shapes are compared, not the handles: the second load must share the first's
   // object while `shape` still holds it.
   EXPECT_EQ(&*again, &*shape);

   // Emptied first, so that an error found below can only come from the broken load.
   clearErrors();
   Resource<TSShape> broken(gResourceManager->load("shapes/broken.dts"));
   EXPECT_TRUE(broken.isNull());
   EXPECT_FALSE(errors().empty());
}

TEST_F(ShapeResourceTest, ShowingAnimatedFramesKeepsTextureReferencesBalanced)
{
   TextureManager::create();
   {
      GBitmap* bitmap = DemoShapes::makeTexture("flag");
      FileStream out;
      writeFile(path("art/placeholder.txt"), "");
      ASSERT_TRUE(out.open(path("art/frame.png").c_str(), FileStream::Write));
      ASSERT_TRUE(bitmap->writePNG(out));
      // Closed before the list loads, so that the whole picture is on disk when it is read.
      out.close();
      delete bitmap;
      installBitmapResources();
      gResourceManager->setModPaths("art");

      TSMaterialList list;
      list.push("water.ifl", TSMaterialList::MatIflMaterial);
      list.push("frame", TSMaterialList::MatIflFrame);
      list.load(1, "art");
      // A plain pointer, which adds nothing to the count measured below.
      TextureObject* frame = list.getMaterial(1).getObject();
      ASSERT_NE(frame, nullptr);
      const S32 before = frame->refCount;
      list.mapMaterial(0, 1);
      // Showing the same frame again must not add a second reference: from a count of 1, both
      // calls together leave 2, not 3.
      list.mapMaterial(0, 1);
      EXPECT_EQ(frame->refCount, before + 1);
      EXPECT_EQ(list.getMaterial(0).getObject(), frame);
      list.free();
      EXPECT_EQ(frame->refCount, 0);
   }
   // The list's scope has ended by here, so its destructor runs while the texture manager still
   // exists.
   TextureManager::preDestroy();
   TextureManager::destroy();
}
