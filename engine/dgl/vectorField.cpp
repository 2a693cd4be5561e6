// VectorField: the grid, its strips and flips, its drawing, and its file.
//
// Vector-field file (little-endian):
//   width    U32                 any, up to the integers (the vectors bound it by the file's length)
//   height   U32                 likewise
//   vectors  8 × width × height  F32 x, F32 y each, column by column: for x from 0 to width - 1,
//                                for y from 0 to height - 1, the vector of index x + y × width
#include "dgl/vectorField.h"

#include <cmath>
#include <memory>

#include "core/fileStream.h"
#include "dgl/glBinding.h"
#include "platform/conOutput.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

namespace
{
   template <class T> T* allocArray(S32 count)
   {
      return static_cast<T*>(Memory::alloc(sizeof(T) * std::size_t(count), true));
   }

   template <class T> void freeArray(T*& array)
   {
      Memory::free(array, true);
      array = nullptr;
   }

   bool isValidResolution(const Point2I& resolution)
   {
      return resolution.x >= 0 && resolution.y >= 0 && S64(resolution.x) * resolution.y <= S64(S32_MAX);
   }

   struct ArrayDeleter
   {
      void operator()(Point2F* array) const { Memory::free(array, true); }
   };
}

VectorField::VectorField() = default;

VectorField::VectorField(const Point2I& inResolution, F32 extentX, F32 extentY, U32 flipFlags,
                         VectorFieldFunction function)
{
   allocVectorField(inResolution);
   initVectorField(extentX, extentY, flipFlags, function);
}

VectorField::VectorField(const char* fileName)
{
   loadField(fileName);
}

VectorField::~VectorField()
{
   freeArrays();
}

void VectorField::freeArrays()
{
   freeArray(vectors);
   freeArray(gridPoints);
   freeArray(stripIndices);
   freeArray(initialVectors);
}

void VectorField::allocVectorField(const Point2I& inResolution)
{
   AssertFatal(isValidResolution(inResolution), "VectorField::allocVectorField: resolution out of range");
   freeArrays();
   resolution = inResolution;
   const S32 count = getPointCount();
   vectors = allocArray<Point2F>(count);
   initialVectors = allocArray<Point2F>(count);
   // Only a field of two rows or more draws strips: a wider row than its vectors could hold has none.
   const S32 stripLength = resolution.y >= 2 ? 2 * resolution.x : 0;
   stripIndices = allocArray<U16>(stripLength);
   for (S32 k = 0; 2 * k < stripLength; k++)
   {
      stripIndices[2 * k] = U16(k);
      stripIndices[2 * k + 1] = U16(resolution.x + k);
   }
}

void VectorField::layGrid(F32 extentX, F32 extentY)
{
   extent.set(extentX, extentY);
   freeArray(gridPoints);
   gridPoints = allocArray<Point2F>(getPointCount());
   // A side of one point has no step: dividing by its 0 intervals would make its point no number.
   const F32 stepX = resolution.x > 1 ? extentX / F32(resolution.x - 1) : 0.0f;
   const F32 stepY = resolution.y > 1 ? extentY / F32(resolution.y - 1) : 0.0f;
   for (S32 y = 0; y < resolution.y; y++)
      for (S32 x = 0; x < resolution.x; x++)
         gridPoints[x + y * resolution.x].set(F32(x) * stepX, F32(y) * stepY);
}

void VectorField::initVectorField(F32 extentX, F32 extentY, U32 flipFlags, VectorFieldFunction function)
{
   AssertFatal(vectors, "VectorField::initVectorField: no field allocated");
   layGrid(extentX, extentY);
   const S32 count = getPointCount();
   for (S32 y = 0; y < resolution.y; y++)
      for (S32 x = 0; x < resolution.x; x++)
      {
         const S32 i = x + y * resolution.x;
         vectors[i] = gridPoints[i];
         if (function)
            function(x, y, resolution, extentX, extentY, vectors[i]);
      }
   Memory::copy(initialVectors, vectors, sizeof(Point2F) * std::size_t(count));

   // Vector i takes the x (or y) of vector n - 1 - i: a swap of the two, so no scratch copy.
   if (flipFlags & (FlipX | FlipY))
      for (S32 i = 0, j = count - 1; i < j; i++, j--)
      {
         if (flipFlags & FlipX)
            std::swap(vectors[i].x, vectors[j].x);
         if (flipFlags & FlipY)
            std::swap(vectors[i].y, vectors[j].y);
      }
}

//--- drawing ------------------------------------------------------------------------------------

void VectorField::beginDraw() const
{
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   gluOrtho2D(0.0, extent.x, 0.0, extent.y);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
}

void VectorField::endDraw() const
{
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
}

void VectorField::drawStrips(bool texture) const
{
   for (S32 y = 0; y + 1 < resolution.y; y++)
   {
      const S32 rowStart = y * resolution.x;
      if (texture)
         glTexCoordPointer(2, GL_FLOAT, 0, vectors + rowStart);
      glVertexPointer(2, GL_FLOAT, 0, gridPoints + rowStart);
      glDrawElements(GL_QUAD_STRIP, 2 * resolution.x, GL_UNSIGNED_SHORT, stripIndices);
   }
}

void VectorField::renderField(bool texture)
{
   AssertFatal(gridPoints, "VectorField::renderField: no grid");
   beginDraw();
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   if (texture)
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

   drawStrips(texture);

   glDisableClientState(GL_VERTEX_ARRAY);
   if (texture)
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_BLEND);
   endDraw();
}

void VectorField::visualizeField(F32 alpha)
{
   AssertFatal(gridPoints, "VectorField::visualizeField: no grid");
   beginDraw();
   glDisable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);

   GLint polygonModes[2];
   glGetIntegerv(GL_POLYGON_MODE, polygonModes);
   glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
   glEnableClientState(GL_VERTEX_ARRAY);
   glColor4f(1.0f, 1.0f, 1.0f, alpha);
   drawStrips(false);
   glDisableClientState(GL_VERTEX_ARRAY);
   glPolygonMode(GL_FRONT, GLenum(polygonModes[0]));
   glPolygonMode(GL_BACK, GLenum(polygonModes[1]));

   const S32 count = getPointCount();
   glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
   glBegin(GL_LINES);
   for (S32 i = 0; i < count; i++)
   {
      glVertex2f(gridPoints[i].x, gridPoints[i].y);
      glVertex2f(initialVectors[i].x, initialVectors[i].y);
   }
   glEnd();

   glColor4f(1.0f, 0.0f, 0.0f, alpha);
   glPointSize(3.0f);
   glEnable(GL_POINT_SMOOTH);
   glBegin(GL_POINTS);
   for (S32 i = 0; i < count; i++)
      glVertex2f(gridPoints[i].x, gridPoints[i].y);
   glEnd();
   glDisable(GL_POINT_SMOOTH);
   glPointSize(1.0f);
   glDisable(GL_BLEND);
   endDraw();
}

//--- file ---------------------------------------------------------------------------------------

bool VectorField::saveField(Stream& stream) const
{
   // A field of no points (one side 0, the other up to 2^31 - 1) is its header alone: its columns
   // hold nothing to write, and turning through them would take seconds.
   const bool points = resolution.x > 0 && resolution.y > 0;
   AssertFatal(vectors || !points, "VectorField::saveField: no field");
   // Each write's own answer: a stream that is filled exactly reports its end in its status.
   bool written = stream.write(U32(resolution.x)) && stream.write(U32(resolution.y));
   for (S32 x = 0; x < resolution.x && written && points; x++)
      for (S32 y = 0; y < resolution.y && written; y++)
      {
         const Point2F& v = vectors[x + y * resolution.x];
         written = stream.write(v.x) && stream.write(v.y);
      }
   return written;
}

bool VectorField::saveField(const char* fileName) const
{
   FileStream stream;
   if (!stream.open(fileName, FileStream::Write))
      return false;
   const bool saved = saveField(stream) && stream.flush();
   stream.close();
   return saved;
}

bool VectorField::loadField(Stream& stream)
{
   U32 width = 0, height = 0;
   if (!stream.read(&width) || !stream.read(&height))
   {
      Con::errorf("VectorField::loadField: the file ends before its size");
      return false;
   }
   // The file's length bounds the arrays before anything is allocated; a side past the integers
   // (with an empty other side) has no resolution to hold it.
   const U64 count = U64(width) * height;
   const U64 left = stream.hasCapability(Stream::StreamPosition) ? stream.getStreamSize() - stream.getPosition() : 0;
   if (count > left / 8 || width > U32(S32_MAX) || height > U32(S32_MAX))
   {
      Con::errorf("VectorField::loadField: %u x %u points need more bytes than the file holds", width, height);
      return false;
   }

   // Read aside first, so that a damaged file leaves this field as it was.
   std::unique_ptr<Point2F, ArrayDeleter> read(allocArray<Point2F>(S32(count)));
   for (U32 x = 0; x < width && count; x++)
      for (U32 y = 0; y < height; y++)
      {
         Point2F& v = read.get()[x + y * width];
         if (!stream.read(&v.x) || !stream.read(&v.y))
         {
            Con::errorf("VectorField::loadField: the file ends inside its vectors");
            return false;
         }
      }

   // A field read has no grid of its own: it gets one over its extent, else drawing it would read none.
   const Point2F keptExtent = extent;
   allocVectorField(Point2I(S32(width), S32(height)));
   // A field of no points has no arrays to copy into.
   if (count)
   {
      Memory::copy(vectors, read.get(), sizeof(Point2F) * count);
      Memory::copy(initialVectors, read.get(), sizeof(Point2F) * count);
   }
   layGrid(keptExtent.x, keptExtent.y);
   return true;
}

bool VectorField::loadField(const char* fileName)
{
   FileStream stream;
   if (!stream.open(fileName, FileStream::Read))
      return false;
   return loadField(stream);
}
