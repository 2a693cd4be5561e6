// The fonts tests see: the DejaVu faces through the tests' own fontconfig file, whatever the machine has.
#pragma once

#include <cstdlib>
#include <string>

/// Points fontconfig at tests/data/fonts/fonts.conf; call before the first font is made in the process.
inline void useTestFonts()
{
   setenv("FONTCONFIG_FILE", (std::string(KAVREL_TEST_DATA) + "/fonts/fonts.conf").c_str(), 1);
}
