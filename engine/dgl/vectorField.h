// VectorField: a grid of texture positions drawn as a textured mesh, to warp a captured screen; saved to and read from a small file.
#pragma once

#include "math/point.h"
#include "platform/types.h"

class Stream;

/// May change a grid point's vector while the field is initialised.
typedef void (*VectorFieldFunction)(S32 x, S32 y, const Point2I& resolution, F32 extentX, F32 extentY, Point2F& vector);

class VectorField
{
public:
   /// Flip flags of initVectorField; both together turn the field by half a turn.
   enum FlipFlags : U32
   {
      FlipX = 1,
      FlipY = 2,
   };

   VectorField();
   VectorField(const Point2I& resolution, F32 extentX, F32 extentY, U32 flipFlags, VectorFieldFunction function);
   /// A field read from a file; without arrays when it cannot be read.
   explicit VectorField(const char* fileName);
   ~VectorField();
   VectorField(const VectorField&) = delete;
   VectorField& operator=(const VectorField&) = delete;

   void allocVectorField(const Point2I& resolution);
   /// Lays the grid over the extent and sets every vector to its grid point (then through the
   /// function and the flips); may be called again, for example when the area is resized.
   void initVectorField(F32 extentX, F32 extentY, U32 flipFlags, VectorFieldFunction function);

   /// Draws the quad strips over an orthographic projection of the extent, texture coordinates
   /// from the vectors when `texture` is set; texturing and the bound texture are the caller's.
   /// Leaves GL_PROJECTION the current matrix mode.
   void renderField(bool texture);
   /// Debugging view: the grid's outline, a green line from each grid point to its initial vector
   /// and a red point on each grid point.
   void visualizeField(F32 alpha);

   /// Width, height, then the vectors column by column. False when the stream fails.
   bool saveField(Stream& stream) const;
   /// False when the file cannot be opened for writing.
   bool saveField(const char* fileName) const;
   /// A damaged or oversized field is refused with a console error and leaves this one
   /// unchanged. A read field keeps this field's extent (1 × 1 for a new one) and lays its grid
   /// over it, so that it can be drawn at once.
   bool loadField(Stream& stream);
   /// False when the file cannot be opened.
   bool loadField(const char* fileName);

   void freeArrays();

   bool hasArrays() const { return vectors != nullptr; }
   const Point2I& getResolution() const { return resolution; }
   const Point2F& getExtent() const { return extent; }
   S32 getPointCount() const { return resolution.x * resolution.y; }
   /// Index x + y × width.
   Point2F* getVectors() { return vectors; }
   const Point2F* getVectors() const { return vectors; }
   const Point2F* getGridPoints() const { return gridPoints; }
   const Point2F* getInitialVectors() const { return initialVectors; }
   const U16* getStripIndices() const { return stripIndices; }

private:
   /// Grid points (x / (width - 1) × extent x, y / (height - 1) × extent y) anew.
   void layGrid(F32 extentX, F32 extentY);
   /// Projection and modelview pushed, the extent as an orthographic projection.
   void beginDraw() const;
   void endDraw() const;
   /// Every row's quad strip with vertices from the grid points (and texture coordinates from
   /// the vectors).
   void drawStrips(bool texture) const;

   Point2I resolution = Point2I(0, 0);
   Point2F* vectors = nullptr;
   Point2F* gridPoints = nullptr;
   U16* stripIndices = nullptr;
   Point2F extent = Point2F(1.0f, 1.0f);
   Point2F* initialVectors = nullptr;
};
