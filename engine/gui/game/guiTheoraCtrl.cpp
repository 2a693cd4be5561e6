// The video control.
#include "gui/game/guiTheoraCtrl.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"

// Plays a video inside a GUI control by steering one TheoraTexture member and drawing its texture.
// Waking opens and starts the file named in the field unless the player is still ready; a render
// with a playing video passes the control's size on, uploads the newest frame and draws it.
// Sleeping stops the player when stopOnSleep is set. Scripts read the outcome from mDone: setFile
// clears it, while stop and a render that finds the player ready but no longer playing set it.
IMPLEMENT_CONOBJECT(GuiTheoraCtrl);

GuiTheoraCtrl::GuiTheoraCtrl() : mFileName(gStringTable->insert(""))
{
}

GuiTheoraCtrl::~GuiTheoraCtrl() = default;

void GuiTheoraCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Playback");
   addField("theoraFile", TypeFilename, Offset(mFileName, GuiTheoraCtrl));
   addField("stopOnSleep", TypeBool, Offset(mStopOnSleep, GuiTheoraCtrl));
   addField("done", TypeBool, Offset(mDone, GuiTheoraCtrl));
   addField("backgroundColor", TypeColorI, Offset(mBackgroundColor, GuiTheoraCtrl));
   endGroup("Playback");
}

void GuiTheoraCtrl::setFile(const char* fileName)
{
   mDone = false;
   if (!fileName || !*fileName)
      return;
   // The first frames already at the size they are drawn.
   mPlayer.setDisplaySize(getExtent().x, getExtent().y);
   mPlayer.setFile(fileName, true, false, nullptr);
}

void GuiTheoraCtrl::stop()
{
   mPlayer.stopThread();
   mDone = true;
}

bool GuiTheoraCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // A player that is still ready keeps its opened file, so a control that slept without
   // stopOnSleep goes on where the video is instead of starting it again.
   if (!mPlayer.isReady())
      setFile(mFileName);
   return true;
}

void GuiTheoraCtrl::onSleep()
{
   Parent::onSleep();
   if (mStopOnSleep)
      stop();
}

void GuiTheoraCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // setFile returns early on an empty name, so this stop is what ends the old video when the
   // field was cleared.
   stop();
   setFile(mFileName);
}

void GuiTheoraCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI rect(offset, getExtent());
   if (mPlayer.isReady() && mPlayer.isPlaying() && mPlayer.getTexture())
   {
      mPlayer.setDisplaySize(rect.extent.x, rect.extent.y);
      mPlayer.refresh();
      dgl::clearBitmapModulation();
      // Frames come at the control's size: copied, not textured, where the driver can.
      dgl::drawOpaqueBitmapStretch(mPlayer.getTexture(), rect);
   }
   else
   {
      // Ready without its thread: the video ended or was stopped.
      if (mPlayer.isReady() && !mPlayer.isPlaying())
         mDone = true;
      dgl::drawRectFill(rect, mBackgroundColor);
   }
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiTheoraCtrl, setFile, void, 3, 3, "(string filename) Set an Ogg Theora file to play.")
{
   object->setFile(argv[2]);
}

ConsoleMethod(GuiTheoraCtrl, stop, void, 2, 2, "() Stop playback.")
{
   object->stop();
}

ConsoleMethod(GuiTheoraCtrl, getCurrentTime, F32, 2, 2, "() Return the time elapsed in playback, in seconds.")
{
   return object->getPlayer().getTime();
}
