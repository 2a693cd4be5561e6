// The game's 3D view: the world from the control object's camera with the screen filters over it,
// and the container control that lets the mouse fall through to what lies below.
#pragma once

#include "gui/core/guiTSControl.h"

class GameTSCtrl : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   DECLARE_CONOBJECT(GameTSCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   /// Mouse moves over the view go no further.
   void onMouseMove(const GuiEvent& event) override {}
   bool queryCamera(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;
};

/// A plain container that never takes the mouse: HUD pieces laid over the game view.
class GuiNoMouseCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DECLARE_CONOBJECT(GuiNoMouseCtrl);
   bool pointInControl(const Point2I&) override { return false; }
};
