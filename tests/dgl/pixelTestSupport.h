// Pixel tests: a real GL context (SDL offscreen + Mesa), frames read back into bitmaps and compared with reference PNGs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dgl/gBitmap.h"
#include "math/matrixF.h"
#include "math/rect.h"
#include "platform/gameInterface.h"
#include "core/contentTree.h"

/// Opens the 640 x 480 window with the OpenGL display device on SDL's offscreen driver and Mesa
/// (the platform and the video manager started for it); stopOffscreenGL ends all three.
void startOffscreenGL();
void stopOffscreenGL();

/// Reads a rectangle of the current read buffer (GL window coordinates, y up) into a new RGB
/// bitmap whose row 0 is the rectangle's top row.
std::unique_ptr<GBitmap> readPixelsToBitmap(S32 x, S32 y, S32 width, S32 height);

/// An integer or float parameter of a texture (glGetTexParameter), and one of its levels.
S32 textureParameter(U32 glName, U32 parameter);
F32 textureParameterF(U32 glName, U32 parameter);
S32 levelParameter(U32 glName, S32 level, U32 parameter);
/// A texture level's texels in a GL format ("GL_RGB" 3 bytes, "GL_RGBA" 4), rows as GL stores them
/// (the first row is texture coordinate 0).
std::vector<U8> readTextureLevel(U32 glName, S32 level, U32 format);

/// A camera transform at `eye` looking at `target`, z up.
MatrixF lookAt(const Point3F& eye, const Point3F& target);

/// Compares a frame with the reference tests/data/<name>.png: every channel of every pixel
/// within `tolerance`. On a mismatch the frame is written to this run's own folder,
/// <build dir>/pixelTests/<program>-XXXXXX/<Suite.Test>/<name>.png, printed once at the first
/// mismatch, and the message says where. With KAVREL_UPDATE_REFERENCES=1 in the environment the frame
/// becomes the reference instead (scripts/updateReferenceImages.sh).
::testing::AssertionResult matchesReferenceImage(const GBitmap& frame, const std::string& name, U32 tolerance);

/// The fixture of pixel tests. Name derived suites "...PixelTest" so that
/// scripts/updateReferenceImages.sh finds them. Each test has a scratch content tree with the
/// bitmap resource types, a texture manager, and draws into a FrameSize square viewport at the
/// bottom-left of the window, with y counted down from its top like the GUI.
class PixelTest : public ContentTreeTest
{
public:
   static constexpr S32 FrameSize = 64;
   /// The per-channel tolerance of reference comparisons: Mesa's filtering may round differently
   /// from one version to the next.
   static constexpr U32 DefaultTolerance = 3;

protected:
   static void SetUpTestSuite();
   static void TearDownTestSuite();
   void SetUp() override;
   void TearDown() override;

   /// Viewport, y-down orthographic projection of the frame square, neutral GL state, and a clear.
   static void beginFrame(const ColorI& clearColor = ColorI(0, 0, 0, 255));
   /// A quad over `rect` (frame pixels) showing texture coordinates (0, 0) to (u1, v1), white
   /// modulation, no blending unless `blend`.
   static void drawTexturedQuad(U32 glName, const RectI& rect, F32 u1 = 1.0f, F32 v1 = 1.0f, bool blend = false);
   /// A filled rectangle of frame pixels in the current colour state.
   static void fillRect(const RectI& rect, const ColorI& color);
   /// A cleared frame of eight coloured bars and a white diagonal, so that every rectangle of it
   /// is distinct.
   static void drawBarsScene();
   /// A black frame seen through a 90-degree frustum (near plane 0.1) from the camera
   /// `transform` of the z-up world: dgl's viewport on the frame square, the modelview the
   /// transform's inverse.
   static void beginView(const MatrixF& transform);
   /// The whole frame square.
   static std::unique_ptr<GBitmap> readFrame();
   ::testing::AssertionResult frameMatches(const std::string& name, U32 tolerance = DefaultTolerance) const;

   /// Writes a bitmap as a PNG file in the content tree; false when it cannot.
   static bool writePNGFile(const GBitmap& bitmap, const std::string& fileName);
   /// Re-activates the display device: the context goes and comes back, and the texture manager
   /// kills and resurrects its textures through the game's notices, as in the program.
   static bool forceDeviceChange();

private:
   std::unique_ptr<GameInterface> mGame; ///< routes the device notices while no other game exists
};
