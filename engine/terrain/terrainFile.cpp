// The ".ter" reader and writer and the grid build.
//
// File layout (little-endian):
//   field             width             meaning
//   version           U8                3 written; 0 to 2 read
//   heights           65536 x U16       index (y << 8) | x, 1/32 world units
//   material bytes    65536 x U8        bits 0-2 base material, bit 7 the square's flag bit
//   names             8 x (U8 n, n B)   material names; n = 0 is a free slot
//   alpha maps        65536 B each      versions 0, 2, 3: one per non-empty name, in name order
//                                       (a material whose map is missing or all zero is not saved)
//   texture script    U32 n, n B        version 3 only
//   heightfield script U32 n, n B       version 3 only
#include "terrain/terrainFile.h"

#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stream.h"
#include "platform/platformString.h"

namespace
{
   // Reports only a stream whose status has already changed, so it must run after the read it
   // checks. `what` names the part in the console message, and true means stop.
   bool readFailed(Stream& stream, const char* what)
   {
      if (stream.getStatus() == Stream::StreamOk)
         return false;
      Con::errorf("TerrainFile: the file ends inside the %s.", what);
      return true;
   }

   /// Reads a U32-counted script of any length the file holds; false for a truncated one.
   bool readScript(Stream& stream, char*& out, const char* what)
   {
      U32 length = 0;
      if (!stream.read(&length) || readFailed(stream, what))
         return false;
      if (length == 0)
         return true;
      // The claimed length is compared with what the stream still holds before the buffer is
      // allocated, so a damaged count ends in an error message instead of a huge allocation. The
      // limit also keeps `length + 1` from wrapping to 0.
      const U32 left = stream.getStreamSize() - stream.getPosition();
      if (length > left)
      {
         Con::errorf("TerrainFile: the %s claims %u bytes, %u are left.", what, length, left);
         return false;
      }
      // The buffer goes straight into the caller's slot, so a read that fails below leaks nothing:
      // the slot belongs to the TerrainFile, whose destructor frees it. The file stores no
      // terminator, hence the extra byte.
      out = new char[length + 1];
      if (!stream.read(length, out))
      {
         readFailed(stream, what);
         return false;
      }
      out[length] = 0;
      return true;
   }

   /// |plane height - sample|, truncated and clamped as the grid's U16 errors are.
   U32 distance(F32 planeHeight, F32 sample)
   {
      // The cap comes before the conversion because a float beyond the U32 range has no defined
      // integer value. A gap of 2.9 counts as 2.
      const F32 d = std::fabs(planeHeight - sample);
      return d >= 65535.0f ? 65535u : U32(d);
   }

   // Compares the sample at (mx, my) with the mean of its two end points, in raw height units. The
   // sum is made in S32, as two U16 heights can pass 65535, and the shift rounds down: ends 10 and
   // 13 give 11, so a sample of 14 has error 3.
   U32 midpointError(const TerrainFile& file, U32 px, U32 py, U32 qx, U32 qy, U32 mx, U32 my)
   {
      const S32 mid = (S32(file.height(px, py)) + S32(file.height(qx, qy))) >> 1;
      const S32 e = mid - S32(file.height(mx, my));
      return U32(e < 0 ? -e : e);
   }
}

TerrainFile::TerrainFile()
{
   std::memset(heightMap, 0, sizeof(heightMap));
   std::memset(baseMaterialMap, 0, sizeof(baseMaterialMap));
   std::memset(gridSquares, 0, sizeof(gridSquares));
   std::memset(chunkRecords, 0, sizeof(chunkRecords));
   std::memset(squareFlags, 0, sizeof(squareFlags));
   for (U32 i = 0; i < MaxMaterials; i++)
   {
      materialNames[i] = nullptr;
      alphaMaps[i] = nullptr;
   }
   // One array holds all levels, coarsest first: level 8 takes record 0, level 7 records 1 to 4,
   // and level 0 the last 65536, starting at record 21845. findSquare depends on these pointers,
   // so they are set before anything else can use the grid.
   GridSquare* level = gridSquares;
   for (S32 l = GridLevels - 1; l >= 0; l--)
   {
      gridLevels[l] = level;
      level += (BlockSize >> l) * (BlockSize >> l);
   }
}

TerrainFile::~TerrainFile()
{
   for (U32 i = 0; i < MaxMaterials; i++)
      delete[] alphaMaps[i];
   delete[] textureScript;
   delete[] heightfieldScript;
}

// Replaces the slot's text with a private copy, which the destructor frees. Null empties the slot,
// and the getters then answer with an empty string.
void TerrainFile::setScript(char*& slot, const char* text)
{
   delete[] slot;
   slot = nullptr;
   if (!text)
      return;
   const U32 length = Str::length(text);
   slot = new char[length + 1];
   std::memcpy(slot, text, length + 1);
}

// The scan stops at the first non-zero point, so only an unused map costs the full 65536 steps.
// write uses the answer to decide whether a name is kept.
bool TerrainFile::hasCoverage(U32 slot) const
{
   const U8* map = alphaMaps[slot];
   if (!map)
      return false;
   for (U32 i = 0; i < SquareCount; i++)
      if (map[i])
         return true;
   return false;
}

// An existing map is returned with its contents untouched, so calling this once per point, as the
// version 1 conversion does, clears nothing. The map stays owned by the TerrainFile.
U8* TerrainFile::ensureAlphaMap(U32 slot)
{
   AssertFatal(slot < MaxMaterials, "TerrainFile::ensureAlphaMap: no such slot");
   if (!alphaMaps[slot])
   {
      alphaMaps[slot] = new U8[SquareCount];
      std::memset(alphaMaps[slot], 0, SquareCount);
   }
   return alphaMaps[slot];
}

//------------------------------------------------------------------------------
// Reading and writing

TerrainFile* TerrainFile::read(Stream& stream)
{
   U8 version = 0;
   if (!stream.read(&version) || readFailed(stream, "version"))
      return nullptr;
   if (version > FileVersion)
      return nullptr;
   // An older version is only reported. Loading goes on, and the next save writes the current
   // version.
   if (version != FileVersion)
   {
      static const char* const stars = " ****************************************************";
      for (U32 i = 0; i < 3; i++)
         Con::errorf("%s", stars);
      Con::errorf(" PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!");
      for (U32 i = 0; i < 3; i++)
         Con::errorf("%s", stars);
   }

   TerrainFile* file = new TerrainFile;
   // `ok` chains the steps: after the first failure no later step reads from the stream, and the
   // half-filled object is deleted at the end.
   bool ok = stream.read(sizeof(file->heightMap), file->heightMap) && !readFailed(stream, "heights");
   // The file is little-endian, as is every target this engine builds for.
   static U8 materials[SquareCount];
   ok = ok && stream.read(SquareCount, materials) && !readFailed(stream, "material bytes");
   if (ok)
      for (U32 i = 0; i < SquareCount; i++)
      {
         // Only the low three bits and the flag bit are taken from the byte. The empty bit is
         // never set here, so the grid built at the end of this function sees no empty squares.
         file->baseMaterialMap[i] = materials[i] & 7;
         file->squareFlags[i] = materials[i] & FileFlag;
      }

   // Names are packed to the front in the order read; free slots go to the end.
   U32 named = 0;
   // Packing keeps names and alpha maps in step, since the file has maps only for non-empty names.
   // With the names "grass", "", "rock", rock moves to slot 1 and the second map read is its own.
   for (U32 i = 0; ok && i < MaxMaterials; i++)
   {
      // The count in front of a name is one byte, so 255 characters and the terminator fill this
      // buffer exactly.
      char name[256];
      stream.readString(name);
      if (readFailed(stream, "material names"))
         ok = false;
      else if (name[0])
         file->materialNames[named++] = gStringTable->insert(name, true);
   }

   // Version 1 stores no alpha maps, so they are made from the base materials: a point with
   // material 3 gets 255 in map 3 and stays 0 in any other map that exists.
   if (ok && version == 1)
   {
      for (U32 i = 0; i < SquareCount; i++)
      {
         const U8 material = file->baseMaterialMap[i];
         file->ensureAlphaMap(material)[i] = 255;
      }
   }
   else
      for (U32 i = 0; ok && i < named; i++)
         ok = stream.read(SquareCount, file->ensureAlphaMap(i)) && !readFailed(stream, "alpha maps");

   // The two scripts follow each other without markers, so they must be read in the order write
   // puts them out. Older versions end before them, and their slots stay null.
   if (ok && version == 3)
      ok = readScript(stream, file->textureScript, "texture script") &&
           readScript(stream, file->heightfieldScript, "heightfield script");
   // The destructor also frees the alpha maps and scripts read so far, so a failure at any step
   // needs no cleanup of its own.
   if (!ok)
   {
      delete file;
      return nullptr;
   }
   // The file holds no grid records. They are derived here, once heights, flags and alpha maps are
   // all in place, because the build reads all three.
   file->buildGridMap();
   return file;
}

bool TerrainFile::write(Stream& stream)
{
   // The cast picks the one-byte write. The constant itself is a U32 and would take four bytes,
   // shifting everything after it.
   stream.write(U8(FileVersion));
   stream.write(sizeof(heightMap), heightMap);
   static U8 materials[SquareCount];
   for (U32 i = 0; i < SquareCount; i++)
      materials[i] = U8((squareFlags[i] & FileFlag) | baseMaterialMap[i]);
   stream.write(SquareCount, materials);
   // A material that covers no point is dropped, here and in memory; its map stays allocated.
   for (U32 i = 0; i < MaxMaterials; i++)
   {
      // The name must be cleared before it is written, because the map loop below tests the same
      // names. Any slot still named there has passed hasCoverage, so its map pointer is not null.
      if (materialNames[i] && materialNames[i][0] && !hasCoverage(i))
         materialNames[i] = nullptr;
      // A free slot is written as an empty name, keeping the count of eight that read expects.
      stream.writeString(materialNames[i] ? materialNames[i] : "", 255);
   }
   for (U32 i = 0; i < MaxMaterials; i++)
      if (materialNames[i] && materialNames[i][0])
         stream.write(SquareCount, alphaMaps[i]);
   // Both counts are written even when a script is null or empty, as readScript expects a count
   // for each. The terminator is left out and added again on reading.
   for (const char* script : { textureScript, heightfieldScript })
   {
      const U32 length = script ? Str::length(script) : 0;
      stream.write(length);
      if (length)
         stream.write(length, script);
   }
   // The single writes go unchecked; the stream's status after the last one decides the result for
   // all of them.
   return stream.getStatus() == Stream::StreamOk;
}

bool TerrainFile::save(const char* fileName)
{
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, fileName))
      return false;
   // A server may be sending the old file: the new one replaces it whole, and only when all of it
   // was written.
   if (!write(stream))
   {
      stream.discard();
      return false;
   }
   return stream.commit();
}

void TerrainFile::withExtension(const char* name, char* out, U32 size)
{
   const char* dot = Str::findLastChar(name, '.');
   // Only the part from the last dot counts: "hill.TER" stays as it is, "hill" becomes "hill.ter"
   // and "hill.old" becomes "hill.old.ter".
   const bool hasExtension = dot && Str::compareNoCase(dot, ".ter") == 0;
   Str::format(out, size, "%s%s", name, hasExtension ? "" : ".ter");
}

ResourceInstance* constructTerrainFile(Stream* stream)
{
   return TerrainFile::read(*stream);
}

// Needs the resource manager to exist already, so it belongs after that manager's start-up.
void installTerrainResource()
{
   AssertFatal(gResourceManager, "installTerrainResource: no resource manager");
   gResourceManager->registerExtension(".ter", constructTerrainFile);
}

//------------------------------------------------------------------------------
// The grid

void TerrainFile::updateChunk(U32 cx, U32 cy)
{
   const U32 x0 = cx * 4, y0 = cy * 4;
   ChunkRecord& chunk = chunkRecords[cy * 64 + cx];
   U32 error = 0;
   // First stage: the midpoints of all edges two squares long, on rows and columns 0, 2 and 4 of
   // the chunk. These are the points lost when every second one is skipped.
   for (U32 k = 0; k <= 4; k += 2)
   {
      for (U32 s = 0; s <= 2; s += 2)
      {
         error = std::max(error, midpointError(*this, x0 + s, y0 + k, x0 + s + 2, y0 + k, x0 + s + 1, y0 + k));
         error = std::max(error, midpointError(*this, x0 + k, y0 + s, x0 + k, y0 + s + 2, x0 + k, y0 + s + 1));
      }
   }
   chunk.midpointError[0] = U16(std::min(error, 65535u));
   // Second stage: the centre of each 2 x 2 cell, measured against both diagonals, so the bound
   // holds whichever way the cell is cut.
   for (U32 qy = y0; qy <= y0 + 2; qy += 2)
      for (U32 qx = x0; qx <= x0 + 2; qx += 2)
      {
         error = std::max(error, midpointError(*this, qx, qy, qx + 2, qy + 2, qx + 1, qy + 1));
         error = std::max(error, midpointError(*this, qx + 2, qy, qx, qy + 2, qx + 1, qy + 1));
      }
   chunk.midpointError[1] = U16(std::min(error, 65535u));
   // Third stage: the midpoints of the chunk's four outer edges, each four squares long.
   error = std::max(error, midpointError(*this, x0, y0, x0 + 4, y0, x0 + 2, y0));
   error = std::max(error, midpointError(*this, x0, y0 + 4, x0 + 4, y0 + 4, x0 + 2, y0 + 4));
   error = std::max(error, midpointError(*this, x0, y0, x0, y0 + 4, x0, y0 + 2));
   error = std::max(error, midpointError(*this, x0 + 4, y0, x0 + 4, y0 + 4, x0 + 4, y0 + 2));
   chunk.midpointError[2] = U16(std::min(error, 65535u));
   // Row 2, column 1 sets bit 9, which is 0x200; a chunk with every square empty has 0xFFFF.
   U16 mask = 0;
   for (U32 row = 0; row < 4; row++)
      for (U32 column = 0; column < 4; column++)
         if (isEmpty(x0 + column, y0 + row))
            mask |= U16(1 << (4 * row + column));
   chunk.emptyMask = mask;
}

// Rebuilds all derived records from the heights, empty bits and alpha maps. Levels run from
// coarsest to finest because a square consults its parent's diagonal and may raise its parent's
// deviation, so the parent has to be filled in first.
void TerrainFile::buildGridMap()
{
   for (U32 cy = 0; cy < 64; cy++)
      for (U32 cx = 0; cx < 64; cx++)
         updateChunk(cx, cy);

   for (S32 level = GridLevels - 1; level >= 0; level--)
   {
      const U32 s = 1 << level;
      const U32 n = BlockSize / s;
      const F32 fs = F32(s);
      for (U32 X = 0; X < n; X++)
         for (U32 Y = 0; Y < n; Y++)
         {
            const U32 x0 = X * s, y0 = Y * s;
            // A, B, C and D go round the square from (x0, y0), with B one side along y and D one
            // side along x. At level 8 all four wrap to point (0, 0), so the planes there are flat
            // at that height.
            const F32 A = height(x0, y0), B = height(x0, y0 + s), C = height(x0 + s, y0 + s), D = height(x0 + s, y0);
            U16 minH = 0xFFFF, maxH = 0;
            bool allEmpty = true, someEmpty = false;
            U32 errMain = 0, errAnti = 0;
            // The loops include the far edges, so the height bounds cover every point the square's
            // triangles touch, including those shared with neighbours.
            for (U32 i = 0; i <= s; i++)
               for (U32 j = 0; j <= s; j++)
               {
                  const U16 h = height(x0 + i, y0 + j);
                  minH = std::min(minH, h);
                  maxH = std::max(maxH, h);
                  // A point stands for the square on its high side, so the far edge points belong
                  // to neighbouring squares and do not count towards the empty flags.
                  if (i < s && j < s)
                  {
                     if (isEmpty(x0 + i, y0 + j))
                        someEmpty = true;
                     else
                        allEmpty = false;
                  }
                  const F32 fi = F32(i), fj = F32(j), fh = F32(h);
                  // p1 and p2 are the planes of the two triangles meeting on the A-C diagonal, p3
                  // and p4 those meeting on B-D. With s = 2, A = B = 0 and C = D = 8, p2 at i = 1,
                  // j = 0 is 4, so a sample of 7 there has error 3.
                  const F32 p1 = A + fj * (B - A) / fs + fi * (C - B) / fs;
                  const F32 p2 = A + fi * (D - A) / fs + fj * (C - D) / fs;
                  const F32 p3 = A + fi * (D - A) / fs + fj * (B - A) / fs;
                  const F32 p4 = C + (fi - fs) * (C - B) / fs + (fj - fs) * (C - D) / fs;
                  // Each point is measured against the triangle it lies in. On the diagonal itself
                  // both planes apply and the larger distance is kept.
                  U32 e = i < j   ? distance(p1, fh)
                          : i > j ? distance(p2, fh)
                                  : std::max(distance(p1, fh), distance(p2, fh));
                  errMain = std::max(errMain, e);
                  e = i + j < s   ? distance(p3, fh)
                      : i + j > s ? distance(p4, fh)
                                  : std::max(distance(p3, fh), distance(p4, fh));
                  errAnti = std::max(errAnti, e);
               }
            // The same row-by-row index as findSquare, written in cells of this level instead of
            // points.
            GridSquare& square = gridLevels[level][(Y << (BlockShift - level)) + X];
            square.minHeight = minH;
            square.maxHeight = maxH;
            // This assignment wipes the whole flag word, material bits included, which is why
            // buildMaterialFlags has to run after the loops.
            square.flags = U16((allEmpty ? GridSquare::AllEmpty : 0) | (someEmpty ? GridSquare::SomeEmpty : 0));
            const bool byDefault = ((X + Y) & 1) == 0;
            bool split = byDefault;
            GridSquare* parent = level < S32(GridLevels) - 1 ? findSquare(level + 1, x0, y0) : nullptr;
            // Levels 4 and up take the diagonal that fits better, a tie going to B-D. Levels 1 to
            // 3 keep the checkerboard pattern when it agrees with the parent and go by fit when it
            // does not. Level 0 always keeps the pattern. Level 8 has no parent, and the first
            // test spares it the null pointer.
            if (level >= 4 || (level >= 1 && byDefault != ((parent->flags & GridSquare::DiagonalSplit) != 0)))
               split = errMain < errAnti;
            if (split)
               square.flags |= GridSquare::DiagonalSplit;
            square.deviation = U16(split ? errMain : errAnti);
            // A parent ends with a deviation no smaller than the one each of its four children got
            // from its own fit.
            if (parent && parent->deviation < square.deviation)
               parent->deviation = square.deviation;
         }
   }
   buildMaterialFlags();
}

// Needs only the alpha maps and touches only the material bits, so it can run alone after
// painting: the diagonal and empty flags survive.
void TerrainFile::buildMaterialFlags()
{
   for (U32 y = 0; y < BlockSize; y++)
      for (U32 x = 0; x < BlockSize; x++)
      {
         GridSquare* square = findSquare(0, x, y);
         square->flags &= U16(~GridSquare::MaterialMask);
         // A material counts when any of the square's four corners has some of it. The sum is made
         // in U32, so four corners of 255 give 1020 instead of wrapping. Material 7 sets 0x400.
         for (U32 i = 0; i < MaxMaterials; i++)
            if (alphaMaps[i] &&
                U32(alpha(i, x, y)) + alpha(i, x + 1, y) + alpha(i, x, y + 1) + alpha(i, x + 1, y + 1) > 0)
               square->flags |= U16(0x8 << i);
      }
   // Runs after the level 0 pass is complete, as each level 1 square takes the union of its four
   // children's bits; k counts them with x in bit 0 and y in bit 1.
   for (U32 y = 0; y < BlockSize; y += 2)
      for (U32 x = 0; x < BlockSize; x += 2)
      {
         GridSquare* square = findSquare(1, x, y);
         square->flags &= U16(~GridSquare::MaterialMask);
         for (U32 k = 0; k < 4; k++)
            square->flags |= findSquare(0, x + (k & 1), y + (k >> 1))->flags & GridSquare::MaterialMask;
      }
}

//------------------------------------------------------------------------------

TerrainFile* TerrainFile::makeTestTerrain(S32 nameCount, const char* const* names)
{
   TerrainFile* file = new TerrainFile;
   // A single name is not used: the slot is called "Default" unless at least two are given. Names
   // beyond the eighth are ignored.
   if (nameCount < 2)
      file->materialNames[0] = gStringTable->insert("Default");
   else
      for (S32 i = 0; i < nameCount && i < S32(MaxMaterials); i++)
      {
         const char* dot = Str::findLastChar(names[i], '.');
         const U32 length = dot ? U32(dot - names[i]) : Str::length(names[i]);
         file->materialNames[i] = gStringTable->insertn(names[i], length);
      }
   for (U32 y = 0; y < BlockSize; y++)
      for (U32 x = 0; x < BlockSize; x++)
      {
         // Distances are taken to the middle of each 128-square tile. At (64, 64) d is 0 and the
         // height 20000; at (96, 64) d is 0.5 and the height 0.25 * 20000 = 5000, or 156.25 world
         // units. From 64 squares out it is 0.
         const F32 dx = F32(64 - S32(x & 127)), dy = F32(64 - S32(y & 127));
         const F32 d = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 64.0f);
         file->heightMap[index(x, y)] = U16((1.0f - d) * (1.0f - d) * 20000.0f);
      }
   // No alpha maps: a save drops the names, so the written file holds the heights alone.
   file->buildGridMap();
   return file;
}

// The names start at argv[2], so ten arguments carry eight of them, one for each material slot.
// The terrain belongs to this function, which deletes it after the save.
ConsoleFunction(makeTestTerrain, void, 2, 10,
                "(string fileName, ...) - makes a test terrain file - arguments after the fileName are the names of "
                "the initial terrain materials.")
{
   char fileName[1024];
   TerrainFile::withExtension(argv[1], fileName, sizeof(fileName));
   TerrainFile* file = TerrainFile::makeTestTerrain(argc - 2, argv + 2);
   file->save(fileName);
   delete file;
}
