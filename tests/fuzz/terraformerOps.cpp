// Fuzz target of the terraformer driven by bytes: any register numbers, sizes, factors and curves through every operation; registers keep their size, nothing reads outside them.
#include <cstring>
#include <memory>

#include "dgl/gBitmap.h"
#include "editor/terraformer.h"
#include "fuzzSupport.h"
#include "gui/editor/guiFilterCtrl.h"

namespace
{
   /// Reads the input front to back; zeros past its end.
   struct TerraformerOpReader
   {
      // Borrowed from the caller, not copied, so a reader must not outlive the input it was built
      // on.
      const uint8_t* data;
      size_t size, at = 0;

      // The position stops at the size and never passes it, so reads beyond the end can go on for
      // ever and the caller's test of it still ends the loop.
      U8 byte() { return at < size ? data[at++] : 0; }
      S32 int32()
      {
         // Lowest byte first: 01 02 00 00 gives 513. Built unsigned, so that a high top byte
         // shifts without signed overflow and simply comes out negative.
         U32 v = 0;
         for (U32 i = 0; i < 4; i++)
            v |= U32(byte()) << (8 * i);
         return S32(v);
      }
      /// A register number: mostly small, sometimes any integer.
      S32 reg()
      {
         // 0..239 gives registers 0..11, few enough that operations often meet data an earlier one
         // left; 240..255 takes four more bytes as the number, which may be negative or huge.
         const U8 b = byte();
         return b < 240 ? S32(b % 12) : int32();
      }
      F32 real()
      {
         // Kinds 0..199 give -4.0 to 3.96 in steps of 0.04, so 150 is 2.0; the rest take four more
         // bytes as raw float bits. Past the end of the input the kind is 0, hence -4.0.
         const U8 kind = byte();
         if (kind < 200)
            return F32(S32(kind) - 100) / 25.0f;
         const U32 bits = U32(int32());
         F32 v;
         std::memcpy(&v, &bits, sizeof(v)); // any float: infinities and NaN too
         return v;
      }
      // 0..3: zero passes is a case of its own, and the low top keeps the repeated operations
      // short.
      S32 passes() { return byte() % 4; }
      Filter curve()
      {
         Filter f;
         // 0 to 5 points, so the operations also get an empty curve.
         const U32 count = byte() % 6;
         for (U32 i = 0; i < count; i++)
            f.push_back(real());
         return f;
      }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 4096)
      return 0;
   // Built anew for each input, so no register carries over and a failing input does not depend on
   // those run before it.
   std::unique_ptr<Terraformer> former(new Terraformer);
   former->setTerrainInfo(16, 8, 100, 300, 0.25f);
   TerraformerOpReader in{ data, size };
   // One table serves blend and both fractals, so each may get any of the words, in any of these
   // spellings.
   static const char* const Words[] = { "add", "SUBTRACT", "max", "Min", "multiply", "Very High", "low", "x" };
   // Each step takes at least its operation byte. An operation that runs out of input midway still
   // runs, its remaining bytes read as zero.
   for (U32 step = 0; step < 64 && in.at < size; step++)
   {
      switch (in.byte() % 24)
      {
         case 0:
         {
            // Any size: refused ones leave everything as it was; accepted ones (rounded up to a power
            // of two) are kept small here.
            const S32 blockSize = in.byte() < 128 ? S32(16u << (in.byte() % 3)) : in.int32();
            // Only 65 up to the maximum is skipped; zero, negative and oversized values still go
            // through, to be refused.
            const bool large = blockSize > 64 && blockSize <= S32(Terraformer::MaxBlockSize);
            if (!large)
               former->setTerrainInfo(blockSize, in.real(), in.real(), in.real(), in.real());
            break;
         }
         case 1:
            former->setShift(Point2F(in.real(), in.real()));
            break;
         case 2:
            former->fill(in.reg(), in.real());
            break;
         case 3:
            former->scale(in.reg(), in.reg(), in.real(), in.real());
            break;
         case 4:
            former->smooth(in.reg(), in.reg(), in.real(), in.passes());
            break;
         case 5:
            former->smoothWater(in.reg(), in.reg(), in.real(), in.passes());
            break;
         case 6:
            former->smoothRidges(in.reg(), in.reg(), in.real(), in.passes());
            break;
         case 7:
            former->filter(in.reg(), in.reg(), in.curve());
            break;
         case 8:
            former->blend(in.reg(), in.reg(), in.reg(), in.real(), Words[in.byte() % 8]);
            break;
         case 9:
            former->turbulence(in.reg(), in.reg(), in.real(), in.real());
            break;
         case 10:
            former->canyon(in.reg(), in.int32(), in.real(), in.int32());
            break;
         case 11:
            former->sinus(in.reg(), in.curve(), in.int32());
            break;
         case 12:
            former->erodeThermal(in.reg(), in.reg(), in.real(), in.real(), in.passes());
            break;
         case 13:
            former->erodeHydraulic(in.reg(), in.reg(), in.passes());
            break;
         case 14:
            former->fBm(in.reg(), in.int32(), in.real(), Words[in.byte() % 8], in.int32());
            break;
         case 15:
            former->rigidMultiFractal(in.reg(), in.int32(), in.real(), Words[in.byte() % 8], in.int32());
            break;
         case 16:
            former->maskFBm(in.reg(), in.int32(), in.real(), in.int32(), in.curve(), in.byte() & 1, in.reg());
            break;
         case 17:
            former->maskHeight(in.reg(), in.reg(), in.curve(), in.byte() & 1, in.reg());
            break;
         case 18:
            former->maskSlope(in.reg(), in.reg(), in.curve(), in.byte() & 1, in.reg());
            break;
         case 19:
            former->maskWater(in.reg(), in.reg(), in.byte() & 1, in.reg());
            break;
         case 20:
         {
            char list[64];
            std::snprintf(list, sizeof(list), "%d %d %d", in.reg(), in.reg(), in.reg());
            // Cuts the list anywhere, even to nothing: "3 7 11" cut at 3 leaves "3 7". A cut past
            // the text's end changes nothing and stays inside the array.
            list[in.byte() % 12] = '\0';
            former->mergeMasks(list, in.reg());
            break;
         }
         case 21:
         {
            // The caller owns the returned bitmaps; both are freed at the end of this case.
            std::unique_ptr<GBitmap> scaled(former->getScaledColorBitmap(in.reg()));
            std::unique_ptr<GBitmap> grey(former->getGreyscaleBitmap(in.reg()));
            break;
         }
         case 22:
         {
            // Many registers at once, each a whole register.
            const S32 base = in.int32();
            // The sum is unsigned so that a base near the top wraps to negative numbers instead of
            // overflowing. The size is asked for each time, as case 0 may have changed it.
            for (S32 i = 0; i < 40; i++)
               if (former->getRegister(S32(U32(base) + U32(i)))->count() !=
                   size_t(former->getBlockSize()) * former->getBlockSize())
                  FuzzSupport::fail("a register of another size");
            break;
         }
         // Only 23 lands here. The results are not looked at; the call itself is what is tried.
         default:
         {
            F32 min, max;
            former->getMinMax(in.reg(), min, max);
            break;
         }
      }
   }
   return 0;
}
