// The script methods of "GuiControl".
#include "console/core/console.h"
#include "gui/core/guiControl.h"
#include "platform/platformString.h"

namespace
{
   // Writes "x y", the form in which scripts read points. Two 32-bit numbers take at most 11
   // characters each, so 64 bytes leave ample room.
   const char* formatPoint(const Point2I& point)
   {
      char* buffer = Con::getReturnBuffer(64);
      Str::format(buffer, 64, "%d %d", point.x, point.y);
      return buffer;
   }

   /// A script's point, brought into the range the controls keep.
   Point2I pointArgument(const char* x, const char* y)
   {
      // Each coordinate is clamped separately: 100000000 becomes 67108864, the limit of 1 << 26.
      return Gui::clampPosition(Point2I(Str::toInt(x), Str::toInt(y)));
   }

   // Null both when nothing is found and when the object found is not a control.
   GuiControl* findControl(const char* nameOrId)
   {
      return dynamic_cast<GuiControl*>(Sim::findObject(nameOrId));
   }
}

ConsoleMethod(GuiControl, setCanSave, void, 3, 3, "Sets whether this control can serialize itself to the hard disk")
{
   object->setCanSave(Str::toBool(argv[2]));
}

ConsoleMethod(GuiControl, pointInControl, bool, 4, 4,
              "returns true if the point is in the control, point is in parent coords")
{
   return object->pointInControl(pointArgument(argv[2], argv[3]));
}

ConsoleMethod(GuiControl, addGuiControl, void, 3, 3, "S32 controlId")
{
   // A name or id that finds no control is ignored, and the group stays as it was.
   if (GuiControl* control = findControl(argv[2]))
      object->addObject(control);
}

ConsoleMethod(GuiControl, reorderChild, void, 4, 4,
              " (child1, child2) uses simset reorder to push child 1 after child 2 - both must already be child "
              "controls of this control")
{
   // Unlike addGuiControl, both arguments are read as numbers and looked up by id, not by name.
   GuiControl* child1 = dynamic_cast<GuiControl*>(Sim::findObjectById(SimObjectId(Str::toInt(argv[2]))));
   GuiControl* child2 = dynamic_cast<GuiControl*>(Sim::findObjectById(SimObjectId(Str::toInt(argv[3]))));
   if (child1 && child2)
      object->reOrder(child1, child2);
}

ConsoleMethod(GuiControl, getParent, S32, 2, 2, "returns the Id of the parent control")
{
   GuiControl* parent = object->getParent();
   // Scripts get 0 for a control without a parent.
   return parent ? S32(parent->getId()) : 0;
}

ConsoleMethod(GuiControl, setValue, void, 3, 3, "(string value)")
{
   object->setValue(argv[2]);
}

ConsoleMethod(GuiControl, getValue, const char*, 2, 2, "")
{
   const char* value = object->getValue();
   // The base getValue returns null; scripts get an empty string in its place.
   return value ? value : "";
}

ConsoleMethod(GuiControl, setActive, void, 3, 3, "(bool active)")
{
   object->setActive(Str::toBool(argv[2]));
}

ConsoleMethod(GuiControl, isActive, bool, 2, 2, "")
{
   return object->isActive();
}

ConsoleMethod(GuiControl, setVisible, void, 3, 3, "(bool visible)")
{
   object->setVisible(Str::toBool(argv[2]));
}

ConsoleMethod(GuiControl, makeFirstResponder, void, 3, 3, "(bool isFirst)")
{
   object->makeFirstResponder(Str::toBool(argv[2]));
}

ConsoleMethod(GuiControl, isVisible, bool, 2, 2, "")
{
   return object->isVisible();
}

ConsoleMethod(GuiControl, isAwake, bool, 2, 2, "")
{
   return object->isAwake();
}

ConsoleMethod(GuiControl, setProfile, void, 3, 3, "(GuiControlProfile p)")
{
   // An unknown profile leaves the current one in place. There is no fallback to the default
   // profile here, as there is when a profile field is set.
   if (GuiControlProfile* profile = Gui::findProfile(argv[2]))
      object->setControlProfile(profile);
}

ConsoleMethod(GuiControl, resize, void, 6, 6, "(int x, int y, int w, int h)")
{
   // The size passes through pointArgument too, which allows negatives, so a negative width or
   // height reaches resize() as given within the coordinate range.
   object->resize(pointArgument(argv[2], argv[3]), Gui::clampSignedExtent(pointArgument(argv[4], argv[5])));
}

ConsoleMethod(GuiControl, getPosition, const char*, 2, 2, "")
{
   return formatPoint(object->getPosition());
}

ConsoleMethod(GuiControl, getCenter, const char*, 2, 2, " returns center of control, as space seperated ints")
{
   const Point2I& extent = object->getExtent();
   // Halves are whole numbers: position 10 20 with extent 101 50 gives 60 45.
   return formatPoint(object->getPosition() + Point2I(extent.x / 2, extent.y / 2));
}

ConsoleMethod(GuiControl, setCenter, void, 4, 4, " sets control position, by center - coords are local not global")
{
   const Point2I& extent = object->getExtent();
   // Subtracts the same whole halves that getCenter adds: centre 60 45 with extent 101 50 asks for
   // position 10 20. This goes through the virtual setPosition(), which by default calls resize().
   object->setPosition(pointArgument(argv[2], argv[3]) - Point2I(extent.x / 2, extent.y / 2));
}

ConsoleMethod(GuiControl, getGlobalCenter, const char*, 2, 2, " returns center of control, as space seperated ints")
{
   const Point2I& extent = object->getExtent();
   // The centre is taken in the control's own coordinates, where its top-left is 0 0, and then
   // converted, so the control's position is not added here.
   return formatPoint(object->localToGlobalCoord(Point2I(extent.x / 2, extent.y / 2)));
}

ConsoleMethod(GuiControl, getGlobalPosition, const char*, 2, 2, "")
{
   return formatPoint(object->localToGlobalCoord(Point2I(0, 0)));
}

ConsoleMethod(GuiControl, setPositionGlobal, void, 4, 4, "int x,y in global screen space")
{
   // The target in the control's own coordinates is the distance it has to move. A control at
   // position 20 20 whose global corner is 100 100, sent to 130 110, gets local 30 10 and ends at
   // position 50 30.
   const Point2I local = object->globalToLocalCoord(pointArgument(argv[2], argv[3]));
   object->setPositionDirect(object->getPosition() + local);
}

ConsoleMethod(GuiControl, setPosition, void, 4, 4, "int x,y in local space")
{
   // Stores the position without resize(), so neither a repaint nor a notification follows,
   // whereas setCenter and setExtent take the resize() path.
   object->setPositionDirect(pointArgument(argv[2], argv[3]));
}

ConsoleMethod(GuiControl, getExtent, const char*, 2, 2, "Get the width and height of the control.")
{
   return formatPoint(object->getExtent());
}

ConsoleMethod(GuiControl, setExtent, void, 4, 4, " sets the width & height of the control.")
{
   // Changes the size through resize() with the present position. Negative sizes are passed on, as
   // in the resize method.
   object->setExtent(Gui::clampSignedExtent(pointArgument(argv[2], argv[3])));
}

ConsoleMethod(GuiControl, getMinExtent, const char*, 2, 2, "Get the minimum allowed size of the control.")
{
   return formatPoint(object->getMinExtent());
}

ConsoleMethod(GuiControl, setFirstResponder, void, 2, 2, "Sets this control as the first responder")
{
   object->setFirstResponder();
}
