// Pixel tests: the GL context fixture, frame read-back and reference comparison.
#include "dgl/pixelTestSupport.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"

// The sanitizers' tracking of dynamic TLS blocks misreads the GL stack's (LLVM's) blocks on this C
// library and the leak checker then crashes walking them at exit; the blocks are not scanned.
extern "C" const char* __asan_default_options()
{
   // The address sanitizer's runtime finds this function by its C name at start-up, which is why
   // it is extern "C" although nothing here calls it.
   return "intercept_tls_get_addr=0";
}

// Mesa (and, on X, D-Bus under SDL) keep a few allocations for the life of the process. The driver's
// libraries stay mapped (below) so that the leak checker can name them and these suppressions apply.
extern "C" const char* __lsan_default_suppressions()
{
   // One pattern to a line; a leak is left out of the report when a pattern matches a function,
   // source file or module in its allocation stack.
   return "leak:swrast_dri.so\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libdbus-1\n";
}

namespace
{
   // This size also serves forceDeviceChange, and it must agree with the resolution preference
   // that startOffscreenGL writes as text.
   constexpr S32 WindowWidth = 640;
   constexpr S32 WindowHeight = 480;

   // RTLD_NODELETE keeps a library in memory even after its last dlclose. The results are ignored,
   // so a library that this machine does not have is passed over.
   void keepDriverMapped()
   {
      for (const char* name : { "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0", "libLLVM-15.so.1",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
         dlopen(name, RTLD_NOW | RTLD_NODELETE);
   }

   bool updatingReferences()
   {
      const char* value = std::getenv("KAVREL_UPDATE_REFERENCES");
      // Only the exact text "1" turns updating on; "0", "true" or an empty value leave the
      // comparison in force.
      return value && std::strcmp(value, "1") == 0;
   }

   bool writePNG(const GBitmap& bitmap, const std::string& path)
   {
      std::error_code error;
      // The error is dropped on purpose: if the folder could not be made, opening the file below
      // fails and the caller gets false.
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
      FileStream stream;
      if (!stream.open(path.c_str(), FileStream::Write))
         return false;
      return bitmap.writePNG(stream, true);
   }

   /// This run's own folder for the frames that differ from their references, so that runs side by
   /// side do not overwrite each other's: made at the first such frame and named once on the output.
   /// Empty when it cannot be made.
   const std::string& keptFramesFolder()
   {
      // The static is set up once per process, so all kept frames share one folder, and a failure
      // is remembered as the empty string and not tried again.
      static const std::string folder = []() -> std::string
      {
         const std::filesystem::path parent = std::filesystem::path(KAVREL_BINARY_DIR) / "pixelTests";
         std::error_code error;
         std::filesystem::create_directories(parent, error);
         // mkdtemp needs the six X at the end and replaces them in place, so the pattern is a
         // writable string that afterwards holds the real name, such as "test_dgl-" and six
         // characters.
         std::string pattern = (parent / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
         if (!mkdtemp(pattern.data()))
            return std::string();
         std::printf("The frames that differ from their references are kept in %s\n", pattern.c_str());
         // Flushed at once, so that the folder's name is not lost in the buffer if a later test
         // crashes.
         std::fflush(stdout);
         return pattern;
      }();
      return folder;
   }

   /// Where the frame that differs from the reference `name` is kept: a folder per test, since
   /// tests share references, and a number when the test compares with the same one again.
   std::string keptFramePath(const std::string& name)
   {
      const std::string& folder = keptFramesFolder();
      if (folder.empty())
         return folder;
      const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string testName = test ? std::string(test->test_suite_name()) + "." + test->name() : "noTest";
      // Parameterised tests have slashes in their names, which would otherwise make nested
      // folders: "Sizes/Quad.Draws/0" becomes "Sizes_Quad.Draws_0".
      std::replace(testName.begin(), testName.end(), '/', '_');
      const std::string stem = folder + "/" + testName + "/" + name;
      std::string path = stem + ".png";
      std::error_code error;
      // Repeated frames become name.png, name-2.png, name-3.png and so on. When the existence
      // check itself fails it returns false, which ends the loop.
      for (U32 n = 2; std::filesystem::exists(path, error); n++)
         path = stem + "-" + std::to_string(n) + ".png";
      return path;
   }

   /// The program's routing of the display notices to the texture manager.
   class TextureRoutingGame : public GameInterface
   {
   public:
      void releaseTextures() override { TextureManager::killTextures(); }
      void restoreTextures() override { TextureManager::resurrectTextures(); }
   };

   // Returns null both when the file cannot be opened and when it is not a readable PNG; callers
   // need not tell the two apart.
   std::unique_ptr<GBitmap> readPNG(const std::string& path)
   {
      FileStream stream;
      if (!stream.open(path.c_str(), FileStream::Read))
         return nullptr;
      auto bitmap = std::make_unique<GBitmap>();
      if (!bitmap->readPNG(stream))
         return nullptr;
      return bitmap;
   }
}

// Reads a part of the current read buffer, with x and y counted from the lower left corner as in
// GL. For a height of 64 at y 0, bitmap row 0 comes from GL row 63.
std::unique_ptr<GBitmap> readPixelsToBitmap(S32 x, S32 y, S32 width, S32 height)
{
   auto bitmap = std::make_unique<GBitmap>(U32(width), U32(height), false, RGB);
   glFinish();
   glPixelStorei(GL_PACK_ALIGNMENT, 1);
   // GL rows run bottom-up; the bitmap's top-down.
   for (S32 row = 0; row < height; row++)
      glReadPixels(x, y + height - 1 - row, width, 1, GL_RGB, GL_UNSIGNED_BYTE, bitmap->getAddress(0, U32(row)));
   return bitmap;
}

// Leaves the texture bound, as the two functions below do. If GL refuses the query, the result
// stays 0 and the error remains for the check in TearDown.
S32 textureParameter(U32 glName, U32 parameter)
{
   glBindTexture(GL_TEXTURE_2D, glName);
   GLint value = 0;
   glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
   return value;
}

F32 textureParameterF(U32 glName, U32 parameter)
{
   glBindTexture(GL_TEXTURE_2D, glName);
   GLfloat value = 0;
   glGetTexParameterfv(GL_TEXTURE_2D, parameter, &value);
   return value;
}

S32 levelParameter(U32 glName, S32 level, U32 parameter)
{
   glBindTexture(GL_TEXTURE_2D, glName);
   GLint value = 0;
   glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
   return value;
}

// Reads one mip level as tightly packed bytes, in the row order GL stores. Anything but GL_RGBA
// and GL_RGB is counted as one channel, so other formats passed here must have a single component.
std::vector<U8> readTextureLevel(U32 glName, S32 level, U32 format)
{
   const U32 channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
   // This call also binds the texture, which glGetTexImage below relies on.
   const S32 width = levelParameter(glName, level, GL_TEXTURE_WIDTH);
   const S32 height = levelParameter(glName, level, GL_TEXTURE_HEIGHT);
   std::vector<U8> texels(size_t(width) * size_t(height) * channels);
   // The buffer has no row padding. With GL's default alignment of 4, a 2x2 RGB level would put
   // its second row at byte 8 instead of 6 and write 14 bytes into a buffer of 12.
   glPixelStorei(GL_PACK_ALIGNMENT, 1);
   glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, texels.data());
   return texels;
}

::testing::AssertionResult matchesReferenceImage(const GBitmap& frame, const std::string& name, U32 tolerance)
{
   const std::string referencePath = std::string(KAVREL_TEST_DATA) + "/" + name + ".png";
   // In this mode nothing is compared: the frame becomes the reference and the test passes,
   // whatever the tolerance.
   if (updatingReferences())
   {
      if (!writePNG(frame, referencePath))
         return ::testing::AssertionFailure() << "could not write the reference " << referencePath;
      std::printf("Wrote the reference %s\n", referencePath.c_str());
      return ::testing::AssertionSuccess();
   }

   // Called only where a comparison fails, so a run in which every frame matches creates no
   // folder.
   auto keepActual = [&]()
   {
      const std::string actualPath = keptFramePath(name);
      if (actualPath.empty())
         return std::string("; no folder could be made for the frame under ") + KAVREL_BINARY_DIR + "/pixelTests";
      return writePNG(frame, actualPath) ? "; the frame is in " + actualPath
                                         : "; the frame could not be written to " + actualPath;
   };

   std::unique_ptr<GBitmap> reference = readPNG(referencePath);
   if (!reference)
      return ::testing::AssertionFailure() << "no readable reference " << referencePath
                                           << " (scripts/updateReferenceImages.sh writes it)" << keepActual();
   // The sizes must agree before the loop, which reads the reference at the frame's coordinates.
   if (reference->getWidth() != frame.getWidth() || reference->getHeight() != frame.getHeight())
      return ::testing::AssertionFailure()
             << "reference " << referencePath << " is " << reference->getWidth() << "x" << reference->getHeight()
             << ", the frame " << frame.getWidth() << "x" << frame.getHeight() << keepActual();

   U32 mismatches = 0, worst = 0, firstX = 0, firstY = 0;
   for (U32 y = 0; y < frame.getHeight(); y++)
   {
      for (U32 x = 0; x < frame.getWidth(); x++)
      {
         ColorI a, b;
         frame.getColor(x, y, a);
         reference->getColor(x, y, b);
         // The difference is the largest of the three channels, not their sum: 10,20,30 against
         // 12,20,25 gives 5. Alpha is not compared.
         const U32 diff = std::max(
            { U32(std::abs(a.red - b.red)), U32(std::abs(a.green - b.green)), U32(std::abs(a.blue - b.blue)) });
         // A difference equal to the tolerance still passes, so 0 asks for an exact match.
         if (diff > tolerance)
         {
            // The old count is tested, so the position is stored for the first differing pixel
            // only, going row by row from the top.
            if (mismatches++ == 0)
            {
               firstX = x;
               firstY = y;
            }
            worst = std::max(worst, diff);
         }
      }
   }
   if (mismatches == 0)
      return ::testing::AssertionSuccess();
   return ::testing::AssertionFailure() << mismatches << " pixels differ from " << referencePath << " by more than "
                                        << tolerance << " (worst " << worst << ", first at " << firstX << "," << firstY
                                        << ")" << keepActual();
}

//------------------------------------------------------------------------------

void startOffscreenGL()
{
   // Set before Platform::init so that SDL finds it when it starts. It replaces a value from the
   // environment, while the thread count below gives way to one already set.
   setenv("SDL_VIDEODRIVER", "offscreen", 1);
   // The software rasteriser draws on the test's own thread: its worker threads, still alive at
   // exit, can crash the leak checker's thread walk.
   setenv("LP_NUM_THREADS", "0", 0);
   keepDriverMapped();
   Platform::init();
   // The preferences must be in place before the video device starts, since the mode of the first
   // window depends on them.
   Con::setVariable("$pref::Video::resolution", "640 480 32");
   Con::setBoolVariable("$pref::Video::fullScreen", false);
   Video::installVideo();
   Platform::initWindow(WindowWidth, WindowHeight, "OpenGL test");
}

void stopOffscreenGL()
{
   // Undone in reverse: the device goes while the GL functions are still loaded, and the platform
   // goes last.
   Video::removeVideo();
   OpenGL::unload();
   Platform::shutdown();
}

void PixelTest::SetUpTestSuite()
{
   startOffscreenGL();
}

void PixelTest::TearDownTestSuite()
{
   stopOffscreenGL();
}

void PixelTest::SetUp()
{
   ContentTreeTest::SetUp();
   // A failure here leaves SetUp early, but gtest still calls TearDown, which is why that checks
   // whether the texture manager was created.
   ASSERT_TRUE(OpenGL::isLoaded()) << "no GL context";
   installBitmapResources();
   if (!FrameAllocator::isInitialized())
      FrameAllocator::init(3 * 1024 * 1024);
   TextureManager::create();
   // A game that is already set stays in charge; mGame is then null and resetting it in TearDown
   // does nothing.
   if (!Game)
      mGame = std::make_unique<TextureRoutingGame>();
}

void PixelTest::TearDown()
{
   if (TextureManager::isCreated())
   {
      TextureManager::preDestroy();
      TextureManager::destroy();
   }
   // Checked after the textures are gone, so errors from the test and from the clean-up both
   // count, and none is carried over into the next test.
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   mGame.reset();
   FrameAllocator::destroy();
   ContentTreeTest::TearDown();
}

// Sets up drawing in pixels with the origin at the top left, in the lower left corner of the
// window, where readFrame reads.
void PixelTest::beginFrame(const ColorI& clearColor)
{
   glViewport(0, 0, FrameSize, FrameSize);
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   // Bottom is FrameSize and top is 0, so y grows downwards and one unit is one pixel.
   glOrtho(0.0, FrameSize, FrameSize, 0.0, -1.0, 1.0);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
   // The context is shared by the whole suite, so state that an earlier test may have left on is
   // switched off here.
   glDisable(GL_DEPTH_TEST);
   glDisable(GL_LIGHTING);
   glDisable(GL_CULL_FACE);
   glDisable(GL_BLEND);
   glDisable(GL_SCISSOR_TEST);
   glDisable(GL_TEXTURE_2D);
   glClearColor(clearColor.red / 255.0f, clearColor.green / 255.0f, clearColor.blue / 255.0f, 1.0f);
   glClear(GL_COLOR_BUFFER_BIT);
}

// u1 and v1 are the texture coordinates of the lower right corner: 1 shows the whole texture, a
// larger value goes past its edge and so shows the wrap mode.
void PixelTest::drawTexturedQuad(U32 glName, const RectI& rect, F32 u1, F32 v1, bool blend)
{
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, glName);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   if (blend)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }
   // Modulating with opaque white leaves the texels' own colours unchanged.
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   const F32 x0 = F32(rect.point.x), y0 = F32(rect.point.y);
   const F32 x1 = x0 + F32(rect.extent.x), y1 = y0 + F32(rect.extent.y);
   glBegin(GL_QUADS);
   glTexCoord2f(0.0f, 0.0f);
   glVertex2f(x0, y0);
   glTexCoord2f(u1, 0.0f);
   glVertex2f(x1, y0);
   glTexCoord2f(u1, v1);
   glVertex2f(x1, y1);
   glTexCoord2f(0.0f, v1);
   glVertex2f(x0, y1);
   glEnd();
   // Both are switched off again because fillRect sets only a colour and expects plain, opaque
   // drawing.
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
}

void PixelTest::fillRect(const RectI& rect, const ColorI& color)
{
   glColor3ub(color.red, color.green, color.blue);
   glRecti(rect.point.x, rect.point.y, rect.point.x + rect.extent.x, rect.point.y + rect.extent.y);
}

void PixelTest::drawBarsScene()
{
   // Eight bars of 8 pixels fill 64 across, and the white squares run from the top left to the
   // bottom right, so a mirrored frame does not match. The colours stay within a byte: the last
   // bar is 224, 45, 152.
   beginFrame(ColorI(20, 20, 20));
   for (S32 i = 0; i < 8; i++)
      fillRect(RectI(i * 8, 0, 8, 64), ColorI(U8(i * 32), U8(255 - i * 30), U8(i * 16 + 40)));
   for (S32 i = 0; i < 16; i++)
      fillRect(RectI(i * 4, i * 4, 4, 4), ColorI(255, 255, 255));
}

// Prepares a 3D view from a camera's placement in the world, such as lookAt returns. beginFrame
// comes first for the clear and the state; its flat projection is then replaced.
void PixelTest::beginView(const MatrixF& transform)
{
   beginFrame(ColorI(0, 0, 0));
   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   // This rectangle is measured from the top of the window, so height - FrameSize puts it in the
   // same lower left corner that beginFrame uses and readFrame reads.
   dgl::setViewport(RectI(0, height - FrameSize, FrameSize, FrameSize));
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   // The half width equals the near distance, 0.1 each, which gives 45 degrees to either side and
   // a field of view of 90 degrees.
   dgl::setFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
   glMatrixMode(GL_MODELVIEW);
   MatrixF view = transform;
   // GL needs the world seen from the camera, which is the inverse of the camera's placement. It
   // is inverted in place, hence the copy.
   view.affineInverse();
   dgl::loadMatrix(view);
}

std::unique_ptr<GBitmap> PixelTest::readFrame()
{
   // The back buffer is read, so this must come before any swap.
   glReadBuffer(GL_BACK);
   return readPixelsToBitmap(0, 0, FrameSize, FrameSize);
}

::testing::AssertionResult PixelTest::frameMatches(const std::string& name, U32 tolerance) const
{
   return matchesReferenceImage(*readFrame(), name, tolerance);
}

bool PixelTest::writePNGFile(const GBitmap& bitmap, const std::string& fileName)
{
   return writePNG(bitmap, fileName);
}

bool PixelTest::forceDeviceChange()
{
   // Asking for the device and mode already in use still rebuilds the context, so the textures are
   // released and restored on the way.
   return Video::setDevice("OpenGL", WindowWidth, WindowHeight, 32, false);
}

// Builds a camera placement whose columns are right, forward and up, with z as the world's up.
// From (0,-5,0) towards the origin these are the x, y and z axes. The eye must differ from the
// target and must not look straight up or down, since the cross product with the z axis would then
// be zero.
MatrixF lookAt(const Point3F& eye, const Point3F& target)
{
   Point3F forward = target - eye;
   forward.normalize();
   Point3F right = mCross(forward, Point3F(0, 0, 1));
   right.normalize();
   // Needs no normalizing: the product of two perpendicular unit vectors already has length 1.
   const Point3F up = mCross(right, forward);
   MatrixF camera(true);
   camera.setColumn(0, right);
   camera.setColumn(1, forward);
   camera.setColumn(2, up);
   camera.setPosition(eye);
   return camera;
}
