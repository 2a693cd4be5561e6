// Fuzz target of the filter curve's text: any values, one text or several arguments, give a curve whose every value lies in 0..1.
#include <string>
#include <vector>

#include "fuzzSupport.h"
#include "gui/editor/guiFilterCtrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 0x10000)
      return 0;
   // Zero bytes split the input into arguments; one piece is the one-text form.
   std::vector<std::string> pieces(1);
   for (size_t i = 0; i < size; i++)
      if (data[i] == 0)
         pieces.emplace_back();
      else
         pieces.back() += char(data[i]);
   std::vector<const char*> argv;
   for (const std::string& piece : pieces)
      argv.push_back(piece.c_str());

   Filter curve;
   curve.set(S32(argv.size()), argv.data());
   for (S32 i = -2; i <= 34; i++)
   {
      const F32 v = curve.getValue(F32(i) / 32.0f);
      if (!(v >= 0.0f && v <= 1.0f))
         FuzzSupport::fail("a curve value outside 0..1");
   }
   for (F32 x : { __builtin_nanf(""), __builtin_inff(), -__builtin_inff(), 1e30f })
   {
      const F32 v = curve.getValue(x);
      if (!(v >= 0.0f && v <= 1.0f))
         FuzzSupport::fail("a curve value outside 0..1 at an odd x");
   }
   if (curve.size() > 1)
   {
      curve.identity();
      if (curve[0] != 0.0f || curve[curve.size() - 1] != 1.0f)
         FuzzSupport::fail("an identity not from 0 to 1");
   }
   return 0;
}
