// What the seed makers share: the seed files they write, little-endian words patched into them,
// what a writer puts into a memory stream, and the corpus folder named on the command line.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/memStream.h"
#include "platform/types.h"

namespace SeedFiles
{
   using Bytes = std::vector<U8>;

   /// Writes a seed, making its folder, and names it with its size.
   inline void write(const std::filesystem::path& path, const Bytes& bytes)
   {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
   }

   /// The little-endian word at `at`, which must lie within the bytes.
   inline U32 getU32(const Bytes& bytes, size_t at)
   {
      return U32(bytes[at]) | (U32(bytes[at + 1]) << 8) | (U32(bytes[at + 2]) << 16) | (U32(bytes[at + 3]) << 24);
   }

   /// Puts a little-endian word at `at`; nothing past the end.
   inline void putU32(Bytes& bytes, size_t at, U32 value)
   {
      if (at + 4 > bytes.size())
         return;
      for (U32 i = 0; i < 4; i++)
         bytes[at + i] = U8(value >> (i * 8));
   }

   /// What `writer` puts into a memory stream of `capacity` bytes.
   template <class Writer> Bytes bytesOf(Writer&& writer, size_t capacity)
   {
      Bytes bytes(capacity);
      MemStream out(U32(bytes.size()), bytes.data());
      writer(out);
      bytes.resize(out.getPosition());
      return bytes;
   }

   /// The corpus folder, the one argument; false, with the usage printed, without it.
   inline bool corpusArgument(int argc, char** argv, std::filesystem::path& corpus)
   {
      if (argc != 2)
      {
         std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
         return false;
      }
      corpus = argv[1];
      return true;
   }
}
