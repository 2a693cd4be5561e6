// Text drawing: glyph quads from the font's sheets in vertex arrays, one draw call per run on a sheet.
#include "dgl/dglText.h"

#include <algorithm>
#include <cmath>

#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "dgl/glBinding.h"
#include "math/matrixF.h"
#include "platform/platformUTF.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

namespace
{
   /// One vertex as the interleaved GL arrays read it.
   struct TextVertex
   {
      F32 x, y;
      F32 u, v;
      ColorI color;
   };
   static_assert(sizeof(TextVertex) == 20);

   /// Quads drawn per call at most: long texts go in several batches, so their scratch stays small.
   constexpr U32 MaxBatchQuads = 1024;

   /// Colour table entry of each code; -1 for codes that pick none.
   constexpr S32 colorCodeIndex(UTF16 code)
   {
      if (code >= 1 && code <= 7)
         return S32(code) - 1;
      return code == 11 ? 7 : code == 12 ? 8 : code == 14 ? 9 : -1;
   }

   /// The text's own remembered colour (code 16 stores it, 17 returns to it).
   ColorI gStackColor(255, 255, 255, 255);

   ColorF toFloat(const ColorI& c)
   {
      return ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
   }

   /// A colour code changes the modulation but not the anchor, which the float setter also sets:
   /// the anchor is put back (bytes survive the float round trip exactly).
   void setModulationOnly(const ColorI& color)
   {
      const ColorI anchor = dgl::getTextAnchorColor();
      dgl::setBitmapModulation(toFloat(color));
      dgl::setTextAnchorColor(toFloat(anchor));
   }

   /// The vertices collected for one sheet, drawn as quads when the sheet changes or room runs out.
   struct Batch
   {
      TextVertex* vertices;
      U32 quads = 0;
      TextureHandle texture; // a reference of its own: a glyph added meanwhile may grow the sheet list

      void draw()
      {
         if (quads && texture)
         {
            glBindTexture(GL_TEXTURE_2D, texture.getGLName());
            glDrawArrays(GL_QUADS, 0, GLsizei(quads * 4));
         }
         quads = 0;
      }
   };
}

U32 dgl::drawText(GFont* font, const Point2I& point, const UTF8* text, const ColorI* colors, U32 maxColorIndex,
                  F32 rotation)
{
   return DrawText_UTF8(font, point, text, Str::length(text), colors, maxColorIndex, rotation);
}

U32 dgl::drawText(GFont* font, const Point2I& point, const UTF16* text, const ColorI* colors, U32 maxColorIndex,
                  F32 rotation)
{
   return DrawText(font, point, text, Str::lengthUTF16(text), colors, maxColorIndex, rotation);
}

U32 DrawText_UTF8(GFont* font, const Point2I& point, const UTF8* text, U32 n, const ColorI* colors, U32 maxColorIndex,
                  F32 rotation)
{
   PROFILE_SCOPE("DrawText_UTF8");
   // n counts bytes: the units are those of the first n bytes (never more units than bytes).
   FrameAllocatorMarker marker;
   UTF16* units = static_cast<UTF16*>(marker.alloc((n + 1) * sizeof(UTF16)));
   if (!units)
      return 0;
   U32 count = 0;
   for (U32 at = 0; at < n && text[at];)
   {
      U32 used = 1;
      units[count++] = UTF16(UTF::readUTF8(text + at, used));
      at += used;
   }
   units[count] = 0;
   return DrawText(font, point, units, count, colors, maxColorIndex, rotation);
}

U32 DrawText(GFont* font, const Point2I& point, const UTF16* text, U32 n, const ColorI* colors, U32 maxColorIndex,
             F32 rotation)
{
   AssertFatal(font, "DrawText: no font");
   if (n == 0)
      return 0;
   PROFILE_SCOPE("DrawText");
   FrameAllocatorMarker marker;
   Batch batch;
   batch.vertices = static_cast<TextVertex*>(marker.alloc(MaxBatchQuads * 4 * sizeof(TextVertex)));
   if (!batch.vertices)
      return 0;

   glDisable(GL_LIGHTING);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_COLOR_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glVertexPointer(2, GL_FLOAT, sizeof(TextVertex), &batch.vertices[0].x);
   glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &batch.vertices[0].u);
   glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TextVertex), &batch.vertices[0].color);

   const bool turned = rotation != 0.0f;
   const MatrixF turn(Euler3F(0.0f, 0.0f, rotation * F32(M_PI) / 180.0f));
   const S32 tabWidth = 3 * font->getCharInfo(' ').advance;
   ColorI current;
   dgl::getBitmapModulation(current);
   S32 penX = 0;

   for (U32 i = 0; i < n && text[i]; i++)
   {
      const UTF16 code = text[i];
      const S32 colorIndex = colorCodeIndex(code);
      if (colorIndex >= 0)
      {
         if (colors && U32(colorIndex) <= maxColorIndex)
         {
            current = colors[colorIndex];
            setModulationOnly(current);
         }
         continue;
      }
      switch (code)
      {
         case '\t':
            penX += tabWidth;
            continue;
         case 15:
            current = dgl::getTextAnchorColor();
            setModulationOnly(current);
            continue;
         case 16:
            gStackColor = current;
            continue;
         case 17:
            current = gStackColor;
            setModulationOnly(current);
            continue;
         default:
            break;
      }
      if (!font->isValidChar(code))
         continue;
      const CharInfo& glyph = font->getCharInfo(code);
      if (glyph.sheetIndex < 0)
      {
         penX += glyph.originX + glyph.advance;
         continue;
      }
      const TextureHandle& sheet = font->getSheet(U32(glyph.sheetIndex));
      if (batch.texture.getObject() != sheet.getObject())
      {
         batch.draw();
         batch.texture = sheet;
      }
      if (glyph.width == 0 || glyph.height == 0)
      {
         penX += glyph.advance;
         continue;
      }
      if (batch.quads == MaxBatchQuads)
         batch.draw();

      penX += glyph.originX;
      const F32 x0 = F32(penX), x1 = F32(penX + glyph.width);
      const F32 y0 = F32(font->getBaseline() - glyph.originY), y1 = y0 + F32(glyph.height);
      const F32 texWidth = F32(sheet.getTextureWidth()), texHeight = F32(sheet.getTextureHeight());
      const F32 u0 = glyph.sheetX / texWidth, u1 = (glyph.sheetX + glyph.width) / texWidth;
      const F32 v0 = glyph.sheetY / texHeight, v1 = (glyph.sheetY + glyph.height) / texHeight;
      const TextVertex corners[4] = { { x0, y1, u0, v1, current },
                                      { x1, y1, u1, v1, current },
                                      { x1, y0, u1, v0, current },
                                      { x0, y0, u0, v0, current } };
      TextVertex* out = batch.vertices + batch.quads * 4;
      for (U32 c = 0; c < 4; c++)
      {
         out[c] = corners[c];
         if (turned)
         {
            Point3F p(out[c].x, out[c].y, 0.0f);
            turn.mulP(p);
            out[c].x = p.x;
            out[c].y = p.y;
         }
         out[c].x += F32(point.x);
         out[c].y += F32(point.y);
      }
      batch.quads++;
      penX += glyph.advance - glyph.originX;
   }

   batch.draw();
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   return U32(std::max(penX, 0));
}
