// Start-up shared by the fuzz targets: the engine state a reader needs, made once, with output silenced.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "math/matrixF.h"
#include "platform/event.h"

class CodeBlock;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
/// Run by libFuzzer (and the replay program) before it reads its arguments: every argument that
/// names a file or folder becomes absolute, because the targets change their working folder
/// (enterScratchDirectory) and libFuzzer opens its corpus and artifacts again later.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace FuzzSupport
{
   /// A turn entry past the floats, which no sender's unit quaternion makes. A place or scale that is
   /// endless or no number, and a turn that is no number, are kept as a server may hold them.
   inline bool endlessTurn(const MatrixF& m)
   {
      for (int row = 0; row < 3; row++)
         for (int column = 0; column < 3; column++)
            if (std::isinf(m.m[row * 4 + column]))
               return true;
      return false;
   }

   /// The string table exists and printed lines go nowhere (to standard error when the
   /// environment variable KAVREL_FUZZ_VERBOSE is set, for reading a reproducer's messages).
   void initCore();
   /// initCore, then a started console whose log buffer is off, so that a long run does not
   /// collect every error it provokes.
   void initConsole();

   /// initConsole, then a fresh temporary directory as the working directory, with the resource
   /// manager on it; both go when the program ends.
   void enterScratchDirectory();
   /// What the program starts with before any object loads a texture (the sun, particles and
   /// lightning do when they are added): a resource manager on the working directory, unless there
   /// is one (names that pass then load nothing when no content tree is open), and the texture
   /// manager, which without a GL context keeps bitmaps only.
   void initTextures();
   /// enterScratchDirectory, then what running scripts needs: the script engine and the object system.
   void initScriptRuns();
   /// Starts the object system again, so that the objects one input made do not pile up.
   void endScriptRun();

   /// Runs the line-table queries of a block that was accepted by the compiled-script reader and
   /// checks that setting and clearing every breakpoint gives the code back unchanged.
   void probeLoadedBlock(CodeBlock& block);

   /// 10.0.0.<last>, port 28000: the sources of the datagram targets.
   NetAddress sourceAddress(uint8_t last);
   /// The next datagram of an input that lists them (a control byte, a length byte, the bytes):
   /// fills the event's data and size and returns the control byte through `control`; false at
   /// the end or at a length that runs past the input.
   bool nextDatagram(const uint8_t* data, size_t size, size_t& at, uint8_t& control, PacketEvent& event);

   /// A target's own check failed: prints why and aborts, which both libFuzzer and the replay
   /// program report as a crash.
   [[noreturn]] void fail(const char* why);
}
