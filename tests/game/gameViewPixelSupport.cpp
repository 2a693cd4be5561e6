// The game pixel tests' shared sun: its class is defined once for the whole test program.
#include "gameViewPixelSupport.h"

namespace GameViewPixel
{
   IMPLEMENT_CONOBJECT(PixelSun);
}
