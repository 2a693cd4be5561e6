/*
 * Hands out two paths fixed by macros at compile time.
 */
#include "support/testPaths.h"

const char* TestPaths::data()
{
   return KAVREL_CHECKOUT_TEST_DATA;
}

const char* TestPaths::binaryDir()
{
   return KAVREL_CHECKOUT_BINARY_DIR;
}
