// Where the tests find their data and leave their files. Only testPaths.cpp is compiled with the
// checkout's paths, so that every other test object is the same wherever the checkout lies and a
// compiler cache filled from one folder serves another. Every test and fuzz source sees this header.
#pragma once

namespace TestPaths
{
   /// tests/data of the checkout.
   const char* data();
   /// The build folder.
   const char* binaryDir();
}

#define KAVREL_TEST_DATA (TestPaths::data())
#define KAVREL_BINARY_DIR (TestPaths::binaryDir())
