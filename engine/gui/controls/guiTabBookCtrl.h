// The tab book and its pages: one visible page at a time under a strip of tabs on any side.
#pragma once

#include "core/tVector.h"
#include "gui/controls/guiTextCtrl.h"

/// A page of a tab book: a text control (its text is the tab's title) that draws only its children.
class GuiTabPageCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiTabPageCtrl();
   DECLARE_CONOBJECT(GuiTabPageCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   bool onMouseDownEditor(const GuiEvent& event, Point2I offset) override;
   GuiControl* findPrevTabable(GuiControl* curResponder, bool firstCall = true) override;
   GuiControl* findNextTabable(GuiControl* curResponder, bool firstCall = true) override;
   bool onKeyDown(const GuiEvent& event) override;
   void setText(const char* text) override;
};

/// Holds GuiTabPageCtrl pages and shows the selected one beside its strip of tabs.
class GuiTabBookCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum TabPosition
   {
      AlignTop = 0,
      AlignBottom = 1,
      AlignLeft = 2,
      AlignRight = 3,
   };
   /// One tab: its page, its row (top and bottom strips) or column (left and right), its rectangle.
   struct TabHeaderInfo
   {
      GuiTabPageCtrl* page = nullptr;
      S32 tabRow = -1;
      S32 tabColumn = -1;
      RectI tabRect{ 0, 0, 0, 0 };
   };
   /// The tabs are skinned from 20 pieces; the nine-piece background at 19 draws only with 28.
   static constexpr S32 BitmapPieceCount = 20;

   GuiTabBookCtrl();
   ~GuiTabBookCtrl() override;

   DECLARE_CONOBJECT(GuiTabBookCtrl);
   static void declareFields();

   bool onAdd() override;
   void removeObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void childResized(GuiControl* child) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void setUpdate() override;
   bool onWake() override;
   void onPreRender() override;
   void onChildRemoved(GuiControl* child) override;
   void onChildAdded(GuiControl* child) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   bool onMouseDownEditor(const GuiEvent& event, Point2I offset) override;

   void addNewPage();
   void selectPage(GuiTabPageCtrl* page);
   void selectPage(S32 index);
   /// The page whose tab holds the point (book coordinates), or null.
   GuiTabPageCtrl* findHitTab(const Point2I& point);
   void calculatePageTabs();

   GuiTabPageCtrl* getActivePage() const { return mActivePage; }
   const Vector<TabHeaderInfo>& getPages() const { return mPages; }
   const RectI& getPageRect() const { return mPageRect; }
   const RectI& getTabRect() const { return mTabRect; }

private:
   void balanceRow(S32 row, S32 usedLength);
   void balanceColumn(S32 column, S32 usedLength);
   void renderBackground(const RectI& bounds);
   void renderTab(const RectI& tabRect, GuiTabPageCtrl* page);
   void renderJustifiedTextRot(const RectI& tabRect, const char* text);
   bool isSkinned() const;
   /// Whether the page was taken out of the page list.
   bool forgetPage(GuiControl* child);

   RectI mPageRect;
   RectI mTabRect;
   Vector<TabHeaderInfo> mPages;
   GuiTabPageCtrl* mActivePage;
   GuiTabPageCtrl* mHoverTab;
   S32 mMinTabWidth;
   S32 mTabPosition;
   S32 mLastTabPosition;
   S32 mTabHeight;
   S32 mLastTabHeight;
   S32 mTabWidth;
   S32 mLastTabWidth;
   S32 mTabMargin;
   bool mHasTexture;
};
