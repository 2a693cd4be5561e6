// The Theora player and its control: decoding made videos to frames, refusing damaged files, the
// decode thread's start, stop and replacement, the sound clock on OpenAL Soft's null driver.
#include "gui/guiTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "audio/audio.h"
#include "audio/openAL.h"
#include "core/memStream.h"
#include "dgl/glBinding.h"
#include "gui/game/guiTheoraCtrl.h"
#include "gui/game/theoraTexture.h"
#include "platform/platformTimer.h"
#include "support/printedLines.h"
#include "videoMaker.h"

namespace theoraTextureTest
{
   /// Waits (in 10 ms steps, at most `limitMs`) until the player's thread has ended.
   bool waitForEnd(TheoraTexture& player, U32 limitMs)
   {
      // The limit counts sleep steps, not measured time, so a loaded machine may wait longer than
      // `limitMs`. The player is asked before the first sleep, so one that has already ended costs
      // no wait.
      for (U32 waited = 0; player.isPlaying() && waited < limitMs; waited += 10)
         Platform::sleep(10);
      // Asked once more, so that a thread ending during the last sleep still counts as ended.
      return !player.isPlaying();
   }

   /// The largest channel difference between a pixel of an RGB picture and a bar's colour.
   S32 barDistance(const std::vector<U8>& rgb, U32 width, U32 x, U32 y, int bar)
   {
      unsigned char expected[3];
      VideoMaker::barColour(bar, expected);
      S32 worst = 0;
      // Rows are packed without padding: at width 80, pixel (5, 20) starts at byte (20 * 80 + 5) *
      // 3 = 4815. There is no bounds check, so the caller must know that the picture holds the
      // pixel.
      for (U32 c = 0; c < 3; c++)
         worst = std::max(worst, std::abs(S32(rgb[(y * width + x) * 3 + c]) - S32(expected[c])));
      return worst;
   }

   std::string readFile(const std::string& name)
   {
      std::ifstream in(name, std::ios::binary);
      // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an
      // empty string, not an error.
      return std::string(std::istreambuf_iterator<char>(in), {});
   }

   /// A player over bytes in memory (the player deletes the stream; the bytes outlive it).
   bool openBytes(TheoraTexture& player, std::string& bytes, bool play = false)
   {
      // `bytes` is taken by non-const reference because the stream gets a writable pointer into
      // it. Declare the string before the player, so that it is destroyed after it.
      return player.setStream(new MemStream(U32(bytes.size()), bytes.data(), true, false), "memory.ogv", play);
   }

   // Theora is lossy, and the colours pass through a luma/chroma conversion, so a decoded bar only
   // comes near its colour. The limit holds for each channel, out of 255.
   constexpr S32 BarTolerance = 24;
}

using namespace theoraTextureTest;

// Frames are pulled by hand with decodeNextFrame and no thread runs, so the count is exact and
// does not depend on timing.
TEST_F(GuiTest, TheoraDecodesEveryFrameOfColourBars)
{
   VideoMaker::Options options;
   options.width = 80;
   // Theora codes whole 16-pixel blocks, so 40 rows are stored as 48. The height expected below is
   // the picture's 40, not the coded size.
   options.height = 40;
   options.frames = 7;
   ASSERT_TRUE(VideoMaker::write("bars.ogv", options));
   // Noise before the first page, which is still whole within the first 4096-byte read.
   options.leadingNoise = 1000;
   ASSERT_TRUE(VideoMaker::write("noisy.ogv", options));

   for (const char* file : { "bars.ogv", "noisy.ogv" })
   {
      SCOPED_TRACE(file);
      TheoraTexture player;
      ASSERT_TRUE(player.setFile(file, false));
      EXPECT_TRUE(player.isReady());
      EXPECT_FALSE(player.isPlaying());
      EXPECT_FALSE(player.hasAudio());
      ASSERT_EQ(player.getWidth(), 80u);
      ASSERT_EQ(player.getHeight(), 40u);
      U32 frames = 0;
      // The loop ends at the first false, which here means the end of the stream. The last decoded
      // frame stays available to copyFrame afterwards.
      while (player.decodeNextFrame())
         frames++;
      EXPECT_EQ(frames, 7u);
      std::vector<U8> rgb;
      player.copyFrame(rgb);
      ASSERT_EQ(rgb.size(), 80u * 40u * 3u);
      // Eight bars over 80 pixels are 10 wide, so bar 3 is sampled at x = 35. The middle of a bar
      // keeps clear of its edges, where coding mixes neighbouring colours.
      for (int bar = 0; bar < 8; bar++)
         EXPECT_LE(barDistance(rgb, 80, U32(bar * 10 + 5), 20, bar), BarTolerance) << "bar " << bar;
      ASSERT_TRUE(player.getTexture()) << "a texture (its bitmap kept without GL)";
      player.refresh();
      std::vector<U8> uploaded;
      player.copyFrame(uploaded);
      // Nothing is decoded between the two copies, so they must agree byte for byte, without a
      // tolerance.
      EXPECT_EQ(uploaded, rgb) << "the newest frame, taken for upload";
   }
}

// A refused stream must leave the player inert: not ready, with neither thread nor decoder willing
// to start. Damage behind intact headers is different: the file opens and merely yields fewer
// frames.
TEST_F(GuiTest, TheoraRefusesDamagedAndForeignFilesCleanly)
{
   VideoMaker::Options soundOnly;
   soundOnly.noVideo = true;
   soundOnly.audioSeconds = 0.2;
   ASSERT_TRUE(VideoMaker::write("soundOnly.ogg", soundOnly));
   VideoMaker::Options longer;
   longer.frames = 40;
   std::string whole = VideoMaker::make(longer);
   ASSERT_FALSE(whole.empty());
   // Noise before the first page: more than one 4096-byte read before a page is whole.
   VideoMaker::Options noisy;
   // 6000 bytes of noise fill the first 4096-byte read completely, so it holds no page at all. The
   // 1000 bytes of the test above leave room for one.
   noisy.leadingNoise = 6000;
   VideoMaker::Options huge;
   // Only the width is excessive; 16 rows and a single frame keep the encoded file small.
   huge.width = 4100;
   huge.height = 16;
   huge.frames = 1;

   struct Case
   {
      const char* name;
      std::string bytes;
      // Null where only the general failure line, checked for every case, is expected.
      const char* message;
   };
   const Case cases[] = {
      { "sound only", readFile("soundOnly.ogg"), "TheoraTexture::parseHeaders - No theora stream headers found." },
      { "not Ogg", std::string(9000, 'z'), "TheoraTexture::parseHeaders - No theora stream headers found." },
      { "empty", std::string(), "TheoraTexture::parseHeaders - No theora stream headers found." },
      { "cut in the headers", whole.substr(0, 200),
        "TheoraTexture::parseHeaders - End of file while searching for codec headers." },
      { "first page beyond the first read", VideoMaker::make(noisy),
        "TheoraTexture::parseHeaders - No theora stream headers found." },
      { "picture too large", VideoMaker::make(huge), nullptr },
   };
   // Copied, because `cases` is const and openBytes needs a writable string. The copy is declared
   // before the player and so outlives it.
   for (Case c : cases)
   {
      SCOPED_TRACE(c.name);
      PrintedLines printed;
      TheoraTexture player;
      EXPECT_FALSE(openBytes(player, c.bytes));
      EXPECT_FALSE(player.isReady());
      EXPECT_FALSE(player.startThread());
      EXPECT_FALSE(player.decodeNextFrame());
      if (c.message)
      {
         EXPECT_TRUE(printed.contains(c.message));
      }
      EXPECT_TRUE(printed.contains("TheoraTexture::setFile - Failed to parse Ogg headers"));
   }

   PrintedLines printed;
   TheoraTexture player;
   // Playing is requested too, so a missing file must fail before any thread matters.
   EXPECT_FALSE(player.setFile("nowhere.ogv", true));
   EXPECT_TRUE(printed.contains("TheoraTexture::setFile - Theora file 'nowhere.ogv' not found."));

   // Damage after the headers ends the picture early; it never crashes.
   for (size_t at = whole.size() * 3 / 4; at < whole.size(); at += 97)
      whole[at] = char(whole[at] ^ 0x5a);
   TheoraTexture damaged;
   // The damage starts three quarters into the file, behind the headers, so opening must still
   // succeed.
   ASSERT_TRUE(openBytes(damaged, whole));
   U32 frames = 0;
   // The bound of 100 stops a decoder that never reports the end; such a run then fails the check
   // below, since damage may lose some of the 40 frames but not add any.
   while (damaged.decodeNextFrame() && frames < 100)
      frames++;
   EXPECT_LE(frames, 40u);
}

TEST_F(GuiTest, TheoraThreadStartsStopsAndIsReplacedWhilePlaying)
{
   VideoMaker::Options options;
   // At 20 frames a second, 6 frames last 0.3 s and 400 last 20 s, so the long file cannot end by
   // itself during the short sleeps below.
   options.fps = 20;
   options.frames = 6;
   ASSERT_TRUE(VideoMaker::write("short.ogv", options));
   options.frames = 400;
   ASSERT_TRUE(VideoMaker::write("long.ogv", options));

   // Plays to its end on the tick-count clock.
   TheoraTexture player;
   ASSERT_TRUE(player.setFile("short.ogv", true));
   EXPECT_TRUE(player.isPlaying());
   // Starting again while playing is no error: it reports success.
   EXPECT_TRUE(player.startThread()) << "the running thread exists";
   ASSERT_TRUE(waitForEnd(player, 10000));
   // The sixth frame is due at 5 / 20 = 0.25 s, so 0.2 leaves a margin below it.
   EXPECT_GT(player.getTime(), 0.2f) << "six frames at 20 a second";
   std::vector<U8> rgb;
   player.copyFrame(rgb);
   // No width was set, so this relies on the maker's default being 64. Eight bars are then 8
   // pixels wide and x = 4 is the middle of bar 0.
   EXPECT_LE(barDistance(rgb, 64, 4, 24, 0), BarTolerance);
   EXPECT_TRUE(player.isReady()) << "ready again after its end";

   // A long video is stopped, then replaced while playing; each stop joins the thread.
   ASSERT_TRUE(player.setFile("long.ogv", true));
   const F32 start = player.getTime();
   // Longer than one 50 ms frame, so the clock must have moved.
   Platform::sleep(60);
   EXPECT_GT(player.getTime(), start);
   player.stopThread();
   EXPECT_FALSE(player.isPlaying());
   // Stopping ends only the thread and keeps the file open; release, further down, gives up the
   // file as well.
   EXPECT_TRUE(player.isReady());
   // Plays long, short, long, short, with waits of 0, 7, 14 and 21 ms, so the thread is replaced
   // at different points of its start. Even the last short file is still playing when it is
   // released.
   for (int i = 0; i < 4; i++)
   {
      ASSERT_TRUE(player.setFile(i % 2 ? "short.ogv" : "long.ogv", true));
      Platform::sleep(U32(i * 7));
   }
   player.release(false);
   EXPECT_FALSE(player.isReady());
   EXPECT_FALSE(player.isPlaying());

   // Destroyed while playing: the destructor joins.
   auto* playing = new TheoraTexture("long.ogv", true);
   EXPECT_TRUE(playing->isPlaying());
   delete playing;
}

TEST_F(GuiTest, TheoraSoundTrackDrivesTheClockOnTheNullDriver)
{
   VideoMaker::Options options;
   // The picture lasts 5 / 10 = 0.5 s and the sound 0.8 s, so the player has to go on past its
   // last frame until the sound is over.
   options.fps = 10;
   options.frames = 5;
   options.audioSeconds = 0.8;
   options.channels = 2;
   ASSERT_TRUE(VideoMaker::write("tone.ogv", options));

   // Must be set before alxInit, as OpenAL Soft reads it when it chooses its driver. The null
   // driver consumes sound in real time without any hardware.
   setenv("ALSOFT_DRIVERS", "null", 1);
   ASSERT_TRUE(alxInit());
   {
      // The inner block destroys the player before the driver it plays through is shut down.
      TheoraTexture player;
      ASSERT_TRUE(player.setFile("tone.ogv", true));
      EXPECT_TRUE(player.hasAudio());
      EXPECT_NE(player.getAudioHandle(), 0u);
      F32 last = 0.0f;
      bool rose = false;
      for (U32 waited = 0; player.isPlaying() && waited < 10000; waited += 20)
      {
         // The sound system is updated from this thread while the player runs, which is why
         // waitForEnd, which only sleeps, is not used here.
         alxUpdate();
         const F32 now = player.getTime();
         rose = rose || now > last;
         last = now;
         Platform::sleep(20);
      }
      EXPECT_FALSE(player.isPlaying()) << "ends after its sound";
      EXPECT_TRUE(rose);
      // The last sample may be taken a step or more before the end, so the limit stays well under
      // the 0.8 s of sound.
      EXPECT_GE(last, 0.5f) << "the sound clock reached near the sound's end";
      EXPECT_EQ(player.getAudioHandle(), 0u);
   }
   OpenALShutdownDriver();
}

TEST_F(GuiTest, TheoraClockBeforeAnySoundIsQueuedWarnsOnceOfBufferNone)
{
   VideoMaker::Options options;
   options.fps = 10;
   options.frames = 3;
   options.audioSeconds = 0.3;
   ASSERT_TRUE(VideoMaker::write("quiet.ogv", options));

   setenv("ALSOFT_DRIVERS", "null", 1);
   ASSERT_TRUE(alxInit());
   {
      TheoraTexture player;
      PrintedLines printed;
      // Opened without playing: the player already owns a sound source, but no thread has queued
      // any sound on it.
      ASSERT_TRUE(player.setFile("quiet.ogv", false));
      ASSERT_TRUE(player.hasAudio());
      ASSERT_NE(player.getAudioHandle(), 0u);
      // Nothing queued: the source plays buffer 0, of which the timer holds no record; asked again,
      // the same buffer adds nothing and says nothing.
      EXPECT_EQ(player.getTime(), 0.0f);
      EXPECT_EQ(player.getTime(), 0.0f);
      EXPECT_EQ(printed.occurrencesOfText("MagicalQuillon::advancetime - no last occurrence for buffer 0 found!"), 1);
      // The shorter text would also match a warning about another buffer, so this proves that
      // there was just one in all.
      EXPECT_EQ(printed.occurrencesOfText("no last occurrence"), 1);
   }
   OpenALShutdownDriver();
}

TEST_F(GuiTest, TheoraControlScriptInterface)
{
   VideoMaker::Options options;
   options.frames = 3;
   ASSERT_TRUE(VideoMaker::write("clip.ogv", options));
   // The video control is created outside the canvas' content, so it sleeps and its file stays
   // closed until it is added to the awake Screen.
   eval(R"(
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
      new GuiTheoraCtrl(Video) { theoraFile = "clip.ogv"; extent = "64 48"; backgroundColor = "10 20 30 255"; };
   )");
   auto* video = find<GuiTheoraCtrl>("Video");
   ASSERT_NE(video, nullptr);
   EXPECT_EQ(eval("return Video.backgroundColor;"), "10 20 30 255");
   EXPECT_FALSE(video->getPlayer().isReady());
   eval("Screen.addGuiControl(Video);");
   EXPECT_TRUE(video->getPlayer().isReady()) << "woken: plays its file";
   EXPECT_EQ(eval("return Video.done;"), "0");
   EXPECT_GE(std::atof(eval("return Video.getCurrentTime();").c_str()), 0.0);
   eval("Video.stop();");
   EXPECT_EQ(eval("return Video.done;"), "1");
   EXPECT_FALSE(video->getPlayer().isPlaying());
   eval("Video.setFile(\"\");");
   EXPECT_EQ(eval("return Video.done;"), "0") << "an empty name only clears done";
   {
      PrintedLines printed;
      eval("Video.setFile(\"missing.ogv\");");
      EXPECT_EQ(eval("return Video.done;"), "0") << "a file that cannot be opened is not done";
      EXPECT_FALSE(video->getPlayer().isReady()) << "so a render leaves done alone";
   }
   eval("Video.setFile(\"clip.ogv\");");
   // The same control must be able to play again after a stop, an empty name and a failed open.
   EXPECT_TRUE(waitForEnd(video->getPlayer(), 10000));
   eval("Video.delete();");
}

TEST_F(GuiPixelTest, TheoraControlDrawsTheVideoThenItsBackground)
{
   VideoMaker::Options options;
   options.frames = 300;
   ASSERT_TRUE(VideoMaker::write("barsLong.ogv", options));
   // Frames at the control's size are copied to the screen where the driver blits framebuffers
   // (Mesa does), else drawn as a textured quad; either way inside the clip of the control's parent.
   struct Case
   {
      bool copy;
      bool clipped; ///< the video 128x48 at (-16, -8) in a 96x32 frame at (16, 8)
      const char* reference;
   };
   // Both ways of drawing share one reference for each layout, so they must give the same picture.
   const Case cases[] = {
      { true, false, "guiTheoraBars" },
      { false, false, "guiTheoraBars" },
      { true, true, "guiTheoraBarsClipped" },
      { false, true, "guiTheoraBarsClipped" },
   };
   // Without this check, a driver lacking the extension would draw the "copied" cases as quads and
   // they would prove nothing.
   EXPECT_TRUE(gGLState.framebufferObject) << "Mesa blits framebuffers: the copy is tested";
   // A failed ASSERT returns from the test at once; the destructor still restores the global
   // preference for the tests that follow.
   struct CopyAgain
   {
      ~CopyAgain() { gRendererPrefs.disableARBFramebufferObject = false; }
   } copyAgain;
   // A grey screen, so that a picture drawn outside the clip shows.
   eval(R"(new GuiControlProfile(TheoraScreenProfile) { opaque = true; fillColor = "90 90 90 255"; };)");
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::string(c.copy ? "copied " : "textured ") + c.reference);
      // Set before the control is created, so the whole case runs with one way of drawing.
      gRendererPrefs.disableARBFramebufferObject = !c.copy;
      eval(c.clipped ? "new GuiControl(Frame) { position = \"16 8\"; extent = \"96 32\"; };"
                     : "new GuiControl(Frame) { position = \"0 0\"; extent = \"640 480\"; };");
      eval(R"(
         new GuiControl(Screen) { extent = "640 480"; profile = "TheoraScreenProfile"; };
         Canvas.setContent(Screen);
         Canvas.cursorOff();
         Screen.addGuiControl(Frame);
         new GuiTheoraCtrl(Video) { theoraFile = "barsLong.ogv"; extent = "128 48";
            backgroundColor = "40 80 120 255"; };
         Frame.addGuiControl(Video);
      )");
      // In the clipped layout the video lands at (16 - 16, 8 - 8) = (0, 0) on the screen, as in
      // the unclipped one, but only x 16 to 111 and y 8 to 39 show. Bars are 16 pixels wide, so
      // the first and last are hidden entirely.
      eval(std::string("Video.position = \"") + (c.clipped ? "-16 -8" : "0 0") + "\";");
      auto* video = find<GuiTheoraCtrl>("Video");
      ASSERT_NE(video, nullptr);
      ASSERT_TRUE(video->getPlayer().isPlaying());
      // Until the first frame is decoded the picture is black; frames come at the control's size.
      std::vector<U8> rgb;
      // Running out of time does not fail here; the picture comparison below does.
      for (U32 waited = 0; waited < 5000; waited += 10)
      {
         U32 width = 0, height = 0;
         video->getPlayer().copyFrame(rgb, &width, &height);
         // The size is tested first, because barDistance would read past the end of a smaller
         // picture.
         if (width == 128 && height == 48 && barDistance(rgb, width, 8, 24, 0) <= BarTolerance)
            break;
         Platform::sleep(10);
      }
      EXPECT_TRUE(canvasMatches(c.reference, 128, 48)) << "the bars over the control";
      // The stopped picture is compared in one case only, the unclipped copy.
      if (!c.clipped && c.copy)
      {
         eval("Video.stop();");
         EXPECT_TRUE(canvasMatches("guiTheoraStopped", 128, 48)) << "the background colour";
         EXPECT_EQ(eval("return Video.done;"), "1");
      }
      // Frame and Video hang below Screen and go with it, so the next round can create the same
      // names again.
      eval("Screen.delete();");
   }
}
