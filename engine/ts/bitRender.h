// BitRender: triangles filled into a square 1-bit mask (shape shadows), and the mask expanded to bytes.
//
// The mask is dim x dim bits, dim a multiple of 32, row-major: row y starts at word y * dim / 32,
// and pixel x of a row is bit (x & 31) of word (x >> 5). Points are already inside 0 .. dim - 1.
#pragma once

#include "math/point.h"
#include "platform/types.h"
#include "ts/tsMesh.h"

namespace BitRender
{
   /// Each primitive a triangle strip over indices[start .. start + elementCount - 1]; triangles
   /// turned away (by the strip's winding) and degenerate ones are skipped.
   void renderTriStrips(const TSMesh::Primitive* primitives, S32 count, const U16* indices, const Point2I* points,
                        S32 dim, U32* bits);
   /// Each primitive a list of triangles, three indices each.
   void renderTriLists(const TSMesh::Primitive* primitives, S32 count, const U16* indices, const Point2I* points,
                       S32 dim, U32* bits);
   /// 255 for a set pixel, else 0 (dim x dim bytes).
   void bitTo8Bit(const U32* bits, U8* out, S32 dim);
   /// A 3 x 3 filter: 0x33 for the pixel, 0x22 for each side neighbour, 0x11 for each diagonal; the
   /// first and last rows are 0, and the rows run on into each other at their ends.
   void bitTo8BitSmoothed(const U32* bits, U8* out, S32 dim);
}
