// The game pixel tests' shared sun and detail probe: their classes are defined once for the whole test program.
#include "gameViewPixelSupport.h"

namespace GameViewPixel
{
   IMPLEMENT_CONOBJECT(PixelSun);
   IMPLEMENT_CONOBJECT(DetailStepProbe);
}
