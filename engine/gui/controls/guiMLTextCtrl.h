// Mark-up text: rich text in a small tag language, laid out into lines of styled runs, with links and inline bitmaps.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/stringBuffer.h"
#include "dgl/textureHandle.h"
#include "gui/core/guiControl.h"

class AudioProfile;

class GuiScrollCtrl;

/// Shows mark-up text (which may come from other players): every tag is bounded, and a tag that
/// is not recognised or not well formed is shown as text. Positions count UTF-16 units of the
/// text. The control's height follows the laid-out text. Fields beyond GuiControl's:
/// "lineSpacing", "allowColorChars", "maxChars", "deniedSound", "text".
class GuiMLTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   //--- bounds on what mark-up may ask for --------------------------------------------------------
   // Bounds on peer text, kept so that hostile mark-up cannot exhaust memory or drawing time.
   static constexpr S32 MaxFontSize = 64;
   static constexpr S32 MaxCoordinate = 1 << 20; ///< margins, clips and tab stops saturate here

   struct Font
   {
      std::string faceName;
      S32 size;
      Resource<GFont> fontRes;
   };
   struct Bitmap
   {
      std::string name;
      TextureHandle texture;
   };
   struct Style
   {
      ColorI color;
      ColorI shadowColor;
      ColorI linkColor;
      ColorI linkColorHL;
      Point2I shadowOffset;
      Font* font;
      bool used;
      Style* outer;
   };
   struct BitmapPlacement
   {
      S32 x, y, width, height;
      Bitmap* bitmap;
   };
   struct Link
   {
      bool pressed;
      U32 firstUnit;
      U32 targetLength;
      bool noUnderline;
   };
   struct TagMark
   {
      S32 id;
      S32 y;
   };
   struct Atom
   {
      U32 firstUnit;
      U32 length;
      S32 left;
      S32 top;
      S32 width;
      S32 baseline;
      S32 descent;
      Style* style;
      bool clipped;
      Link* link;
   };
   struct Line
   {
      S32 y;
      S32 height;
      S32 div;
      U32 firstUnit;
      U32 length;
      std::vector<Atom> atoms;
   };
   struct Blocker
   {
      S32 x, y, width, height;
   };

   GuiMLTextCtrl();
   ~GuiMLTextCtrl() override;

   DECLARE_CONOBJECT(GuiMLTextCtrl);
   static void declareFields();

   bool onAdd() override;
   void afterInspectorApply() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   const char* getValue() override;
   void setValue(const char* value) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   virtual void reflow();

   /// At most maxChars units of UTF-8 text; the cursor and selection reset, the view to the top.
   void setText(const char* text);
   void addText(const char* text, bool reformat);
   /// The text as UTF-8, tags included.
   const char* getTextContent() const;
   /// Whether the position had to be clamped.
   bool setCursorPosition(S32 position);
   void scrollToTag(S32 id);
   void scrollToTop();
   void scrollToBottom();
   void forceReflow();
   void setAlpha(F32 alpha) { mAlpha = alpha; }

   /// Hit tests in control coordinates; both lay out first when needed.
   const Atom* atomAt(const Point2I& point);
   S32 textIndexAt(const Point2I& point);
   /// The cursor's top and bottom in control coordinates and its colour.
   void cursorGeometry(Point2I& top, Point2I& bottom, ColorI& color);
   void scrollCursorIntoView();

   const StringBuffer& getTextBuffer() const { return mTextBuffer; }
   const std::deque<Line>& getLines() const { return mLines; }
   const std::deque<BitmapPlacement>& getPlacements() const { return mPlacements; }
   S32 getCursorPos() const { return mCursorPosition; }
   bool isSelectionActive() const { return mSelectionActive; }
   S32 getSelectionStart() const { return mSelectionStart; }
   S32 getSelectionEnd() const { return mSelectionEnd; }
   void setSelection(S32 start, S32 end);

   /// The text without mark-up and control characters, whole (a cut to 63 bytes would lose text).
   static std::string stripControlChars(const char* text);

protected:
   /// Inserts up to maxChars' room; the cursor moves on when at or after the position.
   void insertText(const UTF16* text, U32 length, U32 position);
   void removeRange(U32 start, U32 end);
   void removeSelection();
   void copySelection();
   /// The index of the line that holds the cursor.
   S32 cursorLine();
   void playDeniedSound();
   GuiScrollCtrl* parentScroll() const;

   bool mIsEditCtrl;
   F32 mAlpha;
   bool mDirty;
   Link* mPressedLink;
   S32 mCursorPosition;
   StringBuffer mTextBuffer;
   S32 mMaxBufferSize;
   StringTableEntry mInitialText;
   bool mSelectionActive;
   S32 mSelectionStart;
   S32 mSelectionEnd;
   S32 mVertMoveAnchor;
   bool mVertMoveAnchorValid;
   S32 mSelectionAnchor;
   Point2I mSelectionAnchorDropped;
   S32 mLineSpacingPixels;
   bool mAllowColorChars;
   AudioProfile* mDeniedSound;
   std::deque<Line> mLines;

private:
   struct LayoutState;

   /// A font asked for by a tag, within the tag's limits.
   Font* allocFont(const UTF16* face, U32 faceLength, S32 size);
   /// The profile's font of the first style.
   Font* allocProfileFont(const char* face, S32 size);
   Font* makeFont(const std::string& name, S32 size);
   Bitmap* allocBitmap(const UTF16* name, U32 nameLength);
   void freeResources();

   // Layout steps, valid within reflow.
   void emitPendingAtoms(LayoutState& state);
   bool fitAtoms(LayoutState& state, std::vector<Atom>& list, S32 spanWidth);
   void endLine(LayoutState& state, U32 position);
   void placeBitmap(LayoutState& state, Bitmap* bitmap, bool clearFirst);
   void clearBlockers(LayoutState& state);
   Style* styleForChange(LayoutState& state);
   /// Reads one tag at readPos; false when it is not a well-formed tag (its "<" is then text).
   bool readTag(LayoutState& state);
   void drawAtom(const Atom& atom, const Line& line, Point2I offset);

   Resource<GFont> mProfileFont;
   std::deque<Font> mFonts;
   std::deque<Bitmap> mBitmaps;
   std::deque<Style> mStyles;
   std::deque<Link> mLinks;
   std::deque<BitmapPlacement> mPlacements;
   std::vector<TagMark> mTags;
};

/// The mark-up text as a multi-line editor of the raw mark-up.
class GuiMLTextEditCtrl : public GuiMLTextCtrl
{
   typedef GuiMLTextCtrl Parent;

public:
   GuiMLTextEditCtrl();

   DECLARE_CONOBJECT(GuiMLTextEditCtrl);
   static void declareFields();

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onKeyDown(const GuiEvent& event) override;

private:
   bool moveCursor(U8 keyCode);

   StringTableEntry mEscapeCommand;
};
