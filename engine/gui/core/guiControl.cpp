// The control base: fields, namespace chain, tree and wake/sleep, sizing, hit testing, drawing and tooltips.
#include "gui/core/guiControl.h"

#include <cstring>

#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "console/objects/scriptObject.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/glBinding.h"
#include "gui/core/guiBorders.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiCursor.h"
#include "gui/core/guiHooks.h"
#include "platform/platformString.h"

// Implements the shared behaviour of GUI controls as nodes of a tree. Adding a child to an awake
// parent wakes it, and taking it out puts it to sleep first; waking takes a counted hold on the
// profile and sleeping gives it back. Both walks reach the children before their parent. A new
// size travels down through parentResized, and childResized tells the parent above. Drawing runs
// through the child list forwards and hit testing backwards, so the topmost child is hit first.
// Since callbacks may delete controls, walks that run scripts hold the control and test again
// afterwards.
IMPLEMENT_CONOBJECT(GuiControl);

namespace
{
   // The script names of the sizing rules. The count of 5 given to each table must match its rows,
   // and a new rule also needs a case in sizeAxis.
   const EnumTable::Enums gHorizEnums[] = {
      { GuiControl::horizResizeRight, "right" },       { GuiControl::horizResizeWidth, "width" },
      { GuiControl::horizResizeLeft, "left" },         { GuiControl::horizResizeCenter, "center" },
      { GuiControl::horizResizeRelative, "relative" },
   };
   const EnumTable gHorizTable(5, gHorizEnums);

   const EnumTable::Enums gVertEnums[] = {
      { GuiControl::vertResizeBottom, "bottom" },     { GuiControl::vertResizeHeight, "height" },
      { GuiControl::vertResizeTop, "top" },           { GuiControl::vertResizeCenter, "center" },
      { GuiControl::vertResizeRelative, "relative" },
   };
   const EnumTable gVertTable(5, gVertEnums);

   bool isSet(StringTableEntry text)
   {
      // A null entry and an interned empty string both count as unset.
      return text && *text;
   }

   StringTableEntry intern(const char* text)
   {
      // Null is stored as the empty string, so a setter that uses this never leaves a null entry
      // in its field.
      return gStringTable->insert(text ? text : "");
   }

   /// The script method `name` of the control, only when its namespace defines one.
   void callback(GuiControl* control, const char* name)
   {
      // The script may delete the control it is called on, so the hold spans the call.
      GuiHold hold(control);
      if (control->isMethod(name))
         Con::executeMethodf(control, 1, name);
   }

   /// The new offset and size along one axis of a control whose parent changed size.
   /// In 64 bits: the products of relative sizing outgrow 32 bits long before the clamped sizes do.
   void sizeAxis(S32 rule, S64 oldParent, S64 newParent, S32& position, S32& size)
   {
      const S64 delta = newParent - oldParent;
      S64 newPosition = position, newSize = size;
      // One function serves both axes, so the cases are plain numbers. This relies on the
      // horizontal and vertical enums giving matching rules the same value.
      switch (rule)
      {
         case 1: // width / height
            newSize += delta;
            break;
         case 2: // left / top
            newPosition += delta;
            break;
         case 3: // center
            // Half of the free space goes in front: a size of 60 in a parent of 200 starts at 70.
            // A size of 260 starts at -30 and overhangs both sides equally. The old position plays
            // no part.
            newPosition = (newParent - newSize) >> 1;
            break;
         case 4: // relative: the far edge is scaled, not the size
            // A parent that had no size gives no ratio to scale by, so position and size stay as
            // they were.
            if (oldParent != 0)
            {
               // When the parent grows from 100 to 150, a control at 11 with size 33 starts at 150
               // * 11 / 100 = 16 and ends at 150 * 44 / 100 = 66, so its size becomes 50. Scaling
               // the size by itself would give 49 and could open gaps between neighbours that
               // share an edge.
               const S64 start = newParent * newPosition / oldParent;
               const S64 end = newParent * (newPosition + newSize) / oldParent;
               newPosition = start;
               newSize = end - start;
            }
            break;
         default: // right / bottom
            break;
      }
      position = Gui::clampCoordinate(newPosition);
      // The size may be negative at this point: 50 in a parent that shrinks from 100 to 20 becomes
      // -30. It is resize that lifts it to the minimum extent afterwards.
      size = S32(getMax<S64>(getMin<S64>(newSize, Gui::MaxCoordinate), -Gui::MaxCoordinate));
   }
}

//------------------------------------------------------------------------------

GuiControl::GuiControl()
   : mClassName(gStringTable->insert("")), mSuperClassName(gStringTable->insert("")), mProfile(nullptr),
     mTooltipProfile(nullptr), mTipHoverTime(1000), mVisible(true), mActive(false), mAwake(false), mCanSave(true),
     mLayer(0), mBounds(0, 0, 64, 64), mMinExtent(8, 2), mLangTableName(gStringTable->insert("")),
     mFirstResponder(nullptr), mHorizSizing(horizResizeRight), mVertSizing(vertResizeBottom),
     mConsoleVariable(gStringTable->insert("")), mConsoleCommand(gStringTable->insert("")),
     mAltConsoleCommand(gStringTable->insert("")), mAcceleratorKey(gStringTable->insert("")),
     mTooltip(gStringTable->insert("")), mHeldProfile(nullptr), mWatchedProfile(nullptr),
     mWatchedTooltipProfile(nullptr), mSleeping(false)
{
}

GuiControl::~GuiControl()
{
   // A control destroyed while it still holds a profile has to give the count back here, or the
   // profile would stay referenced for good.
   dropProfile();
}

// Moves the deletion notices to the profiles now in use. The watched pointers remember where a
// notice was registered, so it can be cancelled there even though mProfile or mTooltipProfile has
// already changed. Without a notice, a deleted profile would leave a dangling pointer behind.
void GuiControl::watchProfiles()
{
   if (mWatchedProfile != mProfile)
   {
      if (mWatchedProfile)
         clearNotify(mWatchedProfile);
      mWatchedProfile = mProfile;
      if (mWatchedProfile)
         deleteNotify(mWatchedProfile);
   }
   if (mWatchedTooltipProfile != mTooltipProfile)
   {
      if (mWatchedTooltipProfile)
         clearNotify(mWatchedTooltipProfile);
      mWatchedTooltipProfile = mTooltipProfile;
      if (mWatchedTooltipProfile)
         deleteNotify(mWatchedTooltipProfile);
   }
}

void GuiControl::declareFields()
{
   // Fields are bound to members by offset, so an assignment does not pass through resize or
   // setControlProfile. That is why onAdd, awaken and preRender clamp the geometry again and
   // takeProfile renews the notices.
   addGroup("Parent");
   addField("class", TypeString, Offset(mClassName, GuiControl), "Script Class of object.");
   addField("superclass", TypeString, Offset(mSuperClassName, GuiControl), "Script SuperClass of object.");
   addField("Profile", TypeGuiProfile, Offset(mProfile, GuiControl));
   addField("HorizSizing", TypeEnum, Offset(mHorizSizing, GuiControl), 1, &gHorizTable);
   addField("VertSizing", TypeEnum, Offset(mVertSizing, GuiControl), 1, &gVertTable);
   addField("Position", TypePoint2I, Offset(mBounds.point, GuiControl));
   addField("Extent", TypePoint2I, Offset(mBounds.extent, GuiControl));
   addField("MinExtent", TypePoint2I, Offset(mMinExtent, GuiControl));
   addField("canSave", TypeBool, Offset(mCanSave, GuiControl));
   addField("Visible", TypeBool, Offset(mVisible, GuiControl));
   addDeprecatedField("Modal");
   addDeprecatedField("SetFirstResponder");
   addField("Variable", TypeString, Offset(mConsoleVariable, GuiControl));
   addField("Command", TypeString, Offset(mConsoleCommand, GuiControl));
   addField("AltCommand", TypeString, Offset(mAltConsoleCommand, GuiControl));
   addField("Accelerator", TypeString, Offset(mAcceleratorKey, GuiControl));
   endGroup("Parent");

   addGroup("ToolTip");
   addField("tooltipprofile", TypeGuiProfile, Offset(mTooltipProfile, GuiControl));
   addField("tooltip", TypeString, Offset(mTooltip, GuiControl));
   addField("hovertime", TypeS32, Offset(mTipHoverTime, GuiControl));
   endGroup("ToolTip");

   addGroup("I18N");
   addField("langTableMod", TypeString, Offset(mLangTableName, GuiControl));
   endGroup("I18N");
}

//------------------------------------------------------------------------------

bool GuiControl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The bounds may come from fields set before registration, so they are brought into range
   // before anything uses them.
   clampGeometry();
   // The chain must be linked before the callback below, which looks for the script method in it.
   mNameSpace = Sim::linkScriptClassChain(getClassRep(), mSuperClassName, mClassName, getName());
   // A control that is in no group yet is put into the GUI group; one that already has a group
   // stays there.
   if (!getGroup())
      if (SimGroup* guiGroup = Sim::getGuiGroup())
         guiGroup->addObject(this);
   callback(this, "onAdd");
   return true;
}

void GuiControl::onRemove()
{
   // A control removed with its group (or deleted directly) leaves no awake subtree behind.
   if (mAwake)
      sleep();
   // Runs before the chain is unlinked, since the script's onRemove could not be found afterwards.
   callback(this, "onRemove");
   Sim::unlinkScriptClassChain(getClassRep(), mSuperClassName, mClassName, getName());
   clearFirstResponder();
   // Read before the base removal, which may take the control out of its group; the parent is told
   // only once the removal is done.
   GuiControl* parent = getParent();
   Parent::onRemove();
   if (parent)
      parent->onChildRemoved(this);
}

void GuiControl::beforeInspectorApply()
{
   // onSleep clears mAwake, and setting it again leaves a mark for afterInspectorApply that the
   // control has to wake. Only this control goes through the cycle: its children stay awake, and a
   // canvas is left out.
   if (mAwake && !dynamic_cast<GuiCanvas*>(this))
   {
      onSleep();
      mAwake = true;
   }
}

void GuiControl::afterInspectorApply()
{
   if (mAwake && !dynamic_cast<GuiCanvas*>(this))
   {
      // onWake refuses a control that is marked awake, so the mark goes first. The wake then takes
      // whichever profile the inspector has left in mProfile.
      mAwake = false;
      GuiHold hold(this);
      if (!onWake() && !isRemoved())
         settleRefusedWake();
   }
}

void GuiControl::onWatchedObjectDeleted(SimObject* object)
{
   if (object != mWatchedProfile && object != mWatchedTooltipProfile)
   {
      Parent::onWatchedObjectDeleted(object);
      return;
   }
   // Several members may point at the same profile, so each one is tested. The held pointer is
   // cleared without giving the count back, because the profile is going away and a later
   // dropProfile must not touch it.
   if (object == mWatchedProfile)
      mWatchedProfile = nullptr;
   if (object == mWatchedTooltipProfile)
      mWatchedTooltipProfile = nullptr;
   if (object == mHeldProfile)
      mHeldProfile = nullptr;
   if (object == mProfile)
      mProfile = nullptr;
   if (object == mTooltipProfile)
      mTooltipProfile = nullptr;
}

void GuiControl::write(Stream& stream, U32 tabStop, U32 flags)
{
   // One control with canSave off keeps itself and everything below it out of the stream, even
   // when the write starts at a descendant.
   for (const GuiControl* control = this; control; control = control->getParent())
      if (!control->mCanSave)
         return;
   Parent::write(stream, tabStop, flags);
}

void GuiControl::addObject(SimObject* object)
{
   GuiControl* child = dynamic_cast<GuiControl*>(object);
   // Other objects are ignored without a message, and so is a child that is already here, which
   // therefore keeps its place in the list.
   if (!child || child->getGroup() == this)
      return;
   // The child's old parent puts it to sleep and the new one wakes it: scripts run in both.
   GuiHold holdThis(this), holdChild(child);
   Parent::addObject(object);
   // A script run by the move may have put the child elsewhere or removed this control; in both
   // cases there is nothing left to wake.
   if (child->getGroup() != this || isRemoved())
      return;
   // Deleted by its onSleep as it left its old parent: it only passes through until the hold ends.
   if (child->isRemoved())
   {
      Parent::removeObject(child);
      return;
   }
   // The child wakes only once it is in the tree, because onWake uses its parent and its root.
   if (mAwake)
      child->awaken();
   // Waking runs scripts too, and a child that refuses is deleted by awaken, so onChildAdded is
   // called only for one that is still here.
   if (child->getGroup() != this || child->isRemoved() || isRemoved())
      return;
   onChildAdded(child);
}

void GuiControl::removeObject(SimObject* object)
{
   GuiHold holdThis(this), holdChild(object);
   // The child sleeps while it is still attached: onSleep releases the mouse through getRoot,
   // which needs the chain of parents.
   if (mAwake && object->getGroup() == this)
      if (GuiControl* child = dynamic_cast<GuiControl*>(object))
         child->sleep();
   // An onSleep that deleted or moved the child has taken it out already.
   if (object->getGroup() == this)
      Parent::removeObject(object);
}

//------------------------------------------------------------------------------

GuiControl* GuiControl::getParent() const
{
   return dynamic_cast<GuiControl*>(getGroup());
}

GuiCanvas* GuiControl::getRoot() const
{
   // Climbs until a group is not a control. The result is null when the top is not a canvas, as in
   // a tree that is not on display, so callers have to test it.
   const GuiControl* top = this;
   while (GuiControl* parent = top->getParent())
      top = parent;
   return dynamic_cast<GuiCanvas*>(const_cast<GuiControl*>(top));
}

void GuiControl::setVisible(bool visible)
{
   mVisible = visible;
   setUpdate();
   // This happens on showing as well as on hiding, and reaches the direct children only.
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
         child->clearFirstResponder();
   // The parent learns of a change in visibility through the same call as of a change in size.
   if (GuiControl* parent = getParent())
      parent->childResized(this);
}

void GuiControl::getScrollLineSizes(U32* rowHeight, U32* columnWidth)
{
   *rowHeight = 30;
   *columnWidth = 30;
}

void GuiControl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent)
{
   cursor = nullptr;
   showCursor = true;
}

void GuiControl::clampGeometry()
{
   mBounds.point = Gui::clampPosition(mBounds.point);
   mBounds.extent = Gui::clampSignedExtent(mBounds.extent);
   mMinExtent = Gui::clampSignedExtent(mMinExtent);
}

void GuiControl::resize(const Point2I& requestedPosition, const Point2I& newExtent)
{
   mMinExtent = Gui::clampSignedExtent(mMinExtent);
   const Point2I newPosition = Gui::clampPosition(requestedPosition);
   Point2I extent =
      Gui::clampSignedExtent(Point2I(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y)));
   // A pure move ends here: no region is marked, and neither the children nor the parent are told.
   if (extent == mBounds.extent)
   {
      mBounds.point = newPosition;
      return;
   }
   const Point2I oldExtent = Gui::clampSignedExtent(mBounds.extent);
   // Marked once with the old bounds and again at the end with the new ones, so the area the
   // control leaves is redrawn as well.
   setUpdate();
   // The children adapt while mBounds still holds the old size, so they have to use the two
   // extents passed to them and not ask the parent.
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
         child->parentResized(oldExtent, extent);
   mBounds.set(newPosition, extent);
   if (GuiControl* parent = getParent())
      parent->childResized(this);
   setUpdate();
}

void GuiControl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Point2I position = mBounds.point, extent = mBounds.extent;
   sizeAxis(mHorizSizing, oldParentExtent.x, newParentExtent.x, position.x, extent.x);
   sizeAxis(mVertSizing, oldParentExtent.y, newParentExtent.y, position.y, extent.y);
   // Going through resize applies the minimum extent and carries the change on to the
   // grandchildren.
   resize(position, extent);
}

void GuiControl::setSizing(S32 horizSizing, S32 vertSizing)
{
   mHorizSizing = horizSizing;
   mVertSizing = vertSizing;
}

//------------------------------------------------------------------------------

void GuiControl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI bounds(offset, mBounds.extent);
   // Fill and border come before the children, which therefore draw over them. Without a profile
   // only the children are drawn.
   if (mProfile)
   {
      if (mProfile->mOpaque)
         dgl::drawRectFill(bounds, mProfile->mFillColor);
      if (mProfile->mBorder)
         renderBorder(bounds, mProfile);
   }
   renderChildControls(offset, updateRect);
}

void GuiControl::renderChildControls(Point2I offset, const RectI& updateRect)
{
   // List order is drawing order, so a later child covers an earlier one. findHitControl searches
   // from the end to match.
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(at(i));
      if (!child || !child->mVisible)
         continue;
      // A child that refused to wake stays in an awake parent asleep; it is not drawn.
      if (mAwake && !child->mAwake)
         continue;
      const Point2I childPosition = offset + child->getPosition();
      RectI clip(childPosition, child->getExtent());
      // The child's rectangle is cut to the parent's region, so no descendant is given a clip
      // reaching beyond its ancestors. A child wholly outside is skipped with its subtree.
      if (!clip.intersect(updateRect))
         continue;
      // Set anew for each child, since the one before may have left the clip of its own children
      // behind.
      dgl::setClipRect(clip);
      glDisable(GL_CULL_FACE);
      child->onRender(childPosition, clip);
   }
}

void GuiControl::renderJustifiedText(Point2I offset, Point2I extent, const char* text)
{
   if (!mProfile || !text)
      return;
   GFont* font = mProfile->mFont;
   if (!font)
      return;
   const S32 textWidth = S32(font->getTextWidth(reinterpret_cast<const UTF8*>(text)));
   Point2I start(0, 0);
   // Text wider than the box starts at its left edge whatever the alignment, so its beginning
   // stays visible.
   if (textWidth <= extent.x)
   {
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
         start.x = extent.x - textWidth;
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
         start.x = (extent.x - textWidth) / 2;
   }
   const S32 fontHeight = font->getHeight();
   // Centres the line in both cases: a height of 20 in a box of 14 starts at -3. Each branch
   // shifts a positive difference and the second negates the result, so 5 too many gives -2, where
   // shifting -5 itself would give -3.
   if (fontHeight <= extent.y)
      start.y = S32(U32(extent.y - fontHeight) >> 1);
   else
      start.y = -S32(U32(fontHeight - extent.y) >> 1);
   dgl::drawText(font, offset + start, reinterpret_cast<const UTF8*>(text), mProfile->mFontColors);
}

bool GuiControl::renderTooltip(Point2I cursorPos, const char* tipText)
{
   if (!mAwake)
      return false;
   // The caller's text wins over the control's own tooltip. False is returned whenever nothing is
   // drawn.
   const char* text = tipText && *tipText ? tipText : mTooltip;
   if (!text || !*text)
      return false;
   GuiCanvas* root = getRoot();
   if (!root)
      return false;
   if (!mTooltipProfile)
   {
      // The fallback to the control's own profile is stored, so it has to be watched like one that
      // was assigned.
      mTooltipProfile = mProfile;
      watchProfiles();
   }
   if (!mTooltipProfile)
      return false;

   // A tooltip profile that is not otherwise referenced has no font yet; hold it while drawing.
   GuiControlProfile* profile = mTooltipProfile;
   profile->incRefCount();
   GFont* font = profile->mFont;
   if (!font)
   {
      profile->decRefCount();
      return false;
   }
   const S32 textWidth = S32(font->getTextWidth(reinterpret_cast<const UTF8*>(text)));
   const S32 fontHeight = font->getHeight();
   const Point2I screen = root->getExtent();
   GuiCursor* cursor = root->getDefaultCursor();
   // Placed below the cursor by the cursor's height, or by one pixel when there is no default
   // cursor.
   Point2I at(cursorPos.x, cursorPos.y + (cursor ? cursor->getExtent().y : 1));
   // On a screen 800 wide, a text of 100 at x 750 would need 863, so it moves to 687 and its box
   // of 108 ends at 795.
   if (screen.x < textWidth + at.x + 13)
      at.x = screen.x - textWidth - 13;
   // A box that would not fit below goes above the cursor: with a font height of 16 and the cursor
   // at y 590 it starts at 565 and ends at 585.
   if (screen.y < fontHeight + at.y + 9)
      at.y = cursorPos.y - fontHeight - 9;

   // The box may lie outside the clip in force, so that clip is replaced for the drawing and put
   // back afterwards.
   const RectI oldClip = dgl::getClipRect();
   const RectI box(at, Point2I(textWidth + 8, fontHeight + 4));
   dgl::setClipRect(box);
   dgl::drawRectFill(box, profile->mFillColor);
   dgl::drawRect(box, profile->mBorderColor);
   dgl::setBitmapModulation(ColorF(profile->mFontColor.red / 255.0f, profile->mFontColor.green / 255.0f,
                                   profile->mFontColor.blue / 255.0f, profile->mFontColor.alpha / 255.0f));
   // The box is 8 wider and 4 taller than the text, so this offset leaves an even margin on
   // opposite sides.
   dgl::drawText(font, Point2I(at.x + 4, at.y + 2), reinterpret_cast<const UTF8*>(text), profile->mFontColors);
   dgl::clearBitmapModulation();
   dgl::setClipRect(oldClip);
   profile->decRefCount();
   return true;
}

void GuiControl::setUpdate()
{
   setUpdateRegion(Point2I(0, 0), mBounds.extent);
}

void GuiControl::setUpdateRegion(Point2I position, Point2I extent)
{
   if (GuiCanvas* root = getRoot())
      root->addUpdateRegion(localToGlobalCoord(position), extent);
}

void GuiControl::addUpdateRect(const RectI& bounds)
{
   // The rectangle is passed on as it is and must be in global coordinates, while setUpdateRegion
   // converts from local ones.
   if (GuiCanvas* root = getRoot())
      root->addUpdateRegion(bounds.point, bounds.extent);
}

//------------------------------------------------------------------------------

void GuiControl::takeProfile(GuiControlProfile* profile)
{
   // The previous hold goes first, so a control never counts more than one profile. With a null
   // profile it ends up holding none.
   dropProfile();
   watchProfiles();
   if (!profile)
      return;
   mHeldProfile = profile;
   profile->incRefCount();
}

void GuiControl::dropProfile()
{
   if (!mHeldProfile)
      return;
   // What is released is the profile that was counted, not mProfile, which a field may have
   // changed since. Clearing the member before the count drops makes a second call do nothing.
   GuiControlProfile* profile = mHeldProfile;
   mHeldProfile = nullptr;
   profile->decRefCount();
}

bool GuiControl::onWake()
{
   // False also means already awake, and awaken treats false as a refusal and deletes the control.
   // It therefore tests mAwake before it gets here.
   if (mAwake)
      return false;
   // Drops the cached table, so getGuiLangTable looks it up afresh after each wake.
   mLangTable = nullptr;

   if (!mProfile)
   {
      // GuiTextCtrl looks for GuiTextProfile, GuiControl for GuiControlProfile.
      char name[256];
      Str::format(name, sizeof(name), "%s", getClassName());
      if (char* ctrl = std::strstr(name, "Ctrl"))
         *ctrl = '\0';
      // The limit is the room left in the buffer less one byte for the terminator.
      Str::concatN(name, "Profile", sizeof(name) - std::strlen(name) - 1);
      mProfile = Gui::findProfile(name);
      if (!mProfile)
         mProfile = Gui::findDefaultProfile();
   }

   // Set before the focus and script calls below, so they already find the control awake.
   mAwake = true;
   GuiControl* parent = getParent();
   // A control directly under the canvas keeps its own layer, which orders the dialogs; one deeper
   // down takes its parent's.
   if (parent && !dynamic_cast<GuiCanvas*>(parent))
      mLayer = parent->mLayer;

   // A first responder chosen earlier is kept; only when there is none is a tabable control looked
   // for.
   if (!mFirstResponder)
      mFirstResponder = findFirstTabable();
   if (mProfile && mProfile->mTabable && mProfile->mCanKeyFocus)
      setFirstResponder();

   // Taken after the search for a default, so a profile found that way is counted too.
   takeProfile(mProfile);
   callback(this, "onWake");
   return true;
}

void GuiControl::onSleep()
{
   if (!mAwake)
      return;
   // Profile, focus and mouse are given up before the script's onSleep runs. The awake mark falls
   // last, so that script still sees the control as awake.
   dropProfile();
   clearFirstResponder();
   mouseUnlock();
   callback(this, "onSleep");
   mAwake = false;
}

void GuiControl::awaken()
{
   if (mAwake || isRemoved())
      return;
   // A child's onWake may delete the child, its siblings or this control.
   GuiHold hold(this);
   for (U32 i = 0; i < size();)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(at(i));
      // Other objects and children that are already awake are stepped over; a script may have
      // woken a child before the walk reached it.
      if (!child || child->mAwake)
      {
         i++;
         continue;
      }
      child->awaken();
      if (isRemoved())
         return;
      // A child that refused is gone: the next one has taken its place in the list.
      if (i < size() && at(i) == child)
         i++;
   }
   // The children's scripts may have written to the geometry fields, so they are clamped again
   // before this control wakes.
   clampGeometry();
   if (!onWake())
   {
      Con::errorf("GuiControl::awaken: failed onWake for obj: %s", getName() ? getName() : getIdString());
      // Put to sleep with its children first, so that nothing it took while waking stays taken;
      // the hold above keeps it whole until the walk that woke it has moved on.
      settleRefusedWake();
      // A script run while settling may have removed the control already, and it must not be
      // deleted twice.
      if (!isRemoved())
         deleteObject();
   }
}

// The second branch serves a refusal made before the base onWake ran. The control is then still
// asleep, so its own sleep() would return at once, but its children were woken earlier and have to
// be put to sleep one by one.
void GuiControl::settleRefusedWake()
{
   // An onWake that refuses after the base one has marked the control awake and taken its profile:
   // a full sleep undoes that, so the control is neither drawn nor offered input.
   if (mAwake)
      sleep();
   else
      for (U32 i = 0; i < size(); i++)
         if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
            child->sleep();
}

void GuiControl::sleep()
{
   // mAwake stays true until onSleep ends, so a script that puts the control to sleep again from
   // within would start the walk anew. mSleeping stops it here.
   if (!mAwake || mSleeping)
      return;
   GuiHold hold(this);
   mSleeping = true;
   // A child's onSleep may delete children: the position is clamped to the list each time.
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)); child && child->mAwake)
         child->sleep();
   onSleep();
   mSleeping = false;
}

void GuiControl::preRender()
{
   if (!mAwake)
      return;
   // Fields can change between frames without a call to resize, so the geometry is brought into
   // range before each one.
   clampGeometry();
   // An onPreRender may run scripts (a reflow's onResize) that delete controls.
   GuiHold hold(this);
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
      {
         child->preRender();
         if (isRemoved())
            return;
      }
   // Runs after the children, so a control that lays them out finds their own preparation done.
   onPreRender();
}

//------------------------------------------------------------------------------

void GuiControl::setControlProfile(GuiControlProfile* profile)
{
   AssertFatal(profile, "GuiControl::setControlProfile: null profile");
   if (profile == mProfile)
      return;
   mProfile = profile;
   // An awake control holds a count and has to exchange it. A sleeping one holds none, so only the
   // deletion notice moves and the count is taken on waking.
   if (mAwake)
      takeProfile(profile);
   else
      watchProfiles();
}

void GuiControl::setConsoleVariable(const char* variable)
{
   mConsoleVariable = intern(variable);
}

void GuiControl::setConsoleCommand(const char* command)
{
   mConsoleCommand = intern(command);
}

void GuiControl::setVariable(const char* value)
{
   if (isSet(mConsoleVariable))
      Con::setVariable(mConsoleVariable, value);
}

void GuiControl::setIntVariable(S32 value)
{
   if (isSet(mConsoleVariable))
      Con::setIntVariable(mConsoleVariable, value);
}

void GuiControl::setFloatVariable(F32 value)
{
   if (isSet(mConsoleVariable))
      Con::setFloatVariable(mConsoleVariable, value);
}

const char* GuiControl::getVariable()
{
   // Null means that no variable is bound, so the result must be tested before use. The number
   // versions below answer 0 in that case, which looks the same as a stored zero.
   return isSet(mConsoleVariable) ? Con::getVariable(mConsoleVariable) : nullptr;
}

S32 GuiControl::getIntVariable()
{
   return isSet(mConsoleVariable) ? Con::getIntVariable(mConsoleVariable) : 0;
}

F32 GuiControl::getFloatVariable()
{
   return isSet(mConsoleVariable) ? Con::getFloatVariable(mConsoleVariable) : 0.0f;
}

SimObject* GuiControl::getGuiLangTable() const
{
   const GuiHooks& hooks = Gui::getHooks();
   // The nearest control with a table wins. One that names a table ends the search even when the
   // lookup fails, so a table further up does not step in.
   for (const GuiControl* control = this; control; control = control->getParent())
   {
      if (!control->mLangTable.isNull())
         return control->mLangTable;
      if (isSet(control->mLangTableName))
      {
         // The result is kept on the control that names the table, so its other descendants find
         // it without a new lookup. A null result is looked up again on the next call.
         control->mLangTable = hooks.findLanguageTable ? hooks.findLanguageTable(control->mLangTableName) : nullptr;
         return control->mLangTable;
      }
   }
   return nullptr;
}

const char* GuiControl::getGuiString(S32 id) const
{
   SimObject* table = getGuiLangTable();
   const GuiHooks& hooks = Gui::getHooks();
   return table && hooks.getLanguageString ? hooks.getLanguageString(table, id) : nullptr;
}

//------------------------------------------------------------------------------

bool GuiControl::pointInControl(const Point2I& parentCoordPoint)
{
   return mBounds.pointInRect(parentCoordPoint);
}

GuiControl* GuiControl::findHitControl(const Point2I& point, S32 initialLayer)
{
   // Goes from the last child, drawn on top, down to the first.
   for (U32 i = size(); i > 0; i--)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(at(i - 1));
      if (!child)
         continue;
      // Skips children above the given layer; a negative value turns the test off. The recursion
      // passes -1, so the limit applies only to the level where the search began.
      if (initialLayer >= 0 && child->mLayer > initialLayer)
         continue;
      if (!child->mVisible || !child->pointInControl(point))
         continue;
      // A child that refused to wake stays in an awake parent asleep; it takes no input.
      if (mAwake && !child->mAwake)
         continue;
      GuiControl* hit = child->findHitControl(point - child->getPosition(), -1);
      // A hit whose profile is missing or not modal does not count, and the search goes on to the
      // siblings behind it. If nothing qualifies, this control is the answer, so the result is
      // never null.
      if (hit->mProfile && hit->mProfile->mModal)
         return hit;
   }
   return this;
}

Point2I GuiControl::localToGlobalCoord(const Point2I& point) const
{
   Point2I result = point;
   // The walk includes the control itself and the root, so the canvas position is part of a global
   // coordinate. globalToLocalCoord subtracts the same sum and is the exact reverse.
   for (const GuiControl* control = this; control; control = control->getParent())
      result += control->getPosition();
   return result;
}

Point2I GuiControl::globalToLocalCoord(const Point2I& point) const
{
   Point2I result = point;
   for (const GuiControl* control = this; control; control = control->getParent())
      result -= control->getPosition();
   return result;
}

bool GuiControl::cursorInControl()
{
   GuiCanvas* root = getRoot();
   if (!root)
      return false;
   return RectI(localToGlobalCoord(Point2I(0, 0)), mBounds.extent).pointInRect(root->getCursorPos());
}

bool GuiControl::isMouseLocked()
{
   GuiCanvas* root = getRoot();
   return root && root->getMouseLockedControl() == this;
}

void GuiControl::mouseLock()
{
   if (GuiCanvas* root = getRoot())
      root->mouseLock(this);
}

void GuiControl::mouseUnlock()
{
   if (GuiCanvas* root = getRoot())
      root->mouseUnlock(this);
}

void GuiControl::onMouseMove(const GuiEvent& event)
{
   // A hidden or sleeping control ends the climb; otherwise the event goes up until an override
   // handles it or there is no parent left.
   if (mVisible && mAwake)
      if (GuiControl* parent = getParent())
         parent->onMouseMove(event);
}

bool GuiControl::onMouseWheelUp(const GuiEvent& event)
{
   // A hidden or sleeping control reports the event as consumed. False comes back only when the
   // climb passes the top without a taker.
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelUp(event) : false;
}

bool GuiControl::onMouseWheelDown(const GuiEvent& event)
{
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelDown(event) : false;
}

void GuiControl::messageSiblings(S32 message)
{
   GuiControl* parent = getParent();
   if (!parent)
      return;
   // The size is read on each pass, because a sibling's onMessage may change the list.
   for (U32 i = 0; i < parent->size(); i++)
      if (GuiControl* sibling = dynamic_cast<GuiControl*>(parent->at(i)); sibling && sibling != this)
         sibling->onMessage(this, message);
}

void GuiControl::setActive(bool value)
{
   mActive = value;
   // Deactivating gives up the focus, but activating does not claim it.
   if (!mActive)
      clearFirstResponder();
   if (mVisible && mAwake)
      setUpdate();
}

void GuiControl::onDialogPush()
{
   // Nothing happens unless the control's namespace defines the method; the same goes for
   // onDialogPop.
   callback(this, "onDialogPush");
}

void GuiControl::onDialogPop()
{
   callback(this, "onDialogPop");
}
