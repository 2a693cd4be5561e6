// StripCache: triangle strips of one vertex array batched into few draw calls.
#pragma once

#include "math/color.h"
#include "platform/types.h"

/// Collects strips whose vertices follow one another in the bound vertex array and draws them
/// together, each in its own colour, with the range locked when compiled vertex arrays are usable.
class StripCache
{
public:
   static constexpr U32 MaxIndices = 1024;
   static constexpr U32 MaxStrips = 512;

   /// Strips of fewer than 3 vertices are ignored. A strip that can never fit (MaxIndices
   /// vertices or more) is drawn at once, after what is cached.
   void addStrip(U32 firstVertex, U32 count, const ColorI& color);
   /// Draws what is cached and empties the cache.
   void flush();

   U32 getIndexCount() const { return indexCount; }
   U32 getStripCount() const { return stripCount; }

private:
   /// Sets the colour and draws the strip's vertices straight from the array.
   static void drawDirect(U32 firstVertex, U32 count, const ColorI& color);

   U32 indices[MaxIndices];
   /// Where each strip starts in `indices`; flush stores the end of the last one after them
   /// (strips have 3 vertices at least, so there is always room).
   U32 stripStarts[MaxStrips];
   ColorI stripColors[MaxStrips];
   U32 indexCount = 0;
   U32 stripCount = 0;
};
