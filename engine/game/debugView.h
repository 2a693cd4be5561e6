// DebugView: a scripted debugging overlay of 64 coloured text lines and a list of coloured 3D line
// segments, which the game view draws into the world.
#pragma once

#include "core/tVector.h"
#include "gui/controls/guiTextCtrl.h"
#include "math/color.h"
#include "math/point.h"

class DebugView : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   static constexpr U32 LineCount = 64;
   static constexpr U32 LineSize = 256;

   struct Segment
   {
      Point3F start;
      Point3F end;
      ColorF colour;
   };

   DebugView();
   DECLARE_CONOBJECT(DebugView);

   bool onAdd() override;
   void onRemove() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   void addLine(const Point3F& start, const Point3F& end, const ColorF& colour);
   void clearLines() { mSegments.clear(); }
   /// Out-of-range lines change nothing.
   void setTextLine(S32 line, const char* text, const ColorF& colour);
   /// A negative line clears every slot.
   void clearTextLine(S32 line);
   const char* getTextLine(U32 line) const { return line < LineCount ? mTextLines[line] : ""; }
   const ColorF& getLineColour(U32 line) const { return mLineColours[line]; }
   const Vector<Segment>& getSegments() const { return mSegments; }

   /// The segments of every debug view, in the current GL camera (the game view's world render).
   static void renderAllSegments();

private:
   char mTextLines[LineCount][LineSize];
   ColorF mLineColours[LineCount];
   Vector<Segment> mSegments;
};
