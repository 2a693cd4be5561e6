// What the benchmark programs that draw start: a scratch folder and the engine's window on Mesa's
// offscreen driver, and a camera to look with.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "benchCheck.h"
#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "math/matrixF.h"
#include "math/point.h"
#include "platform/platformWindow.h"

namespace Bench
{
   /// A fresh folder /tmp/kavrel<name>XXXXXX made the working folder, with the subfolder asked for.
   inline bool enterScratchFolder(const char* name, const char* subfolder = nullptr)
   {
      std::string pattern = std::string("/tmp/kavrel") + name + "XXXXXX";
      return mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0 &&
             (!subfolder || mkdir(subfolder, 0700) == 0);
   }

   /// The string table, the console, the frame allocator, the platform and a window of this size
   /// drawn offscreen; false when no GL device came up.
   inline bool openWindow(const char* title, S32 width, S32 height)
   {
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      StringTable::create();
      Con::init();
      FrameAllocator::init(3 * 1024 * 1024);
      Platform::init();
      char resolution[32];
      std::snprintf(resolution, sizeof(resolution), "%d %d 32", int(width), int(height));
      Con::setVariable("$pref::Video::resolution", resolution);
      Video::installVideo();
      Platform::initWindow(width, height, title);
      return Video::getCurrentDevice() != nullptr;
   }

   /// A camera at eye looking at target, z up.
   inline MatrixF lookAt(const Point3F& eye, const Point3F& target)
   {
      Point3F forward = target - eye;
      forward.normalize();
      Point3F right = mCross(forward, Point3F(0, 0, 1));
      right.normalize();
      MatrixF m(true);
      m.setColumn(0, right);
      m.setColumn(1, forward);
      m.setColumn(2, mCross(right, forward));
      m.setPosition(eye);
      return m;
   }

   /// A cleared frame under the sky's colour, seen from `camera` through a 4:3 frustum reaching
   /// `farDistance`, depth test on.
   inline void beginFrame(S32 width, S32 height, const MatrixF& camera, F64 farDistance)
   {
      dgl::setDefaultGLState();
      dgl::setViewport(RectI(0, 0, width, height));
      glClearColor(0.4f, 0.5f, 0.7f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      dgl::setFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, farDistance);
      glMatrixMode(GL_MODELVIEW);
      MatrixF view = camera;
      view.affineInverse();
      dgl::loadMatrix(view);
      glEnable(GL_DEPTH_TEST);
   }

   /// The frame's colours, RGB rows from the bottom.
   inline std::vector<U8> readFrame(S32 width, S32 height)
   {
      std::vector<U8> pixels(size_t(width) * height * 3);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
      return pixels;
   }

   /// How many channels of two frames of one size differ by more than `tolerance`.
   inline U32 differingChannels(const std::vector<U8>& a, const std::vector<U8>& b, int tolerance = 8)
   {
      U32 differing = 0;
      for (size_t i = 0; i < a.size() && i < b.size(); i++)
         differing += std::abs(int(a[i]) - int(b[i])) > tolerance ? 1 : 0;
      return differing;
   }

   /// How many pixels of `frame` differ from `empty` (the same view without what is counted) by more
   /// than `tolerance` in any channel.
   inline U32 coveredPixels(const std::vector<U8>& frame, const std::vector<U8>& empty, int tolerance = 8)
   {
      U32 covered = 0;
      for (size_t i = 0; i + 2 < frame.size() && i + 2 < empty.size(); i += 3)
         covered += std::abs(int(frame[i]) - int(empty[i])) > tolerance ||
                          std::abs(int(frame[i + 1]) - int(empty[i + 1])) > tolerance ||
                          std::abs(int(frame[i + 2]) - int(empty[i + 2])) > tolerance
                       ? 1
                       : 0;
      return covered;
   }

   /// How two frames of the same view compare: the channels where they differ, and the pixels the
   /// first covers against the view with nothing drawn.
   struct PictureCheck
   {
      U32 differing;
      U32 covered;
   };

   /// Draws and reads `draw`'s frame, then `peer`'s, then `empty`'s, and compares them.
   template <class A, class B, class C> PictureCheck comparePictures(S32 width, S32 height, A draw, B peer, C empty)
   {
      draw();
      const std::vector<U8> drawn = readFrame(width, height);
      peer();
      const std::vector<U8> peerFrame = readFrame(width, height);
      empty();
      const std::vector<U8> emptyFrame = readFrame(width, height);
      return { differingChannels(drawn, peerFrame), coveredPixels(drawn, emptyFrame) };
   }

   /// How many pixels one of two frames covers and the other does not, each against `empty`.
   inline U32 differingCoverage(const std::vector<U8>& a, const std::vector<U8>& b, const std::vector<U8>& empty)
   {
      U32 differing = 0;
      for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size() && i + 2 < empty.size(); i += 3)
      {
         const bool inA = a[i] != empty[i] || a[i + 1] != empty[i + 1] || a[i + 2] != empty[i + 2];
         const bool inB = b[i] != empty[i] || b[i + 1] != empty[i + 1] || b[i + 2] != empty[i + 2];
         differing += inA != inB ? 1 : 0;
      }
      return differing;
   }
}
