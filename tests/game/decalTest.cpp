// Decals: the manager's placing, aging and fading on the virtual clock, eviction under the count limit,
// removal by owner and datablock; the game's decal datablock, its wire form (hostile forms refused)
// and its script interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/script/codeBlock.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platformTimer.h"
#include "game/decalData.h"
#include "sim/worldObjectHooks.h"
#include "support/capturedOutput.h"

namespace
{
   U32 gImagesQueued = 0;
   U32 gLastSort = 0;
   std::string gLoadedName;

   class DecalTest : public ::testing::Test
   {
   protected:
      DecalManager* manager = nullptr;
      WorldObjectHooks hooks;

      void SetUp() override
      {
         // The script engine is the program's, installed for every test (gameConnectionTest.cpp).
         Sim::init();
         static bool registered = false;
         if (!registered)
            DecalManager::consoleInit();
         registered = true;
         DecalManager::smDecalsOn = true;
         DecalManager::smMaxNumDecals = 256;
         DecalManager::smDecalTimeout = 5000;
         gImagesQueued = 0;
         hooks.insertRenderImage = [](SceneState*, SceneObject*, bool translucent, U32 sort)
         {
            EXPECT_TRUE(translucent);
            gImagesQueued++;
            gLastSort = sort;
         };
         hooks.loadTexture = [](const char* name) -> void*
         {
            gLoadedName = name;
            return std::strstr(name, "missing") ? nullptr : new int(1);
         };
         hooks.releaseTexture = [](void* texture) { delete static_cast<int*>(texture); };
         WorldObjects::setHooks(&hooks);
         manager = new DecalManager;
         ASSERT_TRUE(manager->registerObject());
         gDecalManager = manager;
      }
      void TearDown() override
      {
         gDecalManager = nullptr;
         manager->deleteObject();
         Sim::shutdown();
         WorldObjects::setHooks(nullptr);
         // The limits are the program's: a later test's decals would meet this one's limit of 2.
         DecalManager::smDecalsOn = true;
         DecalManager::smMaxNumDecals = 256;
         DecalManager::smDecalTimeout = 5000;
      }

      DecalData* makeData(S32 lifeSpan, F32 size = 1.0f)
      {
         DecalData* data = new DecalData;
         data->lifeSpan = lifeSpan;
         data->sizeX = size;
         data->sizeY = size;
         EXPECT_TRUE(data->registerObject());
         Sim::getRootGroup()->addObject(data);
         return data;
      }
      void place(DecalData* data, U32 key = 0)
      {
         manager->addDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1), Point3F(1, 1, 1), data, key);
      }
      /// Queues once with a fresh state key, which ages the decals.
      void queue()
      {
         static U32 key = 0;
         manager->queueRenderImages(nullptr, ++key, 0, false);
      }
   };
}

TEST_F(DecalTest, CornersFollowNormalAndDirection)
{
   DecalData* data = makeData(1000, 2.0f);
   manager->addDecal(Point3F(1, 2, 3), Point3F(0, 0, 5), data);
   ASSERT_EQ(manager->getDecals().size(), 1u);
   const Point3F* c = manager->getDecals()[0]->corners;
   // Normal up: X = n x (0, 1, 0) = (-1, 0, 0), Y = X x n = (0, 1, 0); lifted 0.008 along n.
   const Point3F expected[4] = { Point3F(-1, 4, 3.008f), Point3F(-1, 0, 3.008f), Point3F(3, 0, 3.008f),
                                 Point3F(3, 4, 3.008f) };
   for (U32 i = 0; i < 4; i++)
   {
      EXPECT_NEAR(c[i].x, expected[i].x, 1e-5);
      EXPECT_NEAR(c[i].y, expected[i].y, 1e-5);
      EXPECT_NEAR(c[i].z, expected[i].z, 1e-5);
   }

   // By direction (0, 1, 0) on a floor: X = d x n = (1, 0, 0), Y = n x X = (0, 1, 0), scaled per axis.
   manager->addDecal(Point3F(0, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1), Point3F(3, 1, 1), data);
   const Point3F& first = manager->getDecals()[1]->corners[0];
   EXPECT_NEAR(first.x, 6.0f, 1e-5);
   EXPECT_NEAR(first.y, 2.0f, 1e-5);

   // A direction along the normal places nothing.
   manager->addDecal(Point3F(0, 0, 0), Point3F(0, 0, 1), Point3F(0, 0, 1), Point3F(1, 1, 1), data);
   EXPECT_EQ(manager->getDecals().size(), 2u);
}

TEST_F(DecalTest, FadesAndExpiresOnTheVirtualClock)
{
   DecalData* data = makeData(4000);
   place(data);
   const struct
   {
      U32 advance;
      F32 fade;
      U32 count;
   } steps[] = {
      { 0, 1.0f, 1 }, { 3000, 1.0f, 1 }, { 500, 0.5f, 1 }, { 250, 0.25f, 1 }, { 250, 0.0f, 1 }, { 1, 0, 0 }
   };
   for (const auto& step : steps)
   {
      Platform::advanceTime(step.advance);
      queue();
      ASSERT_EQ(manager->getDecals().size(), step.count);
      if (step.count)
      {
         EXPECT_NEAR(manager->getDecals()[0]->fade, step.fade, 1e-6);
      }
   }
   // A negative life span is read unsigned: -1 is 4294967295 ms, a decal still opaque after
   // a thousand seconds.
   DecalData* endless = makeData(-1);
   place(endless, 5);
   Platform::advanceTime(1000000);
   queue();
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_EQ(manager->getDecals()[0]->fade, 1.0f);
   manager->removeDecal(5);

   // A life of 3 ms has no fading quarter (3 / 4 = 0): opaque to 2 ms, then faded out.
   DecalData* brief = makeData(3);
   place(brief);
   Platform::advanceTime(2);
   queue();
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_EQ(manager->getDecals()[0]->fade, 1.0f);
   Platform::advanceTime(1);
   queue();
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_EQ(manager->getDecals()[0]->fade, 0.0f);
}

TEST_F(DecalTest, EvictionReadsTheLifeSpanUnsigned)
{
   // LifeSpan -1 is 4294967295 ms of life: the 5000 ms decal is closer to expiry.
   DecalManager::smMaxNumDecals = 2;
   place(makeData(-1), 1);
   place(makeData(5000), 2);
   Platform::advanceTime(100);
   place(makeData(5000), 3);
   ASSERT_EQ(manager->getDecals().size(), 2u);
   EXPECT_EQ(manager->getDecals()[0]->ownerKey, 1u);
   EXPECT_EQ(manager->getDecals()[1]->ownerKey, 3u);
}

TEST_F(DecalTest, CountLimitEvictsTheDecalClosestToExpiry)
{
   DecalManager::smMaxNumDecals = 2;
   DecalData* shortLived = makeData(1000);
   DecalData* longLived = makeData(9000);
   place(longLived, 1);
   place(shortLived, 2);
   place(longLived, 3);
   ASSERT_EQ(manager->getDecals().size(), 2u);
   EXPECT_EQ(manager->getDecals()[0]->ownerKey, 1u);
   EXPECT_EQ(manager->getDecals()[1]->ownerKey, 3u);

   // A decal past its life span but not yet aged out goes before a living one.
   manager->removeDecal(1);
   place(shortLived, 4);
   Platform::advanceTime(2000);
   place(longLived, 5);
   ASSERT_EQ(manager->getDecals().size(), 2u);
   EXPECT_EQ(manager->getDecals()[0]->ownerKey, 3u);
   EXPECT_EQ(manager->getDecals()[1]->ownerKey, 5u);

   // A limit of 0 stops new decals and keeps the old ones.
   DecalManager::smMaxNumDecals = 0;
   place(longLived, 6);
   manager->addDecal(Point3F(0, 0, 0), Point3F(0, 0, 1), longLived);
   EXPECT_EQ(manager->getDecals().size(), 2u);

   // Instances come from blocks and return to them.
   DecalManager::smMaxNumDecals = 600;
   for (U32 i = 0; i < 600; i++)
      place(longLived, 7);
   EXPECT_EQ(manager->getDecals().size(), 600u);
   // A limit lowered below the decals held frees one decal per add: the others age out.
   DecalManager::smMaxNumDecals = 2;
   place(longLived, 8);
   EXPECT_EQ(manager->getDecals().size(), 600u);

   // A limit below 0 is below every count held: each add frees one decal first, so a lone decal
   // is replaced.
   for (U32 key : { 3, 5, 7, 8 })
      manager->removeDecal(key);
   ASSERT_TRUE(manager->getDecals().empty());
   DecalManager::smMaxNumDecals = -1;
   place(longLived, 9);
   place(longLived, 10);
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_EQ(manager->getDecals()[0]->ownerKey, 10u);
   manager->addDecal(Point3F(0, 0, 0), Point3F(0, 0, 1), longLived);
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_EQ(manager->getDecals()[0]->ownerKey, 0u);
}

TEST_F(DecalTest, RemovalByOwnerAndDatablockKeepsOrder)
{
   DecalData* a = makeData(5000);
   DecalData* b = makeData(5000);
   place(a, 1);
   place(b, 7);
   place(b, 7);
   place(b, 7);
   place(a, 2);
   place(b, 3);
   place(a);
   manager->removeDecal(7);
   ASSERT_EQ(manager->getDecals().size(), 4u);
   EXPECT_EQ(manager->getDecals()[1]->ownerKey, 2u);
   // Key 0 is no key: it matches nothing.
   manager->removeDecal(0);
   EXPECT_EQ(manager->getDecals().size(), 4u);

   a->deleteObject();
   ASSERT_EQ(manager->getDecals().size(), 1u);
   EXPECT_EQ(manager->getDecals()[0]->ownerKey, 3u);
}

TEST_F(DecalTest, QueuesOneImagePerStateAndSortsByDatablock)
{
   DecalData* a = makeData(5000);
   DecalData* b = makeData(5000);
   manager->queueRenderImages(nullptr, 1, 0, false);
   EXPECT_EQ(gImagesQueued, 0u); // no decals, no image
   place(b, 1);
   place(a, 2);
   place(b, 3);
   place(a, 4);
   manager->queueRenderImages(nullptr, 2, 0, false);
   manager->queueRenderImages(nullptr, 2, 0, false);
   EXPECT_EQ(gImagesQueued, 1u);
   EXPECT_EQ(gLastSort, U32(WorldSortFirst));
   // Adjacent by datablock id, each datablock's decals in their order.
   const U32 expected[4] = { 2, 4, 1, 3 };
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(manager->getDecals()[i]->ownerKey, expected[i]);

   DecalManager::smDecalsOn = false;
   manager->queueRenderImages(nullptr, 3, 0, false);
   EXPECT_EQ(gImagesQueued, 1u);
}

TEST_F(DecalTest, WireFormRoundTrip)
{
   DecalData* sent = makeData(1234, 2.5f);
   sent->sizeY = 0.75f;
   sent->textureName = gStringTable->insert("data/decals/scorch");
   sent->selfIlluminated = true;
   U8 buffer[512];
   BitStream out(buffer, sizeof(buffer));
   sent->packData(&out);
   // 4 + 4 + 1 + 18 + 1 + 4 bytes.
   EXPECT_EQ(out.getPosition(), 32u);

   DecalData got;
   BitStream in(buffer, S32(out.getPosition()));
   got.unpackData(&in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(got.sizeX, 2.5f);
   EXPECT_EQ(got.sizeY, 0.75f);
   EXPECT_STREQ(got.textureName, "data/decals/scorch");
   EXPECT_TRUE(got.selfIlluminated);
   EXPECT_EQ(got.lifeSpan, 1234);
}

TEST_F(DecalTest, HostileWireFormsAreRefusedAndNumbersTakenAsSent)
{
   CapturedOutput captured;
   struct Case
   {
      const char* what;
      F32 size;
      const char* name;
      U8 illuminated;
      S32 lifeSpan;
      bool valid;
      F32 sizeAfter;
      S32 lifeAfter;
   } cases[] = {
      { "parent directory", 1, "data/../../etc/passwd", 0, 10, false, 1, 10 },
      { "absolute", 1, "/etc/passwd", 0, 10, false, 1, 10 },
      { "drive", 1, "C:windows", 0, 10, false, 1, 10 },
      { "back slash", 1, "data\\x", 0, 10, false, 1, 10 },
      { "bad flag", 1, "data/x", 9, 10, false, 1, 10 },
      // A quad of any size costs the same to draw, and a life span ages in 64 bits: as the server holds them.
      { "huge size and life", 1e30f, "data/x", 1, 0x7FFFFFFF, true, 1e30f, 0x7FFFFFFF },
      { "ten thousand and a day", 1e4f, "data/x", 1, 24 * 60 * 60 * 1000, true, 1e4f, 24 * 60 * 60 * 1000 },
      { "twice that", 2e4f, "data/x", 1, 2 * 24 * 60 * 60 * 1000, true, 2e4f, 2 * 24 * 60 * 60 * 1000 },
      { "negative", -5, "data/x", 0, -3, true, -5, -3 },
      { "not a number", std::numeric_limits<F32>::quiet_NaN(), "data/x", 0, 1, true,
        std::numeric_limits<F32>::quiet_NaN(), 1 },
   };
   for (const Case& c : cases)
   {
      U8 buffer[512];
      BitStream out(buffer, sizeof(buffer));
      out.write(c.size);
      out.write(c.size);
      out.write(U8(std::strlen(c.name)));
      out.write(U32(std::strlen(c.name)), c.name);
      out.write(c.illuminated);
      out.write(c.lifeSpan);
      DecalData got;
      BitStream in(buffer, S32(out.getPosition()));
      got.unpackData(&in);
      EXPECT_EQ(in.isValid(), c.valid) << c.what;
      if (!c.valid)
      {
         EXPECT_STREQ(got.textureName, "") << c.what;
         continue;
      }
      if (std::isnan(c.sizeAfter))
         EXPECT_TRUE(std::isnan(got.sizeX)) << c.what;
      else
         EXPECT_EQ(got.sizeX, c.sizeAfter) << c.what;
      EXPECT_EQ(got.lifeSpan, c.lifeAfter) << c.what;
   }

   // A name longer than the packet.
   U8 buffer[16] = { 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 200, 'a', 'b' };
   DecalData got;
   BitStream in(buffer, 11);
   got.unpackData(&in);
   EXPECT_FALSE(in.isValid());
   EXPECT_STREQ(got.textureName, "");
}

TEST_F(DecalTest, PreloadAndScriptInterface)
{
   CapturedOutput captured;
   // The server preloads a new datablock: one without a texture name is refused.
   Con::evaluate("datablock DecalData(Scorch) { sizeX = -1; textureName = \"data/scorch\"; LifeSpan = 700; };"
                 "datablock DecalData(Blank) { sizeX = 1; };");
   DecalData* scorch = dynamic_cast<DecalData*>(Sim::findObject("Scorch"));
   ASSERT_TRUE(scorch);
   EXPECT_EQ(Sim::findObject("Blank"), nullptr);
   EXPECT_TRUE(captured.contains("DecalData::preload: sizeX < 0"));
   DecalManager::smDecalTimeout = 1500;
   DecalData* blank = makeData(0);
   EXPECT_EQ(DecalData().lifeSpan, 1500); // "$pref::Decal::decalTimeout" at construction
   char error[256] = "";
   EXPECT_EQ(scorch->sizeX, 0.0f);
   EXPECT_TRUE(scorch->preload(false, error));
   EXPECT_EQ(gLoadedName, "data/scorch");
   EXPECT_FALSE(blank->preload(false, error));
   EXPECT_TRUE(captured.contains("No texture name for decal!"));
   blank->textureName = gStringTable->insert("data/missing");
   EXPECT_FALSE(blank->preload(false, error));
   EXPECT_TRUE(captured.contains("Unable to load texture: data/missing for decal!"));

   // The pointer type, through a variable of its own.
   static DecalData* pointer = nullptr;
   Con::addVariable("decalTestPointer", TypeDecalDataPtr, &pointer);
   Con::evaluate("$decalTestPointer = Scorch;");
   EXPECT_EQ(pointer, scorch);
   EXPECT_STREQ(Con::getVariable("decalTestPointer"), "Scorch");
   Con::evaluate("$decalTestPointer = RootGroup;");
   EXPECT_EQ(pointer, nullptr);
   EXPECT_TRUE(captured.contains("Object 'RootGroup' is not a member of the 'DecalData' data block class"));
   Con::evaluate("$decalTestPointer = \"\";");
   EXPECT_STREQ(Con::getVariable("decalTestPointer"), "");
   EXPECT_STREQ(Con::getVariable("pref::Decal::maxNumDecals"), "256");
}

TEST_F(DecalTest, BatchesSplitByDatablockAndBlend)
{
   DecalData* a = makeData(4000);
   DecalData* b = makeData(4000);
   b->selfIlluminated = true;
   place(a, 1);
   place(a, 2);
   place(b, 3);
   place(a, 4);
   Platform::advanceTime(3500);
   queue(); // sorts: a a a b, fade 0.5
   Vector<DecalVertex> vertices;
   Vector<U16> indices;
   Vector<DecalBatch> batches;
   manager->buildBatches(vertices, indices, batches);
   ASSERT_EQ(batches.size(), 2u);
   EXPECT_EQ(batches[0].data, a);
   EXPECT_FALSE(batches[0].selfIlluminated);
   EXPECT_EQ(batches[0].indexCount, 18u);
   EXPECT_EQ(batches[1].data, b);
   EXPECT_TRUE(batches[1].selfIlluminated);
   EXPECT_EQ(batches[1].firstVertex, 12u);
   EXPECT_EQ(batches[1].firstIndex, 18u);
   ASSERT_EQ(vertices.size(), 16u);
   static_assert(sizeof(DecalVertex) == 24);
   // Vertex 0 is corner 3 at (0, 0), vertex 2 corner 1 at (1, 1); alpha is the fade of 255, truncated.
   const DecalInstance* first = manager->getDecals()[0];
   EXPECT_EQ(vertices[0].x, first->corners[3].x);
   EXPECT_EQ(vertices[0].y, first->corners[3].y);
   EXPECT_EQ(vertices[2].x, first->corners[1].x);
   EXPECT_EQ(vertices[2].s, 1.0f);
   EXPECT_EQ(vertices[2].t, 1.0f);
   EXPECT_EQ(vertices[3].s, 1.0f);
   EXPECT_EQ(vertices[3].t, 0.0f);
   EXPECT_EQ(vertices[1].color[3], 127);
   const U16 expected[12] = { 0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4 };
   for (U32 i = 0; i < 12; i++)
      EXPECT_EQ(indices[i], expected[i]);
   EXPECT_EQ(indices[18], 0u); // the second batch counts from its own first vertex

   // Past 16384 decals of one datablock the 16-bit indices start a new batch.
   DecalManager::smMaxNumDecals = 20000;
   for (U32 i = 0; i < 17000; i++)
      place(a);
   manager->buildBatches(vertices, indices, batches);
   U32 drawn = 0;
   for (const DecalBatch& batch : batches)
   {
      drawn += batch.indexCount / 6;
      for (U32 i = 0; i < batch.indexCount; i++)
         EXPECT_LT(batch.firstVertex + indices[batch.firstIndex + i], vertices.size());
   }
   EXPECT_EQ(drawn, manager->getDecals().size());
   EXPECT_GE(batches.size(), 3u);
}
