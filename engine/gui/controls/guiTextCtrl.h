// The one-line text label, and the base of every control that carries one line of text.
#pragma once

#include "gui/core/guiControl.h"

/// A label: its text lives in the control, may come from a language table or follow a script
/// variable, and sizes the control when the profile asks.
class GuiTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   static constexpr U32 MAX_STRING_LENGTH = 1024;

   GuiTextCtrl();
   ~GuiTextCtrl() override;

   DECLARE_CONOBJECT(GuiTextCtrl);
   static void declareFields();

   /// Takes at most MAX_STRING_LENGTH bytes, cut at a character boundary; null keeps the text and
   /// re-runs sizing and the variable update.
   virtual void setText(const char* text);
   /// Reads the script variable as a string id (-1 when unset); the id that was read.
   virtual S32 setTextID(const char* variableName);
   virtual void setTextID(S32 id);
   const char* getText() const { return mText; }

   bool onAdd() override;
   void afterInspectorApply() override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getValue() override { return mText; }
   void setValue(const char* value) override { setText(value); }

protected:
   /// setText's work; the bound variable is written only when `writeVariable`.
   void applyText(const char* text, bool writeVariable);
   void autoSize();

   StringTableEntry mInitialText;
   StringTableEntry mInitialTextID;
   char mText[MAX_STRING_LENGTH + 1];
   S32 mMaxStrLen;
   Resource<GFont> mFont;

private:
   static bool setTextProperty(ConsoleObject* object, const char* data);
   static const char* getTextProperty(ConsoleObject* object, const char* data);
};
