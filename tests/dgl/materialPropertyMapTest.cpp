// MaterialPropertyMap: "addMaterialMapping" filling, overwriting and warning, and the look-ups by name.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "dgl/materialPropertyMap.h"
#include "support/printedLines.h"

namespace
{
   // The fixture starts the sim afresh for each test and registers one map in the root group, so
   // entries from one test cannot show up in the next. The tests fill it through the console
   // function and read the result back through the map's own look-ups.
   class MaterialPropertyMapTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         map = new MaterialPropertyMap;
         // The name must be exactly this: the console function finds its map by it, and returns
         // "0" when no such object exists.
         ASSERT_TRUE(map->registerObjectWithName("MaterialPropertyMap"));
         Sim::getRootGroup()->addObject(map);
      }
      void TearDown() override { Sim::shutdown(); }

      // Forwards any number of parameters, also none, and copies the result into a string so that
      // it is compared by content.
      template <class... Args> static std::string add(Args... args)
      {
         return Con::executef("addMaterialMapping", args...);
      }

      static void expectColor(const ColorF& c, F32 r, F32 g, F32 b, F32 a)
      {
         EXPECT_FLOAT_EQ(c.red, r);
         EXPECT_FLOAT_EQ(c.green, g);
         EXPECT_FLOAT_EQ(c.blue, b);
         EXPECT_FLOAT_EQ(c.alpha, a);
      }

      MaterialPropertyMap* map = nullptr;
   };
}

TEST_F(MaterialPropertyMapTest, MappingsFillEntriesAndOverwriteKeepsSoundAndColours)
{
   PrintedLines printed;
   // The five colour numbers make two colours with the same red, green and blue: 0.4 is the alpha
   // of the first and 0.5 that of the second. The tab and space before the environment path are
   // skipped.
   EXPECT_EQ(add("Mud", "sound: 3", "color: 0.1 0.2 0.3 0.4 0.5", "environment:\t env/shiny 0.75"), "1");
   const MaterialPropertyMap::MapEntry* mud = map->findEntry("mud");
   ASSERT_NE(mud, nullptr);
   EXPECT_STREQ(mud->name, "Mud");
   EXPECT_EQ(mud->sound, 3);
   expectColor(mud->effectColors[0], 0.1f, 0.2f, 0.3f, 0.4f);
   expectColor(mud->effectColors[1], 0.1f, 0.2f, 0.3f, 0.5f);
   EXPECT_STREQ(mud->environmentMap, "env/shiny");
   EXPECT_FLOAT_EQ(mud->environmentFactor, 0.75f);
   EXPECT_EQ(mud->detailMap, nullptr);
   EXPECT_EQ(printed.count(), 0u);

   // Again under another case (interned names keep their first spelling): a warning, the maps start
   // over, sound and colours stay.
   EXPECT_EQ(add("mud", "DETAIL: d"), "1");
   EXPECT_TRUE(printed.containsText("Warning, overwriting material properties for: Mud", Con::Warning));
   EXPECT_EQ(map->getEntryCount(), 1u);
   // Fetched again by index: the count is still 1, so the overwritten entry must be number 0.
   mud = map->getEntry(0);
   EXPECT_STREQ(mud->detailMap, "d");
   EXPECT_EQ(mud->environmentMap, nullptr);
   EXPECT_EQ(mud->sound, 3);
   expectColor(mud->effectColors[1], 0.1f, 0.2f, 0.3f, 0.5f);
}

TEST_F(MaterialPropertyMapTest, NewEntriesStartEmptyAndLookupsMissCleanly)
{
   PrintedLines printed;
   add("Rock");
   // The empty parameter is passed over silently, so the unknown "shine" accounts for the single
   // line printed.
   add("Sand", "shine: 1", "", "environment: bare");
   EXPECT_TRUE(
      printed.containsText("Warning, misunderstood material parameter: shine: 1 in materialEntry Sand", Con::Warning));
   EXPECT_EQ(printed.count(), 1u);

   const MaterialPropertyMap::MapEntry* rock = map->getEntry(map->findEntryIndex("ROCK"));
   ASSERT_NE(rock, nullptr);
   // -1 stands for no sound, since 0 and above can be real values.
   EXPECT_EQ(rock->sound, -1);
   expectColor(rock->effectColors[0], 0, 0, 0, 1);
   expectColor(rock->effectColors[1], 0, 0, 0, 1);
   EXPECT_EQ(rock->environmentFactor, 0.0f);

   // An environment map without a factor gets the factor 0 instead of reading past the text.
   const MaterialPropertyMap::MapEntry* sand = map->findEntry("sand");
   ASSERT_NE(sand, nullptr);
   EXPECT_STREQ(sand->environmentMap, "bare");
   EXPECT_EQ(sand->environmentFactor, 0.0f);

   EXPECT_EQ(map->findEntry("granite"), nullptr);
   EXPECT_EQ(map->findEntryIndex("granite"), -1);
   // Two entries take the indices 0 and 1, so 2 is the first past the end. -1 is what a failed
   // look-up returns, and passing it on gives null.
   EXPECT_EQ(map->getEntry(2), nullptr);
   EXPECT_EQ(map->getEntry(-1), nullptr);
}

TEST_F(MaterialPropertyMapTest, ScriptsCanCreateTheClass)
{
   ConsoleObject* made = ConsoleObject::create("MaterialPropertyMap");
   // The cast gives null both for a failed creation and for an object of another class.
   ASSERT_NE(dynamic_cast<MaterialPropertyMap*>(made), nullptr);
   delete made;
}

TEST_F(MaterialPropertyMapTest, WithoutTheGlobalMapTheFunctionFails)
{
   // The fixture's pointer dangles from here on, so the rest of the test goes through the console
   // only.
   map->deleteObject();
   PrintedLines printed;
   EXPECT_EQ(add("Mud", "sound: 1"), "0");
   EXPECT_TRUE(printed.containsText("Error, cannot find the global material map object", Con::Error));
   // Script input never reaches the assertion on a missing name: the console refuses too few arguments.
   EXPECT_EQ(add(), "");
}
