// Card profiles (the card score, the quality script by score and clock, a profiling run) and gamma ramps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "dgl/openGLDevice.h"
#include "support/printedLines.h"

namespace
{
   void callConsole(std::vector<const char*> argv)
   {
      Con::executeFunction(S32(argv.size()), argv.data());
   }
}

TEST(CardProfileTest, ScoreAndQualityScript)
{
   GLExtensionState saved = gGLState;
   gGLState = GLExtensionState();
   EXPECT_EQ(OpenGLDevice::cardScore(), 25u);
   EXPECT_STREQ(OpenGLDevice::qualityScript(25, 300), "LowProfile.cs");

   gGLState.multitexture = gGLState.compiledVertexArray = gGLState.textureCompression = true;
   gGLState.s3tcCompression = gGLState.packedPixels = gGLState.textureEnvCombine = true;
   EXPECT_EQ(OpenGLDevice::cardScore(), 85u);
   EXPECT_STREQ(OpenGLDevice::qualityScript(85, 700), "HighProfile.cs");

   // 800 MHz takes the bonus of the 1000 MHz row (15): 55 + 15 = 70 is past the medium threshold.
   EXPECT_STREQ(OpenGLDevice::qualityScript(55, 800), "HighProfile.cs");
   EXPECT_STREQ(OpenGLDevice::qualityScript(55, 799), "MediumProfile.cs");
   EXPECT_STREQ(OpenGLDevice::qualityScript(100, 5000), "HighProfile.cs");
   gGLState = saved;
}

TEST(CardProfileTest, FirstMatchingProfileSetsThePreferences)
{
   Con::setBoolVariable("$DisableSystemProfiling", false);
   Con::setVariable("$pref::Video::defaultsVendor", "");
   // Registered in order: the first match wins, "*" matches every renderer of the vendor.
   callConsole({ "addCardProfile", "Acme", "*", "false", "false", "true", "true", "true", "true", "false", "false",
                 "true", "true", "true", "true", "" });
   callConsole({ "addCardProfile", "Acme", "Blaster", "true", "true", "true", "true", "true", "true", "true", "true",
                 "true", "true", "true", "true", "" });
   callConsole({ "addOSCardProfile", "Acme", "Blaster", "true", "false", "true" });

   OpenGLDevice::profileSystem("Acme Graphics", "Blaster 9");
   // A profile without a further script leaves the defaults over its values.
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::safeModeOn"));
   EXPECT_FALSE(Con::getBoolVariable("$pref::Video::clipHigh"));
   EXPECT_STREQ(Con::getVariable("$pref::Video::profiledVendor"), "Acme Graphics");
   EXPECT_STREQ(Con::getVariable("$pref::Video::defaultsRenderer"), "Blaster 9");
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::allowOpenGL"));
   EXPECT_FALSE(Con::getBoolVariable("$pref::Video::allowD3D"));

   // With a further script the first profile's switches stay.
   callConsole({ "addCardProfile", "Acme", "*", "false", "false", "true", "true", "true", "true", "false", "false",
                 "true", "true", "true", "true", "acmeTuning" });
   Con::setVariable("$pref::Video::defaultsVendor", "");
   OpenGLDevice::profileSystem("Acme Graphics", "Other");
   EXPECT_FALSE(Con::getBoolVariable("$pref::Video::safeModeOn"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::clipHigh"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::only16"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::deleteContext"));
   // No OS profile matched: every device allowed.
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::allowD3D"));

   // The lists were emptied: an unknown card gets the defaults.
   Con::setVariable("$pref::Video::defaultsVendor", "");
   OpenGLDevice::profileSystem("Acme Graphics", "Other");
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::safeModeOn"));
}

// A profile script is read whole and handed to "eval", however long it is; one that does not open
// is skipped silently.
TEST(CardProfileTest, AProfileScriptOfAnySizeIsEvaluatedWhole)
{
   struct RecordingEngine : ConsoleScriptEngine
   {
      std::vector<std::string> texts;
      const char* evaluate(const char* text, StringTableEntry, S32) override
      {
         texts.emplace_back(text);
         return "";
      }
   } engine;

   const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrelCardProfileTest";
   std::filesystem::create_directories(dir);
   const std::string name = (dir / "LargeCardProfiles.cs").string();
   std::string script;
   for (int i = 0; i < 12000; i++) // 1.2 MB of comments before the last line
      script += "// " + std::string(97, 'x') + "\n";
   script += "$cardProfileTestRan = 7;\n";
   std::ofstream(name, std::ios::binary) << script;
   ASSERT_GT(script.size(), size_t(1) << 20);

   ConsoleScriptEngine* previous = Con::getScriptEngine();
   Con::setScriptEngine(&engine);
   {
      PrintedLines printed;
      OpenGLDevice::execScriptFile(name.c_str());
      OpenGLDevice::execScriptFile((dir / "NoSuchCardProfiles.cs").string().c_str());
      EXPECT_EQ(printed.count(), 0u);
   }
   ASSERT_EQ(engine.texts.size(), 1u);
   EXPECT_EQ(engine.texts[0], script);

   // A profile's further script of a name past 255 characters is run by its whole name.
   const std::filesystem::path deep = dir / std::string(150, 'p') / std::string(150, 'q');
   std::filesystem::create_directories(deep);
   const std::string further = (deep / "tuning").string();
   ASSERT_GT(further.size(), 300u);
   std::ofstream(further + ".cs", std::ios::binary) << "$cardProfileTestTuned = 1;\n";
   Con::setBoolVariable("$DisableSystemProfiling", false);
   Con::setVariable("$pref::Video::defaultsVendor", "");
   callConsole({ "addCardProfile", "Longname", "*", "false", "false", "true", "true", "true", "true", "false", "false",
                 "true", "true", "true", "true", further.c_str() });
   OpenGLDevice::profileSystem("Longname Graphics", "Any");
   Con::setScriptEngine(previous);
   ASSERT_EQ(engine.texts.size(), 2u);
   EXPECT_EQ(engine.texts[1], "$cardProfileTestTuned = 1;\n");
   std::filesystem::remove_all(dir);
}

TEST(GammaRampTest, RampAndItsGamma)
{
   U16 ramp[3 * 256];
   OpenGLDevice::fillGammaRamp(1.0f, ramp);
   EXPECT_EQ(ramp[128], 32767);
   EXPECT_EQ(ramp[256 + 128], 32767);
   EXPECT_EQ(ramp[512 + 255], 65279);
   EXPECT_EQ(ramp[0], 0);

   F32 gamma = 0.0f;
   OpenGLDevice::fillGammaRamp(2.2f, ramp);
   ASSERT_TRUE(OpenGLDevice::gammaOfRamp(ramp, gamma));
   EXPECT_NEAR(gamma, 2.2f, 0.01f);

   // Only 0 and 65535: nothing to tell.
   for (U32 i = 0; i < 256; i++)
      ramp[i] = i < 128 ? 0 : 65535;
   EXPECT_FALSE(OpenGLDevice::gammaOfRamp(ramp, gamma));
}
