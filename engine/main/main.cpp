// The program's entry: hands the arguments to the one game interface.
#include "platform/gameInterface.h"

int main(int argc, char** argv)
{
   return Game->main(argc, const_cast<const char**>(argv));
}
