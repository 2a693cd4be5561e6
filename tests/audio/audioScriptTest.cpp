// The "Audio" script functions on the null driver: property names, argument forms and their
// messages, channel volumes, looping handles round-tripping through script integers, and looping
// streams whose handles are positive.
#include "audioTestSupport.h"
#include "support/capturedOutput.h"

using namespace AudioTests;

namespace
{
   // Runs the console's audio functions as scripts call them, by evaluating text and comparing the
   // result string, then cross-checks some results through the C++ and OpenAL calls. SetUp
   // declares the datablocks the scripts name and starts the driver through a script call too.
   // Each test then goes through eval, passing handles from one evaluation to the next in global
   // script variables such as $h. TearDown deletes the datablocks before the base class shuts the
   // object system down.
   class AudioScriptTest : public AudioTest
   {
   protected:
      void SetUp() override
      {
         AudioTest::SetUp();
         // 22050 frames at 22050 Hz make exactly one second, the 1000 that WaveLengthOfAFile
         // expects.
         writeFile("tone.wav", makeWav(22050, 1, 16, 1.0f, 440));
         // The descriptions are declared before the profiles that refer to them by name.
         Con::evaluate("datablock AudioDescription(ScriptTest2D) { volume = 1.0; };"
                       "datablock AudioDescription(ScriptTest3D) { volume = 1.0; is3D = true; referenceDistance = 1;"
                       "  maxDistance = 50; };"
                       "datablock AudioDescription(ScriptTestLoop) { volume = 1.0; isLooping = true; };"
                       "datablock AudioProfile(ScriptTone) { filename = \"tone.wav\"; description = ScriptTest2D; };"
                       "datablock AudioProfile(ScriptTone3D) { filename = \"tone.wav\"; description = ScriptTest3D; };"
                       "datablock AudioProfile(ScriptLoop) { filename = \"tone.wav\"; description = ScriptTestLoop; };"
                       "datablock AudioDescription(ScriptTestStreamLoop) { volume = 1.0; isLooping = true;"
                       "  isStreaming = true; };"
                       "datablock AudioProfile(ScriptStreamLoop) { filename = \"tone.wav\";"
                       "  description = ScriptTestStreamLoop; };");
         // Set before the driver starts, because OpenAL Soft reads its driver choice from the
         // environment when it initializes.
         setenv("ALSOFT_DRIVERS", "null", 1);
         ASSERT_STREQ(Con::evaluate("return OpenALInitDriver();"), "1");
      }

      void TearDown() override
      {
         // Has to come before AudioTest::TearDown, which calls Sim::shutdown. The next test's
         // SetUp declares the same names again.
         Con::evaluate("ScriptTone.delete(); ScriptTone3D.delete(); ScriptLoop.delete(); ScriptTest2D.delete();"
                       "ScriptTest3D.delete(); ScriptTestLoop.delete(); ScriptStreamLoop.delete();"
                       "ScriptTestStreamLoop.delete();");
         AudioTest::TearDown();
      }

      // Returns a std::string, so a result stays valid while later scripts run and EXPECT_EQ
      // compares text instead of pointers.
      static std::string eval(const std::string& text) { return Con::evaluate(text.c_str()); }
   };
}

TEST_F(AudioScriptTest, MessagesOfBadArguments)
{
   // Errors print at error level; a name that finds nothing at normal level.
   struct Case
   {
      const char* script;
      const char* result;
      const char* message;
      U32 level;
   };
   // The cases that nest alxCreateSource(ScriptTone) pass a real source, so that the bad argument
   // is what raises the message. Those sources are left for the driver's shutdown in TearDown. A
   // script without a return statement evaluates to the empty string.
   const Case cases[] = {
      { "return alxSetChannelVolume(40, 0.5);", "0", "alxSetChannelVolume: channel '40' out of range [0, 32]",
        Con::Error },
      { "return alxSetChannelVolume(32, 0.5);", "0", "alxSetChannelVolume: channel '32' out of range [0, 32]",
        Con::Error },
      { "return alxGetChannelVolume(-1);", "0", "alxGetChannelVolume: invalid channel '-1'", Con::Error },
      { "alxSource3f(alxCreateSource(ScriptTone), AL_POSITION, 1, 2);", "", "cAudio_alxSource3f: wrong number of args",
        Con::Error },
      { "return alxGetSource3f(alxCreateSource(ScriptTone), AL_GAIN);", "0 0 0",
        "cAudio_alxGetSource3f: invalid enum name 'AL_GAIN'", Con::Error },
      { "return alGetString(AL_GAIN);", "", "alGetString: invalid enum name 'AL_GAIN'", Con::Error },
      { "return alxPlay(0);", "0", "Unable to locate audio profile '0'", Con::Normal },
      { "return alxPlay(NoSuchProfile, \"1 2 3\");", "0", "Unable to locate audio profile 'NoSuchProfile'",
        Con::Normal },
      { "return alxCreateSource(NoSuchProfile);", "0", "Unable to locate audio profile/description 'NoSuchProfile'",
        Con::Normal },
      // The environment functions are the engine's, not the scripts'.
      { "alxSetEnvironment(NoSuchRoom);", "", "Unable to find function alxSetEnvironment", Con::Warning },
      { "alxEnableEnvironmental(1);", "", "Unable to find function alxEnableEnvironmental", Con::Warning },
      { "alListener3f(AL_POSITION, 1, 2);", "", "alListener3f: wrong number of arguments", Con::Error },
      { "alxListenerf(AL_PITCH, 1);", "", "alxListenerf: invalid enum name 'AL_PITCH'", Con::Error },
   };
   for (const Case& c : cases)
   {
      // A fresh capture per case, so a message printed by an earlier script cannot satisfy a later
      // one.
      CapturedOutput output;
      EXPECT_EQ(eval(c.script), c.result) << c.script;
      // The level check below runs just for matching lines; without this flag a script that
      // printed nothing would pass.
      bool found = false;
      for (const CapturedOutput::Line& line : output.lines())
         if (line.text.find(c.message) != std::string::npos)
         {
            found = true;
            EXPECT_EQ(line.level, c.level) << c.script;
         }
      EXPECT_TRUE(found) << c.script << "\n" << output.all();
   }
}

TEST_F(AudioScriptTest, ChannelVolumesAndPropertiesByName)
{
   // The call accepts 7 and returns 1 for success; the read after it shows that the stored volume
   // was clamped to 1.
   EXPECT_EQ(eval("return alxSetChannelVolume(2, 7);"), "1");
   EXPECT_EQ(eval("return alxGetChannelVolume(2);"), "1");
   EXPECT_EQ(eval("alxSetChannelVolume(2, 0.25); return alxGetChannelVolume(2);"), "0.25");

   eval("$h = alxPlay(ScriptTone);");
   EXPECT_EQ(eval("return alxIsPlaying($h);"), "1");
   // Names compare without regard to case.
   eval("alxSourcef($h, \"al_gain_linear\", 0.5);");
   EXPECT_EQ(eval("return alxGetSourcef($h, AL_GAIN_LINEAR);"), "0.5");
   // The vector may come as one string of three numbers. Two separate numbers are refused, as the
   // AL_POSITION case in MessagesOfBadArguments shows.
   eval("alxSource3f($h, AL_VELOCITY, \"1 2 3\");");
   // Every component is padded to seven characters with three decimals and then separated by a
   // space, so the leading and the triple spaces belong to the expected text.
   EXPECT_EQ(eval("return alxGetSource3f($h, AL_VELOCITY);"), "  1.000   2.000   3.000");
   eval("alxSourcei($h, AL_CONE_INNER_ANGLE, 90);");
   EXPECT_EQ(eval("return alxGetSourcei($h, AL_CONE_INNER_ANGLE);"), "90");
   eval("alListener3f(AL_POSITION, 4, 5, 6);");
   EXPECT_EQ(eval("return alGetListener3f(AL_POSITION);"), "  4.000   5.000   6.000");
   eval("alxListenerf(AL_GAIN_LINEAR, 0.5);");
   EXPECT_EQ(eval("return alxGetListenerf(AL_GAIN_LINEAR);"), "0.5");
   // The version text depends on the installed library, so the test asks just for some text. The
   // lower-case name again checks that case is ignored.
   EXPECT_FALSE(eval("return alGetString(al_version);").empty());
   eval("alxStop($h);");
   EXPECT_EQ(eval("return alxIsPlaying($h);"), "0");
}

TEST_F(AudioScriptTest, ThreeDimensionalProfilePlaysAtTheOriginNotRelative)
{
   const AudioHandle handle = AudioHandle(std::atoi(eval("return alxPlay(ScriptTone3D);").c_str()));
   ASSERT_NE(handle, 0u);
   // Starts at the value the test rejects, so a query that writes nothing fails the check.
   ALint relative = 1;
   AL::alGetSourcei(ALuint(alxFindSource(handle)), AL_SOURCE_RELATIVE, &relative);
   EXPECT_EQ(relative, AL_FALSE);
   // The cast to S32 writes the handle as the signed integer scripts use.
   EXPECT_EQ(eval("return alxGetSource3f(" + std::to_string(S32(handle)) + ", AL_POSITION);"),
             "  0.000   0.000   0.000");
}

TEST_F(AudioScriptTest, LoopingHandlesRoundTripThroughScriptIntegers)
{
   eval("$loop = alxCreateSource(ScriptLoop);");
   const std::string text = eval("return $loop;");
   // The looping bit makes the 32-bit handle negative when it is read as a signed integer, so the
   // text starts with a minus sign.
   ASSERT_EQ(text[0], '-') << text;
   // Parsed as a signed 64-bit number and then cut to 32 bits, which restores the bit pattern:
   // "-2147483647" becomes 0x80000001.
   const AudioHandle handle = AudioHandle(U32(std::strtoll(text.c_str(), nullptr, 10)));
   EXPECT_TRUE(handle & AudioHandleBits::Looping);
   // Playing gives back the same number, so a script may go on using the handle from
   // alxCreateSource.
   EXPECT_EQ(eval("return alxPlay($loop);"), text);
   EXPECT_EQ(eval("return alxIsPlaying($loop);"), "1");
   EXPECT_EQ(eval("return alxGetSourcei($loop, AL_LOOPING);"), "1");
   eval("alxStop($loop);");
   // Stopping ends the loop for good, unlike losing its source to a louder sound, after which the
   // handle stays valid.
   EXPECT_FALSE(alxIsValidHandle(handle));
}

TEST_F(AudioScriptTest, LoopingStreamHandlesArePositiveScriptIntegers)
{
   // A stream loops by itself: its handle carries the streaming bit, not the looping one.
   eval("$stream = alxCreateSource(ScriptStreamLoop);");
   const std::string text = eval("return $stream;");
   // A failed creation returns "0", which has no minus sign either and would pass the sign check
   // below.
   ASSERT_NE(text, "0");
   ASSERT_NE(text[0], '-') << text;
   // An unsigned parse is enough here, since the text was just shown to have no minus sign.
   const AudioHandle handle = AudioHandle(std::strtoul(text.c_str(), nullptr, 10));
   EXPECT_TRUE(handle & AudioHandleBits::Streaming);
   EXPECT_FALSE(handle & AudioHandleBits::Looping);
   EXPECT_EQ(eval("return alxPlay($stream);"), text);
   EXPECT_EQ(eval("return alxIsPlaying($stream);"), "1");
   eval("alxStop($stream);");
   EXPECT_FALSE(alxIsValidHandle(handle));
}

TEST_F(AudioScriptTest, WaveLengthOfAFile)
{
   // A file the resource manager does not know is 0 without a message; one whose data does not
   // load is 0 with the buffer's message.
   writeFile("broken.wav", "RIFF, but nothing a sound is made of");
   struct Case
   {
      const char* file;
      const char* length;
      // The complete expected output; an empty string means that nothing may be printed.
      const char* message;
   };
   const Case cases[] = {
      { "tone.wav", "1000", "" },
      { "missing.wav", "0", "" },
      { "broken.wav", "0", "alxGetWaveLen: invalid buffer" },
   };
   for (const Case& c : cases)
   {
      CapturedOutput output;
      EXPECT_EQ(eval(std::string("return alxGetWaveLen(\"") + c.file + "\");"), c.length) << c.file;
      // Compares the whole capture instead of searching it, so an unexpected extra message fails
      // the case as well.
      EXPECT_EQ(output.all(), c.message) << c.file;
   }
   // Handle 0 names no sound, and the answer is -1 because 0 would be a valid position.
   EXPECT_EQ(eval("return alxGetStreamPosition(0);"), "-1");
}
