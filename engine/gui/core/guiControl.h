// The control base: a group of child controls with bounds, sizing rules, a profile, focus and script hooks.
#pragma once

#include "console/objects/simSet.h"
#include "gui/core/guiControlProfile.h"
#include "math/point.h"
#include "math/rect.h"
#include "platform/event.h"

class GuiCanvas;
class GuiCursor;

/// Keeps an object alive for a scope while the GUI runs script callbacks that may delete it
/// (see SimObject::hold): a delete from the callback unregisters it at once, and the last hold's
/// end destroys it. Code after a callback checks isRemoved() before it works on the object again.
class GuiHold
{
public:
   /// An object already deleted is not held: whoever deletes it holds it until that is done, and
   /// a hold taken in the last release (a group's teardown) would destroy it twice.
   explicit GuiHold(SimObject* object) : mObject(object && !object->isDeleted() ? object : nullptr)
   {
      if (mObject)
         mObject->hold();
   }
   ~GuiHold()
   {
      if (mObject)
         mObject->release();
   }
   GuiHold(const GuiHold&) = delete;
   GuiHold& operator=(const GuiHold&) = delete;

private:
   SimObject* mObject;
};

namespace Gui
{
   /// Script-supplied coordinates and sizes are kept within this, so that sums of a few of them
   /// (a position plus an extent plus a parent's offset) stay within 32 bits; a million rows of
   /// 60 pixels still fit.
   constexpr S32 MaxCoordinate = 1 << 26;
   inline S32 clampCoordinate(S64 value)
   {
      return S32(value < -MaxCoordinate ? -MaxCoordinate : value > MaxCoordinate ? MaxCoordinate : value);
   }
   inline S32 clampSize(S64 value)
   {
      return S32(value < 0 ? 0 : value > MaxCoordinate ? MaxCoordinate : value);
   }
   inline Point2I clampPosition(const Point2I& point)
   {
      return Point2I(clampCoordinate(point.x), clampCoordinate(point.y));
   }
   inline Point2I clampExtent(const Point2I& extent)
   {
      return Point2I(clampSize(extent.x), clampSize(extent.y));
   }
   /// A control's extent as a script sets it, negative too: held to the coordinates' range only.
   inline Point2I clampSignedExtent(const Point2I& extent)
   {
      return Point2I(clampCoordinate(extent.x), clampCoordinate(extent.y));
   }
}

/// The record every mouse and key handler receives; the canvas fills one and keeps the last.
struct GuiEvent
{
   U16 ascii = 0;              ///< character of a key event
   U8 modifier = 0;            ///< EventModifier bits
   U8 keyCode = 0;             ///< key code of a key event (its low byte)
   Point2I mousePoint{ 0, 0 }; ///< canvas coordinates
   U8 mouseClickCount = 0;     ///< 1 single click, 2 double click, counting on
};

/// Every control of the GUI. Its members are its children; member order is z-order: the first
/// child is drawn first, the last is drawn on top and hit-tested first.
class GuiControl : public SimGroup
{
   typedef SimGroup Parent;

public:
   enum HorizSizingOptions
   {
      horizResizeRight = 0,
      horizResizeWidth = 1,
      horizResizeLeft = 2,
      horizResizeCenter = 3,
      horizResizeRelative = 4,
   };
   enum VertSizingOptions
   {
      vertResizeBottom = 0,
      vertResizeHeight = 1,
      vertResizeTop = 2,
      vertResizeCenter = 3,
      vertResizeRelative = 4,
   };

   GuiControl();
   ~GuiControl() override;

   DECLARE_CONOBJECT(GuiControl);
   static void declareFields();

   //--- object system ------------------------------------------------------------------------------

   bool onAdd() override;
   void onRemove() override;
   void beforeInspectorApply() override;
   void afterInspectorApply() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   void write(Stream& stream, U32 tabStop, U32 flags = 0) override;
   /// Only controls are taken; a child of an awake control wakes.
   void addObject(SimObject* object) override;
   /// A child of an awake control sleeps before it leaves.
   void removeObject(SimObject* object) override;

   //--- tree, visibility, sizing --------------------------------------------------------------------

   GuiControl* getParent() const;
   /// The canvas at the top of the parent chain, or null.
   GuiCanvas* getRoot() const;
   bool isVisible() const { return mVisible; }
   bool isActive() const { return mActive; }
   bool isAwake() const { return mAwake; }
   bool getCanSave() const { return mCanSave; }
   void setCanSave(bool canSave) { mCanSave = canSave; }
   S32 getLayer() const { return mLayer; }
   void setLayer(S32 layer) { mLayer = layer; }

   virtual void setVisible(bool visible);
   virtual void getScrollLineSizes(U32* rowHeight, U32* columnWidth);
   virtual void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent);
   virtual void resize(const Point2I& newPosition, const Point2I& newExtent);
   virtual void setPosition(const Point2I& position) { resize(position, mBounds.extent); }
   virtual void setExtent(const Point2I& extent) { resize(mBounds.point, extent); }
   virtual void setBounds(const RectI& bounds) { resize(bounds.point, bounds.extent); }
   virtual void setLeft(S32 x) { resize(Point2I(x, mBounds.point.y), mBounds.extent); }
   virtual void setTop(S32 y) { resize(Point2I(mBounds.point.x, y), mBounds.extent); }
   virtual void setWidth(S32 width) { resize(mBounds.point, Point2I(width, mBounds.extent.y)); }
   virtual void setHeight(S32 height) { resize(mBounds.point, Point2I(mBounds.extent.x, height)); }
   virtual void childResized(GuiControl* child) {}
   virtual void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent);

   const RectI& getBounds() const { return mBounds; }
   const Point2I& getPosition() const { return mBounds.point; }
   const Point2I& getExtent() const { return mBounds.extent; }
   const Point2I& getMinExtent() const { return mMinExtent; }
   /// Stores the position directly: no repaint, no notifications.
   void setPositionDirect(const Point2I& position) { mBounds.point = Gui::clampPosition(position); }
   void setSizing(S32 horizSizing, S32 vertSizing);

   //--- drawing ---------------------------------------------------------------------------------------

   /// Fills when the profile is opaque, draws the profile's border, renders the children.
   virtual void onRender(Point2I offset, const RectI& updateRect);
   /// Whether a tooltip was drawn; tipText, when given, replaces the control's own.
   virtual bool renderTooltip(Point2I cursorPos, const char* tipText = nullptr);
   /// Adds the control's rectangle to the canvas's update region.
   virtual void setUpdate();
   void setUpdateRegion(Point2I position, Point2I extent);
   /// Each visible child clipped to its rectangle within updateRect; offset is this control's
   /// top-left in canvas coordinates.
   void renderChildControls(Point2I offset, const RectI& updateRect);
   /// One line of text in the profile's font and justification within (offset, extent).
   void renderJustifiedText(Point2I offset, Point2I extent, const char* text);

   //--- lifecycle -------------------------------------------------------------------------------------

   /// False refuses waking.
   virtual bool onWake();
   virtual void onSleep();
   /// Once per frame on awake controls, before drawing.
   virtual void onPreRender() {}
   virtual void onChildRemoved(GuiControl* child) {}
   virtual void onChildAdded(GuiControl* child) {}
   /// Wakes the children depth first, then this control.
   void awaken();
   void sleep();
   /// Brings bounds and minimum extent that scripts may have set directly back into range.
   void clampGeometry();
   void preRender();

   //--- value, profile, variable, command -------------------------------------------------------------

   virtual const char* getValue() { return nullptr; }
   virtual void setValue(const char* value) {}
   GuiControlProfile* getControlProfile() const { return mProfile; }
   void setControlProfile(GuiControlProfile* profile);
   void setConsoleVariable(const char* variable);
   void setConsoleCommand(const char* command);
   const char* getConsoleCommand() const { return mConsoleCommand; }
   const char* getConsoleVariable() const { return mConsoleVariable; }
   void setVariable(const char* value);
   void setIntVariable(S32 value);
   void setFloatVariable(F32 value);
   const char* getVariable();
   S32 getIntVariable();
   F32 getFloatVariable();
   StringTableEntry getTooltip() const { return mTooltip; }
   /// The language table of the nearest control up the parents with a "langTableMod"; null when
   /// none. A table found is kept until the next wake.
   SimObject* getGuiLangTable() const;
   /// The string of that id from the control's language table; null without one.
   const char* getGuiString(S32 id) const;
   S32 getHoverTime() const { return mTipHoverTime; }

   //--- hit testing and mouse -----------------------------------------------------------------------

   /// A point in parent coordinates inside [position, position + extent).
   virtual bool pointInControl(const Point2I& parentCoordPoint);
   /// The topmost descendant under the point (this control's coordinates) whose profile is modal,
   /// else this control. Children of a layer above initialLayer are skipped (initialLayer >= 0).
   virtual GuiControl* findHitControl(const Point2I& point, S32 initialLayer = -1);
   Point2I localToGlobalCoord(const Point2I& point) const;
   Point2I globalToLocalCoord(const Point2I& point) const;
   bool cursorInControl();
   bool isMouseLocked();
   void mouseLock();
   void mouseUnlock();

   virtual bool onInputEvent(const InputEvent& event) { return false; }
   virtual void onMouseUp(const GuiEvent& event) {}
   virtual void onMouseDown(const GuiEvent& event) {}
   virtual void onMouseMove(const GuiEvent& event);
   virtual void onMouseDragged(const GuiEvent& event) {}
   virtual void onMouseEnter(const GuiEvent& event) {}
   virtual void onMouseLeave(const GuiEvent& event) {}
   virtual bool onMouseWheelUp(const GuiEvent& event);
   virtual bool onMouseWheelDown(const GuiEvent& event);
   virtual void onRightMouseDown(const GuiEvent& event) {}
   virtual void onRightMouseUp(const GuiEvent& event) {}
   virtual void onRightMouseDragged(const GuiEvent& event) {}
   virtual void onMiddleMouseDown(const GuiEvent& event) {}
   virtual void onMiddleMouseUp(const GuiEvent& event) {}
   virtual void onMiddleMouseDragged(const GuiEvent& event) {}
   virtual bool onMouseDownEditor(const GuiEvent& event, Point2I offset) { return false; }
   virtual bool onMouseUpEditor(const GuiEvent& event, Point2I offset) { return false; }
   virtual bool onRightMouseDownEditor(const GuiEvent& event, Point2I offset) { return false; }
   virtual bool onMouseDraggedEditor(const GuiEvent& event, Point2I offset) { return false; }

   //--- focus, tabbing, keys, accelerators ---------------------------------------------------------

   virtual GuiControl* findFirstTabable();
   virtual GuiControl* findLastTabable(bool firstCall = true);
   virtual GuiControl* findPrevTabable(GuiControl* curResponder, bool firstCall = true);
   virtual GuiControl* findNextTabable(GuiControl* curResponder, bool firstCall = true);
   /// This control or any descendant.
   virtual bool controlIsChild(GuiControl* child);
   /// Focuses this control (awake, visible, canKeyFocus, with a parent).
   virtual void setFirstResponder();
   /// Records `firstResponder` here and passes it up; false at the top.
   virtual bool setFirstResponder(GuiControl* firstResponder);
   virtual void makeFirstResponder(bool value);
   bool isFirstResponder();
   /// Clears this control from its ancestors' first-responder pointers.
   void clearFirstResponder();
   GuiControl* getFirstResponder() const { return mFirstResponder; }
   virtual void onLoseFirstResponder();
   virtual void buildAcceleratorMap();
   /// Registers the Accelerator key with the canvas as index 0.
   void addAcceleratorKey();
   virtual void acceleratorKeyPress(U32 index);
   virtual void acceleratorKeyRelease(U32 index) {}
   virtual bool onKeyDown(const GuiEvent& event);
   virtual bool onKeyUp(const GuiEvent& event);
   virtual bool onKeyRepeat(const GuiEvent& event);
   /// Runs Command with "$ThisControl" set, or the script method "onAction"; nothing when inactive.
   virtual void onAction();
   virtual void onMessage(GuiControl* sender, S32 message) {}
   void messageSiblings(S32 message);
   virtual void setActive(bool value);
   virtual void onDialogPush();
   virtual void onDialogPop();

protected:
   /// Runs a script text with "$ThisControl" set to this control.
   void evaluateWithThisControl(const char* script);
   /// The canvas's update region gets `bounds`, in canvas coordinates.
   void addUpdateRect(const RectI& bounds);

   StringTableEntry mClassName;
   StringTableEntry mSuperClassName;
   GuiControlProfile* mProfile;
   GuiControlProfile* mTooltipProfile;
   S32 mTipHoverTime;
   bool mVisible;
   bool mActive;
   bool mAwake;
   bool mCanSave;
   S32 mLayer;
   RectI mBounds;
   Point2I mMinExtent;
   StringTableEntry mLangTableName;
   /// A watching pointer: a raw one would dangle once the table object is deleted.
   mutable SimObjectPtr<SimObject> mLangTable;
   GuiControl* mFirstResponder;
   S32 mHorizSizing;
   S32 mVertSizing;
   StringTableEntry mConsoleVariable;
   StringTableEntry mConsoleCommand;
   StringTableEntry mAltConsoleCommand;
   StringTableEntry mAcceleratorKey;
   StringTableEntry mTooltip;

   /// Watches the current profile and tooltip profile, so that a deleted one leaves null pointers
   /// (shutdown deletes the profiles' group before the controls').
   void watchProfiles();

private:
   /// The profile this awake control holds a reference on.
   GuiControlProfile* mHeldProfile;
   GuiControlProfile* mWatchedProfile;
   GuiControlProfile* mWatchedTooltipProfile;
   /// Set while sleep() runs, so that a sleep asked for from an onSleep callback (a setContent
   /// of the content being replaced) does not start over.
   bool mSleeping;
   void takeProfile(GuiControlProfile* profile);
   void dropProfile();
   /// After an onWake that refused: the control and its children end asleep, whatever the
   /// refusing onWake had already done.
   void settleRefusedWake();
};
