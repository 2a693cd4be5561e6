// The engine's fixed-width scalar types, text unit types and small helpers shared by every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int8_t   S8;
typedef std::uint8_t  U8;
typedef std::int16_t  S16;
typedef std::uint16_t U16;
typedef std::int32_t  S32;
typedef std::uint32_t U32;
typedef std::int64_t  S64;
typedef std::uint64_t U64;
typedef float         F32;
typedef double        F64;

// Text units: UTF-8 bytes, UTF-16 units (char16_t: wchar_t is 32 bits here), code points.
typedef char     UTF8;
typedef char16_t UTF16;
typedef char32_t UTF32;

// An interned string: two names are the same name exactly when their entries are the same pointer.
typedef const char* StringTableEntry;

constexpr S8  S8_MIN  = INT8_MIN;
constexpr S8  S8_MAX  = INT8_MAX;
constexpr U8  U8_MAX  = UINT8_MAX;
constexpr S16 S16_MIN = INT16_MIN;
constexpr S16 S16_MAX = INT16_MAX;
constexpr U16 U16_MAX = UINT16_MAX;
constexpr S32 S32_MIN = INT32_MIN;
constexpr S32 S32_MAX = INT32_MAX;
constexpr U32 U32_MAX = UINT32_MAX;
constexpr F32 F32_MAX = 3.402823466e+38F;
constexpr F32 F32_MIN = 1.175494351e-38F;

constexpr U32 BIT(U32 n) { return U32(1) << n; }

// Build a four-character code as it lies in a little-endian file: 'A' is the first byte.
constexpr U32 makeFourCC(char a, char b, char c, char d)
{
   return U32(U8(a)) | (U32(U8(b)) << 8) | (U32(U8(c)) << 16) | (U32(U8(d)) << 24);
}

template <class T> constexpr T getMin(T a, T b) { return a < b ? a : b; }
template <class T> constexpr T getMax(T a, T b) { return a > b ? a : b; }

#define KAVREL_ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))
