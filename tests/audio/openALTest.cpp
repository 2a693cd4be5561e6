// The OpenAL binding: stubs while nothing is loaded, a library lacking entry points, a driver that
// grants fewer sources than asked.
#include "audioTestSupport.h"
#include "platform/platformVideo.h"
#include "support/capturedOutput.h"

using namespace AudioTests;

namespace
{
   // Adds nothing to AudioTest; it gives these tests a suite name of their own.
   class OpenALTest : public AudioTest
   {
   };
}

TEST_F(OpenALTest, StubsAnswerNothingWhileUnloaded)
{
   EXPECT_FALSE(OpenAL::isLoaded());
   // The stub reports an error, not AL_NO_ERROR, so the tests below use this answer as the sign
   // that no library is bound.
   EXPECT_EQ(AL::alGetError(), AL_INVALID_VALUE);
   EXPECT_EQ(AL::alGetEnumValue("AL_GAIN"), AL_INVALID_ENUM);
   EXPECT_EQ(AL::alcGetError(nullptr), ALC_INVALID_DEVICE);
   EXPECT_FALSE(AL::alIsSource(1));
   EXPECT_EQ(AL::alGetString(AL_VENDOR), nullptr);
   EXPECT_EQ(AL::alcGetCurrentContext(), nullptr);
   // An arbitrary mark: the stub leaves the output alone, so a caller must initialise what it
   // passes.
   ALint untouched = 77;
   AL::alGetSourcei(1, AL_SOURCE_STATE, &untouched);
   EXPECT_EQ(untouched, 77);

   // Stopping a driver that never started, twice, frees nothing twice.
   OpenALShutdownDriver();
   OpenALShutdownDriver();
   alxUpdate();

   // The file exists and is found as a resource, so the handle 0 and the buffer name 0 come from
   // the missing driver, not from a missing sound.
   const AudioSourceDescription desc = description();
   writeFile("tone.wav", makeWav(22050, 1, 16, 0.1f, 440));
   EXPECT_EQ(alxCreateSource(&desc, "tone.wav"), 0u);
   Resource<AudioBuffer> buffer = AudioBuffer::find("tone.wav");
   ASSERT_FALSE(buffer.isNull());
   EXPECT_EQ(buffer->getALBuffer(), 0u);
}

TEST_F(OpenALTest, AbsentLibraryFailsTheStartSilently)
{
   // The name must be set before alxInit, which does the loading.
   OpenAL::setLibraryName("libkavrelNoSuchOpenAL.so");
   CapturedOutput output;
   EXPECT_FALSE(alxInit());
   EXPECT_FALSE(alxIsDriverStarted());
   EXPECT_TRUE(output.lines().empty());
   EXPECT_EQ(AL::alGetError(), AL_INVALID_VALUE);
}

TEST_F(OpenALTest, LibraryLackingTwoNamesPrintsTwoLinesAndKeepsTheStubs)
{
   OpenAL::setLibraryName(KAVREL_FAKE_OPENAL_MISSING);
   CapturedOutput output;
   EXPECT_FALSE(alxInit());
   std::vector<std::string> missing;
   for (const CapturedOutput::Line& line : output.lines())
      if (line.text.find("Missing OpenAL function") != std::string::npos)
         missing.push_back(line.text);
   // Stops the test here on a wrong count, since the next lines index both entries.
   ASSERT_EQ(missing.size(), 2u);
   EXPECT_EQ(missing[0], " Missing OpenAL function 'alDopplerFactor'");
   EXPECT_EQ(missing[1], " Missing OpenAL function 'alcSuspendContext'");
   EXPECT_FALSE(OpenAL::isLoaded());
   // Every entry, found ones included, still answers as a stub.
   EXPECT_EQ(AL::alGetError(), AL_INVALID_VALUE);
   // The fake's own alcOpenDevice returns a non-null handle, so null shows that the stub answered.
   EXPECT_EQ(AL::alcOpenDevice(nullptr), nullptr);
}

TEST_F(OpenALTest, DriverGrantingTwelveSourcesStartsWithTwelve)
{
   OpenAL::setLibraryName(KAVREL_FAKE_OPENAL);
   ASSERT_TRUE(alxInit());
   // The fake refuses a request above 12 outright, so this count needs a driver that comes down to
   // what is granted.
   EXPECT_EQ(Audio::getSourceCount(), 12u);
   EXPECT_TRUE(alxIsDriverStarted());
   // The start enables the distance model before it chooses the inverse one.
   void* library = Platform::openLibrary(KAVREL_FAKE_OPENAL);
   ASSERT_NE(library, nullptr);
   // The driver still holds this library, so opening it again gives the same loaded instance, and
   // the value read is the one the driver's own alEnable call stored. It has to be read before the
   // shutdown below.
   auto lastEnabled = reinterpret_cast<ALenum (*)()>(Platform::getLibrarySymbol(library, "fakeLastEnabled"));
   ASSERT_NE(lastEnabled, nullptr);
   EXPECT_EQ(lastEnabled(), AL_DISTANCE_MODEL);
   // Gives back only this test's hold on the library; the driver keeps its own until it shuts
   // down.
   Platform::closeLibrary(library);
   OpenALShutdownDriver();
   EXPECT_EQ(Audio::getSourceCount(), 0u);
   EXPECT_EQ(AL::alGetError(), AL_INVALID_VALUE);
}

TEST_F(OpenALTest, OpenALSoftStartsOnItsNullDriver)
{
   ASSERT_TRUE(startNullDriver());
   EXPECT_EQ(Audio::getSourceCount(), 16u);
   EXPECT_NE(AL::alGetString(AL_VERSION), nullptr);
   // Starts at 0 so that reading 1 proves the call wrote it.
   F32 gain = 0;
   alxGetListenerf(AL_GAIN_LINEAR, &gain);
   EXPECT_FLOAT_EQ(gain, 1.0f);
   for (U32 channel = 0; channel < Audio::NumChannels; channel++)
      EXPECT_FLOAT_EQ(alxGetChannelVolume(channel), 1.0f);
}
