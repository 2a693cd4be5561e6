// The pop-up menu: a label that opens a list of its entries over the canvas, with colour schemes per entry.
#pragma once

#include <string>

#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"

class GuiPopUpMenuCtrl;

/// The open list: choosing or cancelling closes the menu.
class GuiPopUpTextListCtrl : public GuiTextListCtrl
{
   typedef GuiTextListCtrl Parent;

public:
   GuiPopUpTextListCtrl() : mPopUpCtrl(nullptr) {}
   explicit GuiPopUpTextListCtrl(GuiPopUpMenuCtrl* owner) : mPopUpCtrl(owner) {}
   DECLARE_CONOBJECT(GuiPopUpTextListCtrl);

   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onCellSelected(Point2I cell) override {}
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

private:
   GuiPopUpMenuCtrl* mPopUpCtrl;
};

/// Covers the canvas while the list is open; a click on it cancels.
class GuiPopUpBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiPopUpBackgroundCtrl() : mPopUpCtrl(nullptr), mTextList(nullptr) {}
   GuiPopUpBackgroundCtrl(GuiPopUpMenuCtrl* owner, GuiPopUpTextListCtrl* textList)
      : mPopUpCtrl(owner), mTextList(textList)
   {
   }
   DECLARE_CONOBJECT(GuiPopUpBackgroundCtrl);

   void onMouseDown(const GuiEvent& event) override;

private:
   GuiPopUpMenuCtrl* mPopUpCtrl;
   GuiPopUpTextListCtrl* mTextList;
};

class GuiPopUpMenuCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   struct Entry
   {
      std::string text;
      S32 id;
      U16 ascii; ///< the character after the first '~', 0 when none; stored only
      U16 scheme;
   };
   struct Scheme
   {
      U32 id;
      ColorI fontColor;
      ColorI fontColorHL;
      ColorI fontColorSEL;
   };

   GuiPopUpMenuCtrl();
   ~GuiPopUpMenuCtrl() override;
   DECLARE_CONOBJECT(GuiPopUpMenuCtrl);
   static void declareFields();

   bool onAdd() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onSleep() override;
   const char* getValue() override { return getText(); }
   void onMouseUp(const GuiEvent& event) override {}
   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onAction() override;

   virtual void createDropDown();
   virtual void refreshDropDown() {}
   virtual void closeDropDown();

   void addEntry(const char* text, S32 id, U32 scheme = 0);
   void addScheme(U32 id, ColorI fontColor, ColorI fontColorHL, ColorI fontColorSEL);
   void clear();
   void sort();
   S32 getSelected() const;
   const char* getTextById(S32 id) const;
   S32 findText(const char* text) const;
   void setSelected(S32 id);
   bool getEntryColor(ColorI& color, S32 id, bool selected, bool mouseOver) const;
   void setReplaceText(bool replace) { mReplaceText = replace; }
   void setEnumContent(const char* className, const char* fieldName);
   S32 getNumEntries() const { return S32(mEntries.size()); }
   const Entry& getEntry(S32 index) const { return mEntries[index]; }
   bool isOpen() const { return mInAction; }
   GuiPopUpTextListCtrl* getTextList() const { return mTl; }

private:
   void fillReversed();

   GuiPopUpTextListCtrl* mTl;
   GuiControl* mSc;
   GuiPopUpBackgroundCtrl* mBackground;
   Vector<Entry> mEntries;
   Vector<Scheme> mSchemes;
   S32 mSelIndex;
   [[maybe_unused]] S32 mMaxPopupHeight;  ///< Kept and saved for scripts; the list sizes itself to the room it has.
   S32 mRevNum;
   bool mInAction;
   bool mReplaceText;
};
