// Mark-up text: the tag reader, the layout into lines and atoms around bitmaps, drawing, hit tests, links and selection.
//
// Tags (keywords without regard to case; an argument ends at ":" or ">" and may not be empty; a
// newline or the end of the text ends a scan and makes the tag text):
//   <br>  <font:face:size>  <tag:id>  <color:rrggbb[aa]>  <shadowcolor:..>  <linkcolor:..>
//   <linkcolorhl:..>  <shadow:x:y>  <bitmap:name>  <bitmapk:name>  <spush>  <spop>  <sbreak>
//   <just:left|right|center>  <a:target> .. </a>  <lmargin[%]:n>  <rmargin[%]:n>  <clip:n> .. </clip>
//   <div:n>  <tab:n,n,..>
#include "audio/audioDataBlocks.h"
#include "gui/controls/guiMLTextCtrl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gFont.h"
#include "math/mathScalar.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiHooks.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"

// Turns marked-up text into lines of atoms, runs of one style with a position, and places bitmaps
// among them; then it draws the result and maps points back to text positions. Changes of text or
// width mark the layout dirty, and reflow rebuilds it before drawing or on a hit test. Text waits
// in a pending list until a tag, tab or newline needs it placed, then fills the gaps between
// blockers, the rectangles taken by bitmaps. Atoms point into the style, link and font lists, so a
// pointer to an atom or link must not be kept across a reflow.
IMPLEMENT_CONOBJECT(GuiMLTextCtrl);

namespace
{
   // Also the mark by which endLine knows the sentinel and never removes it as passed.
   constexpr S32 SentinelHeight = 8388607;
   // Measured and drawn as three units by explicit count.
   const UTF16 Ellipsis[] = { '.', '.', '.', 0 };

   bool isStop(UTF16 unit)
   {
      // The units that end an argument. The caller then checks whether the one found is the
      // delimiter it wanted.
      return unit == 0 || unit == '\n' || unit == ':' || unit == '>';
   }

   UTF16 lower(UTF16 unit)
   {
      // Folds ASCII letters only; other units come back unchanged and so cannot match a keyword by
      // accident.
      return unit >= 'A' && unit <= 'Z' ? UTF16(unit + ('a' - 'A')) : unit;
   }

   /// Hexadecimal digit value as the tag reader counts it: letters run on to 35, anything else -1.
   S32 hexValue(UTF16 unit)
   {
      // 'F' and 'f' give 15, 'G' gives 16 and 'Z' 35.
      if (unit >= '0' && unit <= '9')
         return unit - '0';
      if (unit >= 'A' && unit <= 'Z')
         return unit - 'A' + 10;
      if (unit >= 'a' && unit <= 'z')
         return unit - 'a' + 10;
      return -1;
   }

   ColorI withAlpha(ColorI color, F32 alpha)
   {
      // Clamped before the narrowing, because a factor above 1 could exceed a byte. Alpha 200 at
      // 0.5 gives 100.
      color.alpha = U8(Math::clamp(F32(color.alpha) * alpha, 0.0f, 255.0f));
      return color;
   }

   /// Reads the text of one tag; positions count from the start of the text.
   class TagReader
   {
   public:
      // Keeps the pointer without copying, so the text must outlive the reader.
      TagReader(const UTF16* text, U32 length, U32 position) : mText(text), mLength(length), mPos(position) {}

      U32 position() const { return mPos; }

      /// Consumes the keyword when the text continues with it (ASCII, without regard to case).
      bool keyword(const char* word)
      {
         // The position moves only after a complete match, so a failed try leaves the reader ready
         // for the next keyword. Only the text is folded to lower case: `word` must be given in
         // lower case.
         U32 i = 0;
         for (; word[i]; i++)
            if (mPos + i >= mLength || lower(mText[mPos + i]) != UTF16(word[i]))
               return false;
         mPos += i;
         return true;
      }

      /// The argument up to `delimiter`, which is consumed; false when the scan stops elsewhere or
      /// finds nothing. Every argument follows a keyword's ':', which stops any earlier scan, so the
      /// scans of one text never overlap.
      bool argument(UTF16 delimiter, U32& start, U32& length)
      {
         // For "12>" the length is 2 and the reader ends up after the ">". On failure the position
         // stays where it was.
         start = mPos;
         U32 end = mPos;
         while (end < mLength && !isStop(mText[end]))
            end++;
         if (end >= mLength || mText[end] != delimiter || end == start)
            return false;
         length = end - start;
         mPos = end + 1;
         return true;
      }

      /// A decimal integer argument.
      bool number(UTF16 delimiter, S32& value)
      {
         U32 start = 0, length = 0;
         if (!argument(delimiter, start, length))
            return false;
         // The argument is consumed even if it is no number; readTag copes, as it takes over the
         // reader's position only when a tag succeeds.
         return parseNumber(mText + start, length, value);
      }

      static bool parseNumber(const UTF16* units, U32 length, S32& value)
      {
         U32 i = 0;
         const bool negative = length > 0 && units[0] == '-';
         if (negative)
            i++;
         // An empty argument or a lone "-" is no number; a leading "+" fails at the digit check
         // below.
         if (i >= length)
            return false;
         S64 result = 0;
         for (; i < length; i++)
         {
            if (units[i] < '0' || units[i] > '9')
               return false;
            // Saturated at S32's range: a longer number would overflow.
            result = std::min<S64>(result * 10 + (units[i] - '0'), S64(S32_MAX) + 1);
         }
         // The magnitude may reach one more than S32_MAX so that -2147483648 can be read; the
         // positive side is brought down to 2147483647 here.
         value = S32(std::clamp<S64>(negative ? -result : result, S32_MIN, S32_MAX));
         return true;
      }

      /// Six or eight characters up to ">", read in pairs of digits (see hexValue), each pair a byte.
      bool color(ColorI& color)
      {
         U32 start = 0, length = 0;
         if (!argument('>', start, length) || (length != 6 && length != 8))
            return false;
         // Six characters leave the fourth byte at 255, fully opaque.
         U8 bytes[4] = { 0, 0, 0, 255 };
         for (U32 i = 0; i < length / 2; i++)
         {
            const S32 high = hexValue(mText[start + 2 * i]), low = hexValue(mText[start + 2 * i + 1]);
            // "ff8000" becomes 255, 128, 0: 'f' and 'f' give 15 * 16 + 15, and '8' and '0' give 8
            // * 16.
            bytes[i] = U8(high * 16 + low);
         }
         color.set(bytes[0], bytes[1], bytes[2], bytes[3]);
         return true;
      }

   private:
      const UTF16* mText;
      U32 mLength;
      U32 mPos;
   };

   /// Face names from peer text go into the font cache's file name after its directory: a path
   /// separator would lead it to any file.
   bool isSafeFaceName(const UTF16* units, U32 length)
   {
      // Both kinds of slash count as separators.
      for (U32 i = 0; i < length; i++)
         if (units[i] == '/' || units[i] == '\\')
            return false;
      return true;
   }

   /// Bitmap names from mark-up are relative paths inside the game tree: no absolute or parent
   /// paths, no backslashes, drive letters or control characters.
   bool isSafeBitmapName(const std::string& name)
   {
      if (name.empty() || name[0] == '/' || name[0] == '~')
         return false;
      // Tested as unsigned bytes: where char is signed, the bytes of a multi-byte UTF-8 character
      // would be negative and count as control characters.
      for (char c : name)
         if (U8(c) < 32 || U8(c) == 127 || c == '\\' || c == ':')
            return false;
      size_t start = 0;
      // Runs once more when start equals the size, so that a trailing slash gives an empty last
      // part. "a/b/" splits into "a", "b" and "" and is refused, as is "a//b".
      while (start <= name.size())
      {
         const size_t end = std::min(name.find('/', start), name.size());
         const std::string part = name.substr(start, end - start);
         if (part.empty() || part == "." || part == "..")
            return false;
         start = end + 1;
      }
      return true;
   }

   std::string toUtf8(const UTF16* units, U32 length)
   {
      // The units are a slice of a longer text with no terminator of their own, so they are copied
      // and ended with 0 for the converter. Three bytes for each unit are enough: a surrogate pair
      // takes four bytes for two units.
      std::vector<UTF16> terminated(units, units + length);
      terminated.push_back(0);
      std::vector<UTF8> buffer(size_t(length) * 3 + 4);
      const U32 written = convertUTF16toUTF8(terminated.data(), buffer.data(), U32(buffer.size()));
      return std::string(reinterpret_cast<const char*>(buffer.data()), written);
   }
}

/// What the layout carries from tag to tag; lives for one reflow.
struct GuiMLTextCtrl::LayoutState
{
   // Atoms keep this pointer, so a style that has text must not be altered; styleForChange sees to
   // that.
   Style* style = nullptr;
   S32 leftMargin = 0;
   S32 rightMargin = 0;
   S32 justify = 0; ///< 0 left, 1 right, 2 center
   // Any value but 0 fills the line's background when drawn; a newline or <br> resets it.
   S32 div = 0;
   S32 penY = 0;
   // The x at which text is cut, or 0 for no clipping; each line end resets it.
   S32 clipRight = 0;
   // Atoms already placed on the open line, while `pending` holds those read but not yet placed.
   std::vector<Atom> lineAtoms;
   std::vector<Atom> pending;
   std::vector<Blocker> blockers; ///< the sentinel is always last
   // The start of the next unread unit. While a tag is being read it still points at the tag's
   // "<".
   U32 readPos = 0;
   S32 penX = 0;
   // The lowest edge of the lines and bitmaps so far; it becomes the control's height.
   S32 textHeight = 0;
   Link* openLink = nullptr;
   // Where the open line begins in the text, from which endLine works out the line's length.
   U32 lineFirstUnit = 0;
   std::vector<S32> tabStops;
   // The stops already taken on this line: each tab uses up one, and a new line starts again from
   // the first.
   U32 tabsUsed = 0;
   S32 width = 0;
   U32 length = 0;
   const UTF16* text = nullptr;
};

// A buffer limit of -1 means no limit, and the layout starts out dirty.
GuiMLTextCtrl::GuiMLTextCtrl()
   : mIsEditCtrl(false), mAlpha(1.0f), mDirty(true), mPressedLink(nullptr), mCursorPosition(0), mMaxBufferSize(-1),
     mInitialText(gStringTable->insert("")), mSelectionActive(false), mSelectionStart(0), mSelectionEnd(0),
     mVertMoveAnchor(0), mVertMoveAnchorValid(false), mSelectionAnchor(0), mSelectionAnchorDropped(0, 0),
     mLineSpacingPixels(2), mAllowColorChars(false), mDeniedSound(nullptr)
{
   mActive = true;
   // If no object has this name, or it is not an AudioProfile, the cast gives null and
   // playDeniedSound stays silent.
   mDeniedSound = dynamic_cast<AudioProfile*>(Sim::findObject("InputDeniedSound"));
}

GuiMLTextCtrl::~GuiMLTextCtrl()
{
   freeResources();
}

void GuiMLTextCtrl::declareFields()
{
   Parent::declareFields();
   addField("lineSpacing", TypeS32, Offset(mLineSpacingPixels, GuiMLTextCtrl));
   addField("allowColorChars", TypeBool, Offset(mAllowColorChars, GuiMLTextCtrl));
   addField("maxChars", TypeS32, Offset(mMaxBufferSize, GuiMLTextCtrl));
   addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiMLTextCtrl));
   // The "text" field fills mInitialText, not the buffer; onAdd and afterInspectorApply carry it
   // over through setText.
   addField("text", TypeCaseString, Offset(mInitialText, GuiMLTextCtrl));
}

//--- text -------------------------------------------------------------------------------------------

GuiScrollCtrl* GuiMLTextCtrl::parentScroll() const
{
   // Null when the parent is another kind of control; the scroll methods then do nothing.
   return dynamic_cast<GuiScrollCtrl*>(getParent());
}

void GuiMLTextCtrl::setText(const char* text)
{
   StringBuffer buffer(reinterpret_cast<const UTF8*>(text ? text : ""));
   // The limit counts UTF-16 units. With a limit of 5 and 8 units, the 3 from position 5 on are
   // cut.
   if (mMaxBufferSize >= 0 && buffer.length() > U32(mMaxBufferSize))
      buffer.cut(U32(mMaxBufferSize), buffer.length() - U32(mMaxBufferSize));
   mTextBuffer = buffer;
   // Cursor and selection are positions in the old text and mean nothing in the new one.
   mCursorPosition = 0;
   mSelectionActive = false;
   mSelectionStart = mSelectionEnd = 0;
   mDirty = true;
   scrollToTop();
}

void GuiMLTextCtrl::addText(const char* text, bool reformat)
{
   StringBuffer buffer(reinterpret_cast<const UTF8*>(text ? text : ""));
   if (mMaxBufferSize >= 0 && buffer.length() >= U32(mMaxBufferSize))
      return;
   mTextBuffer.append(buffer);
   // Without `reformat` the appended text is in the buffer but the old lines stay until something
   // else causes a reflow, so several pieces can be added for one layout. Positions in the
   // existing text stay valid, since the text grows only at its end.
   if (!reformat)
      return;
   mCursorPosition = 0;
   mSelectionActive = false;
   mSelectionStart = mSelectionEnd = 0;
   mDirty = true;
   scrollToTop();
}

const char* GuiMLTextCtrl::getTextContent() const
{
   return reinterpret_cast<const char*>(mTextBuffer.getPtr8());
}

const char* GuiMLTextCtrl::getValue()
{
   return getTextContent();
}

void GuiMLTextCtrl::setValue(const char* value)
{
   setText(value);
}

bool GuiMLTextCtrl::setCursorPosition(S32 position)
{
   // Returns true when the position was at or beyond an end and the cursor now stands there. In a
   // text of 10 units, 12 puts it at 10 and returns true, 4 returns false.
   if (position < 0)
   {
      mCursorPosition = 0;
      return true;
   }
   if (position >= S32(mTextBuffer.length()))
   {
      mCursorPosition = S32(mTextBuffer.length());
      return true;
   }
   mCursorPosition = position;
   return false;
}

void GuiMLTextCtrl::setSelection(S32 start, S32 end)
{
   // Both ends are inclusive, so the highest valid one is the last unit. In a text of 5 units, (2,
   // 9) selects 2 to 4. An empty text or a start after the end switches the selection off.
   const S32 last = S32(mTextBuffer.length()) - 1;
   if (last < 0 || start > end)
   {
      mSelectionActive = false;
      return;
   }
   mSelectionStart = Math::clamp(start, 0, last);
   mSelectionEnd = Math::clamp(end, 0, last);
   mSelectionActive = true;
   setUpdate();
}

void GuiMLTextCtrl::insertText(const UTF16* text, U32 length, U32 position)
{
   const U32 units = mTextBuffer.length();
   // The limit keeps one unit spare. With a limit of 10 and 6 units present, inserting 5 would
   // need 6 + 1 + 5 = 12, so only 10 - 7 = 3 of them go in.
   S32 room = S32(length);
   if (mMaxBufferSize > 0 && units + 1 + length > U32(mMaxBufferSize))
      room = mMaxBufferSize - S32(units + 1);
   if (room <= 0)
   {
      // An insertion of nothing is not a refusal and makes no sound.
      if (length > 0)
         playDeniedSound();
      return;
   }
   position = getMin(position, units);
   mTextBuffer.insert(position, text, U32(room));
   // A cursor at the insertion point or behind it moves along with the text that follows it.
   if (mCursorPosition >= S32(position))
      mCursorPosition += room;
   mDirty = true;
}

void GuiMLTextCtrl::removeRange(U32 start, U32 end)
{
   // The range excludes `end`. For 3 to 7, a cursor at 5 falls back to 3 and one at 10 moves to 6.
   end = getMin(end, mTextBuffer.length());
   if (start >= end)
      return;
   mTextBuffer.cut(start, end - start);
   if (mCursorPosition > S32(start) && mCursorPosition <= S32(end))
      mCursorPosition = S32(start);
   else if (mCursorPosition > S32(end))
      mCursorPosition -= S32(end - start); // a cursor after the range keeps its character
   mDirty = true;
}

void GuiMLTextCtrl::removeSelection()
{
   mSelectionActive = false;
   // The selection includes its last unit but the range excludes its end, hence the + 1. The
   // cursor is set afterwards, whatever removeRange did to it.
   removeRange(U32(mSelectionStart), U32(mSelectionEnd) + 1);
   mCursorPosition = mSelectionStart;
}

void GuiMLTextCtrl::copySelection()
{
   const U32 length = mTextBuffer.length();
   if (!mSelectionActive || U32(mSelectionStart) >= length)
      return;
   // The text may have become shorter since the selection was made, so the count is held to what
   // is left.
   const U32 count = getMin(U32(mSelectionEnd - mSelectionStart + 1), length - U32(mSelectionStart));
   UTF8* selected = mTextBuffer.createSubstring8(U32(mSelectionStart), count);
   Platform::setClipboard(reinterpret_cast<const char*>(selected));
   // The substring was allocated for this call and belongs to it, so it is released once the
   // clipboard call has returned.
   kvFree(selected);
}

void GuiMLTextCtrl::playDeniedSound()
{
   if (mDeniedSound)
      Gui::playSound(mDeniedSound);
}

//--- resources ------------------------------------------------------------------------------------

GuiMLTextCtrl::Font* GuiMLTextCtrl::allocFont(const UTF16* face, U32 faceLength, S32 size)
{
   // Used for faces named in the mark-up. Null leaves the caller's current font in place. A face
   // already loaded at the same size is reused, so repeating a tag creates no second font.
   if (!isSafeFaceName(face, faceLength) || size < 1 || size > MaxFontSize)
      return nullptr;
   const std::string name = toUtf8(face, faceLength);
   for (Font& font : mFonts)
      if (font.size == size && font.faceName == name)
         return &font;
   return makeFont(name, size);
}

GuiMLTextCtrl::Font* GuiMLTextCtrl::allocProfileFont(const char* face, S32 size)
{
   // The profile is the game's own: its face and size are taken as they stand.
   const std::string name = face ? face : "";
   // Shares the list with allocFont, so a mark-up font that equals the profile's face and size is
   // the same entry.
   for (Font& font : mFonts)
      if (font.size == size && font.faceName == name)
         return &font;
   return makeFont(name, size);
}

GuiMLTextCtrl::Font* GuiMLTextCtrl::makeFont(const std::string& name, S32 size)
{
   Resource<GFont> res = GFont::create(name.c_str(), U32(size), Con::getVariable("$GUI::fontCacheDirectory"));
   if (res.isNull())
      return nullptr;
   // The address of the stored entry is kept by styles while further fonts are added, so the
   // container must not move its elements.
   mFonts.push_back(Font{ name, size, res });
   return &mFonts.back();
}

GuiMLTextCtrl::Bitmap* GuiMLTextCtrl::allocBitmap(const UTF16* nameUnits, U32 nameLength)
{
   const std::string name = toUtf8(nameUnits, nameLength);
   // Looked up before the name is checked: a listed name has already passed the check and loaded,
   // and a name that failed is never listed.
   for (Bitmap& bitmap : mBitmaps)
      if (bitmap.name == name)
         return &bitmap;
   if (!isSafeBitmapName(name))
      return nullptr;
   TextureHandle texture(name.c_str(), NoMipTexture, false);
   if (!texture)
      return nullptr;
   mBitmaps.push_back(Bitmap{ name, texture });
   return &mBitmaps.back();
}

void GuiMLTextCtrl::freeResources()
{
   // Atoms point to styles and links, styles to fonts, and placements to bitmaps, so all of them
   // go together. A caller that may be drawn again has to mark the layout dirty.
   mLines.clear();
   mStyles.clear();
   mLinks.clear();
   mPlacements.clear();
   mTags.clear();
   mPressedLink = nullptr;
   mFonts.clear();
   mBitmaps.clear();
   mProfileFont = Resource<GFont>();
}

//--- layout -----------------------------------------------------------------------------------------

GuiMLTextCtrl::Style* GuiMLTextCtrl::styleForChange(LayoutState& state)
{
   // Copies on the first change after use. Two colour tags in a row alter the same style, but once
   // text has taken it the next change goes to a copy, so the earlier text keeps its look. The
   // copy keeps `outer`, so <spop> still finds the way back.
   if (state.style->used)
   {
      Style copy = *state.style;
      copy.used = false;
      mStyles.push_back(copy);
      state.style = &mStyles.back();
   }
   return state.style;
}

void GuiMLTextCtrl::endLine(LayoutState& state, U32 position)
{
   // Closes the open line, moves the pen down to the start of the next one and drops the blockers
   // that are now above it. `position` serves as the line's end only when the line has no atoms.
   state.clipRight = 0;
   Line line;
   line.y = state.penY;
   // The height of a line without atoms: that of the current font, so an empty line still takes up
   // space.
   line.height = state.style->font->fontRes->getHeight();
   line.firstUnit = state.lineFirstUnit;
   line.length = position >= state.lineFirstUnit ? position - state.lineFirstUnit : 0;
   line.div = state.div;
   line.atoms = std::move(state.lineAtoms);
   state.lineAtoms.clear();
   state.lineFirstUnit = position;
   state.tabsUsed = 0;
   state.penX = state.leftMargin;

   if (!line.atoms.empty())
   {
      // Atoms share one baseline, so the greatest height above it and the greatest depth below it
      // are found apart. Baselines 12 and 20 with descents 3 and 5 give a line of 25, and the
      // smaller atom starts 8 pixels down.
      S32 baseline = 0, descent = 0;
      for (const Atom& atom : line.atoms)
      {
         baseline = getMax(baseline, atom.baseline);
         descent = getMax(descent, atom.descent);
      }
      line.height = baseline + descent;
      const Atom& last = line.atoms.back();
      // The line ends where its last atom does and the next begins there. `position` may lie far
      // beyond, since a whole run has been read before it is broken into lines.
      const U32 end = last.firstUnit + last.length;
      line.length = end >= line.firstUnit ? end - line.firstUnit : 0;
      state.lineFirstUnit = end;
      for (Atom& atom : line.atoms)
         atom.top = state.penY + baseline - atom.baseline;
   }

   state.penY += line.height;
   mLines.push_back(std::move(line));
   // A bitmap whose bottom edge the pen has reached no longer narrows the lines; the sentinel
   // stays for the whole layout.
   auto passed = [&](const Blocker& b) { return b.height != SentinelHeight && b.y + b.height <= state.penY; };
   state.blockers.erase(std::remove_if(state.blockers.begin(), state.blockers.end(), passed), state.blockers.end());
   state.textHeight = getMax(state.textHeight, state.penY);
}

bool GuiMLTextCtrl::fitAtoms(LayoutState& state, std::vector<Atom>& list, S32 spanWidth)
{
   // Takes atoms from the front of the list while they fit into `spanWidth` pixels, justifies them
   // and puts them on the open line from the pen on. What does not fit stays in the list, with the
   // remainder of a split atom at its front. Returns whether anything was placed.
   std::vector<Atom> placed;
   S32 x = 0;
   bool clipHit = false;
   S32 lastWhole = -1;
   U32 consumed = 0;
   bool split = false;
   Atom rest{};

   while (consumed < list.size())
   {
      Atom atom = list[consumed];
      GFont* font = atom.style->font->fontRes;
      const UTF16* units = state.text + atom.firstUnit;
      // Never negative, because a negative width would turn into a huge unsigned one.
      const U32 room = U32(getMax(spanWidth - x, 0));
      if (state.clipRight == 0)
      {
         // Without clipping, text breaks after a blank where it can.
         const U32 n = font->findLineBreak(units, atom.length, room, true);
         // Stops if nothing fits, or if the break would fall inside a word while other atoms
         // already stand in the span: the whole atom then gets its chance in the next one. A word
         // is cut only when it comes first.
         if (n == 0 || (n < atom.length && units[n - 1] != ' ' && !placed.empty()))
            break;
         atom.width = S32(font->getTextExtentN(units, n));
         if (n < atom.length)
         {
            // The part after the break becomes an atom of its own with the same style and link.
            rest = atom;
            rest.firstUnit += n;
            rest.length -= n;
            atom.length = n;
            split = true;
         }
      }
      else
      {
         // With clipping, text does not wrap: it is cut at any character, and what is beyond the
         // clip is used up without being shown.
         const U32 n = font->findLineBreak(units, atom.length, room, false);
         if (n == 0)
         {
            // Kept as an empty atom, so it counts as consumed and does not turn up on the next
            // line.
            atom.length = 0;
            atom.width = 0;
            clipHit = true;
         }
         else if (n == atom.length)
         {
            atom.width = S32(font->getTextExtentN(units, n));
            lastWhole = S32(placed.size());
         }
         else
         {
            const S32 ellipsis = S32(font->getTextWidthN(Ellipsis, 3));
            // Leaves room for the dots. With a span of 100, the pen 60 in and an ellipsis of 9,
            // the text gets 31 pixels and the atom takes up the remaining 40.
            const U32 m = font->findLineBreak(units, atom.length, U32(getMax(spanWidth - x - ellipsis, 0)), false);
            if (m == 0)
            {
               atom.length = 0;
               atom.width = 0;
               clipHit = true;
            }
            else
            {
               atom.length = m;
               atom.width = spanWidth - x;
               atom.clipped = true;
            }
            // Forgets the last whole atom, so that later atoms finding no room cannot put a second
            // ellipsis on an earlier one.
            lastWhole = -1;
         }
      }
      placed.push_back(atom);
      x += atom.width;
      consumed++;
      // A split atom has filled the span, so nothing may follow it here.
      if (split || x > spanWidth)
         break;
   }

   list.erase(list.begin(), list.begin() + consumed);
   // Goes back to the front, since it comes next in reading order.
   if (split)
      list.insert(list.begin(), rest);

   if (clipHit && lastWhole >= 0)
   {
      // The text ran out of room right after an atom that fitted whole, so that atom gives up some
      // of its end for the ellipsis. Its width stays, and the atoms after it keep their place.
      Atom& atom = placed[U32(lastWhole)];
      GFont* font = atom.style->font->fontRes;
      const S32 ellipsis = S32(font->getTextWidthN(Ellipsis, 3));
      const U32 m =
         font->findLineBreak(state.text + atom.firstUnit, atom.length, U32(getMax(atom.width - ellipsis, 0)), false);
      if (m >= 1)
      {
         atom.length = m;
         atom.clipped = true;
      }
   }

   if (x < spanWidth)
   {
      // Spare room is put before the text. With 120 of 200 pixels used, centring moves the pen by
      // 40 and right justification by 80.
      if (state.justify == 2)
         state.penX += (spanWidth - x) / 2;
      else if (state.justify == 1)
         state.penX += spanWidth - x;
   }
   for (Atom& atom : placed)
   {
      atom.left = state.penX;
      state.penX += atom.width;
      state.lineAtoms.push_back(atom);
   }
   return !placed.empty();
}

void GuiMLTextCtrl::emitPendingAtoms(LayoutState& state)
{
   // Taken out of the state first, so the waiting list is empty while the lines are built.
   std::vector<Atom> list = std::move(state.pending);
   state.pending.clear();
   U32 emptyPasses = 0;
   // Bounded: beside a blocker that lines of height 0 never pass, the walk would hang.
   U32 guard = 4 * (state.length + 16) + 4096;
   while (!list.empty() && guard-- > 0)
   {
      bool placedAny = false;
      // Walks along the open line: each blocker, the sentinel last, ends a gap that starts at the
      // pen. This relies on the blockers being in order from left to right.
      for (U32 i = 0; i < state.blockers.size() && !list.empty(); i++)
      {
         const Blocker b = state.blockers[i];
         if (state.penX >= b.x + b.width)
            continue;
         if (state.penX < b.x)
         {
            // A gap ends at the blocker, the right margin or the clip edge, whichever comes first.
            S32 end = getMin(b.x, state.rightMargin);
            if (state.clipRight > 0)
               end = getMin(end, state.clipRight);
            // The pen is already at the margin or clip edge, so the rest of this line has no room.
            if (end <= state.penX)
               break;
            placedAny |= fitAtoms(state, list, end - state.penX);
            // Past the blocker only while atoms remain: past the sentinel, text after a tab could
            // never share its line.
            if (!list.empty())
               state.penX = b.x + b.width;
         }
         else
            state.penX = b.x + b.width;
      }
      // The line stays open once all is placed, so text after a tag such as a colour goes on
      // behind it.
      if (list.empty())
         break;
      // The first empty pass may only mean that the pen stood too far right; the next line starts
      // at the left margin. A second one with no bitmap in the way shows that the text will not
      // fit.
      if (state.blockers.size() == 1 && !placedAny)
      {
         // Text that fits nowhere, not even alone on a line, is dropped.
         if (++emptyPasses >= 2)
            break;
      }
      else
         emptyPasses = 0;
      endLine(state, state.readPos);
   }
}

void GuiMLTextCtrl::clearBlockers(LayoutState& state)
{
   U32 guard = 1 << 16; // lines of height 0 never pass a blocker: a hang
   // Each call ends a line and moves the pen down. Beside a bitmap 60 high with empty lines of 16,
   // four lines bring it to 64 and the blocker is gone.
   while (state.blockers.size() > 1 && guard-- > 0)
      endLine(state, state.readPos);
}

void GuiMLTextCtrl::placeBitmap(LayoutState& state, Bitmap* bitmap, bool clearFirst)
{
   // Text read before the bitmap has to be placed first, or it would flow around a bitmap that
   // comes after it.
   emitPendingAtoms(state);
   const S32 width = S32(bitmap->texture.getWidth()), height = S32(bitmap->texture.getHeight());
   // A bitmap wider than the space between the margins would find no gap on any line, so it is
   // left out.
   if (state.leftMargin >= state.rightMargin || width > getMin(state.rightMargin, state.width) - state.leftMargin)
      return;
   if (clearFirst)
      clearBlockers(state);
   U32 guard = 1 << 16; // lines of height 0 never pass a blocker: a hang
   while (guard-- > 0)
   {
      S32 x = state.penX;
      // Looks for the first gap that is wide enough, starting at the pen; if this line has none,
      // the search goes on one line further down.
      for (U32 i = 0; i < state.blockers.size(); i++)
      {
         const Blocker b = state.blockers[i];
         if (x < b.x)
         {
            const S32 end = getMin(state.rightMargin, b.x);
            if (end - x >= width)
            {
               S32 placeX = x;
               if (state.justify == 2)
                  placeX += (end - x - width) / 2;
               else if (state.justify == 1)
                  placeX = end - width;
               mPlacements.push_back(BitmapPlacement{ placeX, state.penY, width, height, bitmap });
               // Inserted before the blocker that ended the gap, which keeps the list ordered from
               // left to right. The pen is not moved: text that reaches the bitmap steps past it.
               state.blockers.insert(state.blockers.begin() + i, Blocker{ placeX, state.penY, width, height });
               // A bitmap can reach below the last line of text, and the control must be high
               // enough to show it.
               state.textHeight = getMax(state.textHeight, state.penY + height);
               return;
            }
         }
         x = getMax(x, b.x + b.width);
      }
      endLine(state, state.readPos);
   }
}

bool GuiMLTextCtrl::readTag(LayoutState& state)
{
   // Reads the tag at readPos and carries out its effect. On false readPos is unchanged and the
   // caller treats the "<" as text, so a branch must change the state only once its arguments are
   // known to be good.
   TagReader tag(state.text, state.length, state.readPos + 1);
   U32 start = 0, length = 0;
   S32 n = 0;
   auto finish = [&]()
   {
      state.readPos = tag.position();
      return true;
   };

   // The ">" is part of the keyword, so anything between the name and the bracket makes the tag
   // text.
   if (tag.keyword("br>"))
   {
      // readPos still points at the "<", so an empty line ends just before the tag.
      emitPendingAtoms(state);
      endLine(state, state.readPos);
      state.div = 0;
      return finish();
   }
   if (tag.keyword("font:"))
   {
      U32 faceStart = 0, faceLength = 0;
      if (!tag.argument(':', faceStart, faceLength) || !tag.number('>', n) || n < 1 || n > MaxFontSize)
         return false;
      // A font that cannot be had leaves the current one in use, but the tag is still consumed.
      if (Font* font = allocFont(state.text + faceStart, faceLength, n))
         styleForChange(state)->font = font;
      return finish();
   }
   if (tag.keyword("tag:"))
   {
      if (!tag.number('>', n))
         return false;
      // The first mark with an id stays; a repeated one is reported and skipped.
      for (const TagMark& mark : mTags)
         if (mark.id == n)
         {
            Con::warnf("GuiMLTextCtrl - can't add duplicate line tags!");
            return finish();
         }
      mTags.push_back(TagMark{ n, state.penY });
      return finish();
   }
   if (tag.keyword("color:") || tag.keyword("linkcolor:") || tag.keyword("linkcolorhl:") || tag.keyword("shadowcolor:"))
   {
      // Which keyword matched decides the field: look at the characters before the ':'.
      const U32 colon = tag.position() - 1;
      // With "<" at 10, the word "color" fills 11 to 15 and ":" is at 16, so the length is 16 - 10
      // - 1 = 5.
      const U32 keywordLength = colon - state.readPos - 1;
      ColorI color;
      if (!tag.color(color))
         return false;
      Style* style = styleForChange(state);
      switch (keywordLength)
      {
         case 5:
            style->color = color;
            break; // color
         case 9:
            style->linkColor = color;
            break; // linkcolor
         case 11:
            // "linkcolorhl" and "shadowcolor" are both 11 long, so the first letter decides.
            if (lower(state.text[state.readPos + 1]) == 'l')
               style->linkColorHL = color; // linkcolorhl
            else
               style->shadowColor = color; // shadowcolor
            break;
         default:
            break;
      }
      return finish();
   }
   if (tag.keyword("shadow:"))
   {
      S32 y = 0;
      if (!tag.number(':', n) || !tag.number('>', y))
         return false;
      Style* style = styleForChange(state);
      // Added to the pen when drawn: held within the coordinates' bound so that the sum cannot overflow.
      style->shadowOffset.set(Math::clamp(n, -MaxCoordinate, MaxCoordinate),
                              Math::clamp(y, -MaxCoordinate, MaxCoordinate));
      return finish();
   }
   if (tag.keyword("bitmap"))
   {
      bool clearFirst = false;
      // The "k" form first moves below all earlier bitmaps. The keyword is matched without its ":"
      // because this letter may stand between them.
      if (tag.position() < state.length && state.text[tag.position()] == 'k')
      {
         clearFirst = true;
         tag = TagReader(state.text, state.length, tag.position() + 1);
      }
      if (!tag.keyword(":") || !tag.argument('>', start, length))
         return false;
      // Set before placing, since placeBitmap may end lines and passes readPos as their end.
      state.readPos = tag.position();
      if (Bitmap* bitmap = allocBitmap(state.text + start, length))
         placeBitmap(state, bitmap, clearFirst);
      // A bitmap that cannot be had is skipped and its tag is not shown as text.
      return true;
   }
   if (tag.keyword("spush>"))
   {
      // The copy remembers the current style as `outer`, so nested <spush> tags form a chain that
      // <spop> walks back.
      Style copy = *state.style;
      copy.used = false;
      copy.outer = state.style;
      mStyles.push_back(copy);
      state.style = &mStyles.back();
      return finish();
   }
   if (tag.keyword("spop>"))
   {
      // Without a matching <spush> there is no outer style and the current one stays.
      if (state.style->outer)
         state.style = state.style->outer;
      return finish();
   }
   if (tag.keyword("sbreak>"))
   {
      emitPendingAtoms(state);
      // Moved past the tag before clearBlockers, which ends lines at readPos.
      state.readPos = tag.position();
      clearBlockers(state);
      return true;
   }
   if (tag.keyword("just:"))
   {
      S32 justify = -1;
      if (tag.keyword("left>"))
         justify = 0;
      else if (tag.keyword("right>"))
         justify = 1;
      else if (tag.keyword("center>"))
         justify = 2;
      if (justify < 0)
         return false;
      // Text before the tag is placed under the old justification before the new one takes effect.
      emitPendingAtoms(state);
      state.justify = justify;
      return finish();
   }
   if (tag.keyword("a:"))
   {
      if (!tag.argument('>', start, length))
         return false;
      static const char Game[] = "gamelink";
      // A target that begins with "gamelink", in any case, gets no underline. The length check
      // keeps the comparison inside the target.
      bool noUnderline = length >= 8;
      for (U32 i = 0; noUnderline && i < 8; i++)
         noUnderline = lower(state.text[start + i]) == UTF16(Game[i]);
      // The link stores the position and length of its target, not the words, so it is good only
      // for the text it was read from.
      mLinks.push_back(Link{ false, start, length, noUnderline });
      // Each run read until "</a>" takes this link.
      state.openLink = &mLinks.back();
      return finish();
   }
   if (tag.keyword("/a>"))
   {
      state.openLink = nullptr;
      return finish();
   }
   const bool left = tag.keyword("lmargin");
   if (left || tag.keyword("rmargin"))
   {
      const bool percent = tag.keyword("%");
      if (!tag.keyword(":") || !tag.number('>', n))
         return false;
      // Computed in 64 bits, as a large percentage times the width could overflow. At a width of
      // 400, 25 percent gives 100.
      const S64 value = percent ? S64(state.width) * n / 100 : S64(n);
      n = S32(std::clamp<S64>(value, -MaxCoordinate, MaxCoordinate));
      emitPendingAtoms(state);
      if (left)
      {
         const S32 margin = getMin(n, state.width - 1);
         // A pen still at the old margin moves to the new one, even to the left; a pen further
         // along is only pushed right, so it cannot run back over placed text.
         if (state.penX == state.leftMargin)
            state.penX = margin;
         state.leftMargin = margin;
         state.penX = getMax(state.penX, margin);
      }
      else
      {
         state.rightMargin = n;
         if (state.clipRight > n)
            state.clipRight = n;
      }
      return finish();
   }
   if (tag.keyword("clip:"))
   {
      if (!tag.number('>', n))
         return false;
      emitPendingAtoms(state);
      // The clip width counts from the pen, so earlier text is placed first to bring the pen up to
      // date. A pen at 30 and a width of 100 clip at 130, or at the right margin if that is
      // nearer.
      state.clipRight = n > 0 ? state.penX + getMin(n, MaxCoordinate) : 0;
      state.clipRight = getMin(state.clipRight, state.rightMargin);
      return finish();
   }
   if (tag.keyword("/clip>"))
   {
      emitPendingAtoms(state);
      state.clipRight = 0;
      return finish();
   }
   if (tag.keyword("div:"))
   {
      if (!tag.number('>', n))
         return false;
      state.div = n;
      return finish();
   }
   if (tag.keyword("tab:"))
   {
      if (!tag.argument('>', start, length))
         return false;
      std::vector<S32> stops;
      U32 from = start;
      // Runs one step past the argument so that the last number is closed like those before a
      // comma. "10,20" gives the stops 10 and 20.
      for (U32 i = start; i <= start + length; i++)
      {
         if (i < start + length && state.text[i] != ',')
            continue;
         S32 stop = 0;
         // One bad number makes the whole tag text, and the old stops stay because the new list is
         // taken over only after the loop.
         if (!TagReader::parseNumber(state.text + from, i - from, stop))
            return false;
         stops.push_back(Math::clamp(stop, -MaxCoordinate, MaxCoordinate));
         from = i + 1;
      }
      state.tabStops = std::move(stops);
      return finish();
   }
   return false;
}

void GuiMLTextCtrl::reflow()
{
   // Reset before the work, not after it: the resize and the callback at the end may mark the
   // layout dirty again, and that must not be lost.
   mDirty = false;
   mLines.clear();
   mStyles.clear();
   mLinks.clear();
   mPlacements.clear();
   mTags.clear();
   mPressedLink = nullptr; // the links it pointed at are gone

   LayoutState state;
   state.width = getExtent().x;
   state.text = mTextBuffer.getPtr();
   state.length = mTextBuffer.length();

   if (!mProfile)
      return;
   Font* font = allocProfileFont(mProfile->mFontType, mProfile->mFontSize);
   // Without a profile or its font the layout stays empty, with no lines at all.
   if (!font)
      return;
   Style first{};
   first.font = font;
   first.color = first.shadowColor = mProfile->mFontColor;
   // Entries 4 and 5 of the profile's colours serve as the link colour and the pressed link colour
   // until a tag changes them.
   first.linkColor = mProfile->mFontColors[4];
   first.linkColorHL = mProfile->mFontColors[5];
   mStyles.push_back(first);
   state.style = &mStyles.back();
   state.rightMargin = state.width;
   // The sentinel stands at the right edge with no width of its own and closes the last gap of
   // every line.
   state.blockers.push_back(Blocker{ state.width, 0, 0, SentinelHeight });

   while (state.readPos < state.length)
   {
      const UTF16 unit = state.text[state.readPos];
      if (unit == '\n')
      {
         // Keeps the newline's own position, so that a line without atoms ends before it.
         const U32 at = state.readPos++;
         emitPendingAtoms(state);
         endLine(state, at);
         state.div = 0;
         continue;
      }
      if (unit == '\t')
      {
         state.readPos++;
         emitPendingAtoms(state);
         if (state.tabsUsed < state.tabStops.size())
         {
            // A stop left of the pen is used up without moving it. With the pen at 50 and stops 40
            // and 100, the first tab does nothing and the second goes to 100.
            const S32 stop = state.tabStops[state.tabsUsed++];
            if (stop >= state.penX)
               state.penX = stop;
         }
         continue;
      }
      // A tag that cannot be read falls through, and its "<" becomes the first unit of a run of
      // text.
      if (unit == '<' && readTag(state))
         continue;

      // A run of text: its first unit whatever it is, then up to a tab, "<", newline or the end.
      U32 end = state.readPos + 1;
      while (end < state.length && state.text[end] != '\t' && state.text[end] != '<' && state.text[end] != '\n')
         end++;
      // With no room between the margins the run is read but makes no atom, so it is not shown.
      if (state.leftMargin < state.rightMargin)
      {
         GFont* runFont = state.style->font->fontRes;
         Atom atom{};
         atom.firstUnit = state.readPos;
         atom.length = end - state.readPos;
         atom.baseline = runFont->getBaseline();
         atom.descent = runFont->getDescent();
         atom.style = state.style;
         atom.link = state.openLink;
         // From here on the style is shared with an atom, and the next change must go to a copy.
         state.style->used = true;
         state.pending.push_back(atom);
      }
      state.readPos = end;
   }
   emitPendingAtoms(state);
   // Closes the last line even when it is empty, so with a font there is at least one line for the
   // cursor.
   endLine(state, state.readPos);

   // The width is passed unchanged, so this resize gives the control its new height without asking
   // for another layout.
   resize(getPosition(), Point2I(getExtent().x, state.textHeight));
   char width[16], height[16];
   Str::format(width, sizeof(width), "%d", getExtent().x);
   Str::format(height, sizeof(height), "%d", state.textHeight);
   // "onResize" may delete the control; the hold keeps it usable until isRemoved has been asked.
   GuiHold hold(this);
   Con::executeMethodf(this, 3, "onResize", width, height);
   if (!isRemoved())
      scrollCursorIntoView();
}

//--- scrolling --------------------------------------------------------------------------------------

void GuiMLTextCtrl::scrollCursorIntoView()
{
   GuiScrollCtrl* scroll = parentScroll();
   if (!scroll)
      return;
   Point2I top, bottom;
   ColorI color;
   cursorGeometry(top, bottom, color);
   // At least one pixel high, so there is something to scroll to even when the cursor has no
   // height.
   scroll->scrollRectVisible(RectI(top.x, top.y, 1, getMax(bottom.y - top.y, 1)));
}

void GuiMLTextCtrl::scrollToTag(S32 id)
{
   // The heights come from the last layout, so a tag in text added since then is not found until
   // the next reflow.
   for (const TagMark& mark : mTags)
      if (mark.id == id)
      {
         if (GuiScrollCtrl* scroll = parentScroll())
            scroll->scrollRectVisible(RectI(0, mark.y, 1, 1));
         return;
      }
   Con::warnf("GuiMLTextCtrl::scrollToTag - tag id %d not found!", id);
}

void GuiMLTextCtrl::scrollToTop()
{
   if (GuiScrollCtrl* scroll = parentScroll())
      scroll->scrollRectVisible(RectI(0, 0, 0, 0));
}

void GuiMLTextCtrl::scrollToBottom()
{
   if (GuiScrollCtrl* scroll = parentScroll())
      scroll->scrollRectVisible(RectI(0, getExtent().y + getPosition().y, 1, 1));
}

void GuiMLTextCtrl::forceReflow()
{
   // onSleep frees the fonts and the layout, and waking marks it dirty anyway.
   if (!mAwake)
   {
      Con::errorf("GuiMLTextCtrl::forceReflow can only be called on visible controls.");
      return;
   }
   reflow();
}

//--- hit tests ----------------------------------------------------------------------------------------

const GuiMLTextCtrl::Atom* GuiMLTextCtrl::atomAt(const Point2I& point)
{
   // The point is in the control's own coordinates. A reflow here replaces all lines and links, so
   // pointers from earlier calls are no longer valid afterwards.
   if (mDirty)
      reflow();
   for (const Line& line : mLines)
   {
      if (point.y < line.y || point.y >= line.y + line.height)
         continue;
      for (const Atom& atom : line.atoms)
      {
         // Atoms run from left to right, so a point left of the next one lies in a gap, such as
         // beside a bitmap.
         if (point.x < atom.left)
            return nullptr;
         if (point.x < atom.left + atom.width)
            return &atom;
      }
      return nullptr;
   }
   return nullptr;
}

S32 GuiMLTextCtrl::textIndexAt(const Point2I& point)
{
   if (mDirty)
      reflow();
   for (const Line& line : mLines)
   {
      // Above this line and not inside an earlier one: the line's start is the nearest text.
      if (point.y < line.y)
         return S32(line.firstUnit);
      if (point.y >= line.y + line.height)
         continue;
      for (const Atom& atom : line.atoms)
      {
         // In a gap or left of the text, the atom that follows gives the position.
         if (point.x < atom.left)
            return S32(atom.firstUnit);
         if (point.x < atom.left + atom.width)
         {
            GFont* font = atom.style->font->fontRes;
            // Counts the units that fit into the distance from the atom's left edge, breaking at
            // any character.
            return S32(atom.firstUnit + font->findLineBreak(mTextBuffer.getPtr() + atom.firstUnit, atom.length,
                                                            U32(point.x - atom.left), false));
         }
      }
      return S32(line.firstUnit + line.length);
   }
   // Below the last line. An empty text gives -1, so callers have to clamp the result.
   return S32(mTextBuffer.length()) - 1;
}

void GuiMLTextCtrl::cursorGeometry(Point2I& top, Point2I& bottom, ColorI& color)
{
   S32 x = 0, y = 0, height = 0;
   color = mProfile ? mProfile->mCursorColor : ColorI(0, 0, 0, 255);
   if (mProfile && !mProfile->mFont.isNull())
      height = mProfile->mFont->getHeight();
   const Line* found = nullptr;
   // The first line whose end reaches the cursor. A cursor exactly at a wrap belongs to the end of
   // the upper line, since both lines meet at that position.
   for (const Line& line : mLines)
      if (S32(line.firstUnit + line.length) >= mCursorPosition)
      {
         found = &line;
         break;
      }
   if (!found && !mLines.empty())
      found = &mLines.back();
   if (found)
   {
      y = found->y;
      height = found->height;
      bool placed = false;
      for (const Atom& atom : found->atoms)
      {
         // The cursor stands in text that makes no atom, such as a tag, so it is shown at the
         // start of the next atom.
         if (mCursorPosition < S32(atom.firstUnit))
         {
            x = atom.left;
            placed = true;
            break;
         }
         // The end counts as inside, so a cursor behind the last character is put at that atom's
         // right edge and takes its colour.
         if (mCursorPosition <= S32(atom.firstUnit + atom.length))
         {
            GFont* font = atom.style->font->fontRes;
            x = atom.left +
                S32(font->getTextWidthN(mTextBuffer.getPtr() + atom.firstUnit, U32(mCursorPosition) - atom.firstUnit));
            color = atom.style->color;
            placed = true;
            break;
         }
      }
      // Behind all atoms of the line, for example after a closing tag.
      if (!placed && !found->atoms.empty())
         x = found->atoms.back().left + found->atoms.back().width;
   }
   top.set(x, y);
   bottom.set(x, y + height);
}

S32 GuiMLTextCtrl::cursorLine()
{
   if (mDirty)
      reflow();
   // The same rule as in cursorGeometry, so both agree on the line; -1 when there are no lines.
   for (U32 i = 0; i < mLines.size(); i++)
      if (S32(mLines[i].firstUnit + mLines[i].length) >= mCursorPosition)
         return S32(i);
   return S32(mLines.size()) - 1;
}

//--- mouse and keys ------------------------------------------------------------------------------------

void GuiMLTextCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mActive)
      return;
   const Point2I local = globalToLocalCoord(event.mousePoint);
   // May cause a reflow, which resets mPressedLink, so the link is remembered only after this
   // call.
   const Atom* atom = atomAt(local);
   mPressedLink = nullptr;
   // In an edit control a click on a link places the cursor like any other click.
   if (atom && !mIsEditCtrl && atom->link)
   {
      mPressedLink = atom->link;
      mPressedLink->pressed = true;
   }
   setFirstResponder();
   // Later drags and the release then come here even if the pointer leaves the control; both check
   // that the lock is still held.
   mouseLock();
   mSelectionActive = false;
   mSelectionAnchor = Math::clamp(textIndexAt(local), 0, S32(mTextBuffer.length()));
   // Kept in global coordinates for the release, which tells a click from a drag by the distance
   // moved.
   mSelectionAnchorDropped = event.mousePoint;
   mVertMoveAnchorValid = false;
   setUpdate();
}

void GuiMLTextCtrl::onMouseDragged(const GuiEvent& event)
{
   GuiCanvas* root = getRoot();
   if (!mActive || !root || root->getMouseLockedControl() != this)
      return;
   const Point2I local = globalToLocalCoord(event.mousePoint);
   // A press that began on a link does not select text: the link only looks pressed while the
   // pointer is over it.
   if (mPressedLink)
   {
      const Atom* atom = atomAt(local);
      if (mPressedLink) // the layout may have been redone
         mPressedLink->pressed = atom && atom->link == mPressedLink;
      setUpdate();
      return;
   }
   const S32 index = Math::clamp(textIndexAt(local), 0, S32(mTextBuffer.length()));
   // The end is inclusive. From an anchor at 5, dragging to 9 selects 5 to 8 and dragging back to
   // 2 selects 2 to 4.
   if (index == mSelectionAnchor)
      mSelectionActive = false;
   else if (index > mSelectionAnchor)
   {
      mSelectionActive = true;
      mSelectionStart = mSelectionAnchor;
      mSelectionEnd = index - 1;
   }
   else
   {
      mSelectionActive = true;
      mSelectionStart = index;
      mSelectionEnd = mSelectionAnchor - 1;
   }
   mCursorPosition = index;
   // A reflow ends by scrolling the cursor into view, so marking the layout dirty makes the view
   // follow the drag.
   mDirty = true;
   setUpdate();
}

void GuiMLTextCtrl::onMouseUp(const GuiEvent& event)
{
   GuiCanvas* root = getRoot();
   if (!mActive || !root || root->getMouseLockedControl() != this)
      return;
   mouseUnlock();
   const Point2I local = globalToLocalCoord(event.mousePoint);
   const Atom* atom = atomAt(local);
   // The link is followed only when the button is released over the link it was pressed on.
   if (mPressedLink && atom && atom->link == mPressedLink && mPressedLink->pressed)
   {
      mPressedLink->pressed = false;
      const StringBuffer target = mTextBuffer.substring(mPressedLink->firstUnit, mPressedLink->targetLength);
      // Copied out before the callback, because the script may set a new text and thereby discard
      // both the buffer and the link.
      const std::string text(reinterpret_cast<const char*>(target.getPtr8()));
      mPressedLink = nullptr;
      // Only the script hears of the link; nothing is opened from here.
      Con::executeMethodf(this, 2, "onURL", text.c_str());
      setUpdate();
      return;
   }
   if (mPressedLink)
      mPressedLink->pressed = false;
   mPressedLink = nullptr;
   const Point2I moved = event.mousePoint - mSelectionAnchorDropped;
   // Movement under 3 pixels is a click and drops the selection: 2 across and 2 down make 8, which
   // is below 9, while 3 straight across make 9.
   if (moved.x * moved.x + moved.y * moved.y < 9)
      mSelectionActive = false;
   // Clamped: below the lines of an empty text the index is -1, a cursor before the text.
   mCursorPosition = Math::clamp(textIndexAt(local), 0, S32(mTextBuffer.length()));
   mVertMoveAnchorValid = false;
   setUpdate();
}

bool GuiMLTextCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mActive)
      return false;
   // Ctrl+C is taken even with nothing selected, so it does not travel on to the parent class.
   if ((event.modifier & ModCtrl) && event.keyCode == KEY_C)
   {
      if (mSelectionActive)
         copySelection();
      setUpdate();
      return true;
   }
   return Parent::onKeyDown(event);
}

//--- life cycle ----------------------------------------------------------------------------------------------

bool GuiMLTextCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A text that was set before the object was added takes precedence over the field.
   if (mTextBuffer.length() == 0 && mInitialText && *mInitialText)
      setText(mInitialText);
   return true;
}

void GuiMLTextCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (mInitialText && *mInitialText)
      setText(mInitialText);
}

void GuiMLTextCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   const S32 oldWidth = getExtent().x;
   Parent::resize(newPosition, newExtent);
   // Only the width affects where lines break. Marking on a change of height would make each
   // reflow, which sets the height itself, ask for another.
   if (getExtent().x != oldWidth)
      mDirty = true;
}

void GuiMLTextCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   mDirty = true;
}

bool GuiMLTextCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Going to sleep freed the layout, and sizes or profile may have changed in the meantime.
   mDirty = true;
   return true;
}

void GuiMLTextCtrl::onSleep()
{
   freeResources();
   // The layout is gone, so the flag makes the next use build a new one.
   mDirty = true;
   Parent::onSleep();
}

void GuiMLTextCtrl::onPreRender()
{
   // Done before drawing because a reflow may resize the control and call the script.
   if (mDirty)
      reflow();
}

//--- drawing ---------------------------------------------------------------------------------------------------

void GuiMLTextCtrl::drawAtom(const Atom& atom, const Line& line, Point2I offset)
{
   GFont* font = atom.style->font->fontRes;
   const UTF16* units = mTextBuffer.getPtr();
   // Without the flag no table is passed, and the text cannot switch colours by itself.
   const ColorI* table = mAllowColorChars && mProfile ? mProfile->mFontColors : nullptr;
   const U32 first = atom.firstUnit, end = atom.firstUnit + atom.length;

   // Up to three pieces: before, inside and after the selection.
   U32 cuts[4] = { first, first, end, end };
   if (mSelectionActive && S32(end) > mSelectionStart && S32(first) <= mSelectionEnd)
   {
      // For an atom of units 10 to 19 and a selection from 15 to 30, the cuts are 10, 15, 20 and
      // 20: plain text up to 15, then selected text to the end.
      cuts[1] = U32(getMax(mSelectionStart, S32(first)));
      cuts[2] = U32(getMin(mSelectionEnd + 1, S32(end)));
   }
   else
      cuts[1] = cuts[2] = end;

   ColorI color = atom.style->color;
   // A link's colour replaces the style's own, and a link being pressed gets the highlight colour.
   if (atom.link)
      color = atom.link->pressed ? atom.style->linkColorHL : atom.style->linkColor;
   color = withAlpha(color, mAlpha);
   const ColorI shadow = withAlpha(atom.style->shadowColor, mAlpha);

   for (U32 piece = 0; piece < 3; piece++)
   {
      const U32 from = cuts[piece], to = cuts[piece + 1];
      // Empty pieces are skipped, except the last one of a clipped atom, which still has to draw
      // the ellipsis.
      if (to <= from && !(piece == 2 && atom.clipped))
         continue;
      // Each piece starts where the text before it ends, measured from the start of the atom.
      const Point2I pen(offset.x + atom.left + S32(font->getTextWidthN(units + first, from - first)),
                        offset.y + atom.top);
      if (piece == 1)
      {
         const S32 width = S32(font->getTextWidthN(units + from, to - from));
         // Filled over the height of the line, not of the atom, so a selection across fonts of
         // different sizes forms an even band.
         dgl::drawRectFill(RectI(pen.x, offset.y + line.y, width + 1, line.height + 1), mProfile->mFillColorHL);
         dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColorHL));
         DrawText(font, pen, units + from, to - from, table, 9, 0.0f);
         continue;
      }
      if (atom.style->shadowOffset.x != 0 || atom.style->shadowOffset.y != 0)
      {
         // The shadow is drawn first so that the text covers it.
         dgl::setBitmapModulation(ColorF::fromColorI(shadow));
         DrawText(font, pen + atom.style->shadowOffset, units + from, to - from, table, 9, 0.0f);
      }
      dgl::setBitmapModulation(ColorF::fromColorI(color));
      // The returned width places the ellipsis directly behind the text.
      const U32 drawn = DrawText(font, pen, units + from, to - from, table, 9, 0.0f);
      if (piece == 2 && atom.clipped)
         DrawText(font, Point2I(pen.x + S32(drawn), pen.y), Ellipsis, 3, nullptr, 9, 0.0f);
   }

   if (atom.link && !atom.link->noUnderline)
   {
      // Two pixels below the baseline, in the colour of the link text.
      const S32 y = offset.y + atom.top + atom.baseline + 2;
      const S32 width = S32(font->getTextWidthN(units + first, atom.length));
      dgl::drawLine(offset.x + atom.left, y, offset.x + atom.left + width, y, color);
   }
}

void GuiMLTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (!mProfile)
      return;
   dgl::clearBitmapModulation();
   // Bitmaps go first, so text and line backgrounds that overlap them are drawn on top.
   for (const BitmapPlacement& placement : mPlacements)
   {
      const RectI rect(offset.x + placement.x, offset.y + placement.y, placement.width, placement.height);
      if (rect.overlaps(updateRect))
         dgl::drawBitmap(placement.bitmap->texture, rect.point);
   }
   for (const Line& line : mLines)
   {
      // Spans the full width of the control, so the <div> background reaches beyond the text.
      const RectI rect(offset.x, offset.y + line.y, getExtent().x, line.height);
      if (!rect.overlaps(updateRect))
         continue;
      if (line.div)
         dgl::drawRectFill(rect, mProfile->mFillColorHL);
      for (const Atom& atom : line.atoms)
         drawAtom(atom, line, offset);
   }
   // Drawing the atoms leaves a colour set, which would tint whatever is drawn next.
   dgl::clearBitmapModulation();
}

//--- stripping --------------------------------------------------------------------------------------------------

std::string GuiMLTextCtrl::stripControlChars(const char* text)
{
   std::string result;
   if (!text)
      return result;
   const StringBuffer buffer(reinterpret_cast<const UTF8*>(text));
   const UTF16* units = buffer.getPtr();
   const U32 length = buffer.length();
   StringBuffer kept;

   // The length of a well-formed tag that stripping drops, or 0.
   auto droppedTag = [&](U32 at) -> U32
   {
      static const char* const Fixed[] = { "spush>",      "spop>",        "sbreak>", "just:left>",
                                           "just:right>", "just:center>", "/a>",     "/clip>" };
      static const char* const WithArgument[] = { "tag:",      "bitmap:",  "a:",    "lmargin%:", "lmargin:",
                                                  "rmargin%:", "rmargin:", "clip:", "div:",      "tab:" };
      U32 start = 0, count = 0;
      for (const char* word : Fixed)
      {
         // `at` is the position of the "<". Each word gets a fresh reader, and the returned length
         // includes the bracket: "</a>" gives 4.
         TagReader tag(units, length, at + 1);
         if (tag.keyword(word))
            return tag.position() - at;
      }
      {
         TagReader tag(units, length, at + 1);
         // The face and size only have to be present here; the size is not checked to be a number,
         // unlike in readTag.
         if (tag.keyword("font:"))
            return tag.argument(':', start, count) && tag.argument('>', start, count) ? tag.position() - at : 0;
      }
      {
         TagReader tag(units, length, at + 1);
         if (tag.keyword("color:"))
         {
            if (!tag.argument('>', start, count) || count != 6)
               return 0;
            // The narrowing to char drops the high byte, so the unit U+0141 would look like 'A';
            // the test against 127 refuses such units. Only real hexadecimal digits pass, which is
            // stricter than the layout's reader.
            for (U32 i = 0; i < 6; i++)
               if (!std::strchr("0123456789abcdefABCDEF", char(units[start + i])) || units[start + i] > 127)
                  return 0;
            return tag.position() - at;
         }
      }
      for (const char* word : WithArgument)
      {
         TagReader tag(units, length, at + 1);
         if (tag.keyword(word))
            return tag.argument('>', start, count) ? tag.position() - at : 0;
      }
      return 0;
   };

   for (U32 i = 0; i < length;)
   {
      const UTF16 unit = units[i];
      // Drops the control characters, tabs and newlines among them.
      if (unit >= 1 && unit <= 31)
      {
         i++;
         continue;
      }
      if (unit == '<')
         if (const U32 skip = droppedTag(i))
         {
            // Skips the tag but not what it encloses: "<a:x>go</a>" leaves "go".
            i += skip;
            continue;
         }
      // A "<" that opens no droppable tag is kept as an ordinary character.
      kept.append(&units[i], 1);
      i++;
   }
   result = reinterpret_cast<const char*>(kept.getPtr8());
   return result;
}

//--- script ------------------------------------------------------------------------------------------------------

ConsoleMethod(GuiMLTextCtrl, setText, void, 3, 3, "(string text)Set the text contained in the control.")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiMLTextCtrl, getText, const char*, 2, 2, "Returns the text from the control, including ML.")
{
   const char* text = object->getTextContent();
   // Includes the terminator, so the copy below brings it along. The script gets its own copy and
   // not a pointer into the control's buffer.
   const U32 size = U32(std::strlen(text)) + 1;
   char* buffer = Con::getReturnBuffer(size);
   std::memcpy(buffer, text, size);
   return buffer;
}

ConsoleMethod(GuiMLTextCtrl, addText, void, 4, 4, "(string text, bool reformat)")
{
   object->addText(argv[2], Str::toBool(argv[3]));
}

ConsoleMethod(GuiMLTextCtrl, setCursorPosition, bool, 3, 3,
              "(int newPos)Offset in characters to set cursor's position to.")
{
   return object->setCursorPosition(Str::toInt(argv[2]));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTag, void, 3, 3, "(int tagID)Scroll down to a specified tag.")
{
   object->scrollToTag(Str::toInt(argv[2]));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTop, void, 2, 2, "Scroll to the top of the text.")
{
   object->scrollToTop();
}

ConsoleMethod(GuiMLTextCtrl, scrollToBottom, void, 2, 2, "")
{
   object->scrollToBottom();
}

ConsoleMethod(GuiMLTextCtrl, forceReflow, void, 2, 2,
              "forces the text control to reflow the text after new text is added, possibly resizing the control.")
{
   object->forceReflow();
}

ConsoleMethod(GuiMLTextCtrl, setAlpha, void, 3, 3, "")
{
   object->setAlpha(F32(Str::toFloat(argv[2])));
}

ConsoleFunction(StripMLControlChars, const char*, 2, 2,
                "(string val)Strip KavrelML control characters from the specified string, returning a 'clean' version.")
{
   // The size includes the terminator, so at most 63 bytes of text are returned and longer text is
   // shortened.
   constexpr size_t ResultSize = 64;
   const std::string clean = GuiMLTextCtrl::stripControlChars(argv[1]);
   // Never inside a UTF-8 sequence: a cut one would leave text that is not valid UTF-8.
   const U32 length = Str::utf8FittingBytes(clean.c_str(), U32(ResultSize - 1));
   char* buffer = Con::getReturnBuffer(U32(ResultSize));
   std::memcpy(buffer, clean.data(), length);
   // The copy above takes no terminator along, so it is added at the cut.
   buffer[length] = '\0';
   return buffer;
}
