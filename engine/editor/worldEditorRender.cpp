// The world editor's overlay: object and selection boxes, the face under the mouse, the grid plane,
// the gizmo, object icons and texts, the rubber band, the popup and path previews.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/core/console.h"
#include "console/core/namespace.h"
#include "console/objects/simSet.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gFont.h"
#include "dgl/glBinding.h"
#include "editor/worldEditor.h"
#include "game/cameraSpline.h"
#include "game/editorOverlay.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/core/guiControlProfile.h"
#include "gui/core/guiCursor.h"
#include "lighting/lightManager.h"
#include "math/quaternionF.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "sim/sceneObject.h"
#include "sim/simPath.h"

namespace
{
   // Faces as corner lists: -z, +z, -x, +x, -y, +y.
   const U32 gFaces[6][4] = { { 0, 2, 3, 1 }, { 7, 6, 4, 5 }, { 0, 1, 5, 4 },
                              { 3, 2, 6, 7 }, { 0, 4, 6, 2 }, { 3, 7, 5, 1 } };
   // The face list entry for each face index (-x, +x, -y, +y, -z, +z).
   const U32 gFaceOfIndex[6] = { 2, 3, 4, 5, 0, 1 };

   // The arrow head along +x: 12 base points at x = -0.00024, the base centre and the tip.
   const F32 gConeBase[12][2] = { { -0.11904f, 0.206008f }, { -0.00024f, 0.23784f },   { -0.206008f, 0.11904f },
                                  { -0.23784f, 0.00024f },  { -0.206008f, -0.11856f }, { -0.11904f, -0.205528f },
                                  { -0.00024f, -0.23736f }, { 0.11856f, -0.205528f },  { 0.205528f, -0.11856f },
                                  { 0.23736f, 0.00024f },   { 0.205528f, 0.11904f },   { 0.11856f, 0.206008f } };
   // The base points by increasing angle from +y towards +z, so that every triangle faces outwards.
   const U32 gConeOrder[12] = { 9, 10, 11, 1, 0, 2, 3, 4, 5, 6, 7, 8 };
   // The middle of the base ring, where the base triangles meet. The tip lies 1.44 further along
   // +x, so a head scaled by s is 1.44 * s long.
   const Point3F gConeCentre(-0.00024f, -0.00024f, 0.00024f);
   const Point3F gConeTip(1.43976f, -0.00024f, 0.00024f);

   void markColour(const ColorI& c)
   {
      glColor4ub(c.red, c.green, c.blue, c.alpha);
   }

   void markBlend()
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }

   void markVertex(const Point3F& p)
   {
      glVertex3f(p.x, p.y, p.z);
   }

   // Numbers the corners by bits: 2 picks max x, 1 max y and 4 max z, so corner 5 (4 + 1) is min
   // x, max y, max z. gFaces relies on this numbering, and renderSelectionBox repeats it for its
   // own box.
   void worldCorners(const SceneObject* obj, Point3F corners[8])
   {
      const Box3F& box = obj->getObjBox();
      const Point3F& s = obj->getScale();
      for (U32 k = 0; k < 8; k++)
      {
         // The scale goes on in object space, before the transform turns and moves the point;
         // applied afterwards it would stretch a turned box along the world axes.
         const Point3F p(((k & 2) ? box.max.x : box.min.x) * s.x, ((k & 1) ? box.max.y : box.min.y) * s.y,
                         ((k & 4) ? box.max.z : box.min.z) * s.z);
         obj->getTransform().mulP(p, &corners[k]);
      }
   }

   // Outlines six faces, so each of the twelve edges is submitted twice, once for each face it
   // borders.
   void boxLoops(const Point3F corners[8])
   {
      for (const auto& face : gFaces)
      {
         glBegin(GL_LINE_LOOP);
         for (U32 k : face)
            markVertex(corners[k]);
         glEnd();
      }
   }

   /// The whole number of grid steps in the plane; none for a negative plane.
   U32 gridLineCount(F32 planeDim, F32 step)
   {
      // A plane of 100 with steps of 30 gives 3.33 and so 3 lines. A NaN count fails the
      // comparison and also ends as 0.
      const F32 count = planeDim / step;
      // A count past U32 (an infinite plane, a step near 0) has no defined conversion to it.
      return count > 0.0f && count < 4294967296.0f ? U32(count) : 0;
   }

   /// True when the path or anything below it is selected.
   bool holdsSelection(SimObject* obj)
   {
      // Depth first, ending at the first selected object: the path itself counts, then its
      // children and whatever the sets among them hold.
      if (obj->isSelected())
         return true;
      if (SimSet* set = dynamic_cast<SimSet*>(obj))
         for (SimObject* child : *set)
            if (holdsSelection(child))
               return true;
      return false;
   }

   // Appends without clearing the list, so the recursion can share one vector; a path is listed
   // before those nested in it.
   void findPaths(SimSet* set, Vector<Path*>& out)
   {
      for (SimObject* child : *set)
      {
         if (Path* path = dynamic_cast<Path*>(child))
            out.push_back(path);
         // Tested apart from the path check, not as an else, so a path that is itself a set is
         // searched for further paths too.
         if (SimSet* inner = dynamic_cast<SimSet*>(child))
            findPaths(inner, out);
      }
   }

   // Draws while it walks, an overlay before the members of the same object, so the overlays come
   // in tree order.
   void findOverlays(SimSet* set)
   {
      for (SimObject* child : *set)
      {
         if (EditorOverlayObject* overlay = dynamic_cast<EditorOverlayObject*>(child))
            overlay->renderEditorOverlay();
         if (SimSet* inner = dynamic_cast<SimSet*>(child))
            findOverlays(inner);
      }
   }
}

// Outlines one object's scaled and turned box. It also serves as the drawing callback that
// renderScene passes to drawRelightFilterObjects. It ends with setDefaultGLState rather than
// undoing its own switches, so a caller cannot count on its own GL state surviving the call.
void WorldEditor::renderObjectBox(SceneObject* obj, const ColorI& color)
{
   glDisable(GL_CULL_FACE);
   markColour(color);
   Point3F corners[8];
   worldCorners(obj, corners);
   markBlend();
   boxLoops(corners);
   dgl::setDefaultGLState();
}

void WorldEditor::renderFace(SceneObject* obj, const Point3F& normal, const ColorI& color)
{
   Point3F local;
   // The world normal is turned into object space, because gFaces describes the unturned box. A
   // normal along the object's +x has index 1, gFaceOfIndex[1] is 3, and face 3 lists corners 3,
   // 2, 6 and 7, the four with max x.
   obj->getWorldToObj().mulV(normal, &local);
   const U32 face = gFaceOfIndex[faceIndexOf(local)];
   Point3F corners[8];
   worldCorners(obj, corners);
   glDisable(GL_CULL_FACE);
   markColour(color);
   markBlend();
   // The face lies on the object's own box, so with depth testing the geometry in front of it
   // could hide the fill.
   glDisable(GL_DEPTH_TEST);
   glBegin(GL_QUADS);
   for (U32 k : gFaces[face])
      markVertex(corners[k]);
   glEnd();
   glDisable(GL_BLEND);
   glEnable(GL_DEPTH_TEST);
}

// Draws one world-aligned box around the whole selection by merging the members' world boxes: x
// ranges of 0 to 2 and 5 to 6 become 0 to 6.
void WorldEditor::renderSelectionBox()
{
   if (!mRenderSelectionBox || mSelection.empty())
      return;
   // A copy, because the loop below grows it; the first object's own box stays as it is. The check
   // above guarantees that element 0 exists.
   Box3F box = mSelection[0]->getWorldBox();
   for (U32 i = 1; i < mSelection.size(); i++)
   {
      const Box3F& other = mSelection[i]->getWorldBox();
      box.min.setMin(other.min);
      box.max.setMax(other.max);
   }
   Point3F corners[8];
   // Same bit numbering as worldCorners, which boxLoops needs to find the faces.
   for (U32 k = 0; k < 8; k++)
      corners[k].set((k & 2) ? box.max.x : box.min.x, (k & 1) ? box.max.y : box.min.y, (k & 4) ? box.max.z : box.min.z);
   glDisable(GL_CULL_FACE);
   markColour(mSelectionBoxColor);
   markBlend();
   boxLoops(corners);
   glDisable(GL_BLEND);
}

// Draws a horizontal square of side mPlaneDim around the centre, as a fill, as grid lines or both,
// and records in mGridLines how many lines each axis got.
void WorldEditor::renderPlane(const Point3F& centre)
{
   // Cleared before the early return and before the step check, so an axis that draws no lines
   // reports 0.
   mGridLines[0] = mGridLines[1] = 0;
   if (!mRenderPlane && !mRenderPlaneHashes)
      return;
   const F32 x0 = centre.x - mPlaneDim * 0.5f;
   const F32 y0 = centre.y - mPlaneDim * 0.5f;
   const F32 z = centre.z;
   glDisable(GL_CULL_FACE);
   markBlend();
   markColour(mGridColor);
   if (mRenderPlane)
   {
      glBegin(GL_QUADS);
      glVertex3f(x0, y0, z);
      glVertex3f(x0, y0 + mPlaneDim, z);
      glVertex3f(x0 + mPlaneDim, y0 + mPlaneDim, z);
      glVertex3f(x0 + mPlaneDim, y0, z);
      glEnd();
   }
   if (mRenderPlaneHashes)
   {
      glBegin(GL_LINES);
      for (U32 axis = 0; axis < 2; axis++)
      {
         // Axis 0 places lines at fixed x that run along y, axis 1 lines at fixed y that run along
         // x; each has its own spacing.
         const F32 step = axis ? mGridSize.y : mGridSize.x;
         // A zero, negative or non-finite step divides by zero or never reaches the plane's end.
         if (!(step > 0.0f) || !std::isfinite(step))
            continue;
         const U32 n = gridLineCount(mPlaneDim, step);
         // Rounds up to the first multiple of the step inside the plane, so the lines stay on
         // world grid positions while the centre moves. With centre x 12, a plane of 100 and a
         // step of 10, x0 is -38, the start is -30, and the 10 lines run from -30 to 60, inside
         // the edge at 62.
         const F32 start = std::ceil((axis ? y0 : x0) / step) * step;
         for (U32 k = 0; k < n; k++)
         {
            // Computed afresh from the index rather than by adding steps up, so rounding errors do
            // not pile up across the plane.
            const F32 at = start + F32(k) * step;
            if (axis)
            {
               // Lifted slightly above the fill, which would otherwise share the lines' depth and
               // flicker through them.
               glVertex3f(x0, at, z + 0.001f);
               glVertex3f(x0 + mPlaneDim, at, z + 0.001f);
            }
            else
            {
               glVertex3f(at, y0, z + 0.001f);
               glVertex3f(at, y0 + mPlaneDim, z + 0.001f);
            }
         }
         mGridLines[axis] = n;
      }
      glEnd();
   }
   glDisable(GL_BLEND);
}

// Draws three axis lines and an arrow head on each, over the rest of the scene. It needs a
// selection, since the head's rotation may come from mSelection[0]; renderScene checks that first.
void WorldEditor::renderAxisGizmo()
{
   // Comes before the gizmo's origin, axes and length are read here and, later in the frame, by
   // renderAxisGizmoText.
   updateAxisGizmo();
   glDisable(GL_CULL_FACE);
   glDisable(GL_DEPTH_TEST);
   static const ColorI axisColours[3] = { ColorI(255, 0, 0), ColorI(0, 255, 0), ColorI(0, 0, 255) };
   glBegin(GL_LINES);
   for (U32 a = 0; a < 3; a++)
   {
      // Compared as signed numbers, so a negative mSelectedAxis highlights no axis.
      markColour(S32(a) == mSelectedAxis ? ColorI(255, 255, 0) : axisColours[a]);
      markVertex(mGizmoOrigin);
      markVertex(mGizmoOrigin + mGizmoAxes[a] * mGizmoLength);
   }
   glEnd();

   // With the depth test off, triangles on the far side of a head would paint over the near ones.
   // A cone is convex, so dropping its back faces is enough to draw it properly, provided the
   // winding stays outward.
   glEnable(GL_CULL_FACE);
   MatrixF rot(true);
   if (gizmoUsesObjectAxes())
   {
      rot = mSelection[0]->getTransform();
      // Keeps the rotation only: the object's position would otherwise be added to the head's own
      // place on the axis.
      rot.setPosition(Point3F(0.0f, 0.0f, 0.0f));
   }
   // The absolute value keeps the scale positive; a negative one on three axes would mirror the
   // head and turn its winding inside out.
   const F32 size = std::fabs(mGizmoLength * 0.15f);
   for (U32 a = 0; a < 3; a++)
   {
      markColour(S32(a) == mSelectedAxis ? ColorI(255, 255, 0) : axisColours[a]);
      MatrixF mat(true);
      // The base sits at 85% of the axis and the head is 1.44 * 0.15 of it long, so the tip passes
      // the line's end a little: for a length of 10 the base is at 8.5 and the tip at about 10.66.
      mat.setPosition(mGizmoOrigin + mGizmoAxes[a] * mGizmoLength * 0.85f);
      mat.mul(rot);
      // The head is modelled along +x, so the x axis needs no turn, and y and z take a quarter
      // turn each. A cone point is scaled first, then turned to its axis, then turned with the
      // object and moved last.
      if (a == 1)
         mat.mul(MatrixF(Euler3F(0.0f, 0.0f, M_PI_F * 0.5f)));
      else if (a == 2)
         mat.mul(MatrixF(Euler3F(0.0f, -M_PI_F * 0.5f, 0.0f)));
      mat.scale(Point3F(size, size, size));
      auto put = [&](const Point3F& p)
      {
         Point3F w;
         mat.mulP(p, &w);
         markVertex(w);
      };
      glBegin(GL_TRIANGLES);
      for (U32 i = 0; i < 12; i++)
      {
         // The modulo closes the ring: the last point in gConeOrder pairs with the first.
         const U32 a0 = gConeOrder[i], a1 = gConeOrder[(i + 1) % 12];
         const Point3F p0(-0.00024f, gConeBase[a0][0], gConeBase[a0][1]);
         const Point3F p1(-0.00024f, gConeBase[a1][0], gConeBase[a1][1]);
         // The base looks along -x and the side away from the axis towards the tip, so the two
         // triangles take p0 and p1 in opposite orders to both face outwards.
         put(gConeCentre);
         put(p1);
         put(p0);
         put(gConeTip);
         put(p0);
         put(p1);
      }
      glEnd();
   }
   // The selection box and the plane that follow in renderScene are depth tested again.
   glDisable(GL_CULL_FACE);
   glEnable(GL_DEPTH_TEST);
}

void WorldEditor::renderAxisGizmoText()
{
   GuiControlProfile* profile = mProfile;
   if (!profile || !bool(profile->mFont))
      return;
   static const char* const letters[3] = { "x", "y", "z" };
   for (U32 a = 0; a < 3; a++)
   {
      Point3F screen;
      // An axis end that cannot be projected gets no letter; the others are still drawn.
      if (!project(mGizmoOrigin + mGizmoAxes[a] * mGizmoLength, &screen))
         continue;
      const Point2I at(S32(screen.x), S32(screen.y));
      if (S32(a) == mSelectedAxis)
      {
         const Point2I lo(at.x - 3, at.y + 2), hi(at.x + 8, at.y + S32(profile->mFont->getHeight()) + 3);
         dgl::drawRectFill(lo, hi, profile->mFillColor);
         dgl::drawRect(lo, hi, profile->mFontColorHL);
         dgl::setBitmapModulation(ColorF::fromColorI(profile->mFontColorHL));
      }
      else
         dgl::setBitmapModulation(ColorF::fromColorI(profile->mFontColor));
      dgl::drawText(profile->mFont, at, reinterpret_cast<const UTF8*>(letters[a]));
   }
   // Clears the tint of the last letter so that it does not colour later bitmaps and texts.
   dgl::clearBitmapModulation();
}

// Replaces $id$, $name$, $class$ and $namespace$, in any letter case, with the object's values:
// "$id$: $name$" gives "1234: Lamp" for object 1234 named Lamp. Unknown words vanish. The result
// lives in one static buffer that the next call overwrites, so it must be used or copied before
// then.
const char* WorldEditor::expandObjText(const char* format, SimObject* obj)
{
   static char buffer[1024];
   U32 out = 0;
   auto append = [&](const char* text)
   {
      // Accepts null as empty text, which covers an object without a namespace, and stops one byte
      // early to leave room for the terminator.
      for (; text && *text && out < sizeof(buffer) - 1; text++)
         buffer[out++] = *text;
   };
   const char* p = format ? format : "";
   while (*p && out < sizeof(buffer) - 1)
   {
      if (*p != '$')
      {
         buffer[out++] = *p++;
         continue;
      }
      const char* end = std::strchr(p + 1, '$');
      // A dollar sign without a partner ends the output: "cost $5" becomes "cost ".
      if (!end)
         break;
      const size_t length = size_t(end - p - 1);
      char word[64] = "";
      // A word of 64 characters or more does not fit with its terminator, so it is dropped like an
      // unknown one.
      if (length < sizeof(word))
      {
         std::memcpy(word, p + 1, length);
         word[length] = 0;
         char number[16];
         if (!Str::compareNoCase(word, "id"))
         {
            std::snprintf(number, sizeof(number), "%u", obj->getId());
            append(number);
         }
         else if (!Str::compareNoCase(word, "name"))
            append(obj->getName());
         else if (!Str::compareNoCase(word, "class"))
            append(obj->getClassName());
         else if (!Str::compareNoCase(word, "namespace"))
            append(obj->getNamespace() ? obj->getNamespace()->mName : nullptr);
      }
      // Continues behind the closing sign whether or not the word was known, so "A$foo$B" becomes
      // "AB".
      p = end + 1;
   }
   buffer[out] = 0;
   return buffer;
}

// Projects each eligible object's position to the screen and uses that one point twice: to collect
// objects inside the rubber band into mDragSelection, and to place the icon and text.
void WorldEditor::renderObjectMarks()
{
   Vector<SceneObject*> objects;
   const Container::Link* last = gServerContainer.getEnd();
   // The container's start and end are sentinels, not objects, so the walk begins behind the first
   // and stops at the last. The pointers are gathered first, so the selecting and drawing below do
   // not depend on the links.
   for (Container::Link* link = gServerContainer.getStart()->next; link != last; link = link->next)
      objects.push_back(static_cast<SceneObject*>(link));
   SceneObject* control = nullptr;
   // Without a local connection control stays null, which matches no object below.
   if (GameConnection* toClient = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection")))
      control = toClient->getControlObject();
   GuiControlProfile* profile = mProfile;
   for (SceneObject* obj : objects)
   {
      if (!obj->getTypeMask() || obj->getCollisionCount() || objClassIgnored(obj))
         continue;
      const Point3F pos = mObjectsUseBoxCenter ? boxCenterOf(obj) : obj->getTransform().getPosition();
      Point3F screen;
      if (!project(pos, &screen))
         continue;
      const Point2I at(S32(screen.x), S32(screen.y));
      // The near edges count and the far ones do not: a band at x 10 with a width of 20 takes 10
      // to 29. This comes before the check for the control object and hidden objects, which
      // therefore only lose their icon and text.
      if (mDragSelecting && !obj->isSelected() && at.x >= mDragRect.point.x &&
          at.x < mDragRect.point.x + mDragRect.extent.x && at.y >= mDragRect.point.y &&
          at.y < mDragRect.point.y + mDragRect.extent.y)
         mDragSelection.addObject(obj);
      if (obj == control || obj->isHidden())
         continue;
      ClassEntry* entry = &mDefaultClassEntry;
      // The loop does not stop at a match, so the last entry with the class name wins; without one
      // the default entry stays.
      for (ClassEntry* e : mClassList)
         if (!Str::compareNoCase(e->className, obj->getClassName()))
            entry = e;
      bool iconDrawn = false;
      if (mRenderObjHandle)
      {
         // Locked takes precedence over selected. If the class has no texture for that state, the
         // default entry's texture for the same state is used, and if that is absent too no icon
         // is drawn.
         const TextureHandle& own = obj->isLocked()     ? entry->lockedHandle
                                    : obj->isSelected() ? entry->selectHandle
                                                        : entry->defaultHandle;
         const TextureHandle& fallback = obj->isLocked()     ? mDefaultClassEntry.lockedHandle
                                         : obj->isSelected() ? mDefaultClassEntry.selectHandle
                                                             : mDefaultClassEntry.defaultHandle;
         const TextureHandle& texture = own ? own : fallback;
         if (texture)
         {
            dgl::clearBitmapModulation();
            dgl::drawBitmap(texture, Point2I(at.x - S32(texture.getWidth()) / 2, at.y - S32(texture.getHeight()) / 2));
            iconDrawn = true;
         }
      }
      if (mRenderObjText && profile && bool(profile->mFont))
      {
         const char* text = expandObjText(mObjTextFormat, obj);
         const S32 width = S32(profile->mFont->getTextWidth(reinterpret_cast<const UTF8*>(text)));
         dgl::setBitmapModulation(ColorF::fromColorI(mObjectTextColor));
         // Centred on the object's point: a text 50 wide at x 200 starts at 175. Below an icon it
         // begins 3 pixels lower.
         dgl::drawText(profile->mFont, Point2I(at.x - width / 2, iconDrawn ? at.y + 3 : at.y),
                       reinterpret_cast<const UTF8*>(text));
         dgl::clearBitmapModulation();
      }
   }
}

// Returns an empty string, not null, when there is nothing to show, so renderScene can test the
// first character. The static buffer is rewritten by each call.
const char* WorldEditor::getPopupText()
{
   static char text[256];
   text[0] = 0;
   if (!mMouseDown || !mShowMousePopupInfo)
      return text;
   // In the reference mode the popup waits until the mouse has been dragged.
   if (mCurrentMode == mPopupReferenceMode && !mDragged)
      return text;
   switch (mCurrentMode)
   {
      case Move:
         if (!mSelection.empty())
         {
            const Point3F c = mObjectsUseBoxCenter ? mSelection.getBoxCentroid() : mSelection.getCentroid();
            std::snprintf(text, sizeof(text), "x: %0.3f, y: %0.3f, z: %0.3f", c.x, c.y, c.z);
         }
         break;
      case Rotate:
         if (mHitObject && mSelection.size() == 1)
         {
            // Shows the rotation as one axis and an angle, converted from radians to degrees.
            const AngAxisF aa(mHitObject->getTransform());
            std::snprintf(text, sizeof(text), "x: %0.3f, y: %0.3f, z: %0.3f, a: %0.3f", aa.axis.x, aa.axis.y, aa.axis.z,
                          Math::radToDeg(aa.angle));
         }
         break;
      case Scale:
         if (mHitObject && mSelection.size() == 1)
         {
            const Box3F& box = mHitObject->getObjBox();
            const Point3F& s = mHitObject->getScale();
            // Sizes are along the object's own axes, after scaling: a box from -1 to 1 in x with
            // scale 3 shows w: 6.000.
            std::snprintf(text, sizeof(text), "w: %0.3f, h: %0.3f, d: %0.3f", (box.max.x - box.min.x) * s.x,
                          (box.max.y - box.min.y) * s.y, (box.max.z - box.min.z) * s.z);
         }
         break;
      default:
         break;
   }
   return text;
}

// Previews each path under MissionGroup that is selected or holds a selected object, by building a
// spline from its markers and placing small triangles along it.
void WorldEditor::renderPaths()
{
   SimSet* mission = dynamic_cast<SimSet*>(Sim::findObject("MissionGroup"));
   if (!mission)
      return;
   Vector<Path*> paths;
   findPaths(mission, paths);
   for (Path* path : paths)
   {
      if (!holdsSelection(path))
         continue;
      // The knots are added in child order, so the markers must be sorted before the loop reads
      // them.
      path->sortMarkers();
      CameraSpline spline;
      for (SimObject* child : *path)
      {
         Marker* marker = dynamic_cast<Marker*>(child);
         if (!marker)
            continue;
         const CameraSpline::Knot::Type type = marker->mKnotType == 1   ? CameraSpline::Knot::PositionOnly
                                               : marker->mKnotType == 2 ? CameraSpline::Knot::Kink
                                                                        : CameraSpline::Knot::Normal;
         spline.pushBack(
            new CameraSpline::Knot(marker->getPosition(), QuaternionF(marker->getTransform()), 1.0f, type,
                                   marker->mSmoothingType ? CameraSpline::Knot::Spline : CameraSpline::Knot::Linear));
      }
      // A single knot has no segment to follow.
      if (spline.size() <= 1)
         continue;
      if (path->isLooping())
      {
         // Copies of the first two knots lead the curve back to its start and over the first
         // segment again: 4 markers give 6 knots, and t runs from 0 to 5.
         spline.pushBack(new CameraSpline::Knot(*spline.getKnot(0)));
         spline.pushBack(new CameraSpline::Knot(*spline.getKnot(1)));
      }
      markBlend();
      // The parameter counts knots, so the last one lies at size - 1.
      const F32 end = F32(spline.size() - 1);
      for (F32 t = 0.0f; t < end;)
      {
         CameraSpline::Knot knot;
         spline.value(t, &knot);
         MatrixF mat;
         knot.mRotation.setMatrix(&mat);
         mat.setPosition(knot.mPosition);
         // A flat arrow 0.3 wide and 0.5 long that points along the knot's +y, so it shows the
         // direction as well as the position.
         const Point3F tri[3] = { Point3F(-0.15f, -0.25f, 0.0f), Point3F(0.0f, 0.25f, 0.0f),
                                  Point3F(0.15f, -0.25f, 0.0f) };
         Point3F w[3];
         for (U32 i = 0; i < 3; i++)
            mat.mulP(tri[i], &w[i]);
         glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         glLineWidth(1.0f);
         glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
         glBegin(GL_TRIANGLES);
         for (const Point3F& p : w)
            markVertex(p);
         glEnd();
         // Back to filled polygons for the faint inside; left on lines, the mode would turn later
         // quads into outlines.
         glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         glColor4f(0.0f, 1.0f, 0.0f, 0.2f);
         glBegin(GL_TRIANGLES);
         for (const Point3F& p : w)
            markVertex(p);
         glEnd();
         // Steps by distance, not by parameter, so the triangles are spaced evenly however far
         // apart the markers are.
         const F32 next = spline.advanceDist(t, 2.0f);
         // A degenerate spline that does not advance would spin forever.
         if (!(next > t))
            break;
         t = next;
      }
      glDisable(GL_BLEND);
   }
}

// Draws the parts in the 3D scene first and the texts, icons and rectangles in screen pixels after
// them. The order matters for shared state: renderAxisGizmo updates the gizmo before its letters
// are placed, and the drag selection is drawn before it is rebuilt.
void WorldEditor::renderScene(const RectI& updateRect)
{
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   findOverlays(Sim::getRootGroup());
   LightManager::drawRelightFilterObjects(
      this, [](void* editor, SceneObject* obj) { return static_cast<WorldEditor*>(editor)->objClassIgnored(obj); },
      renderObjectBox);
   renderPaths();

   for (U32 i = 0; i < mSelection.size(); i++)
      if (mSelection[i] != mHitObject)
         renderObjectBox(mSelection[i], mObjSelectColor);
   // Shows what the previous pass collected; renderObjectMarks refills the set further down, so
   // these boxes trail the rubber band by one frame.
   for (U32 i = 0; i < mDragSelection.size(); i++)
      renderObjectBox(mDragSelection[i], mObjSelectColor);
   if (mHitObject)
   {
      renderObjectBox(mHitObject, mHitObject->isSelected() ? mObjMouseOverSelectColor : mObjMouseOverColor);
      // The normal must be the hovered object's own: another object's would fill the wrong face.
      if (mCurrentMode == Scale && !mAxisGizmoGrabbed && mSelection.size() == 1 && mHitInfo.object == mHitObject)
         renderFace(mHitObject, mHitInfo.normal, mFaceSelectColor);
   }
   if (!mSelection.empty())
   {
      if (mAxisGizmoActive)
         renderAxisGizmo();
      renderSelectionBox();
      renderPlane(mObjectsUseBoxCenter ? mSelection.getBoxCentroid() : mSelection.getCentroid());
   }
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);

   dgl::setClipRect(updateRect);
   if (!mSelection.empty() && mAxisGizmoActive)
      renderAxisGizmoText();
   // Emptied just before renderObjectMarks fills it again, so objects the band no longer covers
   // drop out.
   if (mDragSelecting)
      mDragSelection.clear();
   renderObjectMarks();

   const char* popup = getPopupText();
   GuiControlProfile* profile = mProfile;
   if (*popup && profile && bool(profile->mFont))
   {
      const S32 width = S32(profile->mFont->getTextWidth(reinterpret_cast<const UTF8*>(popup)));
      const Point2I mouse = mLastEvent.mousePoint;
      S32 cursorHeight = 0, hotY = 0;
      if (mCurrentCursor)
      {
         cursorHeight = mCurrentCursor->getExtent().y;
         hotY = mCurrentCursor->getHotSpot().y;
      }
      // Centred on the mouse and just below the cursor image: with the mouse at y 100, a cursor 32
      // high and its hot spot at 4, the text starts at 128. Without a cursor it starts at the
      // mouse itself.
      const Point2I at(mouse.x - width / 2, mouse.y + cursorHeight - hotY);
      if (mRenderPopupBackground)
         dgl::drawRectFill(Point2I(at.x - 2, at.y - 1),
                           Point2I(mouse.x + width / 2 + 2, at.y + S32(profile->mFont->getHeight()) + 1),
                           mPopupBackgroundColor);
      dgl::setBitmapModulation(ColorF::fromColorI(mPopupTextColor));
      dgl::drawText(profile->mFont, at, reinterpret_cast<const UTF8*>(popup));
      dgl::clearBitmapModulation();
   }
   // Drawn last, so the band lies over the icons and texts.
   if (mDragSelecting)
      dgl::drawRect(mDragRect, mDragRectColor);
}
