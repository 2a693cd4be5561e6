// The menu bar: layout and drawing of the titles, opening lists and submenus on the canvas, choosing, checking, accelerators.
#include "gui/editor/guiMenuBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simEvents.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/glBinding.h"
#include "gui/core/guiBorders.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiHooks.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

// Draws a bar of menu titles, opens the pressed title's items as a list on the canvas and reports
// choices to script. Opening puts a full-canvas background with a framed list above the bar, and a
// submenu adds a second pair. The lists record a selected row, and dismissMenu turns that row into
// a choice after closing the controls; code that wants to close without choosing must first set
// the selection to -1. Script callbacks can rebuild the menus or delete the bar, so pointers are
// checked again after them. Layout is redone before drawing when marked dirty.
IMPLEMENT_CONOBJECT(GuiMenuBar);
IMPLEMENT_CONOBJECT(GuiMenuTextListCtrl);

namespace
{
   typedef GuiMenuBar::Menu Menu;
   typedef GuiMenuBar::MenuItem MenuItem;

   // Decides whether a script argument is an id or a text. A leading minus sign is not a digit, so
   // "-5" is looked up as text and an item with a negative id is not found by its id.
   bool startsWithDigit(const char* text)
   {
      return text && *text >= '0' && *text <= '9';
   }

   /// Deletes an open list's controls once the event that closed it has returned.
   class DeleteLaterEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override { object->deleteObject(); }
   };

   // Needs a profile with a loaded font; the callers reach this only after checking both.
   S32 textWidth(GuiControlProfile* profile, const std::string& text)
   {
      return S32(profile->mFont->getTextWidth(reinterpret_cast<const UTF8*>(text.c_str())));
   }

   const char* intArg(S32 value)
   {
      return Con::getIntArg(value);
   }
}

//--- the bar's records ------------------------------------------------------------------------------

GuiMenuBar::GuiMenuBar()
   : mBackground(nullptr), mMenuList(nullptr), mSubmenuBackground(nullptr), mSubmenuList(nullptr),
     mPressedMenu(nullptr), mHoverMenu(nullptr), mSubmenuItem(nullptr), mLayoutDirty(true), mBitmapWidth(0),
     mBitmapHeight(0), mCheckmarkBitmapIndex(0), mPadding(0), mHorizontalMargin(6), mVerticalMargin(1),
     mBitmapToTextSpacing(2), mHoverTicks(0), mCountHover(false), mHoverThreshold(30)
{
   // The hover count in processTick advances only while ticks are switched on for this control,
   // and they start switched off.
   setProcessTicks(false);
}

GuiMenuBar::~GuiMenuBar() = default;

void GuiMenuBar::declareFields()
{
   Parent::declareFields();
   addField("Padding", TypeS32, Offset(mPadding, GuiMenuBar));
}

// A leading digit selects by id, anything else by text without regard to case. With duplicates the
// first menu in bar order wins, and null finds nothing.
GuiMenuBar::Menu* GuiMenuBar::findMenu(const char* textOrId)
{
   if (!textOrId)
      return nullptr;
   const bool byId = startsWithDigit(textOrId);
   const S32 id = byId ? Str::toInt(textOrId) : 0;
   for (const std::unique_ptr<Menu>& menu : mMenus)
      if (byId ? menu->id == id : !Str::compareNoCase(menu->text.c_str(), textOrId))
         return menu.get();
   return nullptr;
}

GuiMenuBar::MenuItem* GuiMenuBar::findItem(std::vector<std::unique_ptr<MenuItem>>& items, const char* textOrId)
{
   if (!textOrId)
      return nullptr;
   const bool byId = startsWithDigit(textOrId);
   const S32 id = byId ? Str::toInt(textOrId) : 0;
   for (const std::unique_ptr<MenuItem>& item : items)
      if (byId ? item->id == id : !Str::compareNoCase(item->text.c_str(), textOrId))
         return item.get();
   return nullptr;
}

// Translates a list row into an item by counting visible items only, the way fillList numbers its
// rows. With A shown, B hidden and C shown, row 1 passes A, skips B without counting it and
// returns C.
GuiMenuBar::MenuItem* GuiMenuBar::visibleItem(std::vector<std::unique_ptr<MenuItem>>& items, S32 row)
{
   if (row < 0)
      return nullptr;
   for (const std::unique_ptr<MenuItem>& item : items)
      if (item->visible && row-- == 0)
         return item.get();
   return nullptr;
}

GuiMenuBar::Menu* GuiMenuBar::addMenu(const char* text, S32 id)
{
   // The records are held by pointer, so a Menu* stays good when the vector grows; only removing
   // the menu ends it.
   mMenus.push_back(std::make_unique<Menu>());
   Menu* menu = mMenus.back().get();
   menu->text = text;
   menu->id = id;
   mLayoutDirty = true;
   return menu;
}

namespace
{
   // The text must not be null, as its first character is read; a null accelerator becomes an
   // empty one.
   std::unique_ptr<MenuItem> makeItem(const char* text, S32 id, const char* accelerator, S32 checkGroup)
   {
      std::unique_ptr<MenuItem> item = std::make_unique<MenuItem>();
      item->text = text;
      item->id = id;
      item->accelerator = accelerator ? accelerator : "";
      item->checkGroup = checkGroup;
      // Separators ("-...") are never chosen.
      item->enabled = text[0] != '-';
      return item;
   }
}

GuiMenuBar::MenuItem* GuiMenuBar::addMenuItem(Menu* menu, const char* text, S32 id, const char* accelerator,
                                              S32 checkGroup)
{
   menu->items.push_back(makeItem(text, id, accelerator, checkGroup));
   return menu->items.back().get();
}

GuiMenuBar::MenuItem* GuiMenuBar::addSubmenuItem(MenuItem* item, Menu* menu, const char* text, S32 id,
                                                 const char* accelerator, S32 checkGroup)
{
   item->submenuItems.push_back(makeItem(text, id, accelerator, checkGroup));
   // The item remembers the top-level menu, since a choice from a submenu is reported to script
   // under that menu's id and text.
   item->submenuItems.back()->parentMenu = menu;
   return item->submenuItems.back().get();
}

// Must run before an item is destroyed, so that the open submenu does not keep pointing at it.
void GuiMenuBar::forgetItem(const MenuItem* item)
{
   if (mSubmenuItem == item)
   {
      // Nothing is chosen from a submenu whose item goes.
      if (mSubmenuList)
         mSubmenuList->setSelectedCell(Point2I(-1, -1));
      closeSubmenu();
      // closeSubmenu returns early when no submenu is on screen and then leaves this pointer set,
      // so it is cleared here as well.
      mSubmenuItem = nullptr;
   }
}

// Drops the bar's pointers to a menu about to be destroyed. A list still open then has no pressed
// menu, so closing it chooses nothing.
void GuiMenuBar::forgetMenu(const Menu* menu)
{
   for (const std::unique_ptr<MenuItem>& item : menu->items)
      forgetItem(item.get());
   if (mPressedMenu == menu)
      mPressedMenu = nullptr;
   if (mHoverMenu == menu)
      mHoverMenu = nullptr;
}

void GuiMenuBar::removeMenuItem(Menu* menu, MenuItem* item)
{
   // The submenu closes while the item still exists; erasing first would leave closeSubmenu with a
   // dangling parent.
   forgetItem(item);
   std::erase_if(menu->items, [item](const std::unique_ptr<MenuItem>& entry) { return entry.get() == item; });
}

void GuiMenuBar::clearMenuItems(Menu* menu)
{
   // mPressedMenu is left alone, so an onMenuSelect callback may empty and refill the menu being
   // opened and onAction carries on with the new items.
   for (const std::unique_ptr<MenuItem>& item : menu->items)
      forgetItem(item.get());
   menu->items.clear();
}

void GuiMenuBar::removeMenu(Menu* menu)
{
   // The items go; the title stays on the bar, empty.
   clearMenuItems(menu);
   mLayoutDirty = true;
}

void GuiMenuBar::clearMenus()
{
   // The pointers to the menus go first, then the menus. onAction sees the cleared mPressedMenu
   // when a callback did this and stops.
   for (const std::unique_ptr<Menu>& menu : mMenus)
      forgetMenu(menu.get());
   mMenus.clear();
   mLayoutDirty = true;
   setUpdate();
}

void GuiMenuBar::clearSubmenuItems(MenuItem* item)
{
   // During onSubmenuSelect the item is already mSubmenuItem but no submenu is open, so
   // closeSubmenu returns at once and leaves it set. That lets the callback clear and refill the
   // rows, and highlightedMenuItem then opens the new ones.
   if (mSubmenuItem == item)
   {
      // Without this a selected row would be reported as a choice when the submenu closes.
      if (mSubmenuList)
         mSubmenuList->setSelectedCell(Point2I(-1, -1));
      closeSubmenu();
   }
   item->submenuItems.clear();
}

// Checking an item in a group unchecks the others of that group in the same list; group -1 means
// no group. With check mark index 0, checking Medium while Small is checked sets Small to -1 and
// Medium to 0. Group members showing a different bitmap keep it.
void GuiMenuBar::setItemChecked(std::vector<std::unique_ptr<MenuItem>>& list, MenuItem* item, bool checked)
{
   if (checked && item->checkGroup != -1)
      for (const std::unique_ptr<MenuItem>& other : list)
         if (other->checkGroup == item->checkGroup && other->bitmapIndex == mCheckmarkBitmapIndex)
            other->bitmapIndex = -1;
   // The check mark and an item's own bitmap share one slot, so unchecking removes whatever bitmap
   // was there.
   item->bitmapIndex = checked ? mCheckmarkBitmapIndex : -1;
}

void GuiMenuBar::setMargins(S32 horizontal, S32 vertical, S32 bitmapToText)
{
   mHorizontalMargin = horizontal;
   mVerticalMargin = vertical;
   mBitmapToTextSpacing = bitmapToText;
}

//--- bitmaps, layout, drawing -----------------------------------------------------------------------

const RectI* GuiMenuBar::bitmapRect(S32 index) const
{
   // Gives null for an index outside the profile's array, which also covers -1 for no bitmap.
   if (!mProfile || index < 0 || index >= S32(mProfile->mBitmapArrayRects.size()))
      return nullptr;
   return &mProfile->mBitmapArrayRects[index];
}

bool GuiMenuBar::isBitmapUsable(S32 bitmapIndex) const
{
   // The code in a list row is one character: index + 2 must stay within it.
   return bitmapIndex >= 0 && bitmapIndex < 250 && bitmapRect(bitmapIndex * 3 + 2) != nullptr;
}

bool GuiMenuBar::onWake()
{
   if (!Parent::onWake())
      return false;
   // The largest width and height over the whole array set the size of the bitmap column in the
   // lists, so that differing bitmaps line up.
   mBitmapWidth = mBitmapHeight = 0;
   if (mProfile && mProfile->constructBitmapArray() > 0)
      for (const RectI& rect : mProfile->mBitmapArrayRects)
      {
         mBitmapWidth = getMax(mBitmapWidth, rect.extent.x);
         mBitmapHeight = getMax(mBitmapHeight, rect.extent.y);
      }
   mLayoutDirty = true;
   return true;
}

void GuiMenuBar::onSleep()
{
   // An open list must not outlive the waking bar. Both selections are cleared first, so going to
   // sleep does not count as choosing an item.
   if (mBackground)
   {
      if (mMenuList)
         mMenuList->setSelectedCell(Point2I(-1, -1));
      if (mSubmenuList)
         mSubmenuList->setSelectedCell(Point2I(-1, -1));
      dismissMenu();
   }
   Parent::onSleep();
}

// Places the visible titles from left to right, starting at the padding. With padding 0, margin 6
// and text 30 pixels wide the first title covers 0 to 42 and the next begins at 42. Without a font
// nothing can be measured, so the layout stays dirty for a later call.
void GuiMenuBar::onPreRender()
{
   if (!mLayoutDirty || !mProfile || mProfile->mFont.isNull())
      return;
   S32 x = mPadding;
   for (const std::unique_ptr<Menu>& menu : mMenus)
   {
      // A hidden menu takes no room and keeps its old bounds, which is why hitMenu and onRender
      // test visibility as well.
      if (!menu->visible)
         continue;
      // The title's width reads the rectangle numbered by the index itself; one past the array is
      // left out, and the title is laid out as text.
      const RectI* bitmap = bitmapRect(menu->bitmapIndex);
      // Margins are script values of any S32: the sums are taken in 64 bits and brought into the
      // coordinate range, so that none overflows.
      const S64 margins = 2 * S64(mHorizontalMargin);
      S64 width, height;
      if (!bitmap)
      {
         width = textWidth(mProfile, menu->text) + margins;
         height = getExtent().y - 2 * S64(mVerticalMargin);
      }
      else if (menu->bitmapOnly)
      {
         width = bitmap->extent.x + margins + mBitmapToTextSpacing;
         height = getExtent().y + 2 * S64(mVerticalMargin);
      }
      else
      {
         width = textWidth(mProfile, menu->text) + bitmap->extent.x + margins;
         height = getExtent().y + 2 * S64(mVerticalMargin);
      }
      menu->bounds = RectI(x, 0, Gui::clampCoordinate(width), Gui::clampCoordinate(height));
      x = Gui::clampCoordinate(S64(x) + width);
   }
   // The titles may have moved, so the pressed and hovered ones are forgotten until the next
   // pointer event finds them again.
   mLayoutDirty = false;
   mPressedMenu = nullptr;
   mHoverMenu = nullptr;
}

void GuiMenuBar::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
      return;
   const RectI bar(offset, getExtent());
   if (mProfile->mOpaque)
      dgl::drawRectFill(bar, mProfile->mFillColor);
   if (mProfile->mBorder)
      renderBorder(bar, mProfile);
   if (mProfile->mFont.isNull())
      return;
   const S32 fontHeight = mProfile->mFont->getHeight();
   for (const std::unique_ptr<Menu>& menu : mMenus)
   {
      if (!menu->visible)
         continue;
      const RectI r(menu->bounds.point + offset, menu->bounds.extent);
      const bool pressed = menu.get() == mPressedMenu;
      // Hover is drawn only while no title is pressed, so two titles are not lit at once.
      const bool hovered = !mPressedMenu && menu.get() == mHoverMenu;
      // The floor rounds down for negative differences too: a font of 15 in a title of 12 gives
      // -1.5 and so -2, where integer division would give -1.
      const S32 textY = r.point.y + S32(std::floor((S64(r.extent.y) - fontHeight) * 0.5));
      if (menu->drawBorder)
      {
         const RectI inset(r.point.x + 1, r.point.y + 1, r.extent.x - 2, r.extent.y - 2);
         if (pressed)
            renderFilledBorderColors(inset, mProfile->mBorderColorHL, mProfile->mFillColorHL);
         else if (hovered)
            renderFilledBorderColors(inset, mProfile->mBorderColor, mProfile->mFillColor);
      }
      // Picks the state's image from the three: menu bitmap 2 uses rectangle 6 at rest, 7 when
      // pressed and 8 when hovered.
      const RectI* bitmap = isBitmapUsable(menu->bitmapIndex) ? bitmapRect(menu->bitmapIndex * 3 + (pressed   ? 1
                                                                                                    : hovered ? 2
                                                                                                              : 0))
                                                              : nullptr;
      const S32 left = Gui::clampCoordinate(S64(r.point.x) + mHorizontalMargin);
      S32 textX = left;
      if (bitmap)
      {
         // Text drawing leaves its colour as the bitmap modulation, which would tint the next
         // title's bitmap.
         dgl::clearBitmapModulation();
         dgl::drawBitmapRegion(mProfile->mTextureHandle, Point2I(left, r.point.y + (r.extent.y - bitmap->extent.y) / 2),
                               *bitmap);
         // The bitmap's width is not added: the text starts on the bitmap.
         textX = Gui::clampCoordinate(S64(left) + mBitmapToTextSpacing);
      }
      if (!bitmap || !menu->bitmapOnly)
      {
         dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColor));
         dgl::drawText(mProfile->mFont, Point2I(textX, textY), reinterpret_cast<const UTF8*>(menu->text.c_str()),
                       mProfile->mFontColors, 9);
      }
   }
   dgl::clearBitmapModulation();
   renderChildControls(offset, updateRect);
}

//--- the pointer over the titles --------------------------------------------------------------------

GuiMenuBar::Menu* GuiMenuBar::hitMenu(Point2I localPoint)
{
   for (const std::unique_ptr<Menu>& menu : mMenus)
      if (menu->visible && menu->bounds.pointInRect(localPoint))
         return menu.get();
   return nullptr;
}

void GuiMenuBar::onMouseDown(const GuiEvent& event)
{
   // A press beside the titles gives null for both, and onAction then returns without opening
   // anything.
   mPressedMenu = mHoverMenu = hitMenu(globalToLocalCoord(event.mousePoint));
   setUpdate();
   onAction();
}

void GuiMenuBar::onMouseUp(const GuiEvent& event)
{
   // The release of the press that opened a menu comes here too: the open menu stays pressed, or
   // its list would have no menu to choose from.
   if (!mBackground)
      mPressedMenu = nullptr;
   setUpdate();
}

void GuiMenuBar::onMouseMove(const GuiEvent& event)
{
   Menu* hit = hitMenu(globalToLocalCoord(event.mousePoint));
   // Still over the same title: the hover count must go on, so nothing is restarted.
   if (hit == mHoverMenu)
      return;
   if (hit)
   {
      mHoverTicks = 0;
      mCountHover = true;
   }
   mHoverMenu = hit;
   setUpdate();
}

void GuiMenuBar::onMouseDragged(const GuiEvent& event)
{
   Menu* hit = hitMenu(globalToLocalCoord(event.mousePoint));
   if (hit == mHoverMenu)
      return;
   if (hit)
   {
      mHoverTicks = 0;
      mCountHover = true;
   }
   mHoverMenu = hit;
   // Dragging with the button down moves the press along with the pointer, and the title reached
   // opens as if it had been pressed.
   mPressedMenu = hit;
   setUpdate();
   onAction();
}

void GuiMenuBar::onMouseLeave(const GuiEvent& event)
{
   if (mHoverMenu)
      setUpdate();
   mHoverMenu = nullptr;
   // The count passes the threshold only in the tick that sends "1", so "0" is sent only when that
   // count was reported. The flag is taken before the count is reset and the script runs last.
   const bool reported = mCountHover && mHoverTicks > mHoverThreshold;
   mCountHover = false;
   mHoverTicks = 0;
   if (reported)
      Con::executef(this, "onMouseInMenu", "0");
}

// Reports a resting pointer once per count. At threshold 30, thirty ticks raise the count to 30,
// the next one makes it 31 and calls the script, and later ticks match neither branch.
void GuiMenuBar::processTick()
{
   if (!mCountHover)
      return;
   if (mHoverTicks < mHoverThreshold)
      mHoverTicks++;
   else if (mHoverTicks == mHoverThreshold)
   {
      mHoverTicks++;
      Con::executef(this, "onMouseInMenu", "1");
   }
}

//--- opening and closing ----------------------------------------------------------------------------

void GuiMenuBar::fillList(GuiMenuTextListCtrl* list, std::vector<std::unique_ptr<MenuItem>>& items, S32 extraHeight,
                          bool submenuRows)
{
   // Hidden items are left out of the widths as well as the rows, so the list is only as wide as
   // what it shows.
   S32 widestText = 0, widestAccelerator = 0;
   for (const std::unique_ptr<MenuItem>& item : items)
      if (item->visible)
      {
         widestText = getMax(widestText, textWidth(mProfile, item->text));
         if (!item->accelerator.empty())
            widestAccelerator = getMax(widestAccelerator, textWidth(mProfile, item->accelerator));
      }
   // A cell holds a bitmap column on the left, the text, the accelerator and a further bitmap's
   // width. With bitmaps 16 wide, text 80 and accelerator 40 it is 40 + 32 + 80 + 6 = 158 wide,
   // and the columns start at -1, 17 and 101.
   list->setCellSize(
      Point2I(widestAccelerator + 2 * mBitmapWidth + widestText + 6, mProfile->mFont->getHeight() + extraHeight));
   list->setColumnStops(-1, mBitmapWidth + 1, mBitmapWidth + widestText + 5);
   S32 row = 0;
   for (const std::unique_ptr<MenuItem>& item : items)
   {
      if (!item->visible)
         continue;
      std::string text;
      // A row's text begins with two code characters that onRenderCell reads back. The first is 1
      // for no bitmap or the index plus 2, so bitmap 0 becomes 2; a zero would end the string
      // passed to addEntry.
      text += char(isBitmapUsable(item->bitmapIndex) ? item->bitmapIndex + 2 : 1);
      // The second code is 2 for a row that gets the submenu arrow and 1 otherwise. Submenu rows
      // get no arrow, as submenus do not nest.
      text += char(!submenuRows && item->isSubmenu ? 2 : 1);
      text += '\t';
      text += item->text;
      text += '\t';
      text += item->accelerator;
      // Row ids count visible items from 0, which is the numbering visibleItem undoes.
      list->addEntry(U32(row), text.c_str());
      if (!item->enabled)
         list->setEntryActive(U32(row), false);
      row++;
   }
}

// Opens the pressed title's list. Script hears onMenuSelect first and may change the items, so
// whether there is anything to show is decided only afterwards.
void GuiMenuBar::onAction()
{
   if (!mPressedMenu)
      return;
   // The callback may delete the bar; the hold lets isRemoved() still be asked after it returns.
   GuiHold hold(this);
   Menu* pressed = mPressedMenu;
   Con::executef(this, "onMenuSelect", intArg(pressed->id), pressed->text.c_str());
   // The script may have rebuilt the menus or deleted the bar.
   if (isRemoved() || mPressedMenu != pressed)
      return;
   GuiCanvas* root = getRoot();
   // An open background means a list is already up; a second one would replace the pointers to the
   // first.
   if (!root || !mProfile || mProfile->mFont.isNull() || mBackground)
      return;
   if (!visibleItem(pressed->items, 0))
   {
      // A title with no visible item does not stay drawn as pressed.
      mPressedMenu = nullptr;
      return;
   }

   mMenuList = new GuiMenuTextListCtrl(this, false);
   mMenuList->setControlProfile(mProfile);
   mBackground = new GuiMenuBackgroundCtrl(this, mMenuList);
   mBackground->setControlProfile(mProfile);
   // Covers the whole canvas, so that a press anywhere outside the list reaches the background and
   // closes the menu.
   mBackground->resize(Point2I(0, 0), root->getExtent());
   fillList(mMenuList, pressed->items, 2, false);

   GuiControl* frame = new GuiControl;
   frame->setControlProfile(mProfile);
   const Point2I title = localToGlobalCoord(pressed->bounds.point);
   Point2I framePos(title.x, title.y + pressed->bounds.extent.y);
   const Point2I frameExtent = mMenuList->getExtent() + Point2I(6, 6);
   // Opens upwards when the list would pass the canvas bottom. On a canvas 600 high, a title at
   // 580 that is 18 high with a frame of 106 would end at 704, so the frame goes to 580 - 106 =
   // 474.
   if (framePos.y + frameExtent.y > root->getExtent().y)
      framePos.y = title.y - frameExtent.y;
   frame->resize(framePos, frameExtent);
   // The frame is 6 larger than the list both ways, which leaves a border of 3 pixels on each
   // side.
   mMenuList->resize(Point2I(3, 3), mMenuList->getExtent());

   mMenuList->registerObject();
   mBackground->registerObject();
   frame->registerObject();
   mBackground->addObject(frame);
   frame->addObject(mMenuList);
   root->pushDialogControl(mBackground, getLayer() + 1);
   // Keys go to the list from here on, so Return and Escape work without a click.
   mMenuList->setFirstResponder();
}

// Takes the controls off the screen now but deletes them later. Callers clear their own pointers
// beforehand, so nothing in the bar refers to controls awaiting deletion.
void GuiMenuBar::discardBackground(GuiControl* background)
{
   if (GuiCanvas* root = getRoot())
      root->popDialogControl(background);
   // A list's own handler may be what closes it: the controls go once the event has returned.
   // Until then the root group holds them, so that a shutdown in between still deletes them.
   if (background->isProperlyAdded())
   {
      Sim::getRootGroup()->addObject(background);
      Sim::postEvent(background, new DeleteLaterEvent, Sim::getCurrentTime());
   }
   else
      delete background;
}

// Closes the submenu and then reports its selected row, if there is one.
void GuiMenuBar::closeSubmenu()
{
   if (!mSubmenuBackground)
      return;
   // The row is read while the list pointer is still set, and the members are cleared before any
   // script runs, so a callback finds the submenu already closed.
   const S32 row = mSubmenuList ? mSubmenuList->getSelectedCell().y : -1;
   GuiControl* background = mSubmenuBackground;
   mSubmenuBackground = nullptr;
   mSubmenuList = nullptr;
   MenuItem* parent = mSubmenuItem;
   mSubmenuItem = nullptr;
   discardBackground(background);
   if (parent && row >= 0)
      if (MenuItem* chosen = visibleItem(parent->submenuItems, row))
         chooseItem(chosen->parentMenu, chosen);
}

// Closes the submenu and the menu, and reports the row selected in them. The submenu goes first,
// so that its choice is found before the menu that owns it is let go.
void GuiMenuBar::dismissMenu()
{
   GuiHold hold(this);
   closeSubmenu();
   // A submenu choice runs script, which may have deleted the bar or already closed the menu.
   if (isRemoved() || !mBackground)
      return;
   const S32 row = mMenuList ? mMenuList->getSelectedCell().y : -1;
   GuiControl* background = mBackground;
   mBackground = nullptr;
   mMenuList = nullptr;
   Menu* pressed = mPressedMenu;
   // With the members cleared before chooseItem, the callback may open or rebuild menus without
   // meeting leftovers of this one.
   mPressedMenu = nullptr;
   discardBackground(background);
   setUpdate();
   if (pressed && row >= 0)
      if (MenuItem* chosen = visibleItem(pressed->items, row))
         chooseItem(pressed, chosen);
}

void GuiMenuBar::chooseItem(Menu* menu, MenuItem* item)
{
   // Disabled items and separators end here: they may be selected in the list, but no callback is
   // made for them.
   if (!menu || !item->enabled)
      return;
   // Copies are passed to script because the callback may remove the menu or item whose strings
   // these were.
   const std::string menuText = menu->text, itemText = item->text;
   const S32 menuId = menu->id, itemId = item->id;
   // Two ids go into one call, so each gets its own buffer; 16 characters hold the longest value,
   // "-2147483648", and its terminator.
   char menuIdText[16], itemIdText[16];
   std::snprintf(menuIdText, sizeof(menuIdText), "%d", menuId);
   std::snprintf(itemIdText, sizeof(itemIdText), "%d", itemId);
   Con::executef(this, "onMenuItemSelect", menuIdText, menuText.c_str(), itemIdText, itemText.c_str());
}

// Called when the highlight moves in the menu's list: closes the submenu of the previous row and
// opens the one of the new row, if it has one.
void GuiMenuBar::highlightedMenuItem(S32 row)
{
   if (row < 0 || !mPressedMenu || !mMenuList)
      return;
   MenuItem* item = visibleItem(mPressedMenu->items, row);
   // The highlight is still on the row whose submenu is in hand; going on would close and reopen
   // it and call the script again.
   if (!item || item == mSubmenuItem)
      return;
   closeSubmenu();
   // An item marked as a submenu but without rows is passed over before onSubmenuSelect, so script
   // has to give it at least one row beforehand.
   if (!item->isSubmenu || item->submenuItems.empty())
      return;
   GuiHold hold(this);
   mSubmenuItem = item;
   Con::executef(this, "onSubmenuSelect", intArg(item->id), item->text.c_str());
   // The callback may have deleted the bar, removed the item, closed the menu or opened a submenu
   // itself; in those cases this opening is dropped.
   if (isRemoved() || mSubmenuItem != item || !mMenuList || mSubmenuBackground)
      return;
   if (!visibleItem(item->submenuItems, 0))
      return;
   GuiCanvas* root = getRoot();
   if (!root)
      return;

   mSubmenuList = new GuiMenuTextListCtrl(this, true);
   mSubmenuList->setControlProfile(mProfile);
   mSubmenuBackground = new GuiSubmenuBackgroundCtrl(this, mSubmenuList);
   mSubmenuBackground->setControlProfile(mProfile);
   mSubmenuBackground->resize(Point2I(0, 0), root->getExtent());
   fillList(mSubmenuList, item->submenuItems, 3, true);

   GuiControl* frame = new GuiControl;
   frame->setControlProfile(mProfile);
   const Point2I listPos = mMenuList->localToGlobalCoord(Point2I(0, 0));
   const Point2I cell = mMenuList->getCellSize();
   const Point2I frameExtent = mSubmenuList->getExtent() + Point2I(6, 6);
   // Places the frame at the list's right edge, 6 pixels above the row's top.
   Point2I framePos(listPos.x + mMenuList->getExtent().x, row * cell.y + listPos.y - 6);
   // Too low: the frame is lifted to end 9 pixels below the row's bottom. At y 550 with cells 20
   // high and a list of 100 on a canvas of 600, 656 is too far, so it moves to 550 + 20 - 100 + 9
   // = 479 and ends at 585.
   if (framePos.y + frameExtent.y > root->getExtent().y)
      framePos.y = framePos.y + cell.y - mSubmenuList->getExtent().y + 9;
   // Too far right: the frame goes to the menu's other side. For a menu from 700 to 850 and a
   // submenu list 120 wide, 850 - 120 - 150 - 6 = 574, and the frame of 126 ends at 700, the
   // menu's left edge.
   if (framePos.x + frameExtent.x > root->getExtent().x)
      framePos.x = framePos.x - mSubmenuList->getExtent().x - cell.x - 6;
   frame->resize(framePos, frameExtent);
   mSubmenuList->resize(Point2I(3, 3), mSubmenuList->getExtent());

   mSubmenuList->registerObject();
   mSubmenuBackground->registerObject();
   frame->registerObject();
   mSubmenuBackground->addObject(frame);
   frame->addObject(mSubmenuList);
   root->pushDialogControl(mSubmenuBackground, getLayer() + 1);
   mSubmenuList->setFirstResponder();
}

// Lets the pointer slide from one open menu to another title. The background covers the bar and
// receives the movement in its place, so the bar is looked for underneath.
void GuiMenuBar::backgroundMovedOver(const GuiEvent& event, GuiMenuBackgroundCtrl* background)
{
   GuiCanvas* root = getRoot();
   if (!root)
      return;
   // The search starts one layer below the background, or it would find the background itself. A
   // result other than the bar means something else lies under the pointer.
   GuiControl* hit = root->findHitControl(event.mousePoint, background->getLayer() - 1);
   if (hit != this)
      return;
   Menu* menu = hitMenu(globalToLocalCoord(event.mousePoint));
   if (!menu || menu == mPressedMenu)
      return;
   // Clearing both rows makes dismissMenu close without a choice, so no item callback runs before
   // the newly found menu is used below.
   if (mMenuList)
      mMenuList->setSelectedCell(Point2I(-1, -1));
   if (mSubmenuList)
      mSubmenuList->setSelectedCell(Point2I(-1, -1));
   GuiHold hold(this);
   dismissMenu();
   if (isRemoved())
      return;
   // dismissMenu has reset the pressed menu, so the new one is set after it and then opened like a
   // press.
   mPressedMenu = mHoverMenu = menu;
   setUpdate();
   onAction();
}

//--- accelerators -----------------------------------------------------------------------------------

void GuiMenuBar::buildAcceleratorMap()
{
   Parent::buildAcceleratorMap();
   GuiCanvas* root = getRoot();
   const GuiHooks& hooks = Gui::getHooks();
   // Without a canvas or a function that parses key names there is nothing to register with.
   if (!root || !hooks.parseKeyDescription)
      return;
   // One count runs across the menus, so an index identifies a single item on the whole bar. Only
   // accelerators that parse use up a number.
   U32 index = 1;
   for (const std::unique_ptr<Menu>& menu : mMenus)
      for (const std::unique_ptr<MenuItem>& item : menu->items)
      {
         if (item->accelerator.empty())
            continue;
         U32 keyCode = 0, modifiers = 0;
         if (!hooks.parseKeyDescription(item->accelerator.c_str(), keyCode, modifiers))
            continue;
         root->addAcceleratorKey(this, index, keyCode, modifiers);
         item->acceleratorIndex = S32(index++);
      }
}

void GuiMenuBar::acceleratorKeyPress(U32 index)
{
   for (const std::unique_ptr<Menu>& menu : mMenus)
   {
      // The keys of a hidden menu do nothing, although they were registered with the canvas.
      if (!menu->visible)
         continue;
      for (const std::unique_ptr<MenuItem>& item : menu->items)
      {
         if (item->acceleratorIndex != S32(index))
            continue;
         GuiHold hold(this);
         Menu* owner = menu.get();
         MenuItem* chosen = item.get();
         // Script hears the same call as when the menu is opened, so it can bring the items up to
         // date before the choice; chooseItem then tests the enabled state that results.
         Con::executef(this, "onMenuSelect", intArg(owner->id), owner->text.c_str());
         // The callback may have rebuilt the menus: the item is looked for again.
         if (isRemoved())
            return;
         for (const std::unique_ptr<Menu>& again : mMenus)
            if (again.get() == owner)
               for (const std::unique_ptr<MenuItem>& candidate : again->items)
                  if (candidate.get() == chosen && chosen->visible)
                     chooseItem(owner, chosen);
         return;
      }
   }
}

//--- the lists and backgrounds ----------------------------------------------------------------------

void GuiMenuTextListCtrl::setSize(Point2I newSize)
{
   // Calls the array control's version by name, so sizing added by a class in between is skipped.
   GuiArrayCtrl::setSize(newSize);
}

// Sets where the three tab-separated parts of a row start: the codes, the item's text and the
// accelerator.
void GuiMenuTextListCtrl::setColumnStops(S32 first, S32 second, S32 third)
{
   mColumnOffsets.clear();
   mColumnOffsets.push_back(first);
   mColumnOffsets.push_back(second);
   mColumnOffsets.push_back(third);
}

void GuiMenuTextListCtrl::onMouseDown(const GuiEvent& event)
{
   // The parent handles the press first, because dismissMenu reads the selected row afterwards.
   Parent::onMouseDown(event);
   if (!mMenuBar || isRemoved())
      return;
   if (mIsSubmenu)
   {
      // A submenu row is the choice; the row under it in the menu is not.
      if (GuiMenuTextListCtrl* list = mMenuBar->getMenuList())
         list->setSelectedCell(Point2I(-1, -1));
   }
   else if (GuiMenuTextListCtrl* submenu = mMenuBar->getSubmenuList())
      submenu->setSelectedCell(Point2I(-1, -1));
   mMenuBar->dismissMenu();
}

void GuiMenuTextListCtrl::onMouseUp(const GuiEvent& event)
{
   // Releasing over a row chooses it, which allows pressing a title, dragging down and letting go.
   // If the press has already closed the menu, dismissMenu finds no background and does nothing.
   onMouseDown(event);
}

bool GuiMenuTextListCtrl::onKeyDown(const GuiEvent& event)
{
   if (!isActive() || !isAwake() || !isVisible())
      return true;
   // With a modifier held, Return and Escape are left to the parent.
   if (!event.modifier && mMenuBar)
   {
      if (event.keyCode == KEY_RETURN)
      {
         // The row that the arrow keys or the pointer left selected becomes the choice.
         mMenuBar->dismissMenu();
         return true;
      }
      if (event.keyCode == KEY_ESCAPE)
      {
         // Escape clears this list and both of the bar's lists, so the closing that follows
         // reports nothing.
         setSelectedCell(Point2I(-1, -1));
         if (GuiMenuTextListCtrl* list = mMenuBar->getMenuList())
            list->setSelectedCell(Point2I(-1, -1));
         if (GuiMenuTextListCtrl* list = mMenuBar->getSubmenuList())
            list->setSelectedCell(Point2I(-1, -1));
         mMenuBar->dismissMenu();
         return true;
      }
   }
   return Parent::onKeyDown(event);
}

void GuiMenuTextListCtrl::onCellHighlighted(Point2I cell)
{
   // Submenu lists do not pass their highlight on: the bar would take the row number for a row of
   // the top menu.
   if (!mIsSubmenu && mMenuBar)
      mMenuBar->highlightedMenuItem(cell.y);
}

void GuiMenuTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (cell.y < 0 || cell.y >= S32(mList.size()) || !mProfile)
      return;
   const Entry& entry = mList[cell.y];
   const std::string& text = entry.text;
   const S32 w = mCellSize.x, h = mCellSize.y;
   // After the two codes and a tab, a separator's row is exactly "-" with an empty accelerator,
   // and it is drawn as a grey line over a white one. An item such as "-Tools" is disabled too but
   // is drawn as text. The length test comes first because compare throws when the start lies
   // beyond the end.
   if (text.size() >= 3 && text.compare(3, std::string::npos, "-\t") == 0)
   {
      dgl::drawLine(offset.x, offset.y + h / 2, offset.x + w, offset.y + h / 2, ColorI(128, 128, 128, 255));
      dgl::drawLine(offset.x, offset.y + h / 2 + 1, offset.x + w, offset.y + h / 2 + 1, ColorI(255, 255, 255, 255));
   }
   else
      Parent::onRenderCell(offset, cell, selected, mouseOver);
   if (text.size() < 2 || !mMenuBar)
      return;
   // Read as unsigned, since a code above 127 would turn negative where char is signed.
   const S32 bitmapCode = U8(text[0]);
   if (bitmapCode != 1)
   {
      // Undoes the coding of fillList and picks the state's image: code 3 is bitmap 1, so
      // rectangle 3 at rest, 4 when highlighted and 5 when inactive. Titles on the bar use their
      // third image for hovering instead.
      const S32 index = (bitmapCode - 2) * 3 + (!entry.active ? 2 : (selected || mouseOver) ? 1 : 0);
      if (index >= 0 && index < S32(mProfile->mBitmapArrayRects.size()))
      {
         const RectI& rect = mProfile->mBitmapArrayRects[index];
         dgl::clearBitmapModulation();
         dgl::drawBitmapRegion(mProfile->mTextureHandle,
                               Point2I(offset.x + (mMenuBar->getBitmapWidth() - rect.extent.x) / 2,
                                       offset.y + (mMenuBar->getBitmapHeight() - rect.extent.y) / 2),
                               rect);
      }
   }
   if (U8(text[1]) == 2)
   {
      const ColorI& color = (selected || mouseOver) ? mProfile->mFontColorHL : mProfile->mFontColor;
      // The arrow is a plain coloured triangle; with texturing on, it would take its colour from
      // the last bound texture.
      glDisable(GL_TEXTURE_2D);
      glColor4ub(color.red, color.green, color.blue, 255);
      glBegin(GL_TRIANGLES);
      // Points right, 8 pixels wide and high, and stops 4 pixels before the cell's right edge.
      glVertex2i(offset.x + w - 12, offset.y + h / 2 - 4);
      glVertex2i(offset.x + w - 4, offset.y + h / 2);
      glVertex2i(offset.x + w - 12, offset.y + h / 2 + 4);
      glEnd();
   }
}

// A press outside the lists closes the menu; the selections are cleared first so that it chooses
// nothing.
void GuiMenuBackgroundCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mMenuBar)
      return;
   if (GuiMenuTextListCtrl* list = mMenuBar->getMenuList())
      list->setSelectedCell(Point2I(-1, -1));
   if (GuiMenuTextListCtrl* list = mMenuBar->getSubmenuList())
      list->setSelectedCell(Point2I(-1, -1));
   mMenuBar->dismissMenu();
}

void GuiMenuBackgroundCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Draws the children alone and no fill of its own, so the screen behind the open menu stays
   // visible.
   renderChildControls(offset, updateRect);
}

void GuiMenuBackgroundCtrl::onMouseMove(const GuiEvent& event)
{
   if (mMenuBar)
      mMenuBar->backgroundMovedOver(event, this);
}

void GuiMenuBackgroundCtrl::onMouseDragged(const GuiEvent& event)
{
   if (mMenuBar)
      mMenuBar->backgroundMovedOver(event, this);
}

void GuiSubmenuBackgroundCtrl::onMouseDown(const GuiEvent& event)
{
   Parent::onMouseDown(event);
}

// Counts as hit only where a visible child is. Elsewhere the pointer passes through to the menu's
// own background and list, so another row can be highlighted while a submenu is open.
bool GuiSubmenuBackgroundCtrl::pointInControl(const Point2I& parentCoordPoint)
{
   // The children test points in this control's coordinates, so its position is taken off first.
   const Point2I local = parentCoordPoint - getPosition();
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i));
          child && child->isVisible() && child->pointInControl(local))
         return true;
   return false;
}

//--- script methods ---------------------------------------------------------------------------------

namespace
{
   // Finds a menu for a script method and logs an error naming the operation when there is none;
   // callers then simply do nothing.
   Menu* menuFor(GuiMenuBar* bar, const char* text, const char* operation)
   {
      Menu* menu = bar->findMenu(text);
      if (!menu)
         Con::errorf("Cannot find menu %s for %s.", text, operation);
      return menu;
   }

   // The same for an item of a menu. It searches the menu's own items and not their submenus; word
   // only changes the message.
   MenuItem* itemFor(Menu* menu, const char* text, const char* operation, const char* word = "menu item")
   {
      MenuItem* item = GuiMenuBar::findItem(menu->items, text);
      if (!item)
         Con::errorf("Cannot find %s %s for %s.", word, text, operation);
      return item;
   }
}

ConsoleMethod(GuiMenuBar, clearMenus, void, 2, 2, "() - clears all the menus from the menu bar.")
{
   object->clearMenus();
}

ConsoleMethod(GuiMenuBar, setMenuMargins, void, 5, 5,
              "(S32 horizontalMargin, S32 verticalMargin, S32 bitmapToTextSpacing) - sets the menu's margins.")
{
   object->setMargins(Str::toInt(argv[2]), Str::toInt(argv[3]), Str::toInt(argv[4]));
}

ConsoleMethod(GuiMenuBar, addMenu, void, 4, 4, "(string menuText, int menuId) - adds a new menu to the menu bar.")
{
   // Such a text could not be found again, because findMenu would read it as an id.
   if (startsWithDigit(argv[2]))
   {
      Con::errorf("Cannot add menu %s (id = %s).  First character of a menu's text cannot be a digit.", argv[2],
                  argv[3]);
      return;
   }
   object->addMenu(argv[2], Str::toInt(argv[3]));
}

ConsoleMethod(GuiMenuBar, addMenuItem, void, 5, 7,
              "(string menu, string menuItemText, int menuItemId, string accelerator = NULL, int checkGroup = -1) - "
              "adds a menu item to the specified menu.")
{
   if (startsWithDigit(argv[3]))
   {
      Con::errorf("Cannot add menu item %s (id = %s).  First character of a menu item's text cannot be a digit.",
                  argv[3], argv[4]);
      return;
   }
   Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::errorf("Cannot find menu %s for addMenuItem.", argv[2]);
      return;
   }
   // argv[0] and argv[1] are the method and the object, so script arguments start at 2. Left out,
   // the accelerator is empty and the group is -1.
   object->addMenuItem(menu, argv[3], Str::toInt(argv[4]), argc > 5 ? argv[5] : "",
                       argc > 6 ? Str::toInt(argv[6]) : -1);
}

ConsoleMethod(GuiMenuBar, setMenuItemEnable, void, 5, 5,
              "(string menu, string menuItem, bool enabled) - sets the menu item to active or inactive.")
{
   if (Menu* menu = menuFor(object, argv[2], "setMenuItemEnable"))
      if (MenuItem* item = itemFor(menu, argv[3], "setMenuItemEnable"))
         item->enabled = Str::toBool(argv[4]);
}

ConsoleMethod(GuiMenuBar, setCheckmarkBitmapIndex, void, 3, 3,
              "(S32 bitmapindex) - sets the menu bitmap index for the check mark image.")
{
   object->setCheckmarkBitmapIndex(Str::toInt(argv[2]));
}

ConsoleMethod(GuiMenuBar, setMenuItemChecked, void, 5, 5,
              "(string menu, string menuItem, bool checked) - sets the menu item bitmap to a check mark, which by "
              "default is the first element in the bitmap array.")
{
   if (Menu* menu = menuFor(object, argv[2], "setMenuItemChecked"))
      if (MenuItem* item = itemFor(menu, argv[3], "setMenuItemChecked"))
         object->setItemChecked(menu->items, item, Str::toBool(argv[4]));
}

ConsoleMethod(GuiMenuBar, setMenuText, void, 4, 4,
              "(string menu, string newMenuText) - sets the text of the specified menu to the new string.")
{
   if (startsWithDigit(argv[3]))
   {
      Con::errorf("Cannot name menu %s to %s.  First character of a menu's text cannot be a digit.", argv[2], argv[3]);
      return;
   }
   if (Menu* menu = menuFor(object, argv[2], "setMenuText"))
   {
      menu->text = argv[3];
      // The title's width follows from its text, so the titles after it move as well.
      object->markLayoutDirty();
   }
}

ConsoleMethod(GuiMenuBar, setMenuBitmapIndex, void, 6, 6,
              "(string menu, S32 bitmapindex, bool bitmaponly, bool drawborder) - sets the bitmap index for the "
              "menu and toggles rendering only the bitmap.")
{
   if (Menu* menu = menuFor(object, argv[2], "setMenuBitmapIndex"))
   {
      menu->bitmapIndex = Str::toInt(argv[3]);
      menu->bitmapOnly = Str::toBool(argv[4]);
      menu->drawBorder = Str::toBool(argv[5]);
      // Both the bitmap and the bitmap-only flag enter the title's width.
      object->markLayoutDirty();
   }
}

ConsoleMethod(GuiMenuBar, setMenuVisible, void, 4, 4,
              "(string menu, bool visible) - sets the whether or not to display the specified menu.")
{
   if (Menu* menu = menuFor(object, argv[2], "setMenuVisible"))
   {
      menu->visible = Str::toBool(argv[3]);
      // Showing or hiding a title shifts the ones after it.
      object->markLayoutDirty();
      object->setUpdate();
   }
}

ConsoleMethod(GuiMenuBar, setMenuItemText, void, 5, 5,
              "(string menu, string menuItem, string newMenuItemText) - sets the text of the specified menu item "
              "to the new string.")
{
   if (startsWithDigit(argv[4]))
   {
      Con::errorf("Cannot name menu item %s to %s.  First character of a menu item's text cannot be a digit.", argv[3],
                  argv[4]);
      return;
   }
   if (Menu* menu = menuFor(object, argv[2], "setMenuItemText"))
      if (MenuItem* item = itemFor(menu, argv[3], "setMenuItemText"))
         item->text = argv[4];
}

ConsoleMethod(GuiMenuBar, setMenuItemVisible, void, 5, 5,
              "(string menu, string menuItem, bool isVisible) - sets the specified menu item to be either visible "
              "or not.")
{
   if (Menu* menu = menuFor(object, argv[2], "setMenuItemVisible"))
      if (MenuItem* item = itemFor(menu, argv[3], "setMenuItemVisible"))
         item->visible = Str::toBool(argv[4]);
}

ConsoleMethod(GuiMenuBar, setMenuItemBitmap, void, 5, 5,
              "(string menu, string menuItem, int bitmapIndex) - sets the specified menu item bitmap index in the "
              "bitmap array.  Setting the item's index to -1 will remove any bitmap.")
{
   if (Menu* menu = menuFor(object, argv[2], "setMenuItemBitmap"))
      if (MenuItem* item = itemFor(menu, argv[3], "setMenuItemBitmap"))
         item->bitmapIndex = Str::toInt(argv[4]);
}

ConsoleMethod(GuiMenuBar, removeMenuItem, void, 4, 4,
              "(string menu, string menuItem) - removes the specified menu item from the menu.")
{
   if (Menu* menu = menuFor(object, argv[2], "removeMenuItem"))
      if (MenuItem* item = itemFor(menu, argv[3], "removeMenuItem"))
         object->removeMenuItem(menu, item);
}

ConsoleMethod(GuiMenuBar, clearMenuItems, void, 3, 3,
              "(string menu) - removes all the menu items from the specified menu.")
{
   // An unknown menu is ignored here without a message.
   if (Menu* menu = object->findMenu(argv[2]))
      object->clearMenuItems(menu);
}

ConsoleMethod(GuiMenuBar, removeMenu, void, 3, 3, "(string menu) - removes the specified menu from the menu bar.")
{
   if (Menu* menu = object->findMenu(argv[2]))
      object->removeMenu(menu);
}

ConsoleMethod(GuiMenuBar, setMenuItemSubmenuState, void, 5, 5,
              "(string menu, string menuItem, bool isSubmenu) - Sets the given menu item to be a submenu")
{
   if (Menu* menu = menuFor(object, argv[2], "setMenuItemSubmenuState"))
      if (MenuItem* item = itemFor(menu, argv[3], "setMenuItemSubmenuState", "menuitem"))
         item->isSubmenu = Str::toBool(argv[4]);
}

ConsoleMethod(GuiMenuBar, addSubmenuItem, void, 6, 8,
              "(string menu, string menuItem, string submenuItemText, int submenuItemId, string accelerator = NULL, "
              "int checkGroup = -1) - adds a menu item to the specified submenu.")
{
   if (startsWithDigit(argv[4]))
   {
      Con::errorf("Cannot add submenu item %s (id = %s).  First character of a menu item's text cannot be a digit.",
                  argv[4], argv[5]);
      return;
   }
   Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::errorf("Cannot find menu %s for addMenuItem.", argv[2]);
      return;
   }
   MenuItem* item = itemFor(menu, argv[3], "addSubmenuItem", "menuitem");
   if (!item)
      return;
   // Adding rows does not turn an item into a submenu; setMenuItemSubmenuState must have done so.
   if (!item->isSubmenu)
   {
      Con::errorf("GuiMenuBar::addSubmenuItem: Attempting to add menuitem '%s' to an invalid submenu", argv[3]);
      return;
   }
   object->addSubmenuItem(item, menu, argv[4], Str::toInt(argv[5]), argc > 6 ? argv[6] : "",
                          argc > 7 ? Str::toInt(argv[7]) : -1);
}

ConsoleMethod(GuiMenuBar, clearSubmenuItems, void, 4, 4,
              "(string menu, string menuItem) - removes all the menu items from the specified submenu.")
{
   Menu* menu = menuFor(object, argv[2], "clearSubmenuItems");
   if (!menu)
      return;
   MenuItem* item = itemFor(menu, argv[3], "clearSubmenuItems", "menuitem");
   if (!item)
      return;
   if (!item->isSubmenu)
   {
      Con::errorf("GuiMenuBar::clearSubmenuItems: Attempting to clear an invalid submenu");
      return;
   }
   object->clearSubmenuItems(item);
}

ConsoleMethod(GuiMenuBar, setSubmenuItemChecked, void, 6, 6,
              "(string menu, string menuItem, string submenuItemText, bool checked) - sets the menu item bitmap to a "
              "check mark, which by default is the first element in the bitmap array.")
{
   Menu* menu = menuFor(object, argv[2], "setSubmenuItemChecked");
   if (!menu)
      return;
   MenuItem* item = itemFor(menu, argv[3], "setSubmenuItemChecked");
   if (!item)
      return;
   // The form of menuItem decides how the submenu item is looked for.
   MenuItem* subItem = nullptr;
   const bool byId = startsWithDigit(argv[3]);
   // An item that is not a submenu is not searched and ends in the same error as an unknown name.
   if (item->isSubmenu)
      for (const std::unique_ptr<MenuItem>& candidate : item->submenuItems)
         if (byId ? candidate->id == Str::toInt(argv[4]) : !Str::compareNoCase(candidate->text.c_str(), argv[4]))
         {
            subItem = candidate.get();
            break;
         }
   if (!subItem)
   {
      Con::errorf("Cannot find submenu item %s for setSubmenuItemChecked.", argv[4]);
      return;
   }
   // Passes the submenu's own list, so a check group reaches only the items of this submenu.
   object->setItemChecked(item->submenuItems, subItem, Str::toBool(argv[5]));
}
