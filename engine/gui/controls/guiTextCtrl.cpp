// The text label: its text buffer, text ids, the bound variable, auto-sizing and drawing.
#include "gui/controls/guiTextCtrl.h"

#include <cstring>

#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "dgl/dgl.h"
#include "platform/platformString.h"

// Holds a label's text in a fixed buffer, fills it from the text field, a text id or a console
// variable, and draws it in the profile's font. Changes pass through applyText, which copies the
// text, takes the font, fits the size and can write the variable; onAdd alone fills the buffer
// directly. Waking applies the text id first and the variable after it, and onPreRender then
// follows the variable.
IMPLEMENT_CONOBJECT(GuiTextCtrl);

namespace
{
   ColorF toColorF(const ColorI& color)
   {
      // Maps 0 to 255 onto 0 to 1, so 255 gives 1.0 and 51 gives 0.2.
      return ColorF(color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, color.alpha / 255.0f);
   }
}

GuiTextCtrl::GuiTextCtrl()
   : mInitialText(gStringTable->insert("")), mInitialTextID(gStringTable->insert("")), mText{},
     mMaxStrLen(S32(MAX_STRING_LENGTH))
{
}

GuiTextCtrl::~GuiTextCtrl() = default;

void GuiTextCtrl::declareFields()
{
   Parent::declareFields();
   // The offset is that of mInitialText, but the getter returns mText, so reading the field gives
   // the current text.
   addProtectedField("text", TypeCaseString, Offset(mInitialText, GuiTextCtrl), &setTextProperty, &getTextProperty);
   addField("textID", TypeString, Offset(mInitialTextID, GuiTextCtrl));
   addField("maxLength", TypeS32, Offset(mMaxStrLen, GuiTextCtrl));
}

bool GuiTextCtrl::setTextProperty(ConsoleObject* object, const char* data)
{
   static_cast<GuiTextCtrl*>(object)->setText(data);
   return true;
}

const char* GuiTextCtrl::getTextProperty(ConsoleObject* object, const char* data)
{
   return static_cast<GuiTextCtrl*>(object)->mText;
}

bool GuiTextCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Copied directly because applyText does nothing without a profile.
   const U32 n = Str::utf8FittingBytes(mInitialText, MAX_STRING_LENGTH);
   std::memcpy(mText, mInitialText, n);
   mText[n] = '\0';
   return true;
}

void GuiTextCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // A text id takes precedence over the plain text, as it does in onWake.
   if (mInitialTextID && *mInitialTextID)
      setTextID(mInitialTextID);
   else
      setText(mInitialText);
}

void GuiTextCtrl::setText(const char* text)
{
   applyText(text, true);
}

void GuiTextCtrl::applyText(const char* text, bool writeVariable)
{
   // Without a profile the whole call is dropped, the text copy included. A null text keeps the
   // present text but still refreshes font, size and variable.
   if (!mProfile)
      return;
   if (text)
   {
      const U32 n = Str::utf8FittingBytes(text, MAX_STRING_LENGTH);
      // memmove, because the source may be mText itself, as handed out by getTextProperty.
      std::memmove(mText, text, n);
      mText[n] = '\0';
   }
   // Holding the profile for the call loads its font.
   GuiControlProfile* profile = mProfile;
   profile->incRefCount();
   mFont = profile->mFont;
   // Needs the font set just above; with a null font it returns without resizing.
   autoSize();
   if (writeVariable)
      setVariable(mText);
   setUpdate();
   profile->decRefCount();
}

void GuiTextCtrl::autoSize()
{
   if (!mProfile || mFont.isNull())
      return;
   const bool width = mProfile->mAutoSizeWidth, height = mProfile->mAutoSizeHeight;
   if (!width && !height)
      return;
   Point2I extent = getExtent();
   if (width)
      extent.x = S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(mText)));
   // A font 16 high gives a label 20 high. A direction that is not auto-sized keeps its extent.
   if (height)
      extent.y = mFont->getHeight() + 4;
   resize(getPosition(), extent);
}

S32 GuiTextCtrl::setTextID(const char* variableName)
{
   const S32 id = Con::getIntVariable(variableName, -1);
   // -1 doubles as the mark for a missing variable, so it cannot serve as an id. The name is
   // remembered only when found, and onWake looks it up again.
   if (id == -1)
      return -1;
   mInitialTextID = gStringTable->insert(variableName);
   setTextID(id);
   return id;
}

void GuiTextCtrl::setTextID(S32 id)
{
   // An id without a string leaves the text unchanged.
   if (const char* text = getGuiString(id))
      setText(text);
}

bool GuiTextCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (mProfile)
      mFont = mProfile->mFont;
   if (mInitialTextID && *mInitialTextID)
      setTextID(mInitialTextID);

   if (mConsoleVariable && *mConsoleVariable)
   {
      // The variable wins over the text and the text id. A value longer than maxLength is cut, and
      // goes through setValue, so a label writes the cut text back to the variable.
      const char* value = Con::getVariable(mConsoleVariable);
      // A negative maxLength counts as 0. The limit is in code points, not bytes: with maxLength
      // 3, a value of four two-byte letters is cut to 6 bytes.
      const S32 maxLength = getMax(mMaxStrLen, 0);
      const char* end =
         reinterpret_cast<const char*>(skipUTF8Codepoints(reinterpret_cast<const UTF8*>(value), U32(maxLength)));
      // Copied because setValue can write to the variable that value was read from.
      char shown[MAX_STRING_LENGTH + 1];
      const U32 n = Str::utf8FittingBytes(value, getMin(U32(end - value), MAX_STRING_LENGTH));
      std::memcpy(shown, value, n);
      shown[n] = '\0';
      setValue(shown);
   }
   autoSize();
   return true;
}

void GuiTextCtrl::onSleep()
{
   Parent::onSleep();
   // Releases the font while asleep; onWake takes it from the profile again.
   mFont = Resource<GFont>();
}

void GuiTextCtrl::onPreRender()
{
   const char* value = getVariable();
   // An empty variable leaves the text alone, and the comparison avoids resizing and redrawing
   // each frame for an unchanged value.
   if (value && *value && Str::compareNoCase(value, mText) != 0)
      setText(value);
}

void GuiTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile)
   {
      dgl::setBitmapModulation(toColorF(mProfile->mFontColor));
      renderJustifiedText(offset, getExtent(), mText);
      // Cleared before the children draw, so the font colour does not tint them.
      dgl::clearBitmapModulation();
   }
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiTextCtrl, setText, void, 3, 3, "obj.setText( newText )")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiTextCtrl, setTextID, void, 3, 3, "obj.setTextID( newText )")
{
   // The argument is the name of a console variable that holds the id, not the id or the text.
   object->setTextID(argv[2]);
}
