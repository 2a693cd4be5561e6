// The game view and the mouse-transparent container.
#include "game/gameTSCtrl.h"

#include "dgl/dgl.h"
#include "game/debugView.h"
#include "game/gameConnection.h"
#include "game/gameFunctions.h"

IMPLEMENT_CONOBJECT(GameTSCtrl);
IMPLEMENT_CONOBJECT(GuiNoMouseCtrl);

void GameTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // A full white-out, flash or black-out covers the world: it is not drawn at all.
   GameConnection* conn = GameConnection::getConnectionToServer();
   bool rendered = false;
   if (conn && conn->getWhiteOut() < 1.0f && conn->getDamageFlash() < 1.0f && conn->getBlackOut() < 1.0f)
   {
      Parent::onRender(offset, updateRect);
      rendered = true;
   }
   dgl::setViewport(updateRect);
   CameraQuery query = mLastCameraQuery;
   if (GameProcessCameraQuery(&query))
      GameRenderFilters(query);
   if (rendered && !mApplyFilterToChildren)
      renderChildControls(offset, updateRect);
}

bool GameTSCtrl::queryCamera(CameraQuery* query)
{
   GameUpdateCameraFov();
   return GameProcessCameraQuery(query);
}

void GameTSCtrl::renderWorld(const RectI& updateRect)
{
   GameRenderWorld();
   DebugView::renderAllSegments();
   dgl::setClipRect(updateRect);
}
