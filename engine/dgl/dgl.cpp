// dgl: colours, lines and rectangles, squares, billboards and cubes, the clip rectangle, viewport and frustum, matrix transfer and the default GL state.
#include "dgl/dgl.h"

#include <cmath>
#include <utility>

#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "platform/platformWindow.h"

namespace
{
   /// The module's state; all of it belongs to the main thread.
   struct DglState
   {
      ColorI bitmapModulation{ 255, 255, 255, 255 };
      ColorI textAnchorColor{ 255, 255, 255, 255 };
      RectI clipRect{ 0, 0, 0, 0 };
      RectI viewport{ 0, 0, 0, 0 };
      F64 frustumLeft = 0.0, frustumRight = 1.0, frustumBottom = 0.0, frustumTop = 0.0;
      F64 frustumNear = 0.0, frustumFar = 0.0;
      bool ortho = false;
      F32 pixelScale = 0.0f;         ///< viewport width / 640
      F32 worldToScreenScale = 0.0f; ///< on-screen pixels per world unit at distance 1
   };
   DglState gState;

   /// What captureGLState records.
   struct CapturedGLState
   {
      GLint modelviewDepth = 0;
      GLint projectionDepth = 0;
      GLint textureDepth[2] = {};
      GLfloat textureMatrix[2][16] = {};
      RectI viewport{ 0, 0, 0, 0 };

      bool operator==(const CapturedGLState& o) const
      {
         for (U32 unit = 0; unit < 2; unit++)
            for (U32 i = 0; i < 16; i++)
               if (textureMatrix[unit][i] != o.textureMatrix[unit][i])
                  return false;
         return modelviewDepth == o.modelviewDepth && projectionDepth == o.projectionDepth &&
                textureDepth[0] == o.textureDepth[0] && textureDepth[1] == o.textureDepth[1] && viewport == o.viewport;
      }
   };
   CapturedGLState gCapture;

   /// Corner i of the unit cube: +1 in x for bit 2 of i, in y for bit 1, in z for bit 0.
   Point3F cubeCorner(U32 i)
   {
      return Point3F(i & 4 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 1 ? 1.0f : -1.0f);
   }
   const U32 CubeFaces[6][4] = { { 0, 2, 6, 4 }, { 0, 2, 3, 1 }, { 0, 1, 5, 4 },
                                 { 3, 2, 6, 7 }, { 7, 6, 4, 5 }, { 3, 7, 5, 1 } };

   /// Engine z-up world to GL's eye space, in GL's column order: x stays, y becomes -z, z becomes y.
   const GLfloat WorldToGLEye[16] = { 1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1 };

   U8 channelToByte(F32 c)
   {
      if (!(c > 0.0f)) // NaN too
         return 0;
      if (c > 1.0f)
         return 255;
      return U8(c * 255.0f + 0.5f);
   }

   ColorI toBytes(const ColorF& c)
   {
      return ColorI(channelToByte(c.red), channelToByte(c.green), channelToByte(c.blue), channelToByte(c.alpha));
   }

   S32 windowHeight()
   {
      S32 width, height;
      Platform::getWindowSize(width, height);
      return height;
   }

   void setGLViewport(const RectI& rect)
   {
      glViewport(rect.point.x, windowHeight() - rect.point.y - rect.extent.y, rect.extent.x, rect.extent.y);
   }

   /// The frustum's width at distance 1 seen through the viewport; 0 for a frustum without width
   /// (not a division by zero). An orthographic frustum counts without its near distance, in
   /// setViewport too: its near plane is often 0, which would make every projected radius 0.
   void updateWorldToScreenScale()
   {
      const F64 width = gState.frustumRight - gState.frustumLeft;
      if (width == 0.0)
      {
         gState.worldToScreenScale = 0.0f;
         return;
      }
      const F64 scale = gState.ortho ? 1.0 : gState.frustumNear;
      gState.worldToScreenScale = F32(gState.viewport.extent.x * scale / width);
   }

   /// Lines and rectangles draw untextured, blended, in one colour.
   void beginFlatDrawing(const ColorI& color)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_TEXTURE_2D);
      glColor4ub(color.red, color.green, color.blue, color.alpha);
   }

   void readMatrix(GLenum which, MatrixF& matrix)
   {
      glGetFloatv(which, matrix.m);
      matrix.transpose();
   }

   bool multitextureInUse()
   {
      return gGLState.multitexture && !gRendererPrefs.disableARBMultitexture;
   }

   bool fogCoordInUse()
   {
      return gGLState.fogCoord && !gRendererPrefs.disableEXTFogCoord;
   }

   GLint textureEnvMode()
   {
      GLint mode = 0;
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
      return mode;
   }

   void readCapture(CapturedGLState& out)
   {
      out = CapturedGLState();
      glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &out.modelviewDepth);
      glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &out.projectionDepth);
      if (gGLState.multitexture)
      {
         glActiveTextureARB(GL_TEXTURE1_ARB);
         glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &out.textureDepth[1]);
         glGetFloatv(GL_TEXTURE_MATRIX, out.textureMatrix[1]);
         glActiveTextureARB(GL_TEXTURE0_ARB);
      }
      glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &out.textureDepth[0]);
      glGetFloatv(GL_TEXTURE_MATRIX, out.textureMatrix[0]);
      out.viewport = gState.viewport;
   }
}

//--- colours ----------------------------------------------------------------------------------------

void dgl::setBitmapModulation(const ColorF& color)
{
   gState.bitmapModulation = toBytes(color);
   gState.textAnchorColor = gState.bitmapModulation;
}

void dgl::setTextAnchorColor(const ColorF& color)
{
   gState.textAnchorColor = toBytes(color);
}

void dgl::getBitmapModulation(ColorF& color)
{
   const ColorI& c = gState.bitmapModulation;
   const F32 scale = 1.0f / 255.0f;
   color.set(c.red * scale, c.green * scale, c.blue * scale, c.alpha * scale);
}

void dgl::getBitmapModulation(ColorI& color)
{
   color = gState.bitmapModulation;
}

ColorI dgl::getTextAnchorColor()
{
   return gState.textAnchorColor;
}

void dgl::clearBitmapModulation()
{
   gState.bitmapModulation.set(255, 255, 255, 255);
}

//--- bitmaps ---------------------------------------------------------------------------------------

void dgl::drawBitmapStretchRegion(const TextureHandle& texture, const RectI& dest, const RectI& source, U32 flip,
                                  F32 spin, bool silhouette)
{
   const TextureObject* object = texture.getObject();
   if (!object || dest.extent.x < 1 || dest.extent.y < 1)
      return;

   glDisable(GL_LIGHTING);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, object->glName);
   const ColorI& tint = gState.bitmapModulation;
   if (silhouette)
   {
      // GL_BLEND mixes the fragment colour and the environment colour by the texture's colour;
      // both being the modulation leaves a flat shape with the texture's alpha.
      const GLfloat envColor[4] = { tint.red / 255.0f, tint.green / 255.0f, tint.blue / 255.0f, tint.alpha / 255.0f };
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
   }
   else
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   // An opaque texture under a white modulation is its own colour over whatever lies below:
   // replacing without blending gives the same pixels, and a software rasteriser draws it in
   // much less time (a video stretched over most of the screen).
   const bool plain = !silhouette && object->opaque && tint == ColorI(255, 255, 255, 255);
   if (plain)
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   else
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }

   // Corners top-left, top-right, bottom-left, bottom-right.
   const F32 x0 = F32(dest.point.x), y0 = F32(dest.point.y);
   const F32 x1 = x0 + F32(dest.extent.x), y1 = y0 + F32(dest.extent.y);
   Point2F corners[4] = { Point2F(x0, y0), Point2F(x1, y0), Point2F(x0, y1), Point2F(x1, y1) };
   if (spin != 0.0f)
   {
      // Degrees; with y growing downwards this turn is counter-clockwise on screen.
      const F32 angle = spin * 3.1415927f * 0.0055555557f;
      const F32 c = std::cos(angle), s = std::sin(angle);
      const Point2F centre((x0 + x1) * 0.5f, (y0 + y1) * 0.5f);
      for (Point2F& corner : corners)
      {
         const F32 dx = corner.x - centre.x, dy = corner.y - centre.y;
         corner.set(centre.x + dx * c + dy * s, centre.y - dx * s + dy * c);
      }
   }

   // The bitmap fills the top-left of its power-of-two texture.
   F32 left = F32(source.point.x) / F32(object->textureWidth);
   F32 right = F32(source.point.x + source.extent.x) / F32(object->textureWidth);
   F32 top = F32(source.point.y) / F32(object->textureHeight);
   F32 bottom = F32(source.point.y + source.extent.y) / F32(object->textureHeight);
   if (flip & BitmapFlip_X)
      std::swap(left, right);
   if (flip & BitmapFlip_Y)
      std::swap(top, bottom);

   glColor4ub(tint.red, tint.green, tint.blue, tint.alpha);
   glBegin(GL_TRIANGLE_FAN);
   glTexCoord2f(left, bottom);
   glVertex2f(corners[2].x, corners[2].y);
   glTexCoord2f(right, bottom);
   glVertex2f(corners[3].x, corners[3].y);
   glTexCoord2f(right, top);
   glVertex2f(corners[1].x, corners[1].y);
   glTexCoord2f(left, top);
   glVertex2f(corners[0].x, corners[0].y);
   glEnd();

   if (silhouette)
   {
      const GLfloat none[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, none);
   }
   if (plain)
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
}

void dgl::drawBitmap(const TextureHandle& texture, const Point2I& point, U32 flip)
{
   const RectI whole(0, 0, S32(texture.getWidth()), S32(texture.getHeight()));
   drawBitmapStretchRegion(texture, RectI(point, whole.extent), whole, flip);
}

void dgl::drawBitmapStretch(const TextureHandle& texture, const RectI& destRect, U32 flip, F32 spin, bool silhouette)
{
   const RectI whole(0, 0, S32(texture.getWidth()), S32(texture.getHeight()));
   drawBitmapStretchRegion(texture, destRect, whole, flip, spin, silhouette);
}

namespace
{
   /// The bitmap at its own size at `dest`, copied through a framebuffer holding its texture;
   /// false when this driver or this bitmap cannot be copied so.
   bool copyBitmap(const TextureObject* object, const RectI& dest)
   {
      if (!gGLState.framebufferObject || gRendererPrefs.disableARBFramebufferObject || !object->opaque ||
          !object->glName || gState.bitmapModulation != ColorI(255, 255, 255, 255) ||
          dest.extent.x != S32(object->bitmapWidth) || dest.extent.y != S32(object->bitmapHeight))
         return false;
      // A blit into a multisampled buffer is an error.
      GLint sampleBuffers = 0;
      glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
      if (sampleBuffers)
         return false;
      // The blit ignores the viewport that clips the GUI, and the scissor must be off for the
      // driver to copy rows as they are: the clip is applied here.
      RectI visible = dest;
      if (!visible.intersect(gState.clipRect))
         return true;
      const S32 height = windowHeight();

      GLint previousRead = 0;
      glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
      GLuint framebuffer = 0;
      glGenFramebuffers(1, &framebuffer);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, object->glName, 0);
      const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      if (complete)
      {
         const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
         if (scissor)
            glDisable(GL_SCISSOR_TEST);
         // The bitmap's first row is the texture's row 0 and the framebuffer's bottom row; on the
         // screen it is the top one, so the rows are given in opposite orders.
         const S32 sourceX = visible.point.x - dest.point.x, sourceY = visible.point.y - dest.point.y;
         const S32 top = height - visible.point.y;
         glBlitFramebuffer(sourceX, sourceY, sourceX + visible.extent.x, sourceY + visible.extent.y, visible.point.x,
                           top, visible.point.x + visible.extent.x, top - visible.extent.y, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
         if (scissor)
            glEnable(GL_SCISSOR_TEST);
      }
      glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
      glDeleteFramebuffers(1, &framebuffer);
      return complete;
   }
}

void dgl::drawOpaqueBitmapStretch(const TextureHandle& texture, const RectI& destRect)
{
   const TextureObject* object = texture.getObject();
   if (!object || destRect.extent.x < 1 || destRect.extent.y < 1)
      return;
   if (!copyBitmap(object, destRect))
      drawBitmapStretch(texture, destRect);
}

void dgl::drawBitmapRegion(const TextureHandle& texture, const Point2I& point, const RectI& sourceRect, U32 flip)
{
   drawBitmapStretchRegion(texture, RectI(point, sourceRect.extent), sourceRect, flip);
}

//--- lines and rectangles ---------------------------------------------------------------------------

void dgl::drawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color)
{
   // Half a pixel in: GL lines and points hit the pixel whose centre they cross.
   beginFlatDrawing(color);
   glBegin(GL_LINES);
   glVertex2f(x1 + 0.5f, y1 + 0.5f);
   glVertex2f(x2 + 0.5f, y2 + 0.5f);
   glEnd();
}

void dgl::drawLine(const Point2I& start, const Point2I& end, const ColorI& color)
{
   drawLine(start.x, start.y, end.x, end.y, color);
}

void dgl::drawRect(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color)
{
   // Four one-pixel strips, not a line loop: a loop through pixel centres leaves the rasterizer free
   // to drop a corner. The strips do not overlap, so a blended outline is even.
   beginFlatDrawing(color);
   const S32 left = getMin(upperLeft.x, lowerRight.x), right = getMax(upperLeft.x, lowerRight.x);
   const S32 top = getMin(upperLeft.y, lowerRight.y), bottom = getMax(upperLeft.y, lowerRight.y);
   glRecti(left, top, right + 1, top + 1);
   if (bottom > top)
      glRecti(left, bottom, right + 1, bottom + 1);
   if (bottom - top > 1)
   {
      glRecti(left, top + 1, left + 1, bottom);
      if (right > left)
         glRecti(right, top + 1, right + 1, bottom);
   }
}

void dgl::drawRect(const RectI& rect, const ColorI& color)
{
   const Point2I lowerRight(rect.point.x + rect.extent.x - 1, rect.point.y + rect.extent.y - 1);
   drawRect(rect.point, lowerRight, color);
}

void dgl::drawRectFill(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color)
{
   beginFlatDrawing(color);
   glRecti(upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y);
}

void dgl::drawRectFill(const RectI& rect, const ColorI& color)
{
   drawRectFill(rect.point, Point2I(rect.point.x + rect.extent.x, rect.point.y + rect.extent.y), color);
}

//--- shapes -----------------------------------------------------------------------------------------

void dgl::drawTexturedSquare(const Point2F& centre, F32 size, F32 spin)
{
   const F32 h = size * 0.5f;
   Point3F offsets[4] = { Point3F(-h, -h, 0), Point3F(-h, h, 0), Point3F(h, h, 0), Point3F(h, -h, 0) };
   if (spin != 0.0f)
   {
      const MatrixF turn(Euler3F(0.0f, 0.0f, spin));
      for (Point3F& offset : offsets)
         turn.mulV(offset);
   }
   const F32 texCoords[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
   glBegin(GL_TRIANGLE_FAN);
   for (U32 i = 0; i < 4; i++)
   {
      glTexCoord2f(texCoords[i][0], texCoords[i][1]);
      glVertex2f(centre.x + offsets[i].x, centre.y + offsets[i].y);
   }
   glEnd();
}

void dgl::drawBillboard(const Point3F& centre, F32 size, F32 spin)
{
   // The transposed modelview undoes the camera's rotation; its translation lands in the bottom
   // row, which mulP does not read.
   MatrixF unrotate;
   getModelview(unrotate);
   unrotate.transpose();

   const F32 h = size * 0.5f;
   Point3F corners[4] = { Point3F(-h, 0, -h), Point3F(-h, 0, h), Point3F(h, 0, h), Point3F(h, 0, -h) };
   if (spin != 0.0f)
   {
      const MatrixF turn(Euler3F(0.0f, spin, 0.0f));
      for (Point3F& corner : corners)
         turn.mulV(corner);
   }
   const F32 texCoords[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } };
   glBegin(GL_TRIANGLE_FAN);
   for (U32 i = 0; i < 4; i++)
   {
      Point3F p;
      unrotate.mulP(corners[i], &p);
      glTexCoord2f(texCoords[i][0], texCoords[i][1]);
      glVertex3f(p.x + centre.x, p.y + centre.y, p.z + centre.z);
   }
   glEnd();
}

namespace
{
   void drawCubeFaces(GLenum mode, const Point3F& halfExtents, const Point3F& centre)
   {
      for (const U32* face : CubeFaces)
      {
         glBegin(mode);
         for (U32 i = 0; i < 4; i++)
         {
            const Point3F c = cubeCorner(face[i]);
            glVertex3f(c.x * halfExtents.x + centre.x, c.y * halfExtents.y + centre.y, c.z * halfExtents.z + centre.z);
         }
         glEnd();
      }
   }
}

void dgl::drawWireCube(const Point3F& halfExtents, const Point3F& centre)
{
   glDisable(GL_CULL_FACE);
   drawCubeFaces(GL_LINE_LOOP, halfExtents, centre);
}

void dgl::drawSolidCube(const Point3F& halfExtents, const Point3F& centre)
{
   drawCubeFaces(GL_TRIANGLE_FAN, halfExtents, centre);
}

//--- views and matrices -----------------------------------------------------------------------------

void dgl::setClipRect(const RectI& rect)
{
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   glOrtho(rect.point.x, rect.point.x + rect.extent.x, rect.extent.y, 0, 0, 1);
   glTranslatef(0.0f, F32(-rect.point.y), 0.0f);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
   setGLViewport(rect);
   gState.clipRect = rect;
}

const RectI& dgl::getClipRect()
{
   return gState.clipRect;
}

void dgl::setViewport(const RectI& rect)
{
   gState.viewport = rect;
   setGLViewport(rect);
   gState.pixelScale = rect.extent.x * 0.0015625f;
   updateWorldToScreenScale();
}

const RectI& dgl::getViewport()
{
   return gState.viewport;
}

void dgl::setFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane, bool ortho)
{
   gState.frustumLeft = left;
   gState.frustumRight = right;
   gState.frustumBottom = bottom;
   gState.frustumTop = top;
   gState.frustumNear = nearPlane;
   gState.frustumFar = farPlane;
   gState.ortho = ortho;
   if (ortho)
      glOrtho(left, right, bottom, top, nearPlane, farPlane);
   else
      glFrustum(left, right, bottom, top, nearPlane, farPlane);
   updateWorldToScreenScale();
   glMultMatrixf(WorldToGLEye);
}

void dgl::getFrustum(F64* left, F64* right, F64* bottom, F64* top, F64* nearPlane, F64* farPlane)
{
   *left = gState.frustumLeft;
   *right = gState.frustumRight;
   *bottom = gState.frustumBottom;
   *top = gState.frustumTop;
   *nearPlane = gState.frustumNear;
   *farPlane = gState.frustumFar;
}

bool dgl::isOrtho()
{
   return gState.ortho;
}

F32 dgl::getPixelScale()
{
   return gState.pixelScale;
}

F32 dgl::getWorldToScreenScale()
{
   return gState.worldToScreenScale;
}

F32 dgl::projectRadius(F32 distance, F32 radius)
{
   return radius / distance * gState.worldToScreenScale;
}

bool dgl::pointToScreen(const Point3F& in, Point3F& out)
{
   GLdouble projection[16], modelview[16];
   glGetDoublev(GL_PROJECTION_MATRIX, projection);
   glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
   // A viewport standing on its top edge with a negative height gives y growing downwards.
   const RectI& v = gState.viewport;
   const GLint viewport[4] = { v.point.x, v.point.y + v.extent.y, v.extent.x, -v.extent.y };
   GLdouble x, y, z;
   if (!gluProject(in.x, in.y, in.z, modelview, projection, viewport, &x, &y, &z))
      return false;
   out.set(F32(x), F32(y), F32(z));
   return true;
}

void dgl::loadMatrix(const MatrixF& matrix)
{
   MatrixF columns;
   matrix.transposeTo(columns);
   glLoadMatrixf(columns.m);
}

void dgl::multMatrix(const MatrixF& matrix)
{
   MatrixF columns;
   matrix.transposeTo(columns);
   glMultMatrixf(columns.m);
}

void dgl::getModelview(MatrixF& matrix)
{
   readMatrix(GL_MODELVIEW_MATRIX, matrix);
}

void dgl::getProjection(MatrixF& matrix)
{
   readMatrix(GL_PROJECTION_MATRIX, matrix);
}

//--- GL state ---------------------------------------------------------------------------------------

void dgl::setDefaultGLState()
{
   glDisable(GL_BLEND);
   glDisable(GL_CULL_FACE);
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisable(GL_LIGHTING);
   if (multitextureInUse())
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glActiveTextureARB(GL_TEXTURE0_ARB);
      // isDefaultGLState checks unit 1's array: left on, the state just set would not count as default.
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
   }
   glDisable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   if (fogCoordInUse())
      glDisableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
}

bool dgl::isDefaultGLState()
{
   GLint source = 0, destination = 0;
   glGetIntegerv(GL_BLEND_SRC, &source);
   glGetIntegerv(GL_BLEND_DST, &destination);
   if (glIsEnabled(GL_BLEND) || glIsEnabled(GL_CULL_FACE) || glIsEnabled(GL_LIGHTING) || source != GL_ONE ||
       destination != GL_ZERO)
      return false;

   if (multitextureInUse())
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      const bool unit1 = !glIsEnabled(GL_TEXTURE_2D) && textureEnvMode() == GL_REPLACE;
      glActiveTextureARB(GL_TEXTURE0_ARB);
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      const bool unit1Array = !glIsEnabled(GL_TEXTURE_COORD_ARRAY);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      if (!unit1 || !unit1Array)
         return false;
   }
   if (glIsEnabled(GL_TEXTURE_2D) || textureEnvMode() != GL_REPLACE)
      return false;
   if (glIsEnabled(GL_COLOR_ARRAY) || glIsEnabled(GL_VERTEX_ARRAY) || glIsEnabled(GL_NORMAL_ARRAY) ||
       glIsEnabled(GL_TEXTURE_COORD_ARRAY))
      return false;
   return !(fogCoordInUse() && glIsEnabled(GL_FOG_COORDINATE_ARRAY_EXT));
}

void dgl::captureGLState()
{
   readCapture(gCapture);
}

bool dgl::compareGLState()
{
   CapturedGLState now;
   readCapture(now);
   return now == gCapture;
}
