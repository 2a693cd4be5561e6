// The pop-up menu: entries and schemes, opening up or down within the canvas, choosing and cancelling, its script interface.
#include "gui/controls/guiPopUpMenuCtrl.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simEvents.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/controls/guiScrollParent.h"
#include "gui/core/guiBorders.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"

// Shows one chosen entry and, on a click or Return, opens a list of the entries in a dialog layer
// over the canvas. onAction builds a background, a scroller and a text list, decides whether they
// open downwards or upwards, and pushes them onto the canvas. The list and the background report
// back through closeDropDown, which turns the selected row into an entry index, updates the text
// and variable, dismantles the layer and then runs the script callbacks. mInAction marks the time
// in which the three child pointers are usable, and mRevNum tells both ends whether the rows run
// in reverse.
IMPLEMENT_CONOBJECT(GuiPopUpMenuCtrl);
IMPLEMENT_CONOBJECT(GuiPopUpTextListCtrl);
IMPLEMENT_CONOBJECT(GuiPopUpBackgroundCtrl);

namespace
{

   /// Deletes the open list's controls once the event that closed it has returned.
   class DeleteLaterEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override { object->deleteObject(); }
   };

   void deleteLater(SimObject* object)
   {
      if (object->isProperlyAdded())
         Sim::postEvent(object, new DeleteLaterEvent, Sim::getCurrentTime());
      else
         delete object;
   }

   // Reads "r g b" into an opaque colour. Components start at 0, so "255 128" gives red 255, green
   // 128 and blue 0.
   ColorI parseColor(const char* text)
   {
      S32 r = 0, g = 0, b = 0;
      Str::scan(text, "%d %d %d", &r, &g, &b);
      return ColorI(U8(r), U8(g), U8(b), 255);
   }
}

//--- the open list ------------------------------------------------------------------------------------

void GuiPopUpTextListCtrl::onMouseDown(const GuiEvent& event)
{
   // The parent handles the click first because closeDropDown reads the selected cell to learn
   // what was chosen.
   Parent::onMouseDown(event);
   mPopUpCtrl->closeDropDown();
}

bool GuiPopUpTextListCtrl::onKeyDown(const GuiEvent& event)
{
   if (!isUsable())
      return false;
   if (event.modifier == 0 && event.keyCode == KEY_RETURN)
   {
      mPopUpCtrl->closeDropDown();
      return true;
   }
   if (event.modifier == 0 && event.keyCode == KEY_ESCAPE)
   {
      // Row -1 is how a cancel is expressed: closeDropDown finds no entry for it and runs
      // onCancel. Return, above, leaves the selection in place and so accepts it.
      mSelectedCell.set(-1, -1);
      mPopUpCtrl->closeDropDown();
      return true;
   }
   return Parent::onKeyDown(event);
}

void GuiPopUpTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (cell.y < 0 || cell.y >= S32(mList.size()) || mFont.isNull())
      return;
   ColorI color;
   // The list stores ids unsigned; the cast back restores negative ones before the lookup.
   mPopUpCtrl->getEntryColor(color, S32(mList[cell.y].id), selected, mouseOver);
   dgl::setBitmapModulation(ColorF::fromColorI(color));
   dgl::drawText(mFont, offset + Point2I(4, 0), reinterpret_cast<const UTF8*>(mList[cell.y].text.c_str()));
}

void GuiPopUpBackgroundCtrl::onMouseDown(const GuiEvent& event)
{
   // A press on the background, outside the list, clears the selection and so counts as a cancel.
   mTextList->setSelectedCell(Point2I(-1, -1));
   mPopUpCtrl->closeDropDown();
}

//--- the menu -----------------------------------------------------------------------------------------

GuiPopUpMenuCtrl::GuiPopUpMenuCtrl()
   : mTl(nullptr), mSc(nullptr), mBackground(nullptr), mSelIndex(-1), mMaxPopupHeight(200), mRevNum(0),
     mInAction(false), mReplaceText(false)
{
   mActive = true;
}

GuiPopUpMenuCtrl::~GuiPopUpMenuCtrl() = default;

void GuiPopUpMenuCtrl::declareFields()
{
   Parent::declareFields();
   addField("maxPopupHeight", TypeS32, Offset(mMaxPopupHeight, GuiPopUpMenuCtrl));
}

bool GuiPopUpMenuCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   mSelIndex = -1;
   // Registration turns text replacement on; a script that wants the shown text left alone calls
   // replaceText afterwards.
   mReplaceText = true;
   return true;
}

void GuiPopUpMenuCtrl::onSleep()
{
   Parent::onSleep();
   // Does nothing when no list is open. Otherwise the list closes with its current row, so
   // onSelect or onCancel still runs.
   closeDropDown();
}

void GuiPopUpMenuCtrl::addEntry(const char* text, S32 id, U32 scheme)
{
   Entry entry;
   // Longer entries are kept whole.
   entry.text = text ? text : "";
   entry.id = id;
   const size_t tilde = entry.text.find('~');
   // The character after the first tilde becomes the entry's key code: "Save~S" yields 83, while a
   // text with no tilde, or with its first tilde at the very end, yields 0. The tilde stays in the
   // text.
   entry.ascii = tilde != std::string::npos && tilde + 1 < entry.text.size() ? U16(S16(S8(entry.text[tilde + 1]))) : 0;
   entry.scheme = U16(scheme);
   mEntries.push_back(entry);
   // While the list is open it holds its own copy of the rows, so the new entry has to be added
   // there too.
   if (mInAction && mTl)
   {
      mTl->addEntry(U32(id), entry.text.c_str());
      refreshDropDown();
   }
}

void GuiPopUpMenuCtrl::addScheme(U32 id, ColorI fontColor, ColorI fontColorHL, ColorI fontColorSEL)
{
   // Id 0 is reserved to mean "no scheme": getEntryColor tests for it and uses the profile's
   // colours.
   if (!id)
      return;
   mSchemes.push_back(Scheme{ id, fontColor, fontColorHL, fontColorSEL });
}

void GuiPopUpMenuCtrl::clear()
{
   mEntries.clear();
   setText("");
   mSelIndex = -1;
   mRevNum = 0;
}

// Case is ignored, so "apple" and "Apple" count as equal and stay in the order in which they were
// added.
void GuiPopUpMenuCtrl::sort()
{
   // A stable sort: entries of equal text keep their order from run to run.
   std::stable_sort(mEntries.begin(), mEntries.end(),
                    [](const Entry& a, const Entry& b)
                    { return Str::compareNoCase(a.text.c_str(), b.text.c_str()) < 0; });
}

// Returns 0 when nothing is selected, which a caller cannot tell apart from an entry whose id is
// 0.
S32 GuiPopUpMenuCtrl::getSelected() const
{
   return mSelIndex >= 0 && mSelIndex < S32(mEntries.size()) ? mEntries[mSelIndex].id : 0;
}

const char* GuiPopUpMenuCtrl::getTextById(S32 id) const
{
   for (const Entry& entry : mEntries)
      if (entry.id == id)
         return entry.text.c_str();
   return "";
}

// The whole text must match, including case. The result is the entry's id, not its position, or -1
// when there is no match.
S32 GuiPopUpMenuCtrl::findText(const char* text) const
{
   for (const Entry& entry : mEntries)
      if (entry.text == text)
         return entry.id;
   return -1;
}

// Selects by id; among duplicates the first entry wins. Index and text are updated before
// onSelect, so the script sees the new state. This path neither sets the variable nor runs the
// console command, unlike a choice made in the open list. An unknown id clears the selection,
// calls onCancel and then does run the command.
void GuiPopUpMenuCtrl::setSelected(S32 id)
{
   for (U32 i = 0; i < mEntries.size(); i++)
      if (mEntries[i].id == id)
      {
         mSelIndex = S32(i);
         setText(mEntries[i].text.c_str());
         Con::executef(this, "onSelect", Con::getIntArg(id), mEntries[i].text.c_str());
         return;
      }
   setText("");
   mSelIndex = -1;
   // The callback may delete this menu, so the hold must be in place before the call for isRemoved
   // to be asked after it.
   GuiHold hold(this);
   Con::executef(this, "onCancel");
   if (isRemoved())
      return;
   if (mConsoleCommand && *mConsoleCommand)
      evaluateWithThisControl(mConsoleCommand);
}

// False means that no entry has this id, and the colour is then left untouched. An entry whose
// scheme was not registered falls back to the profile's colours. Selection takes precedence over
// the mouse being over the row.
bool GuiPopUpMenuCtrl::getEntryColor(ColorI& color, S32 id, bool selected, bool mouseOver) const
{
   const Entry* found = nullptr;
   for (const Entry& entry : mEntries)
      if (entry.id == id)
      {
         found = &entry;
         break;
      }
   if (!found)
      return false;
   if (found->scheme)
      for (const Scheme& scheme : mSchemes)
         if (scheme.id == found->scheme)
         {
            color = selected ? scheme.fontColorSEL : mouseOver ? scheme.fontColorHL : scheme.fontColor;
            return true;
         }
   if (mProfile)
      color = selected ? mProfile->mFontColorSEL : mouseOver ? mProfile->mFontColorHL : mProfile->mFontColor;
   return true;
}

// Finds the class, then its field, both without regard to case, and adds one entry per enumeration
// value with the label as text and the value as id. Existing entries are kept, so call clear first
// to replace them. A failed lookup logs a warning and changes nothing.
void GuiPopUpMenuCtrl::setEnumContent(const char* className, const char* fieldName)
{
   AbstractClassRep* rep = nullptr;
   for (AbstractClassRep* r = AbstractClassRep::getClassList(); r; r = r->getNextClass())
      if (Str::compareNoCase(r->getClassName(), className) == 0)
      {
         rep = r;
         break;
      }
   if (!rep)
   {
      Con::warnf("failed to locate class rep for '%s'", className);
      return;
   }
   const AbstractClassRep::Field* field = nullptr;
   for (const AbstractClassRep::Field& f : rep->getFieldList())
      if (f.pFieldname && Str::compareNoCase(f.pFieldname, fieldName) == 0)
      {
         field = &f;
         break;
      }
   if (!field)
   {
      Con::warnf("failed to locate field '%s' for class '%s'", fieldName, className);
      return;
   }
   if (field->type != TypeEnum || !field->table)
   {
      Con::warnf("field '%s' is not an enumeration for class '%s'", fieldName, className);
      return;
   }
   for (S32 i = 0; i < field->table->size; i++)
      addEntry(field->table->table[i].label, field->table->table[i].index);
}

//--- drawing and input --------------------------------------------------------------------------------

void GuiPopUpMenuCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
      return;
   const Point2I extent = getExtent();
   if (mProfile->mBorder && mProfile->mOpaque)
   {
      renderFilledBorderColors(RectI(offset, extent), mProfile->mBorderColorHL, mProfile->mFillColor);
      // The button box is 16 pixels wide and ends 2 pixels before the right edge: in a control 100
      // wide it spans 82 to 98.
      renderFilledBorderColors(RectI(offset.x + extent.x - 18, offset.y + 2, 16, extent.y - 4),
                               mProfile->mBorderColorHL, mProfile->mFillColorNA);
   }
   if (mFont.isNull())
      return;
   const S32 textWidth = S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(mText)));
   // Left-aligned text starts 4 pixels in. With an extent of 100 and text 40 wide, right alignment
   // starts at 60 and centring at 30.
   Point2I local(4, (extent.y - mFont->getHeight()) / 2);
   if (mProfile->mAlignment == GuiControlProfile::RightJustify)
      local.x = extent.x - textWidth;
   else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
      local.x = (extent.x - textWidth) / 2;
   dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColor));
   dgl::drawText(mFont, localToGlobalCoord(local), reinterpret_cast<const UTF8*>(mText), mProfile->mFontColors, 9);
}

void GuiPopUpMenuCtrl::onMouseDown(const GuiEvent& event)
{
   onAction();
}

bool GuiPopUpMenuCtrl::onKeyDown(const GuiEvent& event)
{
   if (!isVisible() || !isActive() || !isAwake())
      return false;
   if (event.keyCode == KEY_RETURN && event.modifier == 0)
   {
      onAction();
      return true;
   }
   // Steps through the entries without opening the list. With nothing selected (index -1), Down or
   // Right picks entry 0 and Up or Left does nothing. The steps stop at both ends instead of
   // wrapping round.
   if ((event.keyCode == KEY_LEFT || event.keyCode == KEY_UP) && mSelIndex >= 1)
      setSelected(mEntries[mSelIndex - 1].id);
   else if ((event.keyCode == KEY_RIGHT || event.keyCode == KEY_DOWN) && mSelIndex + 1 < S32(mEntries.size()))
      setSelected(mEntries[mSelIndex + 1].id);
   return GuiControl::onKeyDown(event);
}

// Creates the three controls without registering or joining them; onAction does that once their
// sizes are known.
void GuiPopUpMenuCtrl::createDropDown()
{
   mTl = new GuiPopUpTextListCtrl(this);
   mTl->setControlProfile(mProfile);
   mSc = GuiScrollParent::createDropDownScroller(mProfile);
   mBackground = new GuiPopUpBackgroundCtrl(this, mTl);
}

// Lists the entries backwards for a list that opens upwards, so that entry 0 lies at the bottom,
// next to the menu. With 5 entries mRevNum is 4 and entry 1 lands on row 3; closeDropDown computes
// 4 - 3 to get back to 1. A single entry gives mRevNum 0, the same as a forward list, which is
// harmless because row 0 is entry 0 either way.
void GuiPopUpMenuCtrl::fillReversed()
{
   mTl->clear();
   for (S32 i = S32(mEntries.size()) - 1; i >= 0; i--)
      mTl->addEntry(U32(mEntries[i].id), mEntries[i].text.c_str());
   if (mSelIndex >= 0)
      mTl->setSelectedCell(Point2I(0, S32(mEntries.size()) - mSelIndex - 1));
   mRevNum = S32(mEntries.size()) - 1;
}

void GuiPopUpMenuCtrl::onAction()
{
   GuiCanvas* root = getRoot();
   // A second opening while open would leak the first list.
   if (mInAction || !root || !getParent() || mFont.isNull())
      return;
   createDropDown();
   const Point2I canvasExtent = root->getExtent();
   mBackground->resize(Point2I(0, 0), canvasExtent);

   S32 width = getExtent().x;
   S32 widest = 0;
   for (const Entry& entry : mEntries)
      widest = getMax(widest, S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(entry.text.c_str()))));
   bool widened = false;
   // Grows the list, not the menu, when an entry is too wide: a menu 100 wide with a widest text
   // of 120 gets a list of 130.
   if (widest > width)
   {
      width = widest + 10;
      widened = true;
   }
   mTl->setCellSize(Point2I(width, mFont->getHeight() + 3));
   mRevNum = 0;
   for (const Entry& entry : mEntries)
      mTl->addEntry(U32(entry.id), entry.text.c_str());

   // The text list has no font until it wakes; its height follows the set cell size.
   const S32 needed = S32(mEntries.size()) * mTl->getCellSize().y + 2;
   const Point2I corner = localToGlobalCoord(Point2I(0, 0));
   Point2I start(corner.x, corner.y + getExtent().y);
   // Both rooms keep a 5 pixel margin. On a canvas 480 high, a menu 20 high at y 400 has 55 below
   // and 395 above. A list needing 172 therefore opens upwards and starts at 400 - 172 - 1 = 227.
   const S32 roomBelow = canvasExtent.y - getExtent().y - corner.y - 5;
   const S32 roomAbove = corner.y - 5;
   S32 height = needed;
   bool scrolls = false;
   if (roomBelow >= needed)
      height = needed;
   else if (roomAbove > roomBelow)
   {
      // Replaces the forward rows added above.
      fillReversed();
      if (roomAbove >= needed)
         start.y = corner.y - needed - 1;
      else
      {
         // Neither side fits, so the larger one is filled. Starting at y 4 with a height of
         // corner.y - 5, the list ends one pixel above the menu.
         height = roomAbove;
         start.y = 4;
         scrolls = true;
      }
   }
   else
   {
      mRevNum = 0;
      height = roomBelow;
      scrolls = true;
   }
   if (scrolls)
   {
      // Leaves 20 more pixels for the scroll bar when the widest text would otherwise reach it:
      // after widening, or when the text exactly fills the menu's width. A text of 99 in a menu
      // 100 wide adds nothing.
      if ((widened ? widest + 10 : widest) >= width)
         width += 20;
      mTl->setCellSize(Point2I(width, mFont->getHeight() + 2));
   }

   Point2I scPos = mBackground->globalToLocalCoord(start);
   // Moves an overhanging list left by its extra width, so that its right edge meets the menu's. A
   // menu at x 700, 100 wide, with a list of 150 on a canvas of 800 shifts the list to 650.
   if (scPos.x + width > mBackground->getExtent().x && width > getExtent().x)
      scPos.x -= width - getExtent().x;
   mSc->resize(scPos, Point2I(width - 1, height));

   // The controls are registered and nested before the push, so the canvas receives the complete
   // tree.
   mSc->registerObject();
   mTl->registerObject();
   mBackground->registerObject();
   mSc->addObject(mTl);
   mBackground->addObject(mSc);
   root->pushDialogControl(mBackground, 99);
   // A reversed list needs the entry index converted to a row, as in fillReversed.
   if (scrolls)
      mTl->scrollCellVisible(Point2I(0, mRevNum ? mRevNum - mSelIndex : mSelIndex));
   // Keyboard focus goes to the list so that its own Return and Escape handling applies.
   mTl->setFirstResponder();
   // Set last, since closeDropDown ignores calls until then and relies on the three controls being
   // in place.
   mInAction = true;
}

void GuiPopUpMenuCtrl::closeDropDown()
{
   if (!mInAction)
      return;
   // Read before the list is given up. In a reversed list the row is mirrored, while -1 is passed
   // through so that a cancel stays a cancel.
   const S32 row = mTl->getSelectedCell().y;
   mSelIndex = (mRevNum && row != -1 && row <= mRevNum) ? mRevNum - row : row;
   // The range check also covers a list whose entries were cleared while it was open.
   const bool chosen = mSelIndex >= 0 && mSelIndex < S32(mEntries.size());
   if (chosen)
   {
      if (mReplaceText)
         setText(mEntries[mSelIndex].text.c_str());
      setIntVariable(mEntries[mSelIndex].id);
   }
   else
      mSelIndex = -1;

   // Cleared before the dismantling, so a nested closeDropDown returns at once and does not delete
   // the controls twice.
   mInAction = false;
   mTl->mouseUnlock();
   if (GuiCanvas* root = getRoot())
      root->popDialogControl(mBackground);
   // The list may be inside its own mouse handler: the background goes, with the scroll control
   // and the list inside it, when the event has returned. Until then the root group holds it, so
   // that a shutdown in between still deletes it.
   Sim::getRootGroup()->addObject(mBackground);
   deleteLater(mBackground);
   // The controls live on until the posted event runs, but the menu must not reach them any more;
   // a new opening creates fresh ones.
   mTl = nullptr;
   mSc = nullptr;
   mBackground = nullptr;
   setFirstResponder();

   // The callback may delete the menu; its command then does not run.
   GuiHold hold(this);
   // Scripts run last, when the menu is closed and consistent, so onSelect may open it again. The
   // console command runs after a cancel as well as after a choice.
   if (chosen)
      Con::executef(this, "onSelect", Con::getIntArg(mEntries[mSelIndex].id), mEntries[mSelIndex].text.c_str());
   else
      Con::executef(this, "onCancel");
   if (isRemoved())
      return;
   if (mConsoleCommand && *mConsoleCommand)
      evaluateWithThisControl(mConsoleCommand);
}

//--- script interface -----------------------------------------------------------------------------

ConsoleMethod(GuiPopUpMenuCtrl, add, void, 4, 5, "(string name, int idNum, int scheme=0)")
{
   // argv[2] is the first script argument, so a count of 5 means that the optional scheme was
   // given.
   object->addEntry(argv[2], Str::toInt(argv[3]), argc == 5 ? U32(Str::toInt(argv[4])) : 0);
}

ConsoleMethod(GuiPopUpMenuCtrl, addScheme, void, 6, 6,
              "(int id, ColorI fontColor, ColorI fontColorHL, ColorI fontColorSEL)")
{
   // Each colour arrives as one string of three numbers, and an id of 0 is ignored by addScheme.
   object->addScheme(U32(Str::toInt(argv[2])), parseColor(argv[3]), parseColor(argv[4]), parseColor(argv[5]));
}

ConsoleMethod(GuiPopUpMenuCtrl, setText, void, 3, 3, "(string text)")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiPopUpMenuCtrl, getText, const char*, 2, 2, "")
{
   return object->getText();
}

ConsoleMethod(GuiPopUpMenuCtrl, clear, void, 2, 2, "Clear the popup list.")
{
   object->clear();
}

ConsoleMethod(GuiPopUpMenuCtrl, sort, void, 2, 2, "Sort the list alphabetically.")
{
   object->sort();
}

ConsoleMethod(GuiPopUpMenuCtrl, forceOnAction, void, 2, 2, "")
{
   object->onAction();
}

ConsoleMethod(GuiPopUpMenuCtrl, forceClose, void, 2, 2, "")
{
   // This is not a cancel: the row selected at that moment is taken as the choice.
   object->closeDropDown();
}

ConsoleMethod(GuiPopUpMenuCtrl, getSelected, S32, 2, 2, "")
{
   return object->getSelected();
}

ConsoleMethod(GuiPopUpMenuCtrl, setSelected, void, 3, 3, "(int id)")
{
   object->setSelected(Str::toInt(argv[2]));
}

ConsoleMethod(GuiPopUpMenuCtrl, getTextById, const char*, 3, 3, "(int id)")
{
   return object->getTextById(Str::toInt(argv[2]));
}

ConsoleMethod(GuiPopUpMenuCtrl, setEnumContent, void, 4, 4,
              "(string class, string enum)This fills the popup with a classrep's field enumeration type info.\n\nMore "
              "of a helper function than anything.   If console access to the field list is added, at least for the "
              "enumerated types, then this should go away..")
{
   object->setEnumContent(argv[2], argv[3]);
}

ConsoleMethod(GuiPopUpMenuCtrl, findText, S32, 3, 3,
              "(string text)Returns the position of the first entry containing the specified text.")
{
   // Gives back the matching entry's id, suitable for setSelected, or -1.
   return object->findText(argv[2]);
}

ConsoleMethod(GuiPopUpMenuCtrl, size, S32, 2, 2, "Get the size of the menu - the number of entries in it.")
{
   return object->getNumEntries();
}

ConsoleMethod(GuiPopUpMenuCtrl, replaceText, void, 3, 3, "(bool doReplaceText)")
{
   // With false, a choice from the list leaves the shown text alone but still sets the variable
   // and runs the callbacks. setSelected changes the text regardless.
   object->setReplaceText(Str::toInt(argv[2]) != 0);
}
