// The inspector's sheet, groups and plain rows: building, refreshing, applying, animating, drawing.
#include "gui/editor/guiInspector.h"

#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simEvents.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiBorders.h"
#include "gui/core/guiCanvas.h"
#include "gui/editor/guiInspectorDynamicField.h"
#include "gui/editor/guiInspectorTypes.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

// Builds and runs a property sheet for one object. The sheet makes a group for the fields outside
// all field groups, one per field group of the class and one for dynamic fields; a group fills
// itself with rows while it registers. A row reads its target's field into an edit control, and
// the control's script command brings the edited text back through `apply`. Targets, groups and
// rows are held by SimObjectPtr and tested again after calls that may delete them. Once rows
// exist, the sheet gives them a common caption room, so that their dividers line up.
IMPLEMENT_CONOBJECT(GuiInspector);
IMPLEMENT_CONOBJECT(GuiInspectorGroup);
IMPLEMENT_CONOBJECT(GuiInspectorField);

namespace
{
   /// Draws text in the profile's font colour, clipped to `clip` within the current clip rectangle.
   void drawClippedText(GuiControlProfile* profile, const RectI& clip, Point2I at, const char* text)
   {
      // The clip rectangle can only shrink here: the text area is cut to what the caller may
      // already draw in. With no overlap the function returns before it has touched any drawing
      // state.
      RectI area = clip;
      const RectI saved = dgl::getClipRect();
      if (!area.intersect(saved))
         return;
      // Modulation and clip rectangle are shared drawing state. Both are put back at the end, or
      // whatever draws next would be tinted in this font colour and cut to this area.
      ColorI modulation;
      dgl::getBitmapModulation(modulation);
      dgl::setClipRect(area);
      dgl::setBitmapModulation(ColorF::fromColorI(profile->mFontColor));
      dgl::drawText(profile->mFont, at, reinterpret_cast<const UTF8*>(text), profile->mFontColors, 9);
      dgl::setBitmapModulation(ColorF::fromColorI(modulation));
      dgl::setClipRect(saved);
   }
}

StringTableEntry Inspector::intern(const char* text)
{
   return gStringTable->insert(text ? text : "");
}

void Inspector::setProfileByName(GuiControl* control, const char* profileName)
{
   // The cast also turns away an object of that name which is not a profile; in either case the
   // control keeps the profile it has.
   if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(profileName)))
      control->setControlProfile(profile);
}

S32 Inspector::textWidth(GuiControlProfile* profile, const char* text)
{
   if (!profile || !text || !*text)
      return 0;
   // The font is read between the two calls because the reference is what keeps it loaded. The
   // calls must stay paired, so an early return must not be put between them.
   profile->incRefCount();
   const S32 width = profile->mFont ? S32(profile->mFont->getTextWidth(reinterpret_cast<const UTF8*>(text))) : 0;
   profile->decRefCount();
   return width;
}

//--- rows -------------------------------------------------------------------------------------------

S32 GuiInspectorField::dividerFor(S32 width, S32 captionRoom)
{
   // With a row 200 wide the divider normally stands at 70. A caption room of 90 moves it to 90; a
   // room of 150 is held at 120, and the caption is then clipped so that the value box keeps its
   // share.
   const S32 divider = S32(std::floor(DividerPercent * 0.01 * width));
   if (captionRoom <= divider)
      return divider;
   return getMax(divider, getMin(captionRoom, S32(std::floor(MaxDividerPercent * 0.01 * width))));
}

S32 GuiInspectorField::captionRoom()
{
   const S32 width = Inspector::textWidth(mProfile, mCaption);
   // The caption starts 6 in; as much again on its right keeps it off the value box.
   return width > 0 ? width + 12 : 0;
}

void GuiInspectorField::setCaptionRoom(S32 room)
{
   // Rows whose room did not change skip the new layout, which keeps repeated fitting of the whole
   // sheet cheap.
   if (room == mCaptionRoom)
      return;
   mCaptionRoom = room;
   // The divider is computed from the room, so the editor has to be moved along with it.
   placeEditor();
   setUpdate();
}

GuiInspectorField::GuiInspectorField() : mCaption(Inspector::intern("")), mField(nullptr), mArrayIndex(nullptr)
{
   mBounds = RectI(0, 0, 100, 20);
   mCanSave = false;
}

GuiInspectorField::GuiInspectorField(GuiInspectorGroup* group, SimObject* target, const AbstractClassRep::Field* field)
   : GuiInspectorField()
{
   mParentGroup = group;
   mTarget = target;
   // The array index stays null, which marks a row for a field without elements; `bindField`
   // supplies an index where there is one.
   mField = field;
   mCaption = field ? field->pFieldname : Inspector::intern("");
}

void GuiInspectorField::bindTarget(SimObject* target)
{
   mTarget = target;
}

void GuiInspectorField::bindGroup(GuiInspectorGroup* group)
{
   mParentGroup = group;
}

void GuiInspectorField::bindField(const AbstractClassRep::Field* field, const char* arrayIndex)
{
   mField = field;
   // The index is interned because the caller may pass a local buffer, as `fillRows` does. Field
   // "skin" with index "2" gets the caption "skin2".
   mArrayIndex = arrayIndex ? Inspector::intern(arrayIndex) : nullptr;
   if (!field)
      mCaption = Inspector::intern("");
   else if (mArrayIndex)
   {
      char caption[1024];
      std::snprintf(caption, sizeof(caption), "%s%s", field->pFieldname, mArrayIndex);
      mCaption = Inspector::intern(caption);
   }
   else
      mCaption = field->pFieldname;
}

StringTableEntry GuiInspectorField::rowName()
{
   if (!mField)
      return Inspector::intern("");
   // The name is put together just as `fillRows` does it for its lookup. If the two differed, a
   // refresh would not find the row of an array element and would add a second one.
   if (!mArrayIndex)
      return mField->pFieldname;
   char name[1024];
   std::snprintf(name, sizeof(name), "%s%s", mField->pFieldname, mArrayIndex);
   return Inspector::intern(name);
}

bool GuiInspectorField::registerEditor(GuiControl* editor)
{
   char name[256];
   // Text rows of one target all ask for the same name, such as "IE_GuiTextEditCtrl_1234_Field",
   // so the name does not identify a row. The scripts address editors by id instead.
   std::snprintf(name, sizeof(name), "IE_%s_%d_Field", editor->getClassName(), mTarget ? S32(mTarget->getId()) : 0);
   if (!editor->registerObjectWithName(name))
   {
      // The editor is gone after a false result; callers must not touch the pointer again.
      delete editor;
      return false;
   }
   return true;
}

GuiControl* GuiInspectorField::makeEditor()
{
   GuiTextEditCtrl* edit = new GuiTextEditCtrl;
   Inspector::setProfileByName(edit, "GuiInspectorTextEditProfile");
   // Registration comes before the command is written, since the command needs the editor's id.
   // The row's own id is valid because `onAdd` registers the row with its parent class first.
   if (!registerEditor(edit))
      return nullptr;
   char command[64];
   // For row 2001 and editor 2002 this gives "2001.apply(2002.getText());". Two ten-digit ids need
   // 39 characters, so 64 bytes are enough.
   std::snprintf(command, sizeof(command), "%u.apply(%u.getText());", getId(), edit->getId());
   edit->setDataField(Inspector::intern("AltCommand"), nullptr, command);
   edit->setDataField(Inspector::intern("Validate"), nullptr, command);
   return edit;
}

RectI GuiInspectorField::valueRect() const
{
   // In a row 200 wide with its divider at 70 the editor starts at 71 and is 125 wide, ending 4
   // short of the right edge. `renderBoxes` repeats this arithmetic; change both together, or the
   // editor no longer covers its box.
   const S32 at = divider();
   return RectI(at + 1, 0, getExtent().x - at - 5, getExtent().y);
}

void GuiInspectorField::placeEditor()
{
   // A resize can arrive before `onAdd` has made the editor; there is nothing to place then.
   if (mEdit)
   {
      const RectI value = valueRect();
      mEdit->resize(value.point, value.extent);
   }
}

bool GuiInspectorField::onAdd()
{
   // A row without a target refuses to register, so the target must be bound before the row is
   // handed to `adoptRow`.
   if (!Parent::onAdd() || !mTarget)
      return false;
   GuiControl* edit = makeEditor();
   if (!edit)
      return false;
   mEdit = edit;
   addObject(edit);
   placeEditor();
   Inspector::setProfileByName(this, "GuiInspectorFieldProfile");
   showValue(readValue());
   return true;
}

void GuiInspectorField::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // The parent stores the new extent first, because the divider and the value area are computed
   // from it.
   Parent::resize(newPosition, newExtent);
   placeEditor();
}

void GuiInspectorField::showValue(const char* text)
{
   // The cast covers a missing editor as well as one that is not a text box; both leave the call
   // without effect.
   if (GuiTextEditCtrl* edit = dynamic_cast<GuiTextEditCtrl*>(mEdit.get()))
      edit->setText(text);
}

void GuiInspectorField::applyValue(const char* text)
{
   if (!mField || !mTarget)
      return;
   // The string table's copy stays valid through the calls below, whatever happens to the caller's
   // buffer meanwhile.
   const char* value = gStringTable->insert(text ? text : "", true);
   // Any of these calls may delete the target, so it is held by a local pointer that turns null,
   // and tested before each further use. The hooks enclose the write: before, set, after.
   SimObjectPtr<SimObject> target = mTarget;
   target->beforeInspectorApply();
   if (target)
      target->setDataField(mField->pFieldname, mArrayIndex, value);
   showValue(value);
   if (target)
      target->afterInspectorApply();
}

const char* GuiInspectorField::readValue()
{
   if (!mField || !mTarget)
      return "";
   // Null is turned into an empty text, so callers can pass the result straight to `showValue`.
   const char* value = mTarget->getDataField(mField->pFieldname, mArrayIndex);
   return value ? value : "";
}

void GuiInspectorField::renderBoxes(Point2I offset)
{
   // The profile must not be null here; callers test it. The caption box ends at the divider and
   // the value box starts one pixel further on, which leaves a one-pixel gap between them.
   const S32 at = divider();
   const RectI caption(offset, Point2I(at, getExtent().y));
   const RectI value(offset.x + at + 1, offset.y, getExtent().x - at - 5, getExtent().y);
   renderFilledBorderColors(caption, mProfile->mBorderColor, mProfile->mFillColor);
   renderFilledBorderColors(value, mProfile->mBorderColor, mProfile->mFillColor);
}

void GuiInspectorField::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile)
   {
      renderBoxes(offset);
      if (!mProfile->mFont.isNull())
      {
         // Centres the caption: a font 14 high in a row 20 high starts 3 down. A font taller than
         // the row gives a negative start, and the clip rectangle cuts the overhang.
         const S32 textY = offset.y + S32(std::floor((getExtent().y - mProfile->mFont->getHeight()) * 0.5));
         drawClippedText(mProfile, RectI(offset, Point2I(divider(), getExtent().y)), Point2I(offset.x + 6, textY),
                         mCaption);
      }
   }
   Parent::onRender(offset, updateRect);
}

// The editor's command arrives here. The call is virtual, so a row class with its own way of
// storing a value is reached through the same command.
ConsoleMethod(GuiInspectorField, apply, void, 3, 3, "apply(newValue);")
{
   object->applyValue(argv[2]);
}

//--- groups -----------------------------------------------------------------------------------------

GuiInspectorGroup::GuiInspectorGroup()
   : mCaption(Inspector::intern("")), mLeftMargin(18), mHeaderHeight(18), mExpanded(true), mAnimating(false),
     mCollapsing(false), mAnimateTarget(18), mAnimateStep(1)
{
   mBounds = RectI(0, 0, 200, 20);
   mCanSave = false;
   // Ticks are asked for once here instead of at each slide; `processTick` returns at once while
   // nothing moves.
   setProcessTicks(true);
}

GuiInspectorGroup::GuiInspectorGroup(SimObject* target, StringTableEntry caption, GuiInspector* inspector)
   : GuiInspectorGroup()
{
   mTarget = target;
   mCaption = caption ? caption : Inspector::intern("");
   mParentInspector = inspector;
}

void GuiInspectorGroup::declareFields()
{
   Parent::declareFields();
   // The caption is more than a label: `fillRows` compares it with the field group names to decide
   // which fields the group lists.
   addField("Caption", TypeString, Offset(mCaption, GuiInspectorGroup));
}

bool GuiInspectorGroup::onAdd()
{
   if (!Parent::onAdd())
      return false;
   GuiStackControl* stack = new GuiStackControl;
   if (!stack->registerObject())
   {
      delete stack;
      return false;
   }
   // The stack has to be in place before the rows are filled, because `adoptRow` puts new rows
   // into it. A group without a target gets no rows but is still added.
   mStack = stack;
   addObject(stack);
   stack->setDataField(Inspector::intern("Padding"), nullptr, "1.0");
   stack->resize(Point2I(mLeftMargin + 1, mHeaderHeight + 1),
                 Point2I(getExtent().x - mLeftMargin - 1, getExtent().y - mHeaderHeight - 1));
   fillRows();
   return true;
}

void GuiInspectorGroup::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   // During a slide and while closed the stack keeps its size, because `openHeight` reads from it
   // how far the group has to open. Shrinking it with the group would lose that height.
   if (mStack && !mAnimating && mExpanded)
      mStack->setExtent(Point2I(getExtent().x - mLeftMargin - 1, getExtent().y - mHeaderHeight - 1));
}

S32 GuiInspectorGroup::openHeight()
{
   if (!mStack || mFields.empty())
      return mHeaderHeight;
   // A stack 84 high under a title bar of 18 gives 103; the extra pixel is the gap at which
   // `onAdd` places the stack.
   return mStack->getExtent().y + mHeaderHeight + 1;
}

GuiInspectorField* GuiInspectorGroup::makeTypedRow(S32 typeId)
{
   ConsoleBaseType* type = ConsoleBaseType::getType(typeId);
   if (!type)
      return nullptr;
   // Datablock types come first and get a row that knows their datablock class. Otherwise the type
   // may name a row class, which is created by name; an object that turns out not to be a row is
   // deleted, and null leads the caller to a plain row.
   if (type->isDatablockType())
      return new GuiInspectorDatablockField(type->getDatablockClassName());
   const char* rowClass = type->getInspectorRowClass();
   if (!rowClass || !*rowClass)
      return nullptr;
   ConsoleObject* made = ConsoleObject::create(rowClass);
   GuiInspectorField* row = dynamic_cast<GuiInspectorField*>(made);
   if (!row)
      delete made;
   return row;
}

GuiInspectorField* GuiInspectorGroup::rowByName(StringTableEntry name)
{
   // Deleted rows have turned null and are passed over. Case does not matter in the comparison.
   for (const SimObjectPtr<GuiInspectorField>& row : mFields)
      if (row && !Str::compareNoCase(row->rowName(), name))
         return row;
   return nullptr;
}

bool GuiInspectorGroup::adoptRow(GuiInspectorField* row)
{
   // Takes over the row in either case. Registering runs the row's `onAdd`, so its target and
   // field must be bound by now; after a false result the pointer is no longer usable.
   if (!row->registerObject())
   {
      if (!row->isDeleted())
         delete row;
      return false;
   }
   mFields.push_back(row);
   mStack->addObject(row);
   return true;
}

void GuiInspectorGroup::fitHeight()
{
   // A closed group with rows keeps its height; the rows count when the next press asks for
   // `openHeight`.
   if (mExpanded && getExtent().y != openHeight())
      setHeight(openHeight());
   if (mFields.empty() && getExtent().y != mHeaderHeight)
      setHeight(mHeaderHeight);
   setUpdate();
}

bool GuiInspectorGroup::fillRows()
{
   if (!mTarget || !mStack)
      return false;
   // Rows deleted from outside leave null pointers behind.
   std::erase_if(mFields, [](const SimObjectPtr<GuiInspectorField>& row) { return row.isNull(); });
   // Field groups are stretches of the class's list between a start and an end marker. For the
   // list a, start Physics, mass, end Physics, b, the Physics group collects mass, while General
   // watches all markers and collects a and b, the fields met while `grab` is false.
   const bool general = !Str::compareNoCase(mCaption, "General");
   const bool hadRows = !mFields.empty();
   bool added = false;
   bool grab = false;
   const AbstractClassRep::FieldList& list = mTarget->getClassRep()->getFieldList();
   // The target is tested again for each field, since making a row can run scripts that delete it.
   for (U32 i = 0; i < list.size() && mTarget; i++)
   {
      const AbstractClassRep::Field& field = list[i];
      if (field.type == AbstractClassRep::StartGroupFieldType || field.type == AbstractClassRep::EndGroupFieldType)
      {
         if (general || !Str::compareNoCase(field.pGroupname, mCaption))
            grab = field.type == AbstractClassRep::StartGroupFieldType;
         continue;
      }
      if (field.type == AbstractClassRep::DeprecatedFieldType || grab == general)
         continue;
      // Counts of 0 and 1 both mean a single row without an index. A count of 3 makes rows for
      // elements 0, 1 and 2, named with the number appended.
      const S32 elements = field.elementCount < 2 ? 1 : field.elementCount;
      for (S32 element = 0; element < elements; element++)
      {
         char index[16];
         char name[1024];
         const char* arrayIndex = nullptr;
         if (field.elementCount >= 2)
         {
            std::snprintf(index, sizeof(index), "%d", element);
            std::snprintf(name, sizeof(name), "%s%d", field.pFieldname, element);
            arrayIndex = index;
         }
         // A row that already exists is refreshed in place, so calling this again updates the
         // values and adds just what is missing.
         if (GuiInspectorField* row = rowByName(arrayIndex ? Inspector::intern(name) : field.pFieldname))
         {
            row->showValue(row->readValue());
            continue;
         }
         GuiInspectorField* row = makeTypedRow(field.type);
         if (row)
         {
            // A typed row starts out bound to nothing; all three bindings have to precede
            // `adoptRow`. The plain row below gets them from its constructor and needs `bindField`
            // just for an array index.
            row->bindTarget(mTarget);
            row->bindGroup(this);
            row->bindField(&field, arrayIndex);
         }
         else
         {
            row = new GuiInspectorField(this, mTarget, &field);
            if (arrayIndex)
               row->bindField(&field, arrayIndex);
         }
         // The `|=` does not short-circuit, so the row is adopted even when an earlier one has
         // already set the flag.
         added |= adoptRow(row);
      }
   }
   // A pure refresh leaves the height alone. A group that had no rows goes on, so that it shrinks
   // to its title bar if it is still empty.
   if (!added && hadRows)
      return true;
   fitHeight();
   return true;
}

void GuiInspectorGroup::slideTo(S32 height)
{
   // A request during a slide is dropped, not queued.
   if (mAnimating || getExtent().y == height)
      return;
   mAnimateTarget = height;
   mCollapsing = getExtent().y > height;
   // Half the distance per tick: from 103 to 18 the step is 42, and the heights run 103, 61, 19,
   // 18.
   mAnimateStep = S32(std::floor(std::abs(getExtent().y - height) * 0.5));
   mAnimating = true;
}

void GuiInspectorGroup::processTick()
{
   if (!mAnimating)
      return;
   // A distance of 1 halves to 0, and without this the slide would never move or end.
   if (mAnimateStep == 0)
      mAnimateStep = 1;
   S32 height = getExtent().y;
   if (mCollapsing)
   {
      // Clamps the last step so that it cannot overshoot. A step that lands exactly on the target,
      // as 118, 68, 18 does, leaves the slide marked as running until the next tick ends it.
      if (height < mAnimateTarget || height - mAnimateStep < mAnimateTarget)
         height = mAnimateTarget;
      if (height == mAnimateTarget)
      {
         mAnimating = false;
         // Only a slide down to the title bar closes the group; one to a smaller open height (the
         // first dynamic field in an empty group) leaves it open: marked closed, it would show its
         // rows while a press "opened" it, and later fills would not size it.
         mExpanded = mAnimateTarget > mHeaderHeight;
      }
      else
         height -= mAnimateStep;
   }
   else
   {
      if (height > mAnimateTarget || height + mAnimateStep > mAnimateTarget)
         height = mAnimateTarget;
      if (height == mAnimateTarget)
      {
         mAnimating = false;
         mExpanded = true;
      }
      else
         height += mAnimateStep;
   }
   // Written directly: a resize would lay the rows out again at every step.
   mBounds.extent.y = height;
   // The direct write bypasses `resize`, so the parent has to be told of the new height here.
   if (GuiControl* parent = getParent())
      parent->childResized(this);
   setUpdate();
}

void GuiInspectorGroup::onMouseDown(const GuiEvent& event)
{
   const Point2I local = globalToLocalCoord(event.mousePoint);
   const bool inTitle =
      local.x >= mLeftMargin && local.x < mLeftMargin + getExtent().x - 4 && local.y >= 0 && local.y < mHeaderHeight;
   if (!inTitle || mAnimating)
      return;
   // An empty group's open height equals its title bar, so `slideTo` returns without starting
   // anything.
   slideTo(mExpanded ? mHeaderHeight : openHeight());
}

void GuiInspectorGroup::renderHeader(Point2I offset)
{
   const S32 h = mHeaderHeight, m = mLeftMargin;
   // Needs a profile with a font, which `onRender` checks. With margin and title bar 18 and a font
   // 14 high, `t` is 2 and the box below is 12 square at (3, 3), centred in the margin.
   const S32 t = S32(std::floor((h - mProfile->mFont->getHeight()) * 0.5));
   renderFilledBorderColors(RectI(offset.x + m, offset.y, getExtent().x - m - 4, h), mProfile->mBorderColor,
                            mProfile->mFillColor);
   // The white ground also stays during a closing slide, because `mExpanded` does not turn false
   // before the slide ends.
   if (mExpanded || (mAnimating && !mCollapsing))
      dgl::drawRectFill(RectI(offset.x + m, offset.y + h, getExtent().x - m - 1, getExtent().y - h - 1),
                        ColorI(255, 255, 255, 255));
   ColorI modulation;
   dgl::getBitmapModulation(modulation);
   dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColor));
   dgl::drawText(mProfile->mFont, Point2I(offset.x + m, offset.y + t), reinterpret_cast<const UTF8*>(mCaption),
                 mProfile->mFontColors, 9);
   dgl::setBitmapModulation(ColorF::fromColorI(modulation));
   const RectI box(offset.x + t + 1, offset.y + t + 1, m - 2 * t - 2, h - 2 * t - 2);
   // Border and fill colours change places to tell an open group from a closed one.
   if (mExpanded)
      renderFilledBorderColors(box, mProfile->mBorderColorNA, mProfile->mFillColorNA);
   else
      renderFilledBorderColors(box, mProfile->mFillColorNA, mProfile->mBorderColorNA);
}

void GuiInspectorGroup::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile || mProfile->mFont.isNull())
      return;
   renderHeader(offset);
   GuiControl::onRender(offset, updateRect);
}

//--- the sheet --------------------------------------------------------------------------------------

GuiInspector::GuiInspector()
{
   setDataField(Inspector::intern("Padding"), nullptr, "1");
}

GuiInspectorGroup* GuiInspector::findGroup(const char* caption) const
{
   for (const SimObjectPtr<GuiInspectorGroup>& group : mGroups)
      if (group && !Str::compareNoCase(group->getCaption(), caption))
         return group;
   return nullptr;
}

bool GuiInspector::hasGroup(const char* name) const
{
   return findGroup(name) != nullptr;
}

void GuiInspector::removeAllGroups()
{
   std::vector<SimObjectPtr<GuiInspectorGroup>> groups;
   // The list is emptied before anything is deleted, so code run by a deletion finds no
   // half-removed groups in it. Pointers are tested one by one, since one deletion may take other
   // groups with it.
   groups.swap(mGroups);
   for (SimObjectPtr<GuiInspectorGroup>& group : groups)
      if (group && group->isProperlyAdded() && !group->isRemoved())
         group->deleteObject();
}

void GuiInspector::uninspect()
{
   removeAllGroups();
   mTarget = nullptr;
   updateStack();
}

bool GuiInspector::adoptGroup(GuiInspectorGroup* group)
{
   // Registering runs the group's `onAdd`, so its rows are already made when it joins the sheet.
   if (!group->registerObject())
   {
      if (!group->isDeleted())
         delete group;
      return false;
   }
   mGroups.push_back(group);
   addObject(group);
   return true;
}

void GuiInspector::inspectObject(SimObject* object)
{
   GuiCanvas* canvas = getRoot();
   // Without a canvas nothing happens at all: the old groups stay too.
   if (!canvas)
      return;
   // Rebuilding may move the keyboard focus. It is given back at the end, unless its control was
   // deleted with the old rows, in which case this pointer is null.
   SimObjectPtr<GuiControl> focus = canvas->getFirstResponder();
   if (object && object == mTarget)
   {
      SimObjectPtr<SimObject> target = object;
      target->beforeInspectorApply();
      if (target)
         target->afterInspectorApply();
      // Counting by index and reading the size anew keeps the loop in bounds if a fill changes the
      // list of groups.
      for (U32 i = 0; i < mGroups.size(); i++)
         if (mGroups[i])
            mGroups[i]->fillRows();
   }
   else
   {
      removeAllGroups();
      // Without an object the target is kept: only uninspect forgets it.
      if (object)
      {
         mTarget = object;
         adoptGroup(new GuiInspectorGroup(object, Inspector::intern("General"), this));
         const AbstractClassRep::FieldList& list = object->getClassRep()->getFieldList();
         // A group name may start more than once in the list. `hasGroup` keeps it to one group,
         // whose own walk collects the fields of all its stretches.
         for (U32 i = 0; i < list.size() && mTarget; i++)
            if (list[i].type == AbstractClassRep::StartGroupFieldType && !hasGroup(list[i].pGroupname))
               adoptGroup(new GuiInspectorGroup(object, list[i].pGroupname, this));
         if (mTarget)
            adoptGroup(new GuiInspectorDynamicGroup(object, Inspector::intern("Dynamic Fields"), this));
         GuiInspectorGroup* general = findGroup("General");
         // Whether any field lies outside the groups is known only after General has been filled.
         // An empty one leaves the list first, so that no null entry stays behind, and is then
         // deleted.
         if (general && general->getRowCount() == 0)
         {
            std::erase_if(mGroups, [general](const SimObjectPtr<GuiInspectorGroup>& g) { return g == general; });
            general->deleteObject();
         }
      }
      updateStack();
   }
   fitCaptions();
   if (focus && focus != canvas->getFirstResponder())
      focus->setFirstResponder();
}

void GuiInspector::fitCaptions()
{
   // Two passes, because the widest need must be known before any row is set: needs of 60, 92 and
   // 40 give all three rows 92.
   S32 room = 0;
   for (const SimObjectPtr<GuiInspectorGroup>& group : mGroups)
      if (group)
         for (U32 i = 0; i < group->getRowCount(); i++)
            if (GuiInspectorField* row = group->getRow(i))
               room = getMax(room, row->captionRoom());
   for (const SimObjectPtr<GuiInspectorGroup>& group : mGroups)
      if (group)
         for (U32 i = 0; i < group->getRowCount(); i++)
            if (GuiInspectorField* row = group->getRow(i))
               row->setCaptionRoom(room);
}

void GuiInspector::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent()))
      setWidth(newParentExtent.x - scroll->getScrollBarThickness() - 4);
   else
      Parent::parentResized(oldParentExtent, newParentExtent);
}

ConsoleMethod(GuiInspector, inspect, void, 3, 3, "Inspect(Object)")
{
   SimObject* target = Sim::findObject(argv[2]);
   // A positive number that finds no object earns a warning. The null goes on to `inspectObject`
   // regardless, which clears the groups but keeps the target.
   if (!target && Str::toInt(argv[2]) > 0)
      Con::warnf("%s::inspect(): invalid object: %s", argv[0], argv[2]);
   object->inspectObject(target);
}

ConsoleMethod(GuiInspector, uninspect, void, 2, 2,
              "Uninspect(): tells the GuiInspector to clear all of the current fields")
{
   object->uninspect();
}

ConsoleMethod(GuiInspector, getInspectObject, const char*, 2, 2,
              "getInspectObject() - Returns currently inspected object")
{
   SimObject* target = object->getInspectObject();
   return target ? target->getIdString() : "";
}

// Renames the inspected object, not the inspector itself; without a target it does nothing.
ConsoleMethod(GuiInspector, setName, void, 3, 3, "setName(NewObjectName)")
{
   if (SimObject* target = object->getInspectObject())
      target->assignName(gStringTable->insert(argv[2]));
}
