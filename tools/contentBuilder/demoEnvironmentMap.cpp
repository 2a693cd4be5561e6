// The environment map written as a BMP by hand, the engine having no BMP writer.
//
// | field | bytes | value |
// |---|---|---|
// | magic | 2 | "BM" |
// | file size | 4 | 54 + rows |
// | reserved | 4 | 0 |
// | pixel offset | 4 | 54 |
// | header size | 4 | 40 |
// | width, height | 4 + 4 | 64, 64 (rows bottom-up) |
// | planes, bits | 2 + 2 | 1, 24 |
// | compression, image size | 4 + 4 | 0, rows |
// | resolution x, y | 4 + 4 | 2835 |
// | colours used, important | 4 + 4 | 0 |
// | pixels | 64 x 64 x 3 | blue, green, red |
#include "demoEnvironmentMap.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
   void put16(std::vector<unsigned char>& out, unsigned v)
   {
      out.push_back(v & 0xFF);
      out.push_back((v >> 8) & 0xFF);
   }
   void put32(std::vector<unsigned char>& out, unsigned v)
   {
      put16(out, v & 0xFFFF);
      put16(out, v >> 16);
   }
}

bool DemoEnvironmentMap::write(const char* directory)
{
   constexpr unsigned Size = 64;
   constexpr unsigned Pixels = Size * Size * 3; // 192-byte rows need no padding
   std::vector<unsigned char> out;
   out.push_back('B');
   out.push_back('M');
   put32(out, 54 + Pixels);
   put32(out, 0);
   put32(out, 54);
   put32(out, 40);
   put32(out, Size);
   put32(out, Size);
   put16(out, 1);
   put16(out, 24);
   put32(out, 0);
   put32(out, Pixels);
   put32(out, 2835);
   put32(out, 2835);
   put32(out, 0);
   put32(out, 0);
   // Bottom-up rows: brown ground below, a horizon glow, blue sky above.
   for (unsigned y = 0; y < Size; y++)
      for (unsigned x = 0; x < Size; x++)
      {
         const unsigned t = y * 255 / (Size - 1);
         const bool sky = y >= Size / 2;
         const unsigned red = sky ? 200 - t / 2 : 90 + t / 4;
         const unsigned green = sky ? 210 - t / 3 : 70 + t / 4;
         const unsigned blue = sky ? 255 - (255 - t) / 8 : 40 + t / 4;
         out.push_back((unsigned char)blue);
         out.push_back((unsigned char)green);
         out.push_back((unsigned char)red);
      }
   const std::string path = std::string(directory) + "/emap.bmp";
   std::FILE* file = std::fopen(path.c_str(), "wb");
   if (!file)
      return false;
   const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
   return std::fclose(file) == 0 && ok;
}
