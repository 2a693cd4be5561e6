// The message vector view: finding specials, wrapping, cutting elements, drawing, hit testing and the url callback.
#include "gui/game/guiMessageVectorCtrl.h"

#include <climits>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringBuffer.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gFont.h"
#include "math/mathScalar.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platformString.h"

// Shows the lines of a MessageVector as wrapped text with clickable links. The vector reports
// changes through spectatorCallback, and mMessages mirrors its lines index for index. An inserted
// line goes through findSpecials, wrapText and buildElements in that order, and updateHeight then
// renumbers the rows and resizes the control. Drawing and hit testing both walk the resulting
// elements, so they must agree on indent and line height. Positions are byte offsets into the
// message's UTF-8 text, with inclusive ends, so an empty range ends one before its start.
IMPLEMENT_CONOBJECT(GuiMessageVectorCtrl);

namespace
{
   bool isBlank(char c)
   {
      return c == ' ' || c == '\t' || c == '\n';
   }

   // UTF-8 bytes after a character's first have 10 as their top bits: in C3 A9, A9 & C0 is 80 and
   // matches, while C3 & C0 is C0 and does not.
   bool isContinuation(char c)
   {
      return (U8(c) & 0xC0) == 0x80;
   }
}

GuiMessageVectorCtrl::GuiMessageVectorCtrl()
   : mMessageVector(nullptr), mLineSpacing(0), mLineContinuationIndent(10), mSpecialColor(0, 0, 255, 255),
     mMaxColorIndex(9), mMouseDown(false), mMouseSpecialLine(-1), mMouseSpecialRef(-1)
{
   for (StringTableEntry& match : mAllowedMatches)
      match = gStringTable->insert("");
}

GuiMessageVectorCtrl::~GuiMessageVectorCtrl()
{
   // The vector holds this control's address as its spectator key, so the registration must not
   // outlive the control.
   if (mMessageVector)
      detach();
}

void GuiMessageVectorCtrl::declareFields()
{
   Parent::declareFields();
   addField("lineSpacing", TypeS32, Offset(mLineSpacing, GuiMessageVectorCtrl));
   addField("lineContinuedIndex", TypeS32, Offset(mLineContinuationIndent, GuiMessageVectorCtrl));
   addField("allowedMatches", TypeString, Offset(mAllowedMatches, GuiMessageVectorCtrl), MaxAllowedMatches);
   addField("matchColor", TypeColorI, Offset(mSpecialColor, GuiMessageVectorCtrl));
   addField("maxColorIndex", TypeS32, Offset(mMaxColorIndex, GuiMessageVectorCtrl));
}

//--- attachment -----------------------------------------------------------------------------------

void GuiMessageVectorCtrl::spectatorCallback(void* key, MessageVector::MessageCode code, S32 argument)
{
   // The key is the pointer that attach registered, so the cast is valid only while attach passes
   // this.
   auto* control = static_cast<GuiMessageVectorCtrl*>(key);
   switch (code)
   {
      case MessageVector::LineInserted:
         control->lineInserted(U32(argument));
         break;
      case MessageVector::LineDeleted:
         control->lineDeleted(U32(argument));
         break;
      case MessageVector::VectorDeleted:
         control->vectorDeleted();
         break;
   }
}

// Fails on a null vector or while the control is asleep. An existing attachment is replaced with a
// warning, even if it is to the same vector.
bool GuiMessageVectorCtrl::attach(MessageVector* vector)
{
   if (!vector || !mAwake)
      return false;
   if (mMessageVector)
   {
      Con::warnf("GuiMessageVectorCtrl::attach: overriding attachment");
      detach();
   }
   // Set before registering, because lineInserted asserts on this pointer and reads the text
   // through it.
   mMessageVector = vector;
   vector->registerSpectator(spectatorCallback, this);
   return true;
}

void GuiMessageVectorCtrl::detach()
{
   if (!mMessageVector)
   {
      Con::warnf("GuiMessageVectorCtrl::detach: not attached!");
      return;
   }
   mMessageVector->unregisterSpectator(this);
   mMessageVector = nullptr;
}

//--- per-line data -------------------------------------------------------------------------------------

U32 GuiMessageVectorCtrl::textWidth(const std::string& text, S32 start, S32 count, bool extent) const
{
   // A missing font or an empty range measures as 0, so callers may pass the empty range of a
   // blank line.
   if (!mProfile || mProfile->mFont.isNull() || count <= 0)
      return 0;
   // The byte range is converted first, because the font measures character units and not UTF-8
   // bytes; the range should therefore hold whole characters.
   const StringBuffer units(reinterpret_cast<const UTF8*>(text.substr(U32(start), U32(count)).c_str()));
   GFont* font = mProfile->mFont;
   return extent ? font->getTextExtentN(units.getPtr(), units.length())
                 : font->getTextWidthN(units.getPtr(), units.length());
}

S32 GuiMessageVectorCtrl::lineHeight() const
{
   const S32 fontHeight = mProfile && !mProfile->mFont.isNull() ? mProfile->mFont->getHeight() : 0;
   // At least a pixel: a spacing of minus the font's height would make the hit test divide by zero.
   return getMax(fontHeight + mLineSpacing, 1);
}

void GuiMessageVectorCtrl::findSpecials(const std::string& text, std::vector<SpecialMarker>& specials) const
{
   std::string lowered = text;
   // Only ASCII letters change, byte for byte, so offsets found in the copy also hold in the
   // original text.
   for (char& c : lowered)
      if (c >= 'A' && c <= 'Z')
         c = char(c - 'A' + 'a');
   size_t position = 0;
   while (position < lowered.size())
   {
      size_t best = std::string::npos;
      S32 bestIndex = -1;
      for (U32 i = 0; i < MaxAllowedMatches; i++)
      {
         if (!mAllowedMatches[i] || !*mAllowedMatches[i])
            continue;
         const size_t found = lowered.find(std::string(mAllowedMatches[i]) + "://", position);
         // The earliest match wins, whichever entry it comes from. npos is the largest size_t, so
         // a failed search never passes this test.
         if (found < best)
         {
            best = found;
            bestIndex = S32(i);
         }
      }
      if (best == std::string::npos)
         return;
      size_t end = best;
      while (end < lowered.size() && !isBlank(lowered[end]))
         end++;
      specials.push_back(SpecialMarker{ bestIndex, S32(best), S32(end) - 1 });
      position = end;
   }
}

// Splits at newlines first, then breaks the segments that are too wide. The newline itself belongs
// to no range: "a\n\nb" gives 0..0, the empty 2..1, and 3..3. A newline at the very end adds no
// extra row.
void GuiMessageVectorCtrl::wrapText(const std::string& text, std::vector<Range>& wraps)
{
   std::vector<Range> segments;
   S32 start = 0;
   for (S32 i = 0; i < S32(text.size()); i++)
      if (text[U32(i)] == '\n')
      {
         segments.push_back(Range{ start, i - 1 });
         start = i + 1;
      }
   if (start < S32(text.size()))
      segments.push_back(Range{ start, S32(text.size()) - 1 });
   // An empty message still needs one row, so that it takes up a line on screen.
   if (segments.empty())
      segments.push_back(Range{ 0, -1 });

   S32 available = getExtent().x;
   for (U32 index = 0; index < segments.size(); index++)
   {
      bool reduce = index == 0;
      // A copy, because the insert below can move the vector's storage and would leave a reference
      // dangling.
      const Range segment = segments[index];
      const S32 length = segment.end - segment.start + 1;
      // A single byte cannot be split further, so it stays whole however narrow the control is.
      if (length >= 2 && S32(textWidth(text, segment.start, length, true)) > available)
      {
         // The longest prefix of whole characters within the width.
         S32 fitting = 0;
         U32 sum = 0;
         for (S32 at = segment.start; at <= segment.end;)
         {
            S32 next = at + 1;
            while (next <= segment.end && isContinuation(text[U32(next)]))
               next++;
            // Sums the widths of single characters, while the test above measured the extent of
            // the whole segment; the two can differ, so the sum may find that everything fits.
            sum += textWidth(text, at, next - at, false);
            if (S32(sum) > available)
               break;
            fitting = next - segment.start;
            at = next;
         }
         if (fitting >= length)
            reduce = false; // fits after all: left whole
         else
         {
            // If not even one character fits, one is taken anyway; otherwise the remainder would
            // never get shorter.
            S32 last = fitting > 0 ? segment.start + fitting - 1 : segment.start;
            // Never end inside a character.
            while (last + 1 <= segment.end && isContinuation(text[U32(last + 1)]))
               last++;
            S32 cut = last;
            // Goes back to the last blank, which stays at the end of the upper row. If 8 bytes of
            // "hello world" fit, last is 7 and the blank at 5 gives 0..5 and 6..10. Without a
            // blank the word itself is cut at last.
            for (S32 at = last; at >= segment.start; at--)
               if (text[U32(at)] == ' ' || text[U32(at)] == '\t')
               {
                  cut = at;
                  break;
               }
            segments[index].end = cut;
            // The remainder becomes the next segment, so the same loop measures it again and
            // breaks it as often as needed.
            if (cut < segment.end)
               segments.insert(segments.begin() + index + 1, Range{ cut + 1, segment.end });
         }
      }
      // Rows after the first are drawn indented and so have less room; the indent is taken off
      // once, not per row.
      if (index == 0 && reduce)
         available -= mLineContinuationIndent;
   }
   wraps = std::move(segments);
}

// Cuts the wrapped rows into runs of plain text (reference -1) and links (index into specials).
// For a link at 4..13, a row 0..17 becomes 0..3, 4..13 and 14..17. If the row breaks after 9, the
// pieces 4..9 and 10..13 both keep the link's index, so a click on either one means the whole
// link.
void GuiMessageVectorCtrl::buildElements(MessageData& data) const
{
   data.elements.clear();
   for (const Range& wrap : data.wraps)
   {
      std::vector<TextElement> line;
      TextElement current{ -1, wrap.start, wrap.end };
      while (true)
      {
         S32 found = -1;
         // Specials are in ascending order, so the first overlap is also the leftmost one. An
         // empty row skips the search and yields one empty element.
         if (current.start <= current.end)
            for (U32 i = 0; i < data.specials.size(); i++)
               if (data.specials[i].end >= current.start && data.specials[i].start <= current.end)
               {
                  found = S32(i);
                  break;
               }
         if (found < 0)
         {
            line.push_back(current);
            break;
         }
         const SpecialMarker& special = data.specials[U32(found)];
         if (current.start < special.start)
            line.push_back(TextElement{ -1, current.start, special.start - 1 });
         line.push_back(TextElement{ found, getMax(current.start, special.start), getMin(current.end, special.end) });
         // The link reaches the end of the row, so there is no plain text left to add.
         if (current.end <= special.end)
            break;
         current = TextElement{ -1, special.end + 1, current.end };
      }
      data.elements.push_back(std::move(line));
   }
}

// Must run after any change to mMessages, since hit testing relies on firstRenderLine. Messages of
// 2, 1 and 3 rows start at 0, 2 and 3, and make the control 6 rows high; with no messages it keeps
// the height of one.
void GuiMessageVectorCtrl::updateHeight()
{
   S32 lines = 0;
   for (MessageData& data : mMessages)
   {
      data.firstRenderLine = lines;
      lines += S32(data.wraps.size());
   }
   resize(getPosition(), Point2I(getExtent().x, getMax(lines, 1) * lineHeight()));
}

void GuiMessageVectorCtrl::lineInserted(U32 index)
{
   AssertFatal(mMessageVector && index <= mMessages.size(), "GuiMessageVectorCtrl::lineInserted - out of step");
   // Outside a scroll control there is no view to keep at the bottom.
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   // Read before the new line makes the control taller, because afterwards the old position may no
   // longer be the bottom.
   const bool atBottom = scroll && scroll->isScrolledToBottom();

   // The vector must already hold the new line at this index when it reports the insertion.
   const std::string& text = mMessageVector->getLine(index).message;
   MessageData data;
   findSpecials(text, data.specials);
   wrapText(text, data.wraps);
   buildElements(data);
   mMessages.insert(mMessages.begin() + index, std::move(data));
   updateHeight();
   if (atBottom)
      scroll->scrollTo(0, INT_MAX);
}

void GuiMessageVectorCtrl::lineDeleted(U32 index)
{
   AssertFatal(index < mMessages.size(), "GuiMessageVectorCtrl::lineDeleted - out of step");
   mMessages.erase(mMessages.begin() + index);
   updateHeight();
}

// The vector is going away, so its pointer is dropped without unregistering, and the view shrinks
// to a single empty row.
void GuiMessageVectorCtrl::vectorDeleted()
{
   mMessageVector = nullptr;
   mMessages.clear();
   resize(getPosition(), Point2I(getExtent().x, lineHeight()));
}

//--- life cycle ---------------------------------------------------------------------------------------

bool GuiMessageVectorCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Without a font nothing can be measured or drawn, so the control refuses to wake.
   if (!mProfile || mProfile->mFont.isNull())
      return false;
   GFont* font = mProfile->mFont;
   for (U32 code = 0; code < 256; code++)
      if (font->isValidChar(UTF16(code)))
         font->getCharInfo(UTF16(code));
   return true;
}

void GuiMessageVectorCtrl::onSleep()
{
   // Waking does not attach again: the owner has to call attach once the control is awake.
   if (mMessageVector)
      detach();
   Parent::onSleep();
}

void GuiMessageVectorCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   // Wraps are worked out only in lineInserted, for the width at that moment, so a new width makes
   // them stale. The local keeps the vector, because detach clears the member.
   if (MessageVector* vector = mMessageVector)
   {
      detach();
      attach(vector);
   }
}

//--- drawing and the mouse ---------------------------------------------------------------------------------

void GuiMessageVectorCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (!mMessageVector || !mProfile || mProfile->mFont.isNull())
      return;
   GFont* font = mProfile->mFont;
   const S32 height = lineHeight();
   // Within the profile's table: a larger index from script would read past its colours.
   const U32 maxColor = U32(Math::clamp(mMaxColorIndex, 0, S32(GuiControlProfile::FontColorCount) - 1));
   // Counts the rows across all messages, including those skipped as out of view, so that it
   // matches firstRenderLine.
   S32 renderLine = 0;
   for (U32 m = 0; m < mMessages.size(); m++)
   {
      const MessageData& data = mMessages[m];
      const std::string& text = mMessageVector->getLine(m).message;
      // Colour starts afresh with each message, so one message's codes do not tint the next.
      ColorI current = mProfile->mFontColor;
      for (U32 w = 0; w < data.wraps.size(); w++, renderLine++)
      {
         Point2I pen(offset.x + (w == 0 ? 0 : mLineContinuationIndent), offset.y + renderLine * height);
         // Skips rows wholly above or below the update rectangle; a row that is partly inside is
         // still drawn.
         if (pen.y >= updateRect.point.y + updateRect.extent.y || pen.y + height <= updateRect.point.y)
            continue;
         for (const TextElement& element : data.elements[w])
         {
            if (element.start > element.end)
               continue;
            const UTF8* chars = reinterpret_cast<const UTF8*>(text.c_str()) + element.start;
            const U32 n = U32(element.end - element.start + 1);
            dgl::setTextAnchorColor(ColorF::fromColorI(mProfile->mFontColor));
            U32 drawn;
            if (element.specialReference < 0)
            {
               dgl::setBitmapModulation(ColorF::fromColorI(current));
               drawn = DrawText_UTF8(font, pen, chars, n, mProfile->mFontColors, maxColor, 0.0f);
               // Colour codes carry on into later elements and wrapped lines of the message.
               dgl::getBitmapModulation(current);
            }
            else
            {
               dgl::setBitmapModulation(ColorF::fromColorI(mSpecialColor));
               drawn = DrawText_UTF8(font, pen, chars, n, nullptr, 9, 0.0f);
               // Puts back the text colour, so plain text after the link does not take on the
               // link's colour.
               dgl::setBitmapModulation(ColorF::fromColorI(current));
               const S32 y = pen.y + font->getBaseline() + 1;
               dgl::drawLine(pen.x, y, pen.x + S32(drawn), y, mSpecialColor);
            }
            pen.x += S32(drawn);
         }
      }
   }
   dgl::clearBitmapModulation();
}

// Turns a local point into a message index and a link index, both -1 if it hits no text. Over
// plain text the message is set while special stays -1.
void GuiMessageVectorCtrl::findSpecialFromCoord(const Point2I& point, S32* message, S32* special)
{
   *message = *special = -1;
   if (!mMessageVector || mMessages.empty() || point.x < 0 || point.y < 0 || point.x >= getExtent().x ||
       point.y >= getExtent().y)
      return;
   const S32 renderLine = point.y / lineHeight();
   U32 m = U32(mMessages.size()) - 1;
   // The first message that starts below the row ends the search, and the one before it holds the
   // row. With starts 0, 2 and 3, row 2 stops at the third message and picks the second, at its
   // wrap 0.
   for (U32 i = 0; i < mMessages.size(); i++)
      if (mMessages[i].firstRenderLine > renderLine)
      {
         m = i == 0 ? 0 : i - 1;
         break;
      }
   const MessageData& data = mMessages[m];
   const S32 wrap = renderLine - data.firstRenderLine;
   // Rows past the last message's wraps belong to no text.
   if (wrap < 0 || wrap >= S32(data.wraps.size()))
      return;
   S32 x = wrap == 0 ? 0 : mLineContinuationIndent;
   if (point.x < x || data.wraps[U32(wrap)].start > data.wraps[U32(wrap)].end)
      return;
   const std::string& text = mMessageVector->getLine(m).message;
   for (const TextElement& element : data.elements[U32(wrap)])
   {
      // x is now the element's right edge, so the first edge beyond the point marks the element
      // under it.
      x += S32(textWidth(text, element.start, element.end - element.start + 1, false));
      if (x > point.x)
      {
         *message = S32(m);
         *special = element.specialReference;
         return;
      }
   }
}

void GuiMessageVectorCtrl::onMouseDown(const GuiEvent& event)
{
   Parent::onMouseDown(event);
   mouseUnlock();
   mMouseDown = true;
   // Remembers what was pressed; onMouseUp reports a click only if the release lands on the same
   // link.
   findSpecialFromCoord(globalToLocalCoord(event.mousePoint), &mMouseSpecialLine, &mMouseSpecialRef);
}

void GuiMessageVectorCtrl::onMouseUp(const GuiEvent& event)
{
   Parent::onMouseUp(event);
   mouseUnlock();
   S32 message = -1, special = -1;
   findSpecialFromCoord(globalToLocalCoord(event.mousePoint), &message, &special);
   if (mMouseDown && special != -1 && message == mMouseSpecialLine && special == mMouseSpecialRef && mMessageVector)
   {
      const SpecialMarker& marker = mMessages[U32(message)].specials[U32(special)];
      // Takes the marker's full range and not the clicked element, so a link broken over two rows
      // is passed on whole: 4..13 copies 10 bytes.
      const std::string url =
         mMessageVector->getLine(U32(message)).message.substr(U32(marker.start), U32(marker.end - marker.start + 1));
      // Only the script hears of the url; nothing is opened from here.
      Con::executeMethodf(this, 2, "urlClickCallback", url.c_str());
   }
   mMouseDown = false;
   // Cleared after every release, so a later release without its own press reports nothing.
   mMouseSpecialLine = mMouseSpecialRef = -1;
}

//--- script ----------------------------------------------------------------------------------------------

ConsoleMethod(GuiMessageVectorCtrl, attach, bool, 3, 3,
              "(MessageVector item)Make this gui control display messages from the specified MessageVector")
{
   // The cast gives null both for an unknown name and for an object of another type, so one error
   // covers both.
   MessageVector* vector = dynamic_cast<MessageVector*>(Sim::findObject(argv[2]));
   if (!vector)
   {
      Con::errorf("Could not find MessageVector: %s", argv[2]);
      return false;
   }
   return object->attach(vector);
}

ConsoleMethod(GuiMessageVectorCtrl, detach, void, 2, 2,
              "()Stop listing messages from the MessageVector previously attached to, if any.")
{
   // Tested here because the method's own detach would also warn; returning early leaves a single
   // warning.
   if (!object->isAttached())
   {
      Con::warnf("GuiMessageVectorCtrl: double detach");
      return;
   }
   object->detach();
}
