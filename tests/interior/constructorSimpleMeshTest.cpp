// Constructor simple meshes: the record inside an interior stream read back with its bounds
// recomputed, without a material list, with an inline texture; damaged records refused; and a
// mesh drawn with its texture and its light map from the light-map manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "interior/constructorSimpleMesh.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorLMManager.h"
#include "support/capturedOutput.h"
#include "ts/tsMaterialList.h"

namespace constructorSimpleMeshTest
{
   std::vector<U8> bytesOf(const std::function<bool(Stream&)>& write)
   {
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(write(out));
      bytes.resize(out.getPosition());
      return bytes;
   }

   std::unique_ptr<Interior> roomWithMesh()
   {
      std::unique_ptr<Interior> in(InteriorBuilder::buildRooms(1));
      InteriorBuilder::addStaticMesh(*in);
      return in;
   }

   std::unique_ptr<ConstructorSimpleMesh> readMesh(const std::vector<U8>& bytes)
   {
      MemStream in(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
      auto mesh = std::make_unique<ConstructorSimpleMesh>();
      return mesh->read(in) ? std::move(mesh) : nullptr;
   }

   GBitmap checks(U32 side, const ColorI& a, const ColorI& b)
   {
      GBitmap bitmap(side, side, false, RGB);
      for (U32 y = 0; y < side; y++)
         for (U32 x = 0; x < side; x++)
            bitmap.setColor(x, y, ((x * 4 / side) + (y * 4 / side)) % 2 ? a : b);
      return bitmap;
   }
}

using namespace constructorSimpleMeshTest;

TEST(ConstructorSimpleMesh, ReadBackInsideTheInteriorStream)
{
   std::unique_ptr<Interior> built = roomWithMesh();
   for (U32 version : { 10u, 14u })
   {
      SCOPED_TRACE(version);
      const std::vector<U8> bytes = bytesOf([&](Stream& s) { return built->write(s, version); });
      MemStream in(U32(bytes.size()), const_cast<U8*>(bytes.data()), true, false);
      Interior back;
      ASSERT_TRUE(back.read(in));
      ASSERT_EQ(back.staticMeshes.size(), 1u);
      const ConstructorSimpleMesh& mesh = *back.staticMeshes[0];
      EXPECT_EQ(mesh.verts.size(), 4u);
      EXPECT_EQ(mesh.indices.size(), 4u);
      ASSERT_EQ(mesh.primitives.size(), 1u);
      EXPECT_EQ(mesh.primitives[0].lightMapSize.x, 16);
      EXPECT_EQ(mesh.primitives[0].lightMapEquationY.y, 0.25f);
      ASSERT_NE(mesh.materialList, nullptr);
      EXPECT_STREQ(mesh.materialList->getMaterialName(0), "crate");
      // The stored bounds give way to the vertices' own.
      EXPECT_EQ(mesh.bounds.min, Point3F(4, 4, 1));
      EXPECT_EQ(mesh.bounds.max, Point3F(6, 6, 1));
      // Version 10 carries no zone lists of meshes.
      EXPECT_EQ(back.zones[1].staticMeshCount, version >= 12 ? 1u : 0u);
   }
   // Older streams hold no meshes: the writer refuses rather than drop them.
   std::vector<U8> bytes(1 << 20);
   MemStream out(U32(bytes.size()), bytes.data());
   CapturedOutput output;
   EXPECT_FALSE(built->write(out, 9));
}

TEST(ConstructorSimpleMesh, RecordsWithoutAListAndWithAnInlineTexture)
{
   std::unique_ptr<Interior> in = roomWithMesh();
   ConstructorSimpleMesh& mesh = *in->staticMeshes[0];
   TSMaterialList* list = mesh.materialList;
   mesh.materialList = nullptr;
   // Without a list: the flag byte 0, then a texture count of 0 and no bitmap flags.
   std::vector<U8> bytes = bytesOf([&](Stream& s) { return mesh.write(s); });
   const U32 tables = 4 + 73 + 4 + 4 * 2 + 4 + 4 * 12 + 4 + 4 * 12 + 4 + 4 * 8 + 4 + 4 * 8;
   ASSERT_GT(bytes.size(), tables + 5);
   EXPECT_EQ(bytes[tables], 0);
   EXPECT_EQ(std::vector<U8>(bytes.begin() + tables + 1, bytes.begin() + tables + 5), std::vector<U8>(4, 0));
   std::unique_ptr<ConstructorSimpleMesh> bare = readMesh(bytes);
   ASSERT_NE(bare, nullptr);
   EXPECT_EQ(bare->materialList, nullptr);
   mesh.materialList = list;

   // With a texture manager the material's picture travels inline and comes back as its texture.
   TextureManager::create();
   {
      GBitmap picture = checks(8, ColorI(200, 0, 0), ColorI(0, 0, 200));
      list->setMaterialTexture(0, TextureHandle("crate", new GBitmap(picture), false));
      bytes = bytesOf([&](Stream& s) { return mesh.write(s); });
      std::unique_ptr<ConstructorSimpleMesh> back = readMesh(bytes);
      ASSERT_NE(back, nullptr);
      const TextureHandle& texture = back->materialList->getMaterial(0);
      ASSERT_TRUE(texture);
      ASSERT_NE(texture.getBitmap(), nullptr);
      ColorI texel;
      ASSERT_TRUE(texture.getBitmap()->getColor(7, 0, texel));
      EXPECT_EQ(texel, ColorI(200, 0, 0));
      list->setMaterialTexture(0, TextureHandle());
   }
   TextureManager::preDestroy();
   TextureManager::destroy();
}

TEST(ConstructorSimpleMesh, DamagedRecordsAreRefused)
{
   // Refused without a message: the reader has none for a damaged record.
   struct Damage
   {
      const char* name;
      std::function<void(ConstructorSimpleMesh&)> change;
   };
   const Damage damages[] = {
      { "strip past the indices", [](ConstructorSimpleMesh& m) { m.primitives[0].count = 5; } },
      { "index past the vertices", [](ConstructorSimpleMesh& m) { m.indices[2] = 4; } },
      { "normals shorter than the vertices", [](ConstructorSimpleMesh& m) { m.norms.pop_back(); } },
      { "material past the list", [](ConstructorSimpleMesh& m) { m.primitives[0].diffuseIndex = 1; } },
   };
   for (const Damage& d : damages)
   {
      SCOPED_TRACE(d.name);
      std::unique_ptr<Interior> in = roomWithMesh();
      d.change(*in->staticMeshes[0]);
      const std::vector<U8> bytes = bytesOf([&](Stream& s) { return in->staticMeshes[0]->write(s); });
      CapturedOutput output;
      EXPECT_EQ(readMesh(bytes), nullptr);
      EXPECT_EQ(output.all(), "");
   }

   // More textures than materials.
   std::unique_ptr<Interior> in = roomWithMesh();
   std::vector<U8> bytes = bytesOf([&](Stream& s) { return in->staticMeshes[0]->write(s); });
   const U32 countAt = U32(bytes.size()) - (1 + 2 + 24 + 64 + 12) - 4;
   ASSERT_EQ(bytes[countAt], 1);
   bytes[countAt] = 2;
   CapturedOutput output;
   EXPECT_EQ(readMesh(bytes), nullptr);
   EXPECT_NE(output.all().find("2 textures for 1 materials"), std::string::npos) << output.all();

   // A mesh whose light map the detail level lacks refuses the stream.
   in->staticMeshes[0]->primitives[0].lightMapIndex = 1;
   bytes = bytesOf([&](Stream& s) { return in->write(s); });
   MemStream stream(U32(bytes.size()), bytes.data(), true, false);
   Interior back;
   EXPECT_FALSE(back.read(stream));
}

namespace constructorSimpleMeshTest
{
   class ConstructorSimpleMeshPixelTest : public PixelTest
   {
   protected:
      void TearDown() override
      {
         InteriorLMManager::destroy();
         PixelTest::TearDown();
      }
   };
}

TEST_F(ConstructorSimpleMeshPixelTest, MeshWithItsLightMap)
{
   S32 instance = -1;  // the interior writes to it when it goes: it outlives the interior
   std::unique_ptr<Interior> in = roomWithMesh();
   // The light map: dark on the left of the mesh's rectangle, bright on the right.
   GBitmap* lightMap = in->lightMaps[0];
   for (U32 y = 0; y < lightMap->getHeight(); y++)
      for (U32 x = 0; x < lightMap->getWidth(); x++)
         lightMap->setColor(x, y, x < 16 ? ColorI(80, 80, 80) : ColorI(255, 255, 255));
   InteriorLMManager::addInterior(in->lmHandle, in->lightMaps.size(), in.get());
   InteriorLMManager::addInstance(in->lmHandle, instance, nullptr);
   InteriorLMManager::downloadGLTextures(in->lmHandle);

   ConstructorSimpleMesh& mesh = *in->staticMeshes[0];
   GBitmap* picture = new GBitmap(checks(16, ColorI(220, 180, 40), ColorI(40, 120, 200)));
   mesh.materialList->setMaterialTexture(0, TextureHandle("crate", picture, false));

   beginView(lookAt(Point3F(5, 3.5f, 2.5f), Point3F(5, 5, 1)));
   glDisable(GL_LIGHTING);
   glColor4f(1, 1, 1, 1);
   for (GLenum unit : { GL_TEXTURE0_ARB, GL_TEXTURE1_ARB })
   {
      glActiveTextureARB(unit);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }
   glActiveTextureARB(GL_TEXTURE0_ARB);
   mesh.render(false, true, true, false, in->lmHandle, instance);
   // No translucent strips: the alpha pass draws nothing over it.
   mesh.render(true, true, true, false, in->lmHandle, instance);
   glActiveTextureARB(GL_TEXTURE1_ARB);
   glDisable(GL_TEXTURE_2D);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glDisable(GL_TEXTURE_2D);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("constructorSimpleMeshLightMap"));
   mesh.materialList->setMaterialTexture(0, TextureHandle());
}
