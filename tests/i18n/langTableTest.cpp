// Language tables: the language file read and written (whole and damaged), languages with their fallback and loading, the "I18N::" variable look-ups and the script interface.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/gameDirectoryTest.h"
#include "core/memStream.h"
#include "i18n/langFile.h"
#include "i18n/langTable.h"
#include "support/capturedOutput.h"
#include "support/objectSystemEnvironment.h"

ConsoleFunction(testModLangTable, S32, 1, 1, "testModLangTable() The id of the running script's mod table, 0 if none.")
{
   LangTable* table = getModLangTable();
   return table ? S32(table->getId()) : 0;
}

namespace
{
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment);

   class LangTableTest : public ScriptGameDirectoryTest
   {
   protected:
      static std::string run(const std::string& text, const char* fileName = "scripts/test.cs")
      {
         return Con::evaluate(text.c_str(), false, fileName);
      }

      /// A language file of the strings, written as the file format has it.
      static std::string languageBytes(std::initializer_list<std::string> strings)
      {
         std::string bytes;
         for (const std::string& text : strings)
            bytes += char(text.size()) + text;
         return bytes;
      }

      static std::vector<std::string> stringsOf(const LangFile& lang)
      {
         std::vector<std::string> strings;
         for (U32 i = 0; i < lang.getNumStrings(); i++)
            strings.push_back(lang.getString(S32(i)) ? lang.getString(S32(i)) : "(null)");
         return strings;
      }
   };

   const std::string ExampleFile("\x03"
                                 "abc\x00\x02hi",
                                 8);
}

TEST_F(LangTableTest, FileLoadsAndSavesBackToItsBytes)
{
   writeFile("lang/example.lng", ExampleFile);
   LangFile lang("Example");
   ASSERT_TRUE(lang.load("lang/example.lng"));
   EXPECT_EQ(stringsOf(lang), (std::vector<std::string>{ "abc", "", "hi" }));
   EXPECT_EQ(lang.getString(-1), nullptr);
   EXPECT_EQ(lang.getString(3), nullptr);

   ASSERT_TRUE(lang.save("lang/copy.lng"));
   EXPECT_EQ(readFile("lang/copy.lng"), ExampleFile);

   // Strings longer than 255 bytes are cut; entries left between set ones are written empty.
   LangFile built;
   EXPECT_EQ(built.addString(std::string(300, 'x').c_str()), 0u);
   built.setString(3, "three");
   EXPECT_EQ(stringsOf(built), (std::vector<std::string>{ std::string(300, 'x'), "(null)", "(null)", "three" }));
   ASSERT_TRUE(built.save("lang/built.lng"));
   EXPECT_EQ(readFile("lang/built.lng"), languageBytes({ std::string(255, 'x'), "", "", "three" }));

   // A stream of exactly the table's size holds it; one byte less does not.
   const std::string full = languageBytes({ std::string(255, 'x'), std::string(255, 'y') });
   LangFile longest;
   longest.addString(std::string(255, 'x').c_str());
   longest.addString(std::string(255, 'y').c_str());
   for (const U32 size : { U32(full.size()), U32(full.size() - 1) })
   {
      std::string buffer(size, '\0');
      MemStream out(size, buffer.data());
      EXPECT_EQ(longest.save(&out), size == full.size()) << size;
      EXPECT_EQ(buffer, full.substr(0, size)) << size;
   }

   LangFile empty;
   EXPECT_FALSE(empty.save("lang/empty.lng"));
   EXPECT_FALSE(exists("lang/empty.lng"));
   EXPECT_FALSE(lang.save("../outside.lng"));
   EXPECT_FALSE(lang.load("lang/missing.lng"));
}

// Entries are read to the end of the stream, however many there are; one cut short by the end is
// not added, and nothing is printed.
TEST_F(LangTableTest, ReadsToTheEndAndDropsAnEntryCutShort)
{
   struct Case
   {
      std::string bytes;
      U32 strings;
   };
   const Case cases[] = {
      { "", 0 },
      { std::string("\x02hi\x05"
                    "abc",
                    7),
        1 },
      { std::string("\xff", 1), 0 },
      { std::string(65546, '\0'), 65546 },
   };
   for (const Case& c : cases)
   {
      CapturedOutput output;
      MemStream stream(U32(c.bytes.size()), const_cast<char*>(c.bytes.data()), true, false);
      LangFile lang;
      lang.addString("old");
      EXPECT_TRUE(lang.load(&stream));
      EXPECT_EQ(lang.getNumStrings(), c.strings);
      EXPECT_TRUE(output.lines().empty()) << output.all();
   }
}

TEST_F(LangTableTest, CurrentLanguageFallsBackToTheDefaultAndLanguagesLoadWhenChosen)
{
   writeFile("lang/en.lng", languageBytes({ "yes", "no", "cancel" }));
   writeFile("lang/fr.lng", languageBytes({ "oui", "non" }));
   writeFile("lang/de.lng", languageBytes({ "ja" }));

   LangTable table;
   EXPECT_EQ(table.addLanguage("lang/missing.lng", "None"), -1);
   EXPECT_EQ(table.addLanguage("lang/en.lng", "English"), 0);
   EXPECT_EQ(table.addLanguage("lang/fr.lng", "French"), 1);
   EXPECT_EQ(table.addLanguage("lang/de.lng", "German"), 2);
   EXPECT_EQ(table.getNumLang(), 3);
   EXPECT_EQ(table.getDefaultLanguage(), 0);
   EXPECT_EQ(table.getCurrentLanguage(), 0);
   // Only the language in use is loaded.
   EXPECT_EQ(table.getLangFile(1)->getNumStrings(), 0u);

   CapturedOutput output;
   table.setCurrentLanguage(1);
   EXPECT_TRUE(output.contains("Language French [lang/fr.lng] activated."));
   EXPECT_STREQ(table.getString(0), "oui");
   EXPECT_STREQ(table.getString(2), "cancel"); // French lacks it: the default's
   EXPECT_EQ(table.getString(3), nullptr);
   EXPECT_EQ(table.getStringLength(2), 6u);
   EXPECT_EQ(table.getStringLength(3), 0u);

   // Out of range: nothing changes, nothing is printed.
   output.clear();
   table.setCurrentLanguage(3);
   table.setCurrentLanguage(-1);
   EXPECT_EQ(table.getCurrentLanguage(), 1);
   EXPECT_TRUE(output.lines().empty());

   // Switching 1 to 2 unloads French, never the default.
   table.setCurrentLanguage(2);
   EXPECT_TRUE(output.contains("Language French [lang/fr.lng] deactivated."));
   EXPECT_EQ(table.getLangFile(1)->getNumStrings(), 0u);
   EXPECT_EQ(table.getLangFile(0)->getNumStrings(), 3u);
   EXPECT_STREQ(table.getString(1), "no");

   // A new default unloads the old default also while it is the current language: its strings
   // then come from the new default.
   table.setCurrentLanguage(0);
   table.setDefaultLanguage(1);
   EXPECT_EQ(table.getDefaultLanguage(), 1);
   EXPECT_EQ(table.getCurrentLanguage(), 0);
   EXPECT_EQ(table.getLangFile(0)->getNumStrings(), 0u);
   EXPECT_STREQ(table.getString(0), "oui");

   // A language whose file went away cannot be chosen.
   table.setDefaultLanguage(0);
   EXPECT_EQ(table.getLangFile(1)->getNumStrings(), 0u);
   ASSERT_EQ(std::remove("lang/fr.lng"), 0);
   table.setCurrentLanguage(1);
   EXPECT_EQ(table.getCurrentLanguage(), 0);
}

TEST_F(LangTableTest, VariableNames)
{
   char buffer[64];
   EXPECT_STREQ(sanitiseVarName("my mod-name", buffer, sizeof(buffer)), "I18N::my_mod_name");
   EXPECT_STREQ(sanitiseVarName("a -- b!", buffer, sizeof(buffer)), "I18N::a_b_");
   EXPECT_STREQ(sanitiseVarName("abcdefgh", buffer, 10), "I18N::abc");
   EXPECT_EQ(sanitiseVarName("abc", buffer, 9), nullptr);
   EXPECT_STREQ(buffer, "");
   EXPECT_EQ(sanitiseVarName(nullptr, buffer, sizeof(buffer)), nullptr);
}

TEST_F(LangTableTest, ScriptInterfaceAndLookUps)
{
   writeFile("mymod/lang/en.lng", languageBytes({ "hello", "bye" }));
   writeFile("mymod/lang/fr.lng", languageBytes({ "salut" }));
   EXPECT_EQ(run("$t = new LangTable(); return $t.addLanguage(\"./lang/en.lng\", \"English\");", "mymod/init.cs"), "0");
   EXPECT_EQ(run("return $t.addLanguage(\"./lang/fr.lng\") @ \" \" @ $t.getNumLang();", "mymod/init.cs"), "1 2");
   EXPECT_EQ(run("$t.setCurrentLanguage(1); return $t.getCurrentLanguage() @ \"|\" @ $t.getString(0) @ \"|\" @ "
                 "$t.getString(1) @ \"|\" @ $t.getString(9) @ \"|\" @ $t.getLangName(0) @ \"|\" @ $t.getLangName(1) "
                 "@ \"|\" @ $t.getLangName(5);"),
             "1|salut|bye||English||");

   // Published under an "I18N::" variable, a table is found by name; an unset one finds none.
   LangTable* table = nullptr;
   ASSERT_TRUE(Sim::findObject(run("return $t;").c_str(), table));
   EXPECT_EQ(getLangTable("mymod"), nullptr);
   run("$I18N::mymod = $t;");
   EXPECT_EQ(getLangTable("mymod"), table);
   EXPECT_EQ(getLangTable("other mod"), nullptr);
   EXPECT_EQ(run("return testModLangTable();", "mymod/main.cs"), run("return $t;"));
   CapturedOutput output;
   EXPECT_EQ(run("return testModLangTable();", "main.cs"), "0");
   EXPECT_TRUE(output.contains("Illegal CodeBlock path detected in sanitiseVarName() (no mod directory): main.cs"));

   // The core table, and its reference cleared when the table goes.
   EXPECT_EQ(run("return getCoreLangTable();"), "0");
   EXPECT_EQ(getCoreString(0), nullptr);
   run("setCoreLangTable(nothing);");
   EXPECT_TRUE(output.contains("setCoreLangTable - Unable to find LanTable 'nothing'"));
   run("setCoreLangTable($t);");
   EXPECT_EQ(run("return getCoreLangTable();"), run("return $t;"));
   EXPECT_STREQ(getCoreString(0), "salut");
   run("$t.delete();");
   EXPECT_EQ(run("return getCoreLangTable();"), "0");
   EXPECT_EQ(getCoreString(0), nullptr);
}
