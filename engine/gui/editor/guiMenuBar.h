// The menu bar: a row of menu titles whose drop-down lists hold items, check groups, accelerators and submenus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/controls/guiTextListCtrl.h"
#include "gui/utility/guiTickCtrl.h"

class GuiMenuBar;

/// The list of an open menu or submenu; a choice or Escape closes it.
class GuiMenuTextListCtrl : public GuiTextListCtrl
{
   typedef GuiTextListCtrl Parent;

public:
   GuiMenuTextListCtrl() = default;
   GuiMenuTextListCtrl(GuiMenuBar* bar, bool isSubmenu) : mMenuBar(bar), mIsSubmenu(isSubmenu) {}
   DECLARE_CONOBJECT(GuiMenuTextListCtrl);

   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onCellHighlighted(Point2I cell) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;
   /// The cells keep the size the bar gives them; the font does not resize them.
   void setSize(Point2I newSize) override;
   void setColumnStops(S32 first, S32 second, S32 third);
   bool isSubmenuList() const { return mIsSubmenu; }

private:
   GuiMenuBar* mMenuBar = nullptr;
   bool mIsSubmenu = false;
};

/// Covers the canvas while a menu is open: a press outside the list closes the menu, and moving
/// over another title opens that one. Only the bar makes one: the class is not in the registry, so
/// scripts and the GUI editor's control list cannot make it.
class GuiMenuBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiMenuBackgroundCtrl(GuiMenuBar* bar, GuiMenuTextListCtrl* list) : mMenuBar(bar), mTextList(list) {}

   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   /// Only the frame and list: the background takes the bar's (modal) profile to catch the
   /// pointer, not to paint the canvas.
   void onRender(Point2I offset, const RectI& updateRect) override;

protected:
   GuiMenuBar* mMenuBar = nullptr;
   GuiMenuTextListCtrl* mTextList = nullptr;
};

/// An open submenu's background: it holds a point only where its frame is, so the menu's list
/// below keeps the pointer elsewhere.
class GuiSubmenuBackgroundCtrl : public GuiMenuBackgroundCtrl
{
   typedef GuiMenuBackgroundCtrl Parent;

public:
   GuiSubmenuBackgroundCtrl(GuiMenuBar* bar, GuiMenuTextListCtrl* list) : GuiMenuBackgroundCtrl(bar, list) {}

   void onMouseDown(const GuiEvent& event) override;
   bool pointInControl(const Point2I& parentCoordPoint) override;
};

class GuiMenuBar : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   struct Menu;
   struct MenuItem
   {
      std::string text;
      S32 id = 0;
      std::string accelerator;  ///< empty for none
      S32 acceleratorIndex = 0; ///< 0 = none
      bool enabled = true;
      bool visible = true;
      S32 bitmapIndex = -1;
      S32 checkGroup = -1;
      bool isSubmenu = false;
      std::vector<std::unique_ptr<MenuItem>> submenuItems;
      Menu* parentMenu = nullptr; ///< for submenu items
   };

   struct Menu
   {
      std::string text;
      S32 id = 0;
      RectI bounds; ///< the title, from the layout
      bool visible = true;
      S32 bitmapIndex = -1;
      bool bitmapOnly = false;
      bool drawBorder = true;
      std::vector<std::unique_ptr<MenuItem>> items;
   };

   GuiMenuBar();
   ~GuiMenuBar() override;
   DECLARE_CONOBJECT(GuiMenuBar);
   static void declareFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void buildAcceleratorMap() override;
   void acceleratorKeyPress(U32 index) override;
   void onAction() override;
   void processTick() override;

   //--- menus and items (the script methods' work) -------------------------------------------------

   /// By id when the text starts with a digit, else by text in any case; the first match.
   Menu* findMenu(const char* textOrId);
   static MenuItem* findItem(std::vector<std::unique_ptr<MenuItem>>& items, const char* textOrId);
   Menu* addMenu(const char* text, S32 id);
   MenuItem* addMenuItem(Menu* menu, const char* text, S32 id, const char* accelerator, S32 checkGroup);
   MenuItem* addSubmenuItem(MenuItem* item, Menu* menu, const char* text, S32 id, const char* accelerator,
                            S32 checkGroup);
   void removeMenuItem(Menu* menu, MenuItem* item);
   void clearMenuItems(Menu* menu);
   /// Frees the menu's items; its title stays on the bar.
   void removeMenu(Menu* menu);
   void clearMenus();
   void setItemChecked(std::vector<std::unique_ptr<MenuItem>>& list, MenuItem* item, bool checked);
   void clearSubmenuItems(MenuItem* item);
   void setMargins(S32 horizontal, S32 vertical, S32 bitmapToText);
   void setCheckmarkBitmapIndex(S32 index) { mCheckmarkBitmapIndex = index; }
   void markLayoutDirty() { mLayoutDirty = true; }

   //--- the open menu ---------------------------------------------------------------------------------

   /// Closes the open submenu and menu, choosing the selected row.
   void dismissMenu();
   void closeSubmenu();
   /// The main list's highlighted row changed: opens that item's submenu.
   void highlightedMenuItem(S32 row);
   /// The background saw the pointer over the bar: switches to the title there.
   void backgroundMovedOver(const GuiEvent& event, GuiMenuBackgroundCtrl* background);
   GuiMenuTextListCtrl* getMenuList() const { return mMenuList; }
   GuiMenuTextListCtrl* getSubmenuList() const { return mSubmenuList; }
   bool isMenuOpen() const { return mBackground != nullptr; }
   const std::vector<std::unique_ptr<Menu>>& getMenus() const { return mMenus; }
   S32 getBitmapWidth() const { return mBitmapWidth; }
   S32 getBitmapHeight() const { return mBitmapHeight; }
   S32 getHoverTicks() const { return mHoverTicks; }
   /// Whether the profile's bitmap array holds the three pieces of that bitmap index.
   bool isBitmapUsable(S32 bitmapIndex) const;

private:
   Menu* hitMenu(Point2I localPoint);
   /// The row-th visible item of a list, or null.
   static MenuItem* visibleItem(std::vector<std::unique_ptr<MenuItem>>& items, S32 row);
   /// Fills a list with the visible items' rows; its cell height is font height + `extraHeight`.
   void fillList(GuiMenuTextListCtrl* list, std::vector<std::unique_ptr<MenuItem>>& items, S32 extraHeight,
                 bool submenuRows);
   /// Reports a chosen item (menu id and text, item id and text) when it is enabled.
   void chooseItem(Menu* menu, MenuItem* item);
   /// Drops the pointers that lead into a menu or item about to be freed.
   void forgetItem(const MenuItem* item);
   void forgetMenu(const Menu* menu);
   /// Pops a background from the canvas and deletes it once the current event has returned.
   void discardBackground(GuiControl* background);
   const RectI* bitmapRect(S32 index) const;

   GuiMenuBackgroundCtrl* mBackground;
   GuiMenuTextListCtrl* mMenuList;
   GuiSubmenuBackgroundCtrl* mSubmenuBackground;
   GuiMenuTextListCtrl* mSubmenuList;
   std::vector<std::unique_ptr<Menu>> mMenus;
   Menu* mPressedMenu;
   Menu* mHoverMenu;
   MenuItem* mSubmenuItem;
   bool mLayoutDirty;
   S32 mBitmapWidth;
   S32 mBitmapHeight;
   S32 mCheckmarkBitmapIndex;
   S32 mPadding;
   S32 mHorizontalMargin;
   S32 mVerticalMargin;
   S32 mBitmapToTextSpacing;
   S32 mHoverTicks;
   bool mCountHover;
   S32 mHoverThreshold;
};
