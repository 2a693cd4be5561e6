// The inspector: a property sheet listing an object's fields in collapsible groups, one edit row per field.
#pragma once

#include <vector>

#include "console/core/consoleObject.h"
#include "gui/containers/guiStackControl.h"
#include "gui/utility/guiTickCtrl.h"

class GuiInspector;
class GuiInspectorGroup;

/// One field's row: the caption left of the divider, the edit control right of it. Editing runs
/// the edit control's script, which calls the row's `apply`.
class GuiInspectorField : public GuiControl
{
   typedef GuiControl Parent;

public:
   /// The divider between caption and value, as a percentage of the row's width; further right
   /// when the sheet's widest caption needs it, up to MaxDividerPercent.
   static constexpr S32 DividerPercent = 35;
   static constexpr S32 MaxDividerPercent = 60;
   static S32 dividerFor(S32 width, S32 captionRoom = 0);

   GuiInspectorField();
   GuiInspectorField(GuiInspectorGroup* group, SimObject* target, const AbstractClassRep::Field* field);
   DECLARE_CONOBJECT(GuiInspectorField);

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   virtual void bindTarget(SimObject* target);
   virtual void bindGroup(GuiInspectorGroup* group);
   virtual void bindField(const AbstractClassRep::Field* field, const char* arrayIndex);
   /// The value editor, registered, not yet a child; null when none can be made.
   virtual GuiControl* makeEditor();
   virtual void showValue(const char* text);
   virtual StringTableEntry rowName();
   virtual void applyValue(const char* text);
   virtual const char* readValue();
   /// Width the caption needs left of the divider, in the font it is drawn with; 0 without one.
   virtual S32 captionRoom();
   /// The room the sheet's widest caption needs, which every row of the sheet keeps free.
   void setCaptionRoom(S32 room);
   S32 divider() const { return dividerFor(getExtent().x, mCaptionRoom); }

   StringTableEntry getCaption() const { return mCaption; }
   GuiControl* getEditor() const { return mEdit; }
   GuiInspectorGroup* getParentGroup() const { return mParentGroup; }
   SimObject* getTarget() const { return mTarget; }
   const AbstractClassRep::Field* getField() const { return mField; }

protected:
   /// Registers an editor under "IE_<class>_<target id>_Field". False (the editor deleted) when
   /// registration fails.
   bool registerEditor(GuiControl* editor);
   /// The value area right of the divider.
   RectI valueRect() const;
   /// Caption and value boxes in the profile's colours.
   void renderBoxes(Point2I offset);
   /// Places the edit control after the row's extent changed.
   virtual void placeEditor();

   StringTableEntry mCaption;
   SimObjectPtr<GuiInspectorGroup> mParentGroup;
   SimObjectPtr<SimObject> mTarget;
   const AbstractClassRep::Field* mField;
   StringTableEntry mArrayIndex;
   SimObjectPtr<GuiControl> mEdit;
   S32 mCaptionRoom = 0;
};

/// A rollout of rows under a title bar: the fields of one field group of the target's class
/// ("General" for the fields outside every group). It opens and closes over a few 32 ms ticks.
class GuiInspectorGroup : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   GuiInspectorGroup();
   GuiInspectorGroup(SimObject* target, StringTableEntry caption, GuiInspector* inspector);
   DECLARE_CONOBJECT(GuiInspectorGroup);
   static void declareFields();

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   void processTick() override;

   virtual S32 openHeight();
   /// The row class the field's console type asks for, bound to nothing yet; null for a plain row.
   virtual GuiInspectorField* makeTypedRow(S32 typeId);
   virtual GuiInspectorField* rowByName(StringTableEntry name);
   /// Makes the missing rows and refreshes the others; false without a target.
   virtual bool fillRows();

   void slideTo(S32 height);
   bool isExpanded() const { return mExpanded; }
   bool isAnimating() const { return mAnimating; }
   StringTableEntry getCaption() const { return mCaption; }
   S32 getHeaderHeight() const { return mHeaderHeight; }
   S32 getLeftMargin() const { return mLeftMargin; }
   GuiInspector* getInspector() const { return mParentInspector; }
   SimObject* getTarget() const { return mTarget; }
   GuiStackControl* getStack() const { return mStack; }
   U32 getRowCount() const { return U32(mFields.size()); }
   GuiInspectorField* getRow(U32 index) const { return mFields[index]; }

protected:
   /// Registers a row, lists it and stacks it; false (the row deleted) when it refuses.
   bool adoptRow(GuiInspectorField* row);
   /// The title bar's rectangle, the box and the caption.
   void renderHeader(Point2I offset);
   /// After rows came or went: the open height when expanded, the header's when empty.
   void fitHeight();

   StringTableEntry mCaption;
   S32 mLeftMargin;
   S32 mHeaderHeight;
   bool mExpanded;
   bool mAnimating;
   bool mCollapsing;
   S32 mAnimateTarget;
   S32 mAnimateStep;
   SimObjectPtr<SimObject> mTarget;
   SimObjectPtr<GuiInspector> mParentInspector;
   std::vector<SimObjectPtr<GuiInspectorField>> mFields;
   SimObjectPtr<GuiStackControl> mStack;
};

/// The property sheet: a stack of groups for the inspected object.
class GuiInspector : public GuiStackControl
{
   typedef GuiStackControl Parent;

public:
   GuiInspector();
   DECLARE_CONOBJECT(GuiInspector);

   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;

   /// Refreshes the rows for the current target, or builds the groups for another; null clears.
   void inspectObject(SimObject* object);
   /// Clears the groups and forgets the target.
   void uninspect();
   void removeAllGroups();
   bool hasGroup(const char* name) const;
   /// Moves every row's divider right of the widest caption of the sheet (within bounds), so that
   /// no field name is cut.
   void fitCaptions();
   SimObject* getInspectObject() const { return mTarget; }
   U32 getGroupCount() const { return U32(mGroups.size()); }
   GuiInspectorGroup* getGroup(U32 index) const { return mGroups[index]; }
   GuiInspectorGroup* findGroup(const char* caption) const;

private:
   /// Registers, lists and stacks a new group; false when it refuses.
   bool adoptGroup(GuiInspectorGroup* group);

   std::vector<SimObjectPtr<GuiInspectorGroup>> mGroups;
   SimObjectPtr<SimObject> mTarget;
};

namespace Inspector
{
   /// Gives a control the named profile when such a profile exists.
   void setProfileByName(GuiControl* control, const char* profileName);
   StringTableEntry intern(const char* text);
   /// The text's width in the profile's font (loaded for the measure when no control holds it).
   S32 textWidth(GuiControlProfile* profile, const char* text);
}
