// The editors' 3D view: camera, frame order, mission-area walls, mouse rays and script drawing.
#include "editor/editTSCtrl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "game/missionArea.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControlProfile.h"
#include "math/quaternionF.h"
#include "math/sphere.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

// Remembers the camera of the last successful queryCamera in statics shared by all views, and uses
// it for mouse rays and for ordering sphere triangles. Mouse events are copied into
// mLastMouseRayEvent, given a ray from that camera and passed to the matching 3D handler. A frame
// draws the client scene, then the mission-area walls, then gives the objects in MissionGroup
// their onEditorRender callbacks, and last calls renderScene. The script drawing methods need
// mConsoleRendering, which is set just around the callbacks; without it they return zero counts.
// Their colours come from the declared fields.
IMPLEMENT_CONOBJECT(EditTSCtrl);

MatrixF EditTSCtrl::smCameraMatrix(true);
Point3F EditTSCtrl::smCameraPosition(0.0f, 0.0f, 0.0f);
F32 EditTSCtrl::smVisibleDistance = 2100.0f;
// Until queryCamera first succeeds the position above is only the origin, so getCameraPosition
// checks this before handing it out.
bool EditTSCtrl::smHaveCamera = false;

namespace
{
   std::unique_ptr<Sphere> gSphere;

   constexpr S32 RightButton = KEY_BUTTON1;

   void blendOn()
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }

   void colour(const ColorI& c)
   {
      glColor4ub(c.red, c.green, c.blue, c.alpha);
   }

   Point3F readPoint(const char* text)
   {
      // Starting from zero, a component the text leaves out stays 0: "5 6" gives (5, 6, 0).
      Point3F p(0.0f, 0.0f, 0.0f);
      Str::scan(text, "%g %g %g", &p.x, &p.y, &p.z);
      return p;
   }
}

EditTSCtrl::EditTSCtrl() = default;

void EditTSCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Mission Area");
   addField("renderMissionArea", TypeBool, Offset(mRenderMissionArea, EditTSCtrl));
   addField("missionAreaFillColor", TypeColorI, Offset(mMissionAreaFillColor, EditTSCtrl));
   addField("missionAreaFrameColor", TypeColorI, Offset(mMissionAreaFrameColor, EditTSCtrl));
   endGroup("Mission Area");
   addGroup("Misc");
   addField("consoleFrameColor", TypeColorI, Offset(mConsoleFrameColor, EditTSCtrl));
   addField("consoleFillColor", TypeColorI, Offset(mConsoleFillColor, EditTSCtrl));
   addField("consoleSphereLevel", TypeS32, Offset(mConsoleSphereLevel, EditTSCtrl));
   addField("consoleCircleSegments", TypeS32, Offset(mConsoleCircleSegments, EditTSCtrl));
   addField("consoleLineWidth", TypeS32, Offset(mConsoleLineWidth, EditTSCtrl));
   endGroup("Misc");
}

void EditTSCtrl::registerClassGlobals()
{
   // Bound by address, so a value set from the script reaches the far plane at the next
   // queryCamera.
   Con::addVariable("pref::Editor::visibleDistance", TypeF32, &smVisibleDistance);
}

bool EditTSCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   setModStaticFields(true);
   return true;
}

bool EditTSCtrl::getCameraPosition(Point3F* position)
{
   if (!smHaveCamera)
      return false;
   *position = smCameraPosition;
   return true;
}

void EditTSCtrl::releaseSphere()
{
   gSphere.reset();
}

//------------------------------------------------------------------------------
// Mouse

void EditTSCtrl::makeMouseRayEvent(GuiMouseRayEvent& out, const GuiEvent& event) const
{
   static_cast<GuiEvent&>(out) = event;
   Point3F world(0.0f, 0.0f, 0.0f);
   // Depth 1 is the far end of the depth range, so the point lies far along the line of sight
   // through the pixel, and subtracting the camera position gives the ray's direction.
   unproject(Point3F(F32(event.mousePoint.x), F32(event.mousePoint.y), 1.0f), &world);
   out.vec = world - smCameraPosition;
   out.vec.normalizeSafe();
   out.pos = smCameraPosition;
}

void EditTSCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent)
{
   makeMouseRayEvent(mLastMouseRayEvent, lastEvent);
   getCursor3D(cursor, showCursor, mLastMouseRayEvent);
}

void EditTSCtrl::getCursor3D(GuiCursor*& cursor, bool& showCursor, const GuiMouseRayEvent&)
{
   cursor = nullptr;
   showCursor = true;
}

// Each handler refreshes the stored ray and then calls its namesake with 3D pasted on.
// onRightMouseDown is written out below because it also takes the mouse lock.
#define EDIT_TS_FORWARD(name)                       \
   void EditTSCtrl::name(const GuiEvent& event)     \
   {                                                \
      makeMouseRayEvent(mLastMouseRayEvent, event); \
      name##3D(mLastMouseRayEvent);                 \
   }
EDIT_TS_FORWARD(onMouseUp)
EDIT_TS_FORWARD(onMouseDown)
EDIT_TS_FORWARD(onMouseMove)
EDIT_TS_FORWARD(onMouseDragged)
EDIT_TS_FORWARD(onMouseEnter)
EDIT_TS_FORWARD(onMouseLeave)
EDIT_TS_FORWARD(onRightMouseUp)
EDIT_TS_FORWARD(onRightMouseDragged)
#undef EDIT_TS_FORWARD

void EditTSCtrl::onRightMouseDown(const GuiEvent& event)
{
   makeMouseRayEvent(mLastMouseRayEvent, event);
   // Runs before mRightMouseLock is tested, so a handler that changes the flag decides whether
   // this same press locks.
   onRightMouseDown3D(mLastMouseRayEvent);
   // The lock holds until the right button's release reaches onInputEvent.
   if (mRightMouseLock && mProfile && mProfile->mCanKeyFocus)
   {
      Platform::setMouseLock(true);
      if (GuiCanvas* canvas = getRoot())
         canvas->setCursorON(false);
      setFirstResponder();
   }
}

bool EditTSCtrl::onInputEvent(const InputEvent& event)
{
   if (mRightMouseLock && event.deviceType == MouseDeviceType && event.objInst == RightButton &&
       event.action == InputActionBreak)
   {
      Platform::setMouseLock(false);
      if (GuiCanvas* canvas = getRoot())
         canvas->setCursorON(true);
   }
   return false;
}

//------------------------------------------------------------------------------
// Camera and frame

bool EditTSCtrl::queryCamera(CameraQuery* query)
{
   // On either failure below the shared camera keeps its last values, so mouse rays still start
   // from the last known view.
   GameConnection* connection = GameConnection::getConnectionToServer();
   if (!connection)
      return false;
   if (!connection->getControlCameraTransform(0.032f, &query->cameraMatrix))
      return false;
   query->nearPlane = 0.1f;
   query->farPlane = farPlaneFor(smVisibleDistance);
   query->fov = 1.57075f;
   query->ortho = false;
   smCameraMatrix = query->cameraMatrix;
   smCameraPosition = smCameraMatrix.getColumn(3);
   smHaveCamera = true;
   return true;
}

void EditTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   updateGuiInfo();
   Parent::onRender(offset, updateRect);
   if (!mApplyFilterToChildren)
      renderChildControls(offset, updateRect);
}

void EditTSCtrl::renderWorld(const RectI& updateRect)
{
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glClear(GL_DEPTH_BUFFER_BIT);
   glDisable(GL_CULL_FACE);
   // Both matrices are saved because the scene and renderScene may replace them; the pops at the
   // end mirror this order and leave modelview current.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();

   dgl::setDefaultGLState();
   if (gClientSceneGraph)
      gClientSceneGraph->renderScene(0xFFFFFFFF);

   if (mRenderMissionArea)
      renderMissionArea();
   // Turned off so that renderScene starts without depth testing whether or not a MissionGroup
   // exists; the callback pass turns it on for itself.
   glDisable(GL_DEPTH_TEST);

   if (SimSet* missionGroup = dynamic_cast<SimSet*>(Sim::findObject("MissionGroup")))
   {
      mConsoleRendering = true;
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      // The callbacks get this control's id, so that a script can call the drawing methods on it.
      // The largest 32-bit id has 10 digits, so 16 characters are enough.
      char id[16];
      Str::format(id, sizeof(id), "%u", getId());
      // Callbacks may delete objects: collect ids first, then look each one up again.
      Vector<SimObjectId> ids;
      for (SimSetIterator it(missionGroup); *it; ++it)
         ids.push_back((*it)->getId());
      for (SimObjectId objectId : ids)
         if (SimObject* object = Sim::findObjectById(objectId))
            Con::executef(object, "onEditorRender", id, object->isSelected() ? "true" : "false",
                          object->isExpanded() ? "true" : "false");
      glDisable(GL_DEPTH_TEST);
      mConsoleRendering = false;
   }

   renderScene(updateRect);

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dgl::setClipRect(updateRect);
}

void EditTSCtrl::renderMissionArea()
{
   MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
   TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   if (!area || !terrain || !terrain->getFile())
   {
      // Turned off rather than skipped, so the lookups are not repeated every frame; the field
      // must be set again once the area and terrain exist.
      mRenderMissionArea = false;
      return;
   }
   // The square at the BlockShift level covers the whole terrain block, so its maxHeight is the
   // highest point of all.
   const GridSquare* root = terrain->findSquare(TerrainFile::BlockShift, 0, 0);
   // Stored heights count in steps of 1/32, and the walls rise 10 above the peak: 3200 gives 100 +
   // 10 = 110.
   const F32 h = F32(root->maxHeight) * 0.03125f + 10.0f;
   const RectI& rect = area->getArea();
   const Point2F min(F32(rect.point.x), F32(rect.point.y));
   // Opposite walls list their corners in the same direction, so culling would drop one of each
   // pair.
   glDisable(GL_CULL_FACE);
   blendOn();
   renderWalls(min, min + Point2F(F32(rect.extent.x), F32(rect.extent.y)), h, mMissionAreaFrameColor,
               mMissionAreaFillColor);
   glDisable(GL_BLEND);
}

void EditTSCtrl::renderWalls(const Point2F& min, const Point2F& max, F32 top, const ColorI& frame, const ColorI& fill)
{
   const F32 x0 = min.x, y0 = min.y, x1 = max.x, y1 = max.y, h = top;
   // Each wall's corners go round its edge, so the same list serves as a line loop and as a quad.
   // The walls start at height 0, not at the ground.
   const Point3F walls[4][4] = {
      { { x0, y0, 0 }, { x1, y0, 0 }, { x1, y0, h }, { x0, y0, h } },
      { { x0, y1, 0 }, { x1, y1, 0 }, { x1, y1, h }, { x0, y1, h } },
      { { x0, y0, 0 }, { x0, y1, 0 }, { x0, y1, h }, { x0, y0, h } },
      { { x1, y0, 0 }, { x1, y1, 0 }, { x1, y1, h }, { x1, y0, h } },
   };
   colour(frame);
   for (const auto& wall : walls)
   {
      glBegin(GL_LINE_LOOP);
      for (const Point3F& v : wall)
         glVertex3f(v.x, v.y, v.z);
      glEnd();
   }
   colour(fill);
   glBegin(GL_QUADS);
   for (const auto& wall : walls)
      for (const Point3F& v : wall)
         glVertex3f(v.x, v.y, v.z);
   glEnd();
}

//------------------------------------------------------------------------------
// Script drawing

bool EditTSCtrl::circlePoints(const Point3F& pos, Point3F normal, F32 radius, S32 segments, Vector<Point3F>* points)
{
   points->clear();
   if (segments <= 0)
      return false;
   // A zero normal normalises to (0, 0, 1): the circle lies flat.
   normal.normalize();
   const Point3F up(0.0f, 0.0f, 1.0f);
   Point3F axis;
   mCross(normal, up, &axis);
   axis.normalizeSafe();
   // Rounding can push the dot product slightly past 1, where acos would give NaN.
   const F32 angle = std::acos(std::clamp(mDot(normal, up), -1.0f, 1.0f));
   // With the normal straight up the cross product is zero and gives no axis; at angle 0 any axis
   // will do.
   if (angle == 0.0f)
      axis = up;
   MatrixF rotation(true);
   AngAxisF(axis, angle).setMatrix(&rotation);
   // The shared angle-axis routine turns the other way round: its inverse maps z onto the normal.
   Point3F probe = up;
   rotation.mulV(probe);
   if (mDot(probe, normal) < 0.0f)
      rotation.inverse();
   // Four segments give steps of 90 degrees and points at 0, 90, 180 and 270. The first point is
   // not repeated at the end, so whoever draws them closes the ring.
   const F32 step = 2.0f * M_PI_F / F32(segments);
   for (S32 k = 0; k < segments; k++)
   {
      Point3F p(std::cos(F32(k) * step), std::sin(F32(k) * step), 0.0f);
      rotation.mulV(p);
      points->push_back(p * radius + pos);
   }
   return true;
}

// Blended triangles must go from back to front. On a sphere the angle between a triangle's normal
// and the direction to the camera gives that order without measuring distances, so the triangles
// are sorted by it once and both the frame and the fill use the result.
EditTSCtrl::DrawCount EditTSCtrl::renderSphere(const Point3F& pos, F32 radius, S32 level)
{
   DrawCount drawn;
   if (!mConsoleRendering || (mConsoleFrameColor.alpha == 0 && mConsoleFillColor.alpha == 0))
      return drawn;
   if (!gSphere)
      gSphere = std::make_unique<Sphere>(Sphere::Icosahedron);
   const Sphere::Mesh* mesh = gSphere->getMesh(U32(level));

   blendOn();
   Point3F eye = smCameraPosition - pos;
   eye.normalizeSafe();
   struct Key
   {
      U32 index;
      F32 key;
   };
   Vector<Key> order;
   order.reserve(mesh->numTriangles);
   for (U32 i = 0; i < mesh->numTriangles; i++)
   {
      Point3F n = mesh->triangles[i].normal;
      order.push_back({ i, mDot(eye, n) });
   }
   // Ascending: a triangle facing away has a key near -1 and goes first, one facing the camera has
   // a key near 1 and goes last.
   std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
   auto emit = [&]()
   {
      glBegin(GL_TRIANGLES);
      for (const Key& k : order)
      {
         const Sphere::Triangle& t = mesh->triangles[k.index];
         for (const Point3F* v : { &t.c2, &t.c1, &t.c0 })
         {
            const Point3F p = pos + *v * radius;
            glVertex3f(p.x, p.y, p.z);
         }
      }
      glEnd();
   };
   if (mConsoleFrameColor.alpha)
   {
      colour(mConsoleFrameColor);
      // Line mode turns the same triangles into outlines. It must go back to fill afterwards, or
      // the fill pass and later drawing would come out as lines too.
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glLineWidth(F32(mConsoleLineWidth));
      emit();
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glLineWidth(1.0f);
      drawn.outlines = mesh->numTriangles;
   }
   if (mConsoleFillColor.alpha)
   {
      colour(mConsoleFillColor);
      emit();
      drawn.triangles = mesh->numTriangles;
   }
   glDisable(GL_BLEND);
   return drawn;
}

// The frame is one closed loop and counts as one outline; the fill is a fan around pos with one
// triangle per segment. A segment count of 0 or less draws nothing.
EditTSCtrl::DrawCount EditTSCtrl::renderCircle(const Point3F& pos, const Point3F& normal, F32 radius, S32 segments)
{
   DrawCount drawn;
   if (!mConsoleRendering || (mConsoleFrameColor.alpha == 0 && mConsoleFillColor.alpha == 0))
      return drawn;
   Vector<Point3F> points;
   if (!circlePoints(pos, normal, radius, segments, &points))
      return drawn;
   blendOn();
   if (mConsoleFrameColor.alpha)
   {
      colour(mConsoleFrameColor);
      glLineWidth(F32(mConsoleLineWidth));
      glBegin(GL_LINE_LOOP);
      for (const Point3F& p : points)
         glVertex3f(p.x, p.y, p.z);
      glEnd();
      glLineWidth(1.0f);
      drawn.outlines = 1;
   }
   if (mConsoleFillColor.alpha)
   {
      colour(mConsoleFillColor);
      glBegin(GL_TRIANGLES);
      for (U32 k = 0; k < points.size(); k++)
      {
         const Point3F& a = points[k];
         // The remainder joins the last point to the first: with 8 points, k = 7 pairs with 0.
         const Point3F& b = points[(k + 1) % points.size()];
         glVertex3f(a.x, a.y, a.z);
         glVertex3f(b.x, b.y, b.z);
         glVertex3f(pos.x, pos.y, pos.z);
      }
      glEnd();
      drawn.triangles = points.size();
   }
   glDisable(GL_BLEND);
   return drawn;
}

// Frame and fill are drawn separately, each left out when its own alpha is 0, so the counts tell
// which were drawn.
EditTSCtrl::DrawCount EditTSCtrl::renderTriangle(const Point3F& a, const Point3F& b, const Point3F& c)
{
   DrawCount drawn;
   if (!mConsoleRendering || (mConsoleFrameColor.alpha == 0 && mConsoleFillColor.alpha == 0))
      return drawn;
   blendOn();
   if (mConsoleFrameColor.alpha)
   {
      colour(mConsoleFrameColor);
      glLineWidth(F32(mConsoleLineWidth));
      glBegin(GL_LINE_LOOP);
      glVertex3f(a.x, a.y, a.z);
      glVertex3f(b.x, b.y, b.z);
      glVertex3f(c.x, c.y, c.z);
      glEnd();
      glLineWidth(1.0f);
      drawn.outlines = 1;
   }
   if (mConsoleFillColor.alpha)
   {
      colour(mConsoleFillColor);
      glBegin(GL_TRIANGLES);
      glVertex3f(a.x, a.y, a.z);
      glVertex3f(b.x, b.y, b.z);
      glVertex3f(c.x, c.y, c.z);
      glEnd();
      drawn.triangles = 1;
   }
   glDisable(GL_BLEND);
   return drawn;
}

// A line has no fill, so the frame colour's alpha alone decides whether it is drawn; the width
// comes from the argument, not from the consoleLineWidth field.
EditTSCtrl::DrawCount EditTSCtrl::renderLine(const Point3F& start, const Point3F& end, S32 width)
{
   DrawCount drawn;
   if (!mConsoleRendering || mConsoleFrameColor.alpha == 0)
      return drawn;
   blendOn();
   colour(mConsoleFrameColor);
   glLineWidth(F32(width));
   glBegin(GL_LINES);
   glVertex3f(start.x, start.y, start.z);
   glVertex3f(end.x, end.y, end.z);
   glEnd();
   glLineWidth(1.0f);
   glDisable(GL_BLEND);
   drawn.outlines = 1;
   return drawn;
}

ConsoleMethod(EditTSCtrl, renderSphere, void, 4, 5, "(Point3F pos, float radius, int subdivisions=NULL)")
{
   // argv[2] is the first script argument, so argc is 4 when the level is left out and the
   // control's own sphere level stands in.
   const S32 level = argc > 4 ? Str::toInt(argv[4]) : object->getConsoleSphereLevel();
   object->renderSphere(readPoint(argv[2]), F32(Str::toInt(argv[3])), level);
}

ConsoleMethod(EditTSCtrl, renderCircle, void, 5, 6, "(Point3F pos, Point3F normal, float radius, int segments=NULL)")
{
   const S32 segments = argc > 5 ? Str::toInt(argv[5]) : object->getConsoleCircleSegments();
   object->renderCircle(readPoint(argv[2]), readPoint(argv[3]), F32(Str::toInt(argv[4])), segments);
}

ConsoleMethod(EditTSCtrl, renderTriangle, void, 5, 5, "(Point3F a, Point3F b, Point3F c)")
{
   object->renderTriangle(readPoint(argv[2]), readPoint(argv[3]), readPoint(argv[4]));
}

ConsoleMethod(EditTSCtrl, renderLine, void, 4, 5, "(Point3F start, Point3F end, int width)")
{
   const S32 width = argc > 4 ? Str::toInt(argv[4]) : object->getConsoleLineWidth();
   object->renderLine(readPoint(argv[2]), readPoint(argv[3]), width);
}
