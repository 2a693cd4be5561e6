// The script benchmarks' program: the game as `kavrel` runs it, with the one clock the programs read.
#include "console/core/console.h"
#include "platform/gameInterface.h"
#include "platform/platformTimer.h"

ConsoleFunction(getProcessorTime, S32, 1, 1,
                "Return the processor time the program has used, in milliseconds (every thread).")
{
   return S32(Platform::getProcessorMilliseconds());
}

int main(int argc, char** argv)
{
   return Game->main(argc, const_cast<const char**>(argv));
}
