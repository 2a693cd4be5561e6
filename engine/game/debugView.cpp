// The debug view.
#include "game/debugView.h"

#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gFont.h"
#include "dgl/glBinding.h"
#include "gui/core/guiControlProfile.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

// Holds text slots and 3D segments that scripts fill through the console methods, and draws them
// along two separate paths. onRender draws the text as part of the control, while the static
// renderAllSegments walks gDebugViews and draws the segments of every registered view in the
// caller's camera. A view is in that list from a successful onAdd until onRemove, so the list must
// not be used to keep a view alive. Segments pile up until clearLines; text slots are overwritten
// in place.
IMPLEMENT_CONOBJECT(DebugView);

namespace
{
   /// The debug views that exist, whose segments the game view draws.
   Vector<DebugView*> gDebugViews;

   bool readThree(const char* text, F32* out)
   {
      // All three numbers must be read: "1 0" gives 2 and is refused. A failed call may already
      // have written part of out, so callers use it only on true.
      return std::sscanf(text, "%g %g %g", &out[0], &out[1], &out[2]) == 3;
   }

   /// A channel rounded to the nearest 1/255.
   F32 byteRounded(F32 channel)
   {
      // Adding a half before the cut rounds to nearest: 0.5 becomes 128, which returns as 128/255,
      // about 0.502.
      const F32 scaled = channel * 255.0f + 0.5f;
      // Both ends are limited before the cast, since converting a float outside the range of U8 is
      // undefined.
      const U8 b = scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : U8(scaled);
      return F32(b) / 255.0f;
   }
}

DebugView::DebugView()
{
   // Zeroed slots read as empty strings, so no line is drawn until it is set.
   std::memset(mTextLines, 0, sizeof(mTextLines));
   for (ColorF& colour : mLineColours)
      colour = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
}

bool DebugView::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Registered only once the parent has accepted the object.
   gDebugViews.push_back(this);
   return true;
}

void DebugView::onRemove()
{
   for (U32 i = 0; i < gDebugViews.size(); i++)
      if (gDebugViews[i] == this)
      {
         gDebugViews.erase(i);
         break;
      }
   Parent::onRemove();
}

void DebugView::addLine(const Point3F& start, const Point3F& end, const ColorF& colour)
{
   // Segments are stored opaque; the alpha passed in is dropped.
   mSegments.push_back(
      { start, end, ColorF(byteRounded(colour.red), byteRounded(colour.green), byteRounded(colour.blue), 1.0f) });
}

void DebugView::setTextLine(S32 line, const char* text, const ColorF& colour)
{
   if (line < 0 || line >= S32(LineCount))
      return;
   // At most 255 characters are kept, and the last byte is always the terminator, however long the
   // text.
   Str::copyN(mTextLines[line], text, LineSize - 1);
   mTextLines[line][LineSize - 1] = '\0';
   mLineColours[line] = colour;
}

void DebugView::clearTextLine(S32 line)
{
   if (line >= S32(LineCount))
      return;
   if (line < 0)
   {
      // Emptying the first character is enough to hide a line. The colours stay as they were.
      for (auto& text : mTextLines)
         text[0] = '\0';
      return;
   }
   mTextLines[line][0] = '\0';
}

void DebugView::onRender(Point2I offset, const RectI& updateRect)
{
   Point2I at = offset;
   const S32 lineHeight = mFont.isNull() ? 0 : S32(mFont->getHeight());
   for (U32 i = 0; i < LineCount; i++)
   {
      dgl::setBitmapModulation(mLineColours[i]);
      if (mTextLines[i][0] && !mFont.isNull())
         dgl::drawText(mFont, at, reinterpret_cast<const UTF8*>(mTextLines[i]), nullptr, 9);
      // Empty slots still take up a row, so a line's place depends only on its number: with a font
      // 14 high, slot 3 sits 42 below the top.
      at.y += lineHeight;
   }
   renderChildControls(offset, updateRect);
}

void DebugView::renderAllSegments()
{
   // With nothing to draw, the GL state is left untouched.
   bool any = false;
   for (const DebugView* view : gDebugViews)
      any |= !view->mSegments.empty();
   if (!any)
      return;
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_LIGHTING);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glBegin(GL_LINES);
   for (const DebugView* view : gDebugViews)
      for (const Segment& s : view->mSegments)
      {
         glColor4f(s.colour.red, s.colour.green, s.colour.blue, s.colour.alpha);
         glVertex3f(s.start.x, s.start.y, s.start.z);
         glVertex3f(s.end.x, s.end.y, s.end.z);
      }
   glEnd();
   // Only the depth test is switched back. Texturing and lighting stay off and the depth function
   // stays GL_LEQUAL for whatever is drawn next.
   glDisable(GL_DEPTH_TEST);
}

//------------------------------------------------------------------------------

ConsoleMethod(DebugView, addLine, void, 5, 5,
              "( Point3F start, Point3F end, Color3F color)Cause a line to be drawn persistently by the DebugView.")
{
   // Everything is parsed before addLine is called, so a bad argument adds nothing.
   F32 start[3], end[3], colour[3];
   if (!readThree(argv[2], start))
   {
      Con::printf("%s() - invalid start point.", argv[0]);
      return;
   }
   if (!readThree(argv[3], end))
   {
      Con::printf("%s() - invalid end point.", argv[0]);
      return;
   }
   if (!readThree(argv[4], colour))
   {
      Con::printf("%s() - invalid color.", argv[0]);
      return;
   }
   object->addLine(Point3F(start[0], start[1], start[2]), Point3F(end[0], end[1], end[2]),
                   ColorF(colour[0], colour[1], colour[2], 1.0f));
}

ConsoleMethod(DebugView, clearLines, void, 2, 2, "()Clear all lines added by addLine.")
{
   object->clearLines();
}

ConsoleMethod(DebugView, setText, void, 4, 5,
              "(int line, string text, Color3F color=NULL)Set one of the lines in the DebugView to contain the "
              "specified text at the specified color.")
{
   F32 rgb[3];
   ColorF colour;
   // A missing or unreadable colour is no error: the text takes the profile's font colour, or
   // black without a profile.
   if (argc > 4 && readThree(argv[4], rgb))
      colour = ColorF(rgb[0], rgb[1], rgb[2], 1.0f);
   else
   {
      const GuiControlProfile* profile = object->getControlProfile();
      colour = profile ? ColorF::fromColorI(profile->mFontColor) : ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   }
   object->setTextLine(Str::toInt(argv[2]), argv[3], colour);
}

ConsoleMethod(DebugView, clearText, void, 2, 3,
              "(int line=-1)Clears all lines, or if a line is specified, that specific line.")
{
   // Without a line argument, -1 selects all slots.
   object->clearTextLine(argc > 2 ? Str::toInt(argv[2]) : -1);
}
