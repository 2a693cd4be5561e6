// The tick control's class record and its script switch for ticking.
#include "gui/utility/guiTickCtrl.h"

#include "console/core/console.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiTickCtrl);

ConsoleMethod(GuiTickCtrl, setProcessTicks, void, 2, 3,
              "( [tick = true] ) - This will set this object to either be processing ticks or not")
{
   object->setProcessTicks(argc == 3 ? Str::toBool(argv[2]) : true);
}
