// dgl: the free functions through which the GUI and the renderers draw in 2D, and the GL state, matrix, viewport and frustum helpers.
#pragma once

#include "math/color.h"
#include "math/matrixF.h"
#include "math/point.h"
#include "math/rect.h"
#include "platform/types.h"

class TextureHandle;

/// Mirrors of a drawn bitmap; 3 mirrors both ways.
enum BitmapFlip : U32
{
   BitmapFlip_None = 0,
   BitmapFlip_X = 1,
   BitmapFlip_Y = 2,
   BitmapFlip_XY = 3,
};

/// Screen coordinates are window pixels, origin top left, y down. Every call draws through the
/// main thread's current GL context.
namespace dgl
{
   //--- colours ------------------------------------------------------------------------------------

   /// Sets the modulation of drawn bitmaps and the text anchor colour: each channel clamped to
   /// 0-1 (NaN counts 0) and scaled to a byte.
   void setBitmapModulation(const ColorF& color);
   void setTextAnchorColor(const ColorF& color);
   void getBitmapModulation(ColorF& color);
   void getBitmapModulation(ColorI& color);
   ColorI getTextAnchorColor();
   /// Opaque white again; the anchor stays.
   void clearBitmapModulation();

   //--- bitmaps (blended, tinted by the modulation; an empty handle draws nothing) ----------------

   /// The core: the source rectangle of the bitmap (bitmap pixels) into the destination rectangle
   /// (screen pixels), mirrored by `flip`, turned by `spin` degrees counter-clockwise about the
   /// destination's centre; as a silhouette the bitmap is a flat shape in the modulation colour
   /// with the texture's alpha.
   void drawBitmapStretchRegion(const TextureHandle& texture, const RectI& destRect, const RectI& sourceRect,
                                U32 flip = BitmapFlip_None, F32 spin = 0.0f, bool silhouette = false);
   /// The whole bitmap at its own size.
   void drawBitmap(const TextureHandle& texture, const Point2I& point, U32 flip = BitmapFlip_None);
   void drawBitmapStretch(const TextureHandle& texture, const RectI& destRect, U32 flip = BitmapFlip_None,
                          F32 spin = 0.0f, bool silhouette = false);
   /// An opaque bitmap stretched over `destRect` as drawBitmapStretch draws it, but copied straight
   /// to the screen (inside the clip rectangle) when it is drawn at its own size under a white
   /// modulation and the driver blits framebuffers: on a software rasteriser a copy costs far less
   /// than a textured quad. Each copy flushes the driver's queue: for a picture redrawn whole every
   /// frame (a video), not for many small bitmaps.
   void drawOpaqueBitmapStretch(const TextureHandle& texture, const RectI& destRect);
   /// A part of the bitmap at its own size.
   void drawBitmapRegion(const TextureHandle& texture, const Point2I& point, const RectI& sourceRect,
                         U32 flip = BitmapFlip_None);

   //--- lines and rectangles (blending on, texturing off, the colour left set) ---------------------

   void drawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color);
   void drawLine(const Point2I& start, const Point2I& end, const ColorI& color);
   /// Outlines the pixels from upperLeft to lowerRight inclusive.
   void drawRect(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color);
   void drawRect(const RectI& rect, const ColorI& color);
   /// Fills from upperLeft up to (not including) lowerRight.
   void drawRectFill(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color);
   void drawRectFill(const RectI& rect, const ColorI& color);

   //--- shapes with the bound texture and the current state ----------------------------------------

   /// A square of side `size` about the centre, turned by `spin` radians about z.
   void drawTexturedSquare(const Point2F& centre, F32 size, F32 spin);
   /// A square of side `size` facing the camera of the current modelview, turned by `spin`
   /// radians about the view axis.
   void drawBillboard(const Point3F& centre, F32 size, F32 spin);
   /// Face culling off, then the outline of every face of the box.
   void drawWireCube(const Point3F& halfExtents, const Point3F& centre);
   void drawSolidCube(const Point3F& halfExtents, const Point3F& centre);

   //--- views and matrices -------------------------------------------------------------------------

   /// 2D mode for a screen rectangle: an orthographic projection in window pixels, the identity
   /// modelview and the GL viewport on the rectangle.
   void setClipRect(const RectI& rect);
   const RectI& getClipRect();
   /// Stores the viewport (window pixels) and sets GL's (bottom-up); updates the pixel scale
   /// (width / 640) and the world-to-screen scale.
   void setViewport(const RectI& rect);
   const RectI& getViewport();
   /// Multiplies the current GL matrix (the caller selects the projection and loads what it
   /// starts from) by an orthographic projection or a perspective frustum, then by the turn from
   /// the engine's z-up world (looking down +y) into GL's eye space (looking down -z).
   void setFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane, bool ortho = false);
   void getFrustum(F64* left, F64* right, F64* bottom, F64* top, F64* nearPlane, F64* farPlane);
   bool isOrtho();
   F32 getPixelScale();
   F32 getWorldToScreenScale();
   /// The on-screen size of a sphere of `radius` at `distance`.
   F32 projectRadius(F32 distance, F32 radius);
   /// Window coordinates (y down) and depth of a point through the current matrices and the
   /// stored viewport; false when it cannot be projected.
   bool pointToScreen(const Point3F& in, Point3F& out);

   /// Row-major engine matrices to and from GL's column order.
   void loadMatrix(const MatrixF& matrix);
   void multMatrix(const MatrixF& matrix);
   void getModelview(MatrixF& matrix);
   void getProjection(MatrixF& matrix);

   /// Blending, culling and lighting off, blend function one / zero, texturing off with
   /// GL_REPLACE on units 0 and (with multitexture) 1, every client array off.
   void setDefaultGLState();
   bool isDefaultGLState();
   /// Records the matrix stack depths, the texture matrices and the stored viewport;
   /// compareGLState is true when all of them still equal the record.
   void captureGLState();
   bool compareGLState();
}
