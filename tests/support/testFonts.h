// The fonts tests see: the DejaVu faces through the tests' own fontconfig file, whatever the machine has.
#pragma once

#include <cstdlib>

/// Points fontconfig at tests/data/fonts/fonts.conf; call before the first font is made in the process.
inline void useTestFonts()
{
   setenv("FONTCONFIG_FILE", KAVREL_TEST_DATA "/fonts/fonts.conf", 1);
}
