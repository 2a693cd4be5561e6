// The video bitmap control and its seam to a video player.
#include "gui/game/guiAviBitmapCtrl.h"

#include "console/core/consoleTypes.h"

IMPLEMENT_CONOBJECT(GuiAviBitmapCtrl);

namespace
{
   GuiVideoHooks gVideoHooks;
}

void GuiAviBitmapCtrl::setVideoHooks(const GuiVideoHooks& hooks)
{
   gVideoHooks = hooks;
}

GuiAviBitmapCtrl::GuiAviBitmapCtrl() : mDone(true)
{
}

GuiAviBitmapCtrl::~GuiAviBitmapCtrl()
{
   if (gVideoHooks.stop)
      gVideoHooks.stop(this);
}

void GuiAviBitmapCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("done", TypeBool, Offset(mDone, GuiAviBitmapCtrl));
   endGroup("Misc");
}

bool GuiAviBitmapCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (gVideoHooks.start)
      gVideoHooks.start(this);
   return true;
}

void GuiAviBitmapCtrl::onSleep()
{
   if (gVideoHooks.stop)
      gVideoHooks.stop(this);
   Parent::onSleep();
}

void GuiAviBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (gVideoHooks.render)
      gVideoHooks.render(this, RectI(offset, getExtent()));
}
