// Dynamic-field rows and their group: listing, adding, editing, renaming and deleting an object's free fields.
#include "gui/editor/guiInspectorDynamicField.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/objects/simEvents.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/textureManager.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

// Shows the fields an object carries in its own dictionary, beside those its class declares. Each
// row pairs a box for the name with one for the value and a delete button, and changes go through
// the target's `setDataField`, where an empty value removes the field. Unlike the plain groups,
// this group replaces its rows at every fill, so a row pointer must not be kept across one. Adding
// and renaming work on the existing rows and then have the sheet fit its captions again.
IMPLEMENT_CONOBJECT(GuiInspectorDynamicField);
IMPLEMENT_CONOBJECT(GuiInspectorDynamicGroup);

namespace
{
   const char* const NewFieldName = "NewDynamicField";
   /// The value buffer of an applied edit; longer texts keep their first 1023 bytes.
   constexpr U32 ValueBufferSize = 1024;

   class DeleteRowEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override { object->deleteObject(); }
   };
}

//--- rows -------------------------------------------------------------------------------------------

GuiInspectorDynamicField::GuiInspectorDynamicField() : mFieldName(Inspector::intern(""))
{
}

GuiInspectorDynamicField::GuiInspectorDynamicField(GuiInspectorGroup* group, SimObject* target,
                                                   StringTableEntry fieldName)
   : GuiInspectorDynamicField()
{
   mParentGroup = group;
   mTarget = target;
   // The base class's class field stays null, so its reading and writing would do nothing; the
   // overrides below work from this name instead.
   mFieldName = fieldName ? fieldName : Inspector::intern("");
   mCaption = mFieldName;
}

StringTableEntry GuiInspectorDynamicField::rowName()
{
   return mFieldName;
}

const char* GuiInspectorDynamicField::readValue()
{
   // An object has no dictionary until it gets its first dynamic field.
   if (!mTarget || !*mFieldName || !mTarget->getFieldDictionary())
      return "";
   // The text belongs to the dictionary's entry; copy it before changing the field.
   const char* value = mTarget->getFieldDictionary()->getFieldValue(mFieldName);
   return value ? value : "";
}

void GuiInspectorDynamicField::applyValue(const char* text)
{
   if (!mTarget || !*mFieldName)
      return;
   char value[ValueBufferSize];
   // The value is taken from the edit control; `text` is just put back on display at the end, so
   // the box keeps its escapes as typed.
   const char* edited = mEdit ? mEdit->getValue() : nullptr;
   Str::copyN(value, edited ? edited : "", sizeof(value) - 1);
   value[sizeof(value) - 1] = 0;
   // Works in place, which is why the text was copied into a local buffer first.
   Con::collapseEscape(value);
   // Through the object, which makes its dictionary on the first field; an empty text removes it.
   mTarget->setDataField(mFieldName, nullptr, value);
   showValue(text);
}

bool GuiInspectorDynamicField::onAdd()
{
   // The parent's `onAdd` makes the value editor and fails without a target, so the target can be
   // used below without another test.
   if (!Parent::onAdd())
      return false;
   GuiTextEditCtrl* rename = new GuiTextEditCtrl;
   Inspector::setProfileByName(rename, "GuiInspectorTextEditProfile");
   char name[256];
   // The field name is part of this name, which sets the rename boxes of one target apart.
   std::snprintf(name, sizeof(name), "IE_%s_%d_%s_Rename", rename->getClassName(), S32(mTarget->getId()), mFieldName);
   if (!rename->registerObjectWithName(name))
   {
      delete rename;
      return false;
   }
   char command[256];
   // For row 2001 and box 2003 the script reads: if( 2003.getText() !$= "" )
   // 2001.renameField(2003.getText()); so a box left empty does not ask for a rename.
   std::snprintf(command, sizeof(command), "if( %u.getText() !$= \"\" ) %u.renameField(%u.getText());", rename->getId(),
                 getId(), rename->getId());
   rename->setDataField(Inspector::intern("AltCommand"), nullptr, command);
   rename->setDataField(Inspector::intern("Validate"), nullptr, command);
   rename->setText(mFieldName);
   mRenameBox = rename;
   addObject(rename);

   GuiBitmapButtonCtrl* button = new GuiBitmapButtonCtrl;
   button->setDataField(Inspector::intern("Bitmap"), nullptr, "common/ui/inspector_delete");
   button->setText("X");
   if (!button->registerObject())
   {
      delete button;
      return false;
   }
   // Emptying the field removes it; inspecting the target again rebuilds the rows.
   GuiInspector* inspector = mParentGroup ? mParentGroup->getInspector() : nullptr;
   const U32 inspectorId = inspector ? inspector->getId() : 0;
   // For field "speed" of object 1234 in inspector 1100 this gives: 1234.speed =
   // "";1100.inspect(1234); The object is already the sheet's target, so the second part takes the
   // refresh path and ends in `fillRows`.
   const std::string deleteCommand = std::to_string(mTarget->getId()) + "." + mFieldName + " = \"\";" +
                                     std::to_string(inspectorId) + ".inspect(" + std::to_string(mTarget->getId()) +
                                     ");";
   button->setDataField(Inspector::intern("Command"), nullptr, deleteCommand.c_str());
   mDeleteButton = button;
   addObject(button);
   // The parent's `onAdd` placed the value editor before the box and the button existed, so the
   // layout runs once more.
   placeEditor();
   return true;
}

void GuiInspectorDynamicField::placeEditor()
{
   Parent::placeEditor();
   const S32 x = getPosition().x, height = getExtent().y;
   // In a row at x 0, 20 high with its divider at 70, the button takes 16 by 16 at (0, 2) and the
   // box the 54 pixels from 16 to the divider. Both are tested because the base class calls this
   // before they are made.
   if (mRenameBox)
      mRenameBox->resize(Point2I(x + 16, 0), Point2I(divider() - 16, height));
   if (mDeleteButton)
      mDeleteButton->resize(Point2I(x, 2), Point2I(16, height - 4));
}

S32 GuiInspectorDynamicField::captionRoom()
{
   // The name shows in the rename box, right of the delete button.
   const S32 width = Inspector::textWidth(mRenameBox ? mRenameBox->getControlProfile() : mProfile, mFieldName);
   // A name 80 wide asks for 108: the button's 16, the name, and 12 of spare room.
   return width > 0 ? 16 + width + 12 : 0;
}

void GuiInspectorDynamicField::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile)
      renderBoxes(offset);
   // Goes past the base row's `onRender`, which would draw the caption as well; the name already
   // shows in the rename box.
   GuiControl::onRender(offset, updateRect);
}

void GuiInspectorDynamicField::renameField(const char* newName)
{
   if (!mTarget || !*mFieldName || !mParentGroup || !mEdit)
   {
      Con::warnf("GuiInspectorDynamicField::renameField - No target object or dynamic field data found!");
      return;
   }
   if (!newName || !*newName)
   {
      Con::warnf("GuiInspectorDynamicField::renameField - Invalid field name specified!");
      return;
   }
   // A change of case alone counts as the same name and is ignored.
   if (!Str::compareNoCase(newName, mFieldName))
      return;
   GuiInspectorDynamicGroup* group = dynamic_cast<GuiInspectorDynamicGroup*>(mParentGroup.get());
   if (!group)
   {
      Con::warnf("GuiInspectorDynamicField::renameField - Unable to locate GuiInspectorDynamicGroup parent!");
      return;
   }
   const StringTableEntry newField = Inspector::intern(newName);
   // A copy: the text read belongs to the old field's entry.
   const std::string value = readValue();
   // The new field is written and found before the old one is removed, so a name the object does
   // not accept leaves the old field and its value as they were.
   mTarget->setDataField(newField, nullptr, value.c_str());
   if (!group->dictionaryEntry(newField))
   {
      Con::warnf("GuiInspectorDynamicField::renameField - Unable to find new field!");
      return;
   }
   mTarget->setDataField(mFieldName, nullptr, "");
   // From here on the value box assigns the field directly under its new name, as in 1234.speed =
   // 2002.getText(); without passing through `apply`.
   const std::string command =
      std::to_string(mTarget->getId()) + "." + newField + " = " + std::to_string(mEdit->getId()) + ".getText();";
   mEdit->setDataField(Inspector::intern("AltCommand"), nullptr, command.c_str());
   mEdit->setDataField(Inspector::intern("Validate"), nullptr, command.c_str());
   // Changed after the old field's removal, which still needs the old name.
   mFieldName = newField;
   mCaption = newField;
   // The new name may be wider or narrower than the old one, which can move the dividers of the
   // whole sheet.
   if (GuiInspector* inspector = group->getInspector())
      inspector->fitCaptions();
}

ConsoleMethod(GuiInspectorDynamicField, renameField, void, 3, 3, "field.renameField(newDynamicFieldName);")
{
   object->renameField(argv[2]);
}

//--- the group --------------------------------------------------------------------------------------

S32 GuiInspectorDynamicGroup::openHeight()
{
   // Even an empty group keeps a strip below its title bar, since "Add Field" is drawn and pressed
   // there.
   if (!mStack || mFields.empty())
      return mHeaderHeight + EmptyStripHeight;
   return mStack->getExtent().y + mHeaderHeight + 1;
}

SimFieldDictionary::Entry* GuiInspectorDynamicGroup::dictionaryEntry(const char* name)
{
   if (!mTarget || !mTarget->getFieldDictionary() || !name)
      return nullptr;
   // The search ignores case. The entry found stays the dictionary's property.
   for (SimFieldDictionaryIterator it(mTarget->getFieldDictionary()); *it; ++it)
      if (!Str::compareNoCase((*it)->slotName, name))
         return *it;
   return nullptr;
}

GuiInspectorDynamicField* GuiInspectorDynamicGroup::rowForField(const char* name)
{
   // The cast drops null pointers and rows of other classes in one test.
   for (const SimObjectPtr<GuiInspectorField>& row : mFields)
      if (GuiInspectorDynamicField* field = dynamic_cast<GuiInspectorDynamicField*>(row.get());
          field && !Str::compareNoCase(field->rowName(), name))
         return field;
   return nullptr;
}

bool GuiInspectorDynamicGroup::fillRows()
{
   if (!mTarget || !mStack)
      return false;
   // The old rows are moved out, so `adoptRow` fills an empty list and lookups meet new rows
   // alone.
   std::vector<SimObjectPtr<GuiInspectorField>> rows;
   rows.swap(mFields);
   // The new rows' buttons look for the same state images in the same folders: one reading of
   // them serves all.
   const TextureManager::SharedFolderLook look;
   // The old rows' delete buttons hold their images; held over the rebuild, the new rows' buttons
   // find them loaded instead of reading and uploading the files again.
   std::array<TextureHandle, 4> images;
   for (SimObjectPtr<GuiInspectorField>& row : rows)
      if (GuiInspectorDynamicField* field = dynamic_cast<GuiInspectorDynamicField*>(row.get()))
         if (field->getDeleteButton())
         {
            // Copies the handles, which hold the images on their own once the old buttons are
            // gone. One button is enough.
            images = field->getDeleteButton()->stateTextures();
            break;
         }
   // A row's delete button rebuilds the group from its own command: the old rows are hidden now (the
   // stack leaves them out) and deleted once the event that pressed the button has returned.
   for (SimObjectPtr<GuiInspectorField>& row : rows)
      if (row && row->isProperlyAdded() && !row->isRemoved())
      {
         row->setVisible(false);
         Sim::postEvent(row.get(), new DeleteRowEvent, Sim::getCurrentTime());
      }
   if (SimFieldDictionary* dictionary = mTarget->getFieldDictionary())
   {
      // The names first: making a row runs scripts that may change the dictionary.
      std::vector<StringTableEntry> names;
      for (SimFieldDictionaryIterator it(dictionary); *it; ++it)
         names.push_back((*it)->slotName);
      // Names are interned and outlive their entries; the target is tested for each, since an
      // earlier row's scripts may have deleted it.
      for (StringTableEntry name : names)
         if (mTarget)
            adoptRow(new GuiInspectorDynamicField(this, mTarget, name));
   }
   // A slide still running toward the open height of the rows just replaced would end at their
   // height: the group takes the new rows' open height at once.
   if (mAnimating && mAnimateTarget != mHeaderHeight)
   {
      mAnimating = false;
      mExpanded = true;
   }
   // The height comes from the stack, so the old rows must already be hidden here, or they would
   // be counted with the new ones.
   if (mExpanded && getExtent().y != openHeight())
      setHeight(openHeight());
   setUpdate();
   return true;
}

void GuiInspectorDynamicGroup::addDynamicField()
{
   if (!mTarget || !mStack)
   {
      Con::warnf("GuiInspectorDynamicGroup::addDynamicField - no target SimObject to add a dynamic field to.");
      return;
   }
   const StringTableEntry name = Inspector::intern(NewFieldName);
   // The starting value must not be empty, because an empty one would remove the field instead of
   // making it.
   mTarget->setDataField(name, nullptr, "Default Value");
   // Looks the field up again, since `setDataField` gives no result here to tell whether it was
   // made.
   if (!dictionaryEntry(name))
   {
      Con::warnf("GuiInspectorDynamicGroup::addDynamicField - Unable to locate new dynamic field");
      return;
   }
   if (rowForField(name))
   {
      Con::warnf("GuiInspectorDynamicGroup::addDynamicField - Dynamic Field already exists with name (%s)", name);
      return;
   }
   if (adoptRow(new GuiInspectorDynamicField(this, mTarget, name)))
   {
      if (GuiInspector* inspector = getInspector())
         inspector->fitCaptions();
      // Comes after the row was stacked, so the open height includes it: one row 20 high under a
      // title bar of 18 makes 39.
      slideTo(openHeight());
   }
}

void GuiInspectorDynamicGroup::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (!mExpanded || !mProfile || mProfile->mFont.isNull())
      return;
   const S32 fontHeight = mProfile->mFont->getHeight();
   // The text is turned to run down the left margin, and its height extends left from the starting
   // point. With a margin of 18 and a font 14 high it starts at x 16, which centres it with 2
   // pixels on either side.
   const Point2I at(offset.x + S32(std::floor((mLeftMargin - fontHeight) * 0.5)) + fontHeight,
                    offset.y + mHeaderHeight + 4);
   const RectI saved = dgl::getClipRect();
   RectI clip = updateRect;
   // Returning here is harmless to later drawing: neither clip nor modulation has been changed
   // yet.
   if (!clip.intersect(saved))
      return;
   ColorI modulation;
   dgl::getBitmapModulation(modulation);
   dgl::setClipRect(clip);
   dgl::setBitmapModulation(ColorF::fromColorI(mProfile->mFontColor));
   dgl::drawText(mProfile->mFont, at, reinterpret_cast<const UTF8*>("Add Field"), mProfile->mFontColors, 9, -90.0f);
   dgl::setBitmapModulation(ColorF::fromColorI(modulation));
   dgl::setClipRect(saved);
}

void GuiInspectorDynamicGroup::onMouseDown(const GuiEvent& event)
{
   // The base class handles the title bar. The area tested below starts 4 under it, so one press
   // cannot both slide the group and add a field.
   Parent::onMouseDown(event);
   if (!mProfile || mProfile->mFont.isNull())
      return;
   const Point2I local = globalToLocalCoord(event.mousePoint);
   // The same centring as in `onRender`: a margin of 18 and a font 14 high make the pressed strip
   // run from x 2 up to 20. Change the two together.
   const S32 t = S32(std::floor((mLeftMargin - mProfile->mFont->getHeight()) * 0.5));
   if (local.x >= t && local.x < t + mLeftMargin && local.y >= mHeaderHeight + 4 &&
       local.y < mHeaderHeight + 4 + getExtent().y)
      addDynamicField();
}

ConsoleMethod(GuiInspectorDynamicGroup, addDynamicField, void, 2, 2, "obj.addDynamicField();")
{
   object->addDynamicField();
}
