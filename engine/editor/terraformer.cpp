// Raw height file (saveHeightField), no header, blockSize^2 entries, rows first:
//
//   field      width          meaning
//   height     U16 LE         trunc((value - min) * blockSize / (max - min) * 32), low 16 bits;
//                             0 everywhere when max = min
//
// Register images (saveGreyscale, loadGreyscale): blockSize square, 24-bit RGB, the first image row
// the register's last row.
#include "editor/terraformer.h"

#include "console/core/console.h"
#include "console/core/scriptFiles.h"
#include "core/fileStream.h"
#include "core/intMath.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/textureHandle.h"
#include "editor/guiTerrPreviewCtrl.h"
#include "fx/fxFoliageReplicator.h"
#include "fx/fxShapeReplicator.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/editor/guiFilterCtrl.h"
#include "platform/memoryHeap.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(Terraformer);

// Walks the client group and returns the first connection that is local. Group members of another
// type fail the cast and are skipped. Null when there is no group or no local client, so callers
// have to test the result.
GameConnection* Terraformer::localClientConnection()
{
   SimGroup* clients = Sim::getClientGroup();
   if (!clients)
      return nullptr;
   for (SimObject* object : *clients)
   {
      GameConnection* connection = dynamic_cast<GameConnection*>(object);
      if (connection && connection->isLocalConnection())
         return connection;
   }
   return nullptr;
}

namespace
{
   /// The terrain block named "Terrain", or null.
   TerrainBlock* findTerrain()
   {
      return dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   }

   // What the local client controls at the moment, which need not be a dedicated camera. Every
   // caller handles null.
   SceneObject* cameraObject()
   {
      GameConnection* connection = Terraformer::localClientConnection();
      if (!connection)
         return nullptr;
      return connection->getControlObject();
   }

   /// The camera to `to`, kept at least 2 units over the terrain (10 when it was lower); over an
   /// empty square, which reports no height, the asked z stands.
   void moveCamera(SceneObject* camera, Point3F to)
   {
      // Set only when getHeight succeeds; the && keeps it from being read otherwise. Over ground
      // at 100 an asked z of 101.5 becomes 110, while 102 stays 102.
      F32 height;
      if (TerrainBlock* block = findTerrain())
         if (block->getHeight(Point2F(to.x, to.y), &height) && to.z - height < 2.0f)
            to.z = height + 10.0f;
      // Only the position column is replaced, so the camera keeps its orientation.
      MatrixF transform = camera->getTransform();
      transform.setColumn(3, to);
      camera->setTransform(transform);
   }

   // One colour channel at position t of a ramp from 0 to `end`. The added half turns truncation
   // into rounding: end 255 at t = 0.5 gives 128.
   U8 rampChannel(F32 end, F32 t)
   {
      return Heightfield::toByte(end * t + 0.5f);
   }

   /// A script file name expanded into `buffer`; false when it cannot be.
   bool expandName(char* buffer, U32 size, const char* name)
   {
      return Con::expandScriptFilename(buffer, size, name);
   }

   /// A height file or picture written over a script, a mission or the preferences would break the
   /// game at its next start.
   bool refusesScriptName(const char* fileName, const char* caller)
   {
      // Expects the expanded name, since that is the path that will be opened. `caller` only
      // serves the console message.
      if (!Con::isScriptFileName(fileName))
         return false;
      Con::errorf("Terraformer::%s - refusing to write over the script file '%s'.", caller, fileName);
      return true;
   }
}

// Sizes are powers of two, so the next one above MaxBlockSize has twice its side. The first half
// proves that the largest register fits one request, the second that the next size would not;
// changing either limit alone can stop the build here.
static_assert(U64(Terraformer::MaxBlockSize) * Terraformer::MaxBlockSize * sizeof(F32) <= MemoryHeap::MaxRequest &&
                 U64(Terraformer::MaxBlockSize) * 2 * Terraformer::MaxBlockSize * 2 * sizeof(F32) >
                    MemoryHeap::MaxRequest,
              "MaxBlockSize is the largest register the memory manager can be asked for");

Terraformer::Terraformer() = default;
Terraformer::~Terraformer() = default;

// Sets the register size and the figures that turn register values into terrain heights. A refused
// size returns before anything is stored, leaving the earlier settings and registers as they were.
// The other four values are stored unchecked.
bool Terraformer::setTerrainInfo(S32 size, F32 tile, F32 low, F32 range, F32 water)
{
   const U32 rounded = nextPowerOfTwo(U32(size));
   // A register of no values (0 or a negative size) is indexed all the same, and a larger one's
   // allocation could only end the program.
   if (rounded == 0 || rounded > MaxBlockSize)
   {
      Con::errorf("Terraformer::setTerrainInfo - blockSize %d is outside 1 to %u.", size, MaxBlockSize);
      return false;
   }
   // The operations assume every register has the current size: a new size starts them afresh.
   if (rounded != blockSize)
   {
      // Frees the registers, so a Heightfield pointer obtained before a change of size must not be
      // used after it. A call that keeps the size keeps their contents too.
      registers.clear();
      scratch.clear();
   }
   blockSize = rounded;
   // At most blockSize - 1: every wrapped index stays in the register.
   mask = U32(size - 1);
   tileSize = tile;
   minHeight = low;
   heightRange = range;
   waterPercent = water;
   return true;
}

// Scrambles a number into a seed from 0 to 2147483647. The arithmetic is unsigned because it is
// meant to wrap, and the final mask clears the sign bit. The same t gives the same seed: t = 0
// gives 1376312589.
S32 Terraformer::generateSeed(U32 t)
{
   U32 n = t * 57u;
   n = (n << 13) ^ n;
   return S32((n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu);
}

// Looks a register up by its number and makes one of the current block size when there is none, so
// any number is valid, even a negative one, and asking for one creates it. The list holds
// pointers, so a field already handed out stays where it is when the list grows.
Heightfield* Terraformer::findOrMake(std::vector<std::unique_ptr<Heightfield>>& list, S32 n)
{
   for (const auto& field : list)
      if (field->registerNumber == n)
         return field.get();
   list.push_back(std::make_unique<Heightfield>(n, blockSize));
   return list.back().get();
}

Heightfield* Terraformer::getRegister(S32 n)
{
   return findOrMake(registers, n);
}

// Scratch fields live in a list of their own: scratch 0 and register 0 are different fields, and
// working storage cannot overwrite a script's register.
Heightfield* Terraformer::getScratch(S32 n)
{
   return findOrMake(scratch, n);
}

// The range is that of the stored values, not of terrain heights; copyToBlock maps one to the
// other.
bool Terraformer::getMinMax(S32 n, F32& min, F32& max)
{
   Heightfield* field = getRegister(n);
   if (!field)
      return false;
   field->getMinMax(min, max);
   return true;
}

// Creates the register if need be, so filling is also a way to prepare one.
bool Terraformer::fill(S32 n, F32 v)
{
   Heightfield* field = getRegister(n);
   if (field)
      field->fill(v);
   return field != nullptr;
}

//--- images ---------------------------------------------------------------------------------------

bool Terraformer::pictureFits() const
{
   // Asked with the same size and format that the picture functions then allocate, and before they
   // do so.
   if (GBitmap::canAllocate(blockSize, blockSize, RGB, false))
      return true;
   Con::errorf("Terraformer - a picture of %u x %u is past what a bitmap holds.", blockSize, blockSize);
   return false;
}

// Draws the register in colour, stretched to its own lowest and highest value: green above the
// water level, blue up to it, both darkening to black towards the bottom of their ramp. The caller
// owns the bitmap; null means that the picture would be too large.
GBitmap* Terraformer::getScaledColorBitmap(S32 n)
{
   if (!pictureFits())
      return nullptr;
   Heightfield* field = getRegister(n);
   if (!field)
      return nullptr;
   F32 min, max;
   field->getMinMax(min, max);
   const F32 s = Heightfield::inverseRange(min, max);
   GBitmap* bitmap = new GBitmap(blockSize, blockSize, false, RGB);
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
      {
         // 0 at the register's lowest value and 1 at its highest, which is the scale that
         // waterPercent is compared on.
         const F32 v = (field->at(x, y) - min) * s;
         // Register row 0 becomes the bottom row of the picture. loadGreyscaleBitmap mirrors the
         // rows the same way, so a saved picture loads the right way up.
         U8* pixel = bitmap->getAddress(x, blockSize - 1 - y);
         // With waterPercent 0.25, v = 0.5 gives (10, 128, 10), v = 0.25 gives the brightest blue
         // (20, 20, 255) and v = 0 gives black.
         if (v > waterPercent)
         {
            pixel[0] = rampChannel(20, v);
            pixel[1] = rampChannel(255, v);
            pixel[2] = rampChannel(20, v);
         }
         else if (waterPercent > 0.0f)
         {
            // The level above 0 is checked first because it divides here. At level 0 only the
            // lowest points get past the green branch, and they are painted white; a flat register
            // is then white throughout.
            const F32 t = v / waterPercent;
            pixel[0] = rampChannel(20, t);
            pixel[1] = rampChannel(20, t);
            pixel[2] = rampChannel(255, t);
         }
         else
            pixel[0] = pixel[1] = pixel[2] = 255;
      }
   return bitmap;
}

// Unlike the coloured picture, this one shows absolute values: 0 is black and 1 is white whatever
// the register's range, so a register of low values looks dark. The caller owns the result.
GBitmap* Terraformer::getGreyscaleBitmap(S32 n)
{
   if (!pictureFits())
      return nullptr;
   Heightfield* field = getRegister(n);
   if (!field)
      return nullptr;
   GBitmap* bitmap = new GBitmap(blockSize, blockSize, false, RGB);
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
      {
         const U8 grey = Heightfield::toByte(field->at(x, y) * 255.0f);
         U8* pixel = bitmap->getAddress(x, blockSize - 1 - y);
         pixel[0] = pixel[1] = pixel[2] = grey;
      }
   return bitmap;
}

// Writes the coloured picture from getScaledColorBitmap as a PNG. Heights are stretched to the
// register's range on the way, so the file does not record the original minimum and maximum.
bool Terraformer::saveGreyscale(S32 n, const char* name)
{
   char fileName[1024];
   if (!expandName(fileName, sizeof(fileName), name) || refusesScriptName(fileName, "saveGreyscale"))
      return false;
   // Owned here, so the bitmap is freed on every return below.
   std::unique_ptr<GBitmap> bitmap(getScaledColorBitmap(n));
   if (!bitmap)
      return false;
   FileStream stream;
   // False when the file cannot be written: true there would report a lost save as done.
   if (!gResourceManager->openFileForWrite(stream, fileName))
      return false;
   const bool written = bitmap->writePNG(stream);
   stream.close();
   return written;
}

// Fills a register from a picture at least blockSize wide and high; of a larger one only the first
// blockSize columns and rows are read, without resampling. Three bytes per pixel are required
// because each pixel's three channels are read.
bool Terraformer::loadGreyscaleBitmap(S32 n, const GBitmap* bitmap, const char* fileName)
{
   if (!bitmap || bitmap->getWidth() < blockSize || bitmap->getHeight() < blockSize || bitmap->getBytesPerPixel() < 3)
      return false;
   Heightfield* field = getRegister(n);
   if (!field)
      return false;
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
      {
         // Bottom row first, matching the way pictures are written.
         const U8* pixel = bitmap->getAddress(x, blockSize - 1 - y);
         // The usual red, green and blue brightness weights, each divided by 256. They add up to
         // 1/256, so white (255, 255, 255) loads as about 0.996 and values stay below 1.
         field->at(x, y) =
            F32(pixel[0]) * 0.0011679687f + F32(pixel[1]) * 0.0022929688f + F32(pixel[2]) * 0.0004453125f;
      }
   return true;
}

bool Terraformer::loadGreyscale(S32 n, const char* name)
{
   char fileName[1024];
   if (!expandName(fileName, sizeof(fileName), name))
      return false;
   // The instance belongs to this function and goes when it returns; `bitmap` merely points into
   // it. A file of another kind fails the cast and yields false.
   std::unique_ptr<ResourceInstance> instance(gResourceManager->loadInstance(fileName));
   GBitmap* bitmap = dynamic_cast<GBitmap*>(instance.get());
   return bitmap && loadGreyscaleBitmap(n, bitmap, fileName);
}

// Writes the register in the raw layout described at the top of the file. The whole image is built
// in memory first, so the file is opened only once the data is complete.
bool Terraformer::saveHeightField(S32 n, const char* name)
{
   char fileName[1024];
   if (!expandName(fileName, sizeof(fileName), name) || refusesScriptName(fileName, "saveHeightField"))
      return false;
   Heightfield* field = getRegister(n);
   if (!field)
      return false;
   F32 min, max;
   field->getMinMax(min, max);
   // Together with the 32 below, a block size of 256 puts the register's top at 256 * 32 = 8192
   // and its middle at 4096. The scale grows with the block size, so readers need that size to
   // make sense of the numbers.
   const F32 scale = F32(blockSize) * Heightfield::inverseRange(min, max);
   std::vector<U8> bytes(size_t(blockSize) * blockSize * 2);
   size_t at = 0;
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
      {
         // Sampling starts at the shift: with shift (10, 0) the entry for x = 0 comes from column
         // 10.
         const U32 sx = Heightfield::wrapCoordinate(F32(x) + shift.x, mask);
         const U32 sy = Heightfield::wrapCoordinate(F32(y) + shift.y, mask);
         const F32 raw = (field->at(sx, sy) - min) * scale * 32.0f;
         // A NaN or infinite value (a register holding one) has no integer to truncate to: 0.
         const U16 v = std::fabs(raw) < 9.0e18f ? U16(U64(S64(raw))) : 0;
         // Split by hand so that the low byte comes first on any machine: 8192 (0x2000) is written
         // as 00 20.
         bytes[at++] = U8(v & 0xFF);
         bytes[at++] = U8(v >> 8);
      }
   FileStream stream;
   if (!gResourceManager->openFileForWrite(stream, fileName))
      return false;
   const bool written = stream.write(U32(bytes.size()), bytes.data());
   stream.close();
   return written;
}

//--- the terrain block ----------------------------------------------------------------------------

bool Terraformer::copyToBlock(S32 n, TerrainBlock* block)
{
   // The block needs a file behind it, since that is where heights can be stored; without one
   // nothing is changed.
   Heightfield* field = getRegister(n);
   if (!field || !block || !block->getFile())
      return false;
   F32 min, max;
   field->getMinMax(min, max);
   // Divided, not multiplied by a reciprocal: the register's top then lands on minHeight + heightRange.
   const F32 ratio = max > min ? heightRange / (max - min) : 0.0f;
   // Turns the shift from world units into terrain squares: a shift of 80 over squares of 8 moves
   // the sampling by 10.
   const F32 k = 1.0f / block->getSquareSize();
   // Runs over the block's squares, not the register's, so the whole block is written whatever the
   // block size; the wrapped coordinates keep the reads inside the register.
   for (U32 y = 0; y < TerrainBlockSize; y++)
      for (U32 x = 0; x < TerrainBlockSize; x++)
      {
         const U32 sx = Heightfield::wrapCoordinate(F32(x) + shift.x * k, mask);
         const U32 sy = Heightfield::wrapCoordinate(F32(y) + shift.y * k, mask);
         // With a register from 0 to 1, minHeight 50 and heightRange 200, a value of 0.5 lands at
         // 150. A flat register has ratio 0 and gives minHeight everywhere.
         const F32 height = ratio * (field->at(sx, sy) - min) + minHeight;
         // Only a NaN differs from itself; it is stored as height 0.
         block->setHeight(Point2I(S32(x), S32(y)), height == height ? height : 0.0f);
      }
   // Once, after the last height, so that the map is built from the finished ground.
   block->buildGridMap();
   return true;
}

// Puts a register onto the mission's terrain and brings what depends on the ground up to date. The
// heights have to be in place first, because the replicators, the lighting and the camera all work
// from the new surface.
bool Terraformer::setTerrain(S32 n)
{
   TerrainBlock* block = findTerrain();
   if (!block || !copyToBlock(n, block))
      return false;
   // The scattered shapes and sprites stood on the old ground: left there they would float or sink.
   fxShapeReplicator::rebuildAll();
   fxFoliageReplicator::rebuildAll();
   block->relight(ColorF(0.8f, 0.8f, 0.8f, 1.0f), ColorF(0.35f, 0.35f, 0.35f, 1.0f), Point3F(0.5f, 0.5f, -0.5f));
   if (SceneObject* camera = cameraObject())
   {
      // Asks for z = 0 and leaves the rest to moveCamera: over ground at 100 the camera ends at
      // 110, over ground at -50 it goes to 0. Its former height is not kept.
      const Point3F at = camera->getTransform().getPosition();
      moveCamera(camera, Point3F(at.x, at.y, 0.0f));
   }
   return true;
}

// Reads the current terrain into a register, the opposite direction to setTerrain, but without
// applying shift or rescaling to a range. Once the register exists, every failure leaves it
// zeroed, so later operations work on flat ground instead of old contents.
bool Terraformer::terrainData(S32 n)
{
   Heightfield* field = getRegister(n);
   if (!field)
      return false;
   // The loop below uses register coordinates directly as file coordinates, so the two sides must
   // be equal.
   if (blockSize != TerrainBlockSize)
   {
      Con::errorf("Terraformer::terrainData - invalid blocksize.");
      field->fill(0.0f);
      return false;
   }
   TerrainBlock* block = findTerrain();
   if (!block || !block->getFile())
   {
      Con::warnf("Terraformer::terrainData - TerrainBlock 'terrain' not found.");
      field->fill(0.0f);
      return false;
   }
   const TerrainFile* file = block->getFile();
   // The file counts heights in steps of 1/32: a stored 3200 becomes 100.
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
         field->at(x, y) = F32(file->height(x, y)) * 0.03125f;
   return true;
}

// Same as terrainData, but from a named terrain file, which need not be the one in use. It too
// leaves the register zeroed on failure.
bool Terraformer::terrainFile(S32 n, const char* name)
{
   Heightfield* field = getRegister(n);
   if (!field)
      return false;
   if (blockSize != TerrainBlockSize)
   {
      Con::errorf("Terraformer::terrainFile - invalid blocksize.");
      field->fill(0.0f);
      return false;
   }
   char fileName[1024];
   // A name that cannot be expanded is treated like a file that did not load: both end in the
   // error branch below.
   ResourceObject* entry =
      Con::expandScriptFilename(fileName, sizeof(fileName), name) ? gResourceManager->load(fileName) : nullptr;
   const TerrainFile* file = entry ? dynamic_cast<TerrainFile*>(entry->mInstance) : nullptr;
   if (!file)
   {
      // The resource may have loaded and merely be of another type; its lock has to be given back
      // in that case as well.
      if (entry)
         gResourceManager->unlock(entry);
      Con::errorf("Terraformer::terrainFile - invalid terrain file '%s'.", name);
      field->fill(0.0f);
      return false;
   }
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
         field->at(x, y) = F32(file->height(x, y)) * 0.03125f;
   // Released only after the copy, because `file` points into the locked resource.
   gResourceManager->unlock(entry);
   return true;
}

// Shows a register in a preview control, either coloured and stretched or in absolute grey. The
// control is looked up before the picture is made, so a wrong name costs no bitmap.
bool Terraformer::preview(const char* control, S32 n, bool scaled)
{
   GuiTerrPreviewCtrl* target = dynamic_cast<GuiTerrPreviewCtrl*>(Sim::findObject(control));
   if (!target)
      return false;
   GBitmap* bitmap = scaled ? getScaledColorBitmap(n) : getGreyscaleBitmap(n);
   if (!bitmap)
      return false;
   target->setBitmap(TextureHandle("tfImage", bitmap, false));
   return true;
}

//--- script interface -----------------------------------------------------------------------------

namespace
{
   /// A curve from the arguments from `first` on: one value each, or one text of values.
   Filter curveOf(S32 argc, const char** argv, S32 first)
   {
      Filter curve;
      // Here argc is the index just past the curve, not necessarily the command's own count.
      // Commands with further parameters after the curve pass a smaller number to keep those out
      // of it; with no argument left the curve stays as constructed.
      if (argc > first)
         curve.set(argc - first, argv + first);
      return curve;
   }

   S32 intArg(const char* text)
   {
      return Str::toInt(text);
   }

   F32 floatArg(const char* text)
   {
      return F32(Str::toFloat(text));
   }
}

// Script arguments start at argv[2], after the command and the object, so a count of 7 means five
// parameters. The result is dropped: a script learns of a refused size only from the console.
ConsoleMethod(Terraformer, setTerrainInfo, void, 7, 7,
              "(int blockSize, int tileSize, float minHeight, float heightRange, float waterPercent)")
{
   object->setTerrainInfo(intArg(argv[2]), floatArg(argv[3]), floatArg(argv[4]), floatArg(argv[5]), floatArg(argv[6]));
}

ConsoleMethod(Terraformer, setShift, void, 4, 4, "(int x, int y)")
{
   object->setShift(Point2F(floatArg(argv[2]), floatArg(argv[3])));
}

// Seeded from the clock in milliseconds, so two calls within the same millisecond return the same
// seed.
ConsoleMethod(Terraformer, generateSeed, S32, 2, 2, "")
{
   return Terraformer::generateSeed(Platform::getVirtualMilliseconds());
}

ConsoleMethod(Terraformer, saveGreyscale, bool, 4, 4, "(int register, string filename)")
{
   return object->saveGreyscale(intArg(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, loadGreyscale, bool, 4, 4, "(int register, string filename)")
{
   return object->loadGreyscale(intArg(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, saveHeightField, bool, 4, 4, "(int register, string filename)")
{
   return object->saveHeightField(intArg(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, setTerrain, bool, 3, 3, "(int register)")
{
   return object->setTerrain(intArg(argv[2]));
}

// Returns "x y z" as text. Without a camera it returns "0 0 0", which a script cannot tell from a
// camera at the origin except by the warning.
ConsoleMethod(Terraformer, getCameraPosition, const char*, 2, 2, "Get the position of the camera.")
{
   char* buffer = Con::getReturnBuffer(64);
   SceneObject* camera = cameraObject();
   if (!camera)
   {
      Con::warnf("Terraformer::getCameraPosition: could not get camera.");
      std::snprintf(buffer, 64, "0 0 0");
      return buffer;
   }
   const Point3F p = camera->getTransform().getPosition();
   // %g keeps six significant digits, so 12345.678 comes back as 12345.7; three such numbers fit
   // easily in the 64 bytes.
   std::snprintf(buffer, 64, "%g %g %g", F64(p.x), F64(p.y), F64(p.z));
   return buffer;
}

// Without a z the camera is asked to go to 0. Either way moveCamera has the last word, so a z
// below or just above the ground ends 10 units over it.
ConsoleMethod(Terraformer, setCameraPosition, void, 4, 5, "(float x, float y, float z=0)")
{
   SceneObject* camera = cameraObject();
   if (!camera)
   {
      Con::warnf("Terraformer::setCameraPosition: could not get camera.");
      return;
   }
   moveCamera(camera, Point3F(floatArg(argv[2]), floatArg(argv[3]), argc > 4 ? floatArg(argv[4]) : 0.0f));
}

ConsoleMethod(Terraformer, terrainData, bool, 3, 3, "(int register)")
{
   return object->terrainData(intArg(argv[2]));
}

ConsoleMethod(Terraformer, terrainFile, bool, 4, 4, "(int register, string filename)")
{
   return object->terrainFile(intArg(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, scale, bool, 6, 6, "(int src_register, int dst_register, float min, float max)")
{
   return object->scale(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), floatArg(argv[5]));
}

ConsoleMethod(Terraformer, smooth, bool, 6, 6, "(int src_register, int dst_register, float factor, int iterations)")
{
   return object->smooth(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), intArg(argv[5]));
}

ConsoleMethod(Terraformer, smoothWater, bool, 6, 6,
              "(int src_register, int dst_register, float factor, int iterations)")
{
   return object->smoothWater(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), intArg(argv[5]));
}

ConsoleMethod(Terraformer, smoothRidges, bool, 6, 6,
              "(int src_register, int dst_register, float factor, int iterations)")
{
   return object->smoothRidges(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), intArg(argv[5]));
}

// The fixed count of 5 leaves a single argument for the curve, so several values have to come as
// one text.
ConsoleMethod(Terraformer, filter, bool, 5, 5, "(int src_register, int dst_register, Filter arr)")
{
   return object->filter(intArg(argv[2]), intArg(argv[3]), curveOf(argc, argv, 4));
}

ConsoleMethod(Terraformer, blend, bool, 7, 7,
              "(int srcA, int srcB, int dest_register, float factor, string operation)Perform a blending operation "
              "on the terrain.\n\n"
              "@param srcA First source for operation.\n"
              "@param srcB Second source for operation.\n"
              "@param dest_register Destination register for blend.\n"
              "@param factor Blending factor, from 0-1.\n"
              "@param operation One of: add, subtract, max, min, multiply. Default is add.")
{
   return object->blend(intArg(argv[2]), intArg(argv[3]), intArg(argv[4]), floatArg(argv[5]), argv[6]);
}

ConsoleMethod(Terraformer, turbulence, bool, 6, 6, "(int src_register, int dst_register, float factor, float radius)")
{
   return object->turbulence(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), floatArg(argv[5]));
}

// The bound of 7 confines the curve to argv[6]; argv[7] and argv[8] are the distortion switch and
// register.
ConsoleMethod(Terraformer, maskFBm, void, 9, 9,
              "(int dest_register, int frequency, float roughness, int seed, Filter arr, bool distort_factor, int "
              "distort_reg)")
{
   const Filter curve = curveOf(7, argv, 6);
   object->maskFBm(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), intArg(argv[5]), curve, Str::toBool(argv[7]),
                   intArg(argv[8]));
}

// The bound of 5 makes argv[4] alone the curve, as the two distortion arguments follow it.
// maskSlope below is laid out the same way.
ConsoleMethod(Terraformer, maskHeight, bool, 7, 7,
              "(int src_register, int dst_register, Filter arr, bool distort_factor, int distort_register)")
{
   return object->maskHeight(intArg(argv[2]), intArg(argv[3]), curveOf(5, argv, 4), Str::toBool(argv[5]),
                             intArg(argv[6]));
}

ConsoleMethod(Terraformer, maskSlope, bool, 7, 7,
              "(int src_register, int dst_register, Filter arr, bool distort_factor, int distort_register)")
{
   return object->maskSlope(intArg(argv[2]), intArg(argv[3]), curveOf(5, argv, 4), Str::toBool(argv[5]),
                            intArg(argv[6]));
}

ConsoleMethod(Terraformer, maskWater, bool, 6, 6,
              "(int src_register, int dst_register, bool distort_factor, int distort_reg)")
{
   return object->maskWater(intArg(argv[2]), intArg(argv[3]), Str::toBool(argv[4]), intArg(argv[5]));
}

// The sources arrive as text and are passed on unparsed; only the destination is converted to a
// number here.
ConsoleMethod(Terraformer, mergeMasks, bool, 4, 4, "( src_array, int dst_register)")
{
   return object->mergeMasks(argv[2], intArg(argv[3]));
}

ConsoleMethod(Terraformer, setMaterials, bool, 4, 4, "( src_array, material_array )")
{
   return object->setMaterials(argv[2], argv[3]);
}

ConsoleMethod(Terraformer, erodeHydraulic, bool, 6, 6,
              "(int src_register, int dst_register, int iterations, Filter arr )")
{
   // The curve is read as a script would expect but shapes nothing.
   return object->erodeHydraulic(intArg(argv[2]), intArg(argv[3]), intArg(argv[4]));
}

ConsoleMethod(Terraformer, erodeThermal, bool, 7, 7,
              "(int src_register, int dst_register, float slope, float materialLoss, int iterations )")
{
   return object->erodeThermal(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), floatArg(argv[5]), intArg(argv[6]));
}

ConsoleMethod(Terraformer, canyon, bool, 6, 6, "(int dest_register, int frequency, float turbulence, int seed)")
{
   return object->canyon(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), intArg(argv[5]));
}

// Returns nothing, so a missing control or a picture that is too large goes unnoticed by the
// script.
ConsoleMethod(Terraformer, previewScaled, void, 4, 4, "(GuiTerrPreviewCtrl destination, int source)")
{
   object->preview(argv[2], intArg(argv[3]), true);
}

ConsoleMethod(Terraformer, preview, void, 4, 4, "(GuiTerrPreviewCtrl destination, int register)")
{
   object->preview(argv[2], intArg(argv[3]), false);
}

// Also creates the register when the number is new.
ConsoleMethod(Terraformer, clearRegister, void, 3, 3, "(int r)")
{
   object->fill(intArg(argv[2]), 0.0f);
}

// The detail word is passed on as text, not as a number; Noise2D::octavesOfDetail lists the words
// and the octaves they stand for.
ConsoleMethod(Terraformer, fBm, bool, 7, 7,
              "(int r, int freq, float roughness, string detail, int seed)Run an fBm pass.\n\n"
              "@param roughness From 0.0-1.0\n"
              "@param detail One of 'Very Low', 'Low', 'Normal', 'High', or 'Very High'")
{
   return object->fBm(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), argv[5], intArg(argv[6]));
}

// The curve is argv[3] alone; argv[4] is the seed.
ConsoleMethod(Terraformer, sinus, void, 5, 5, "(int r, Filter a, int seed)")
{
   object->sinus(intArg(argv[2]), curveOf(4, argv, 3), intArg(argv[4]));
}

ConsoleMethod(Terraformer, rigidMultiFractal, bool, 7, 7,
              "(int r, int freq, float roughness, string detail, int seed)Run a rigid multi fractal pass.\n\n"
              "@param roughness From 0.0-1.0\n"
              "@param detail One of 'Very Low', 'Low', 'Normal', 'High', or 'Very High'")
{
   return object->rigidMultiFractal(intArg(argv[2]), intArg(argv[3]), floatArg(argv[4]), argv[5], intArg(argv[6]));
}
