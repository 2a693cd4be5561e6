// The hand-made room of tests/data/maps drawn through the client scene graph, from inside and from
// outside through its doorway: textured faces, a missing texture drawn white, and the trigger and
// the portal left undrawn. A map whose every face names a texture of its own, loaded whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "console/objects/simSet.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "interior/interiorMap.h"
#include "interior/interiorMapResource.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"

namespace
{
   class GhostMap : public InteriorMap
   {
   public:
      GhostMap() { mNetFlags |= IsGhost; }
   };

   /// A 16 x 16 texture of two colours in 4-texel checks.
   GBitmap checks(const ColorI& a, const ColorI& b)
   {
      GBitmap bitmap(16, 16, false, RGB);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
            bitmap.setColor(x, y, ((x / 4) + (y / 4)) % 2 ? a : b);
      return bitmap;
   }

   class InteriorMapPixelTest : public PixelTest
   {
   protected:
      /// The view, with the depth test the 3D view control gives the world.
      static void beginDepthView(const MatrixF& camera)
      {
         beginView(camera);
         glClear(GL_DEPTH_BUFFER_BIT);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
      }

      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         NetStringTable::create();
         installSceneGraph();
         createSceneGraphs();
         installInteriorMapResource();
         writeFile("maps/room.map", ScratchDirectory::readFile(std::string(KAVREL_TEST_DATA) + "/maps/room.map"));
         ASSERT_TRUE(writePNGFile(checks(ColorI(90, 90, 90), ColorI(150, 150, 150)), "maps/floor.png"));
         ASSERT_TRUE(writePNGFile(checks(ColorI(170, 60, 40), ColorI(120, 40, 30)), "maps/wall.png"));
         ASSERT_TRUE(writePNGFile(checks(ColorI(40, 60, 160), ColorI(60, 90, 200)), "maps/ceiling.png"));
         // "pillar" has no texture: its sides draw white.
      }
      void TearDown() override
      {
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         NetStringTable::destroy();
         PixelTest::TearDown();
      }
   };
}

TEST_F(InteriorMapPixelTest, RoomFromInsideAndOutside)
{
   GhostMap* room = new GhostMap;
   room->setMapFile("maps/room.map");
   ASSERT_TRUE(room->registerObject());
   Sim::getRootGroup()->addObject(room);
   ASSERT_TRUE(room->getMapTextures()[0]);  // floor
   EXPECT_FALSE(room->getMapTextures()[3]); // pillar

   // Inside, from near the doorway, toward the pillar and the far wall.
   beginDepthView(lookAt(Point3F(-1.5f, -2.5f, 1.2f), Point3F(1.0f, 2.0f, 1.8f)));
   gClientSceneGraph->renderScene(~0u);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("interiorMapInside"));

   // Outside, in front of the doorway: the walls, and the room's inside through the undrawn portal.
   beginDepthView(lookAt(Point3F(1.5f, -10.0f, 2.5f), Point3F(0.0f, 0.0f, 1.2f)));
   gClientSceneGraph->renderScene(~0u);
   EXPECT_TRUE(frameMatches("interiorMapOutside"));
   glDisable(GL_DEPTH_TEST);
}

TEST_F(InteriorMapPixelTest, AMapWhoseFacesEachNameATextureOfTheirOwnLoadsWithEveryOne)
{
   // 2000 tetrahedra in a row, face k named "t<k>": 8000 names, each texture missing under every
   // extension the texture manager tries.
   constexpr U32 Tetrahedra = 2000, Faces = Tetrahedra * 4;
   std::string text = "{\n\"classname\" \"worldspawn\"\n";
   char line[256];
   for (U32 b = 0; b < Tetrahedra; b++)
   {
      const F32 x = F32(b) * 12.0f;
      // (p1 - p2) x (p3 - p2) faces out: the slanted face, then z = 0, y = 0 and x = 0.
      const Point3F corners[4][3] = { { { x, 8, 0 }, { x + 8, 0, 0 }, { x, 0, 8 } },
                                      { { x, 8, 0 }, { x, 0, 0 }, { x + 8, 0, 0 } },
                                      { { x + 8, 0, 0 }, { x, 0, 0 }, { x, 0, 8 } },
                                      { { x, 0, 8 }, { x, 0, 0 }, { x, 8, 0 } } };
      text += "{\n";
      for (U32 f = 0; f < 4; f++)
      {
         const Point3F* p = corners[f];
         std::snprintf(line, sizeof(line),
                       "( %g %g %g ) ( %g %g %g ) ( %g %g %g ) t%u [ 1 0 0 8 ] [ 0 -1 0 4 ] 0 1 1\n", p[0].x, p[0].y,
                       p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z, b * 4 + f);
         text += line;
      }
      text += "}\n";
   }
   text += "}\n";
   writeFile("maps/many.map", text);
   // Three of the names have textures, each of its own size; the rest are missing (16 x 16).
   struct Present
   {
      U32 face, width, height;
   };
   const Present present[] = { { 0, 32, 16 }, { 4097, 64, 128 }, { Faces - 1, 8, 8 } };
   for (const Present& p : present)
   {
      GBitmap bitmap(p.width, p.height, false, RGB);
      ASSERT_TRUE(writePNGFile(bitmap, ("maps/t" + std::to_string(p.face) + ".png").c_str()));
   }

   // The map as read, before any texture sizes: what the preparation divides.
   InteriorMapResource read;
   MemStream stream(U32(text.size()), text.data(), true, false);
   ASSERT_TRUE(read.read(stream));
   ASSERT_EQ(read.brushes.size(), Tetrahedra);

   gResourceManager->setMissingFileLogging(true);
   GhostMap* map = new GhostMap;
   map->setMapFile("maps/many.map");
   ASSERT_TRUE(map->registerObject());
   Sim::getRootGroup()->addObject(map);

   const InteriorMapResource* loaded = map->getMap();
   ASSERT_EQ(loaded->textures.size(), Faces);
   for (U32 k = 0; k < Faces; k++)
      ASSERT_STREQ(loaded->textures[k], ("t" + std::to_string(k)).c_str());
   for (U32 k = 0; k < Faces; k++)
   {
      U32 width = 0, height = 0;
      for (const Present& p : present)
         if (p.face == k)
            width = p.width, height = p.height;
      EXPECT_EQ(map->getMapTextures()[k].getWidth(), width) << k;
      EXPECT_EQ(map->getMapTextures()[k].getHeight(), height) << k;
   }
   // Every face's planes divided by its own texture's size (16 where it is missing).
   const F32 g = loaded->geometryScale;
   for (U32 b = 0; b < Tetrahedra; b++)
   {
      const ConvexBrush* brush = loaded->brushes[b];
      ASSERT_EQ(brush->getFaceCount(), 4u);
      for (U32 f = 0; f < 4; f++)
      {
         const S32 material = brush->getFaceMaterial(f);
         ASSERT_GE(material, 0);
         ASSERT_LT(U32(material), Faces);
         F32 w = 16.0f, h = 16.0f;
         for (const Present& p : present)
            if (p.face == U32(material))
               w = F32(p.width), h = F32(p.height);
         const ConvexBrush::TexGen& got = brush->texGens[f];
         const ConvexBrush::TexGen& before = read.brushes[b]->texGens[f];
         EXPECT_EQ(got.textureWidth, w);
         EXPECT_EQ(got.textureHeight, h);
         EXPECT_FLOAT_EQ(got.sPlane.x, before.sPlane.x / w * g);
         EXPECT_FLOAT_EQ(got.sPlane.d, before.sPlane.d / w);
         EXPECT_FLOAT_EQ(got.tPlane.y, before.tPlane.y / h * g);
         EXPECT_FLOAT_EQ(got.tPlane.d, before.tPlane.d / h);
      }
   }

   // The files asked for and missing, each once, in the order first asked for, after a name the
   // list already held; the textures that were found are not among them.
   std::vector<std::string> logged;
   for (U32 i = 0; i < gResourceManager->getMissingFileCount(); i++)
      logged.emplace_back(gResourceManager->getMissingFile(i));
   ASSERT_GT(logged.size(), Faces);
   std::vector<std::string> wanted = { "maps/t5.png" };
   std::set<std::string> seen(wanted.begin(), wanted.end());
   for (const std::string& name : logged)
      if (seen.insert(name).second)
         wanted.push_back(name);
   Vector<char*> list;
   char* first = static_cast<char*>(kvMalloc(16));
   std::snprintf(first, 16, "maps/t5.png");
   list.push_back(first);
   ASSERT_TRUE(gResourceManager->getMissingFileList(list));
   EXPECT_EQ(gResourceManager->getMissingFileCount(), 0u);
   std::vector<std::string> got;
   for (char* name : list)
   {
      got.emplace_back(name);
      kvFree(name);
   }
   EXPECT_EQ(got, wanted);
   EXPECT_TRUE(seen.count("maps/t1.png") && seen.count("maps/t7998.png"));
   EXPECT_FALSE(seen.count("maps/t0.png") || seen.count("maps/t4097.png") || seen.count("maps/t7999.png"));
   gResourceManager->setMissingFileLogging(false);
}
