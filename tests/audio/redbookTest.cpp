// CD audio: the manager without a device, and with a test device every operation forwarded, its
// error texts kept, and the end-of-track callback.
#include "audio/redbook.h"
#include "audioTestSupport.h"

using namespace AudioTests;

namespace redbookTest
{
   /// A disc of `tracks` tracks in memory; every call is logged, failures carry their own texts.
   class TestDevice : public RedBookDevice
   {
   public:
      explicit TestDevice(U32 tracks) : mTracks(tracks) {}

      // The assignment runs only when act succeeds, and its value is the true that open returns. A
      // second open fails and leaves the device acquired.
      bool open() override { return act("open", !mAcquired, "Device is already open.") && (mAcquired = true); }
      bool close() override
      {
         if (!act("close", mAcquired, "Device has not been acquired"))
            return false;
         mAcquired = false;
         return true;
      }
      bool play(U32 track) override
      {
         if (!act("play " + std::to_string(track), mAcquired, "Device has not been acquired"))
            return false;
         // The second check passes an empty name, so one play makes one log entry. An unacquired
         // device is reported before a bad track; with 5 tracks, 4 passes and 5 fails.
         return act("", track < mTracks, "Track index is out of range");
      }
      bool stop() override { return act("stop", mAcquired, "Device has not been acquired"); }
      bool getTrackCount(U32* count) override
      {
         *count = mTracks;
         // The count is written even while the device is closed; only the result tells the caller
         // whether to use it.
         return act("count", mAcquired, "Device has not been acquired");
      }
      bool getVolume(F32* volume) override
      {
         *volume = F32(mVolume) / 65535.0f;
         return act("getVolume", mAcquired, "Device has not been acquired");
      }
      bool setVolume(F32 volume) override
      {
         // Negative volumes are raised to 0 before the unsigned conversion. 0.5 gives 32768; 1.0
         // gives 65536, which the next line holds at 65535 so that getVolume reads back exactly 1.
         const U32 value = U32(std::max(volume, 0.0f) * 65536.0f);
         mVolume = value > 65535 ? 65535 : value;
         return act("setVolume", mAcquired, "Device has not been acquired");
      }

      std::string mLog;
      U32 mVolume = 0;

   private:
      // Logs the attempt whether or not it succeeds, then sets the shared error text: the given
      // one on failure, an empty one on success. Each success therefore wipes the text of an
      // earlier failure.
      bool act(const std::string& what, bool ok, const char* error)
      {
         if (!what.empty())
            mLog += what + ";";
         RedBook::setLastError(ok ? "" : error);
         return ok;
      }
      U32 mTracks;
   };

   // Collects what the script callback receives; a test clears it before use.
   std::string gFinished;

   // Results come back as strings, so the tests compare with "1" and "0" rather than with numbers.
   std::string eval(const std::string& text)
   {
      return Con::evaluate(text.c_str());
   }
}

using namespace redbookTest;

// The script callback, native here so that the test leaves no script code behind.
ConsoleFunction(RedBookCallback, void, 2, 2, "(string what)")
{
   // argv[0] is the function's own name, which is why the declaration asks for exactly 2
   // arguments.
   gFinished += std::string(argv[1]) + ";";
}

class RedbookTest : public AudioTest
{
protected:
   void TearDown() override
   {
      // RedBook's state is shared by the whole program, so it is cleared after each test, before
      // the base fixture takes down its own part.
      RedBook::destroy();
      AudioTest::TearDown();
   }
};

TEST_F(RedbookTest, WithoutADeviceEveryCallFailsWithItsText)
{
   // Starts from an empty device list whatever ran before.
   RedBook::destroy();
   installRedBookDevices();
   EXPECT_EQ(eval("return redbookGetDeviceCount();"), "0");
   EXPECT_EQ(eval("return redbookGetDeviceName(0);"), "");
   EXPECT_EQ(eval("return redbookGetLastError();"), "Invalid device index");
   EXPECT_EQ(eval("return redbookOpen();"), "0");
   EXPECT_EQ(eval("return redbookGetLastError();"), "Failed to find device");
   const char* closed[] = { "redbookClose()", "redbookPlay(0)", "redbookStop()", "redbookSetVolume(1)" };
   for (const char* call : closed)
   {
      // Cleared before each call, so a text left by the previous one cannot satisfy the check.
      RedBook::setLastError("");
      EXPECT_EQ(eval(std::string("return ") + call + ";"), "0") << call;
      EXPECT_EQ(eval("return redbookGetLastError();"), "No device is currently open") << call;
   }
   EXPECT_EQ(eval("return redbookGetTrackCount();"), "0");
   EXPECT_EQ(eval("return redbookGetVolume();"), "0");
   // A null text and one of 2000 characters are both refused, and the same replacement text is
   // stored for each.
   RedBook::setLastError(nullptr);
   EXPECT_STREQ(RedBook::getLastError(), "Invalid error string passed");
   RedBook::setLastError(std::string(2000, 'e').c_str());
   EXPECT_STREQ(RedBook::getLastError(), "Invalid error string passed");
   // The casts choose between the two overloads of open, as a bare nullptr would fit both.
   EXPECT_FALSE(RedBook::open(static_cast<const char*>(nullptr)));
   EXPECT_STREQ(RedBook::getLastError(), "Invalid device name");
   EXPECT_FALSE(RedBook::open(static_cast<RedBookDevice*>(nullptr)));
   EXPECT_STREQ(RedBook::getLastError(), "Invalid device passed");
}

TEST_F(RedbookTest, ATestDeviceIsDrivenThroughTheScriptFunctions)
{
   // The test keeps both pointers so that it can read the devices' fields after handing them to
   // RedBook.
   auto* first = new TestDevice(5);
   first->setName("E:\\");
   auto* second = new TestDevice(2);
   // The name is F, a colon and one backslash. The script that opens it below escapes the
   // backslash twice, once for C++ and once for the console.
   second->setName("F:\\");
   RedBook::installDevice(first);
   RedBook::installDevice(second);
   EXPECT_EQ(eval("return redbookGetDeviceCount();"), "2");
   EXPECT_EQ(eval("return redbookGetDeviceName(1);"), "F:\\");

   EXPECT_EQ(eval("return redbookOpen();"), "1") << "the first device";
   EXPECT_TRUE(first->mAcquired);
   EXPECT_EQ(eval("return redbookGetTrackCount();"), "5");
   EXPECT_EQ(eval("return redbookPlay(4);"), "1");
   // Tracks count from 0, so 5 is one past the last of the 5.
   EXPECT_EQ(eval("return redbookPlay(5);"), "0");
   EXPECT_EQ(eval("return redbookGetLastError();"), "Track index is out of range");
   EXPECT_EQ(eval("return redbookSetVolume(1.0);"), "1");
   EXPECT_EQ(first->mVolume, 65535u);
   EXPECT_EQ(eval("return redbookGetVolume();"), "1");
   EXPECT_EQ(eval("return redbookStop();"), "1");
   // The text from the refused play is gone, because the successful calls since then each set an
   // empty one.
   EXPECT_EQ(eval("return redbookGetLastError();"), "");

   // Opening another device closes the current one first; names match in any case.
   EXPECT_EQ(eval("return redbookOpen(\"f:\\\\\");"), "1");
   EXPECT_FALSE(first->mAcquired);
   EXPECT_TRUE(second->mAcquired);
   // The refused play 5 is logged too, and the closing close comes from opening the second device,
   // not from a script call.
   EXPECT_EQ(first->mLog, "open;count;play 4;play 5;setVolume;getVolume;stop;close;");
   EXPECT_EQ(eval("return redbookClose();"), "1");
   // The text below is the manager's, not the device's "Device has not been acquired": after a
   // close there is no current device to ask.
   EXPECT_EQ(eval("return redbookClose();"), "0");
   EXPECT_EQ(eval("return redbookGetLastError();"), "No device is currently open");

   // A finished track calls the script back once.
   gFinished.clear();
   RedBook::handleCallback(RedBook::PlayFinished);
   // A code other than PlayFinished adds nothing, so a single entry remains.
   RedBook::handleCallback(7);
   EXPECT_EQ(gFinished, "PlayFinished;");
}
