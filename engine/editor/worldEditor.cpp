// The world editor: selection, picking, the axis gizmo and its drags, undo, the clipboard, dropping,
// the class list and the script interface.
#include "editor/worldEditor.h"

#include <cmath>
#include <vector>

#include "console/core/console.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "core/memStream.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "interior/interiorInstance.h"
#include "gui/core/guiCursor.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "sim/sceneObject.h"

// Lets the user pick, move, rotate and scale scene objects with the mouse and offers the same
// selection to scripts. Mouse events arrive as world rays: hovering finds the gizmo or an object,
// a press fixes the mode and the reference points, drags apply changes against those points, and
// the release ends the drag. Edits go to the server objects, and updateClientTransforms then
// copies them to the local client's ghosts. The selection caches its centroids, so code that moves
// an object without going through it must invalidate them. Undo states hold object ids with
// transform and scale, and are taken before the change.
IMPLEMENT_CONOBJECT(WorldEditor);

namespace
{
   const EnumTable::Enums gDropTypeEnums[] = {
      { WorldEditor::DropAtOrigin, "atOrigin" },           { WorldEditor::DropAtCamera, "atCamera" },
      { WorldEditor::DropAtCameraWithRot, "atCameraRot" }, { WorldEditor::DropBelowCamera, "belowCamera" },
      { WorldEditor::DropAtScreenCenter, "screenCenter" }, { WorldEditor::DropAtCentroid, "atCentroid" },
      { WorldEditor::DropToGround, "toGround" },
   };
   const EnumTable gDropTypeTable(7, gDropTypeEnums);

   // grabCursors loads these in order into mCursors, so the position here is the number used with
   // setCursor: 0 over something that can be grabbed, 1 rotating, 2 scaling, 3 moving, 4 over
   // nothing, 5 on leaving the view.
   const char* const gCursorNames[7] = { "EditorHandCursor", "EditorRotateCursor", "EditorRotateCursor",
                                         "EditorMoveCursor", "EditorArrowCursor",  "DefaultCursor",
                                         "DefaultCursor" };

   constexpr F32 AxisEpsilon = 0.0001f;

   /// The parameter of the segment start..end where it meets the plane (point, normal); 1e20 when parallel.
   F32 planeIntersect(const Point3F& point, const Point3F& normal, const Point3F& start, const Point3F& end)
   {
      const F32 den = mDot(normal, end - start);
      // The huge value lies outside the 0 to 1 range that the callers accept, so a parallel ray
      // counts as a miss without a separate flag.
      if (den == 0.0f)
         return 1e20f;
      // For the plane z = 0 and a segment from z = 10 to z = -10 this is -10 / -20 = 0.5, the
      // middle of the segment.
      return mDot(normal, point - start) / den;
   }

   char* idText(SimObject* obj)
   {
      return Con::getIntArg(S32(obj->getId()));
   }

   // The server's end of the local connection, found by its object name. It is null when no such
   // object exists, and getClientObj and castRay both allow for that.
   GameConnection* serverSideLocalConnection()
   {
      return dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
   }

   /// The local client's control object (the editor camera), or null.
   ShapeBase* clientControlObject()
   {
      GameConnection* connection = GameConnection::getConnectionToServer();
      return connection ? connection->getControlObject() : nullptr;
   }

   // The scale is applied to the box before the object's transform, so the corners come out in
   // world space. For k = 5, bits 0 and 2 are set, which picks min x, max y and max z.
   void boxCorners(const SceneObject* obj, Point3F corners[8])
   {
      const Box3F& box = obj->getObjBox();
      const Point3F& s = obj->getScale();
      for (U32 k = 0; k < 8; k++)
      {
         // Corner order: bit 1 picks max y... as listed: (min,min,min), (min,max,min), (max,min,min) ...
         const bool maxX = (k & 2) != 0;
         const bool maxY = (k & 1) != 0;
         const bool maxZ = (k & 4) != 0;
         Point3F p((maxX ? box.max.x : box.min.x) * s.x, (maxY ? box.max.y : box.min.y) * s.y,
                   (maxZ ? box.max.z : box.min.z) * s.z);
         obj->getTransform().mulP(p, &corners[k]);
      }
   }
}

//------------------------------------------------------------------------------
// Selection

WorldEditor::Selection::~Selection()
{
   // Withdraws the delete notifications so that no object later reports to a selection that is
   // gone. The objects' selected flags are left as they are.
   for (SceneObject* obj : mObjects)
      clearNotify(obj);
}

// The object is already on its way out, so it is just dropped from the list: no clearNotify and no
// setSelected as in removeObject. One match is enough because addObject refuses duplicates.
void WorldEditor::Selection::onWatchedObjectDeleted(SimObject* object)
{
   for (U32 i = 0; i < mObjects.size(); i++)
      if (mObjects[i] == object)
      {
         mObjects.erase(i);
         mCentroidValid = false;
         return;
      }
}

bool WorldEditor::Selection::contains(SceneObject* obj) const
{
   for (SceneObject* member : mObjects)
      if (member == obj)
         return true;
   return false;
}

// Returns false for null or for an object that is already a member, which keeps the list free of
// duplicates. The delete notification is what lets onWatchedObjectDeleted drop the pointer in
// time.
bool WorldEditor::Selection::addObject(SceneObject* obj)
{
   if (!obj || contains(obj))
      return false;
   mObjects.push_back(obj);
   deleteNotify(obj);
   mCentroidValid = false;
   if (mAutoSelect)
   {
      // The flag is set on the server object and on its ghost, so that both agree. removeObject
      // undoes the same pair.
      obj->setSelected(true);
      if (SceneObject* ghost = WorldEditor::getClientObj(obj))
         ghost->setSelected(true);
   }
   return true;
}

bool WorldEditor::Selection::removeObject(SceneObject* obj)
{
   for (U32 i = 0; i < mObjects.size(); i++)
      if (mObjects[i] == obj)
      {
         mObjects.erase(i);
         clearNotify(obj);
         mCentroidValid = false;
         if (mAutoSelect)
         {
            obj->setSelected(false);
            if (SceneObject* ghost = WorldEditor::getClientObj(obj))
               ghost->setSelected(false);
         }
         return true;
      }
   return false;
}

void WorldEditor::Selection::clear()
{
   // Going through removeObject gives each member its clearNotify and its deselection, which
   // emptying the list directly would skip.
   while (!mObjects.empty())
      removeObject(mObjects.front());
}

void WorldEditor::Selection::updateCentroid()
{
   if (mCentroidValid)
      return;
   // Marked valid before the empty test, so an empty selection yields the origin for both
   // centroids and avoids the division by zero below.
   mCentroidValid = true;
   mCentroid.set(0.0f, 0.0f, 0.0f);
   mBoxCentroid.set(0.0f, 0.0f, 0.0f);
   if (mObjects.empty())
      return;
   for (SceneObject* obj : mObjects)
   {
      // One average is over object positions, the other over the centres of the scaled boxes.
      // Objects at x = 0 and x = 10 give a centroid at x = 5.
      mCentroid += obj->getTransform().getPosition();
      mBoxCentroid += WorldEditor::boxCenterOf(obj);
   }
   const F32 inv = 1.0f / F32(mObjects.size());
   mCentroid *= inv;
   mBoxCentroid *= inv;
}

const Point3F& WorldEditor::Selection::getCentroid()
{
   updateCentroid();
   return mCentroid;
}

const Point3F& WorldEditor::Selection::getBoxCentroid()
{
   updateCentroid();
   return mBoxCentroid;
}

void WorldEditor::Selection::offset(const Point3F& delta)
{
   for (SceneObject* obj : mObjects)
   {
      MatrixF mat = obj->getTransform();
      // The position alone changes. Rotation is carried over because the whole matrix is copied
      // first.
      mat.setPosition(mat.getPosition() + delta);
      obj->setTransform(mat);
   }
   mCentroidValid = false;
}

// Replaces each object's rotation by the given one and keeps its position, unlike rotate, which
// adds to the present rotation.
void WorldEditor::Selection::orient(const MatrixF& rot)
{
   for (SceneObject* obj : mObjects)
   {
      MatrixF mat = rot;
      mat.setPosition(obj->getTransform().getPosition());
      obj->setTransform(mat);
   }
   mCentroidValid = false;
}

// A single object turns about its own axes and several turn together about the world axes. In both
// cases center is a world point that stays where it is.
void WorldEditor::Selection::rotate(const Point3F& euler, const Point3F& center)
{
   const MatrixF rot{ Euler3F(euler) };
   if (mObjects.size() == 1)
   {
      SceneObject* obj = mObjects[0];
      Point3F local;
      // The centre is taken into object space because the factors below are multiplied on the
      // right of the object's matrix. Read from the right they move the centre to the origin,
      // rotate, and move it back.
      obj->getWorldToObj().mulP(center, &local);
      MatrixF to(true), back(true);
      to.setPosition(local);
      back.setPosition(-local);
      MatrixF mat = obj->getTransform();
      mat.mul(to);
      mat.mul(rot);
      mat.mul(back);
      obj->setTransform(mat);
   }
   else
   {
      for (SceneObject* obj : mObjects)
      {
         MatrixF mat = rot;
         mat.mul(obj->getTransform());
         // Repeated small turns during a drag let rounding build up in the matrix, and normalising
         // it each time keeps the axes at unit length.
         mat.normalize();
         // The position is turned separately: its offset from the centre is rotated and added
         // back, and this overwrites whatever position the matrix product left.
         Point3F offset = obj->getTransform().getPosition() - center;
         rot.mulV(offset);
         mat.setPosition(center + offset);
         obj->setTransform(mat);
      }
   }
   mCentroidValid = false;
}

void WorldEditor::Selection::scale(const Point3F& factors)
{
   for (SceneObject* obj : mObjects)
   {
      const Point3F& s = obj->getScale();
      // Factors multiply the present scale per axis, so a scale of 2 with a factor of 1.5 becomes
      // 3.
      obj->setScale(Point3F(s.x * factors.x, s.y * factors.y, s.z * factors.z));
   }
   mCentroidValid = false;
}

void WorldEditor::Selection::enableCollision()
{
   for (SceneObject* obj : mObjects)
      obj->enableCollision();
}

// dragMove calls this before its ray and enableCollision after it. The two must stay paired, or
// the selected objects could no longer be picked.
void WorldEditor::Selection::disableCollision()
{
   for (SceneObject* obj : mObjects)
      obj->disableCollision();
}

//------------------------------------------------------------------------------
// Set-up

WorldEditor::WorldEditor()
{
   // The names go into the string table because the fields declared on these members are string
   // fields, which scripts may replace before onAdd loads the textures.
   mSelectHandle = gStringTable->insert("common/editor/SelectHandle");
   mDefaultHandle = gStringTable->insert("common/editor/DefaultHandle");
   mLockedHandle = gStringTable->insert("common/editor/LockedHandle");
   mObjTextFormat = gStringTable->insert("$id$: $name$");
   mGizmoAxes[0].set(1.0f, 0.0f, 0.0f);
   mGizmoAxes[1].set(0.0f, 1.0f, 0.0f);
   mGizmoAxes[2].set(0.0f, 0.0f, 1.0f);
   mDragRect.set(Point2I(0, 0), Point2I(0, 0));
}

WorldEditor::~WorldEditor()
{
   // The editor owns the undo and redo states and the class entries, so they are freed here.
   // Objects are not owned, and for the hit object just the notification is withdrawn.
   clearStates(mUndoList);
   clearStates(mRedoList);
   for (ClassEntry* entry : mClassList)
      delete entry;
   mClassList.clear();
   if (mHitObject)
      clearNotify(mHitObject);
}

void WorldEditor::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("isDirty", TypeBool, Offset(mIsDirty, WorldEditor));
   addField("planarMovement", TypeBool, Offset(mPlanarMovement, WorldEditor));
   addField("undoLimit", TypeS32, Offset(mUndoLimit, WorldEditor));
   // The enum table lets scripts read and write the drop type by name, such as "toGround", in
   // place of a number.
   addField("dropType", TypeEnum, Offset(mDropType, WorldEditor), 1, &gDropTypeTable);
   addField("projectDistance", TypeF32, Offset(mProjectDistance, WorldEditor));
   addField("boundingBoxCollision", TypeBool, Offset(mBoundingBoxCollision, WorldEditor));
   addField("renderPlane", TypeBool, Offset(mRenderPlane, WorldEditor));
   addField("renderPlaneHashes", TypeBool, Offset(mRenderPlaneHashes, WorldEditor));
   addField("gridColor", TypeColorI, Offset(mGridColor, WorldEditor));
   addField("planeDim", TypeF32, Offset(mPlaneDim, WorldEditor));
   addField("gridSize", TypePoint3F, Offset(mGridSize, WorldEditor));
   addField("renderPopupBackground", TypeBool, Offset(mRenderPopupBackground, WorldEditor));
   addField("popupBackgroundColor", TypeColorI, Offset(mPopupBackgroundColor, WorldEditor));
   addField("popupTextColor", TypeColorI, Offset(mPopupTextColor, WorldEditor));
   addField("selectHandle", TypeFilename, Offset(mSelectHandle, WorldEditor));
   addField("defaultHandle", TypeFilename, Offset(mDefaultHandle, WorldEditor));
   addField("lockedHandle", TypeFilename, Offset(mLockedHandle, WorldEditor));
   addField("objectTextColor", TypeColorI, Offset(mObjectTextColor, WorldEditor));
   addField("objectsUseBoxCenter", TypeBool, Offset(mObjectsUseBoxCenter, WorldEditor));
   addField("axisGizmoMaxScreenLen", TypeS32, Offset(mAxisGizmoMaxScreenLen, WorldEditor));
   addField("axisGizmoActive", TypeBool, Offset(mAxisGizmoActive, WorldEditor));
   addField("mouseMoveScale", TypeF32, Offset(mMouseMoveScale, WorldEditor));
   addField("mouseRotateScale", TypeF32, Offset(mMouseRotateScale, WorldEditor));
   addField("mouseScaleScale", TypeF32, Offset(mMouseScaleScale, WorldEditor));
   addField("minScaleFactor", TypeF32, Offset(mMinScaleFactor, WorldEditor));
   addField("maxScaleFactor", TypeF32, Offset(mMaxScaleFactor, WorldEditor));
   addField("objSelectColor", TypeColorI, Offset(mObjSelectColor, WorldEditor));
   addField("objMouseOverSelectColor", TypeColorI, Offset(mObjMouseOverSelectColor, WorldEditor));
   addField("objMouseOverColor", TypeColorI, Offset(mObjMouseOverColor, WorldEditor));
   addField("showMousePopupInfo", TypeBool, Offset(mShowMousePopupInfo, WorldEditor));
   addField("dragRectColor", TypeColorI, Offset(mDragRectColor, WorldEditor));
   addField("renderObjText", TypeBool, Offset(mRenderObjText, WorldEditor));
   addField("renderObjHandle", TypeBool, Offset(mRenderObjHandle, WorldEditor));
   addField("objTextFormat", TypeString, Offset(mObjTextFormat, WorldEditor));
   addField("faceSelectColor", TypeColorI, Offset(mFaceSelectColor, WorldEditor));
   addField("renderSelectionBox", TypeBool, Offset(mRenderSelectionBox, WorldEditor));
   addField("selectionBoxColor", TypeColorI, Offset(mSelectionBoxColor, WorldEditor));
   addField("selectionLocked", TypeBool, Offset(mSelectionLocked, WorldEditor));
   addField("snapToGrid", TypeBool, Offset(mSnapToGrid, WorldEditor));
   addField("snapRotations", TypeBool, Offset(mSnapRotations, WorldEditor));
   addField("rotationSnap", TypeF32, Offset(mRotationSnap, WorldEditor));
   addField("toggleIgnoreList", TypeBool, Offset(mToggleIgnoreList, WorldEditor));
   addField("renderNav", TypeBool, Offset(mRenderNav, WorldEditor));
   endGroup("Misc");
}

// Stops at the first name that is missing or is not a GuiCursor and returns false, which makes
// onAdd fail. The cursor objects must therefore exist before the editor is added.
bool WorldEditor::grabCursors()
{
   for (U32 i = 0; i < 7; i++)
   {
      SimObject* obj = Sim::findObject(gCursorNames[i]);
      if (!obj)
      {
         Con::errorf(Con::Script, "WorldEditor::grabCursors: failed to find cursor '%s'.", gCursorNames[i]);
         return false;
      }
      mCursors[i] = dynamic_cast<GuiCursor*>(obj);
      if (!mCursors[i])
      {
         Con::errorf(Con::Script, "WorldEditor::grabCursors: object is not a cursor '%s'.", gCursorNames[i]);
         return false;
      }
   }
   return true;
}

bool WorldEditor::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (!grabCursors())
      return false;
   mCurrentCursor = mCursors[5];
   mDefaultClassEntry.defaultHandle = TextureHandle(mDefaultHandle, NoMipTexture);
   mDefaultClassEntry.selectHandle = TextureHandle(mSelectHandle, NoMipTexture);
   mDefaultClassEntry.lockedHandle = TextureHandle(mLockedHandle, NoMipTexture);
   // All three default handle textures must have loaded, otherwise the editor is not registered.
   return mDefaultClassEntry.defaultHandle && mDefaultClassEntry.selectHandle && mDefaultClassEntry.lockedHandle;
}

void WorldEditor::onEditorEnable()
{
   // Ghosts show the server objects' hidden state.
   for (SimSetIterator it(Sim::getRootGroup()); *it; ++it)
   {
      SceneObject* obj = dynamic_cast<SceneObject*>(*it);
      // The walk starts at the root group and can meet ghosts as well. They are skipped because
      // the hidden state is copied from server object to ghost and not back.
      if (!obj || obj->isGhost())
         continue;
      if (SceneObject* ghost = getClientObj(obj))
         ghost->setHidden(obj->isHidden());
   }
}

// Clears the plain pointers kept between mouse events, so the next drag or release doesn't use a
// deleted object. Both are tested because they often refer to the same one.
void WorldEditor::onWatchedObjectDeleted(SimObject* object)
{
   if (object == mHitObject)
      mHitObject = nullptr;
   if (object == mHitInfo.object)
      mHitInfo.object = nullptr;
   Parent::onWatchedObjectDeleted(object);
}

// Keeps one delete notification at a time: the old object's is withdrawn before the new one's is
// made. Setting mHitObject directly would leave the two out of step.
void WorldEditor::setHitObject(SceneObject* obj)
{
   if (obj == mHitObject)
      return;
   if (mHitObject)
      clearNotify(mHitObject);
   mHitObject = obj;
   if (mHitObject)
      deleteNotify(mHitObject);
}

// The redirect is looked up by id on each call, so an id of 0 or an object deleted since then
// falls back to the editor itself.
SimObject* WorldEditor::callbackTarget()
{
   if (mRedirectObjectId)
      if (SimObject* redirect = Sim::findObjectById(SimObjectId(mRedirectObjectId)))
         return redirect;
   return this;
}

void WorldEditor::updateGuiInfo()
{
   Con::executef(callbackTarget(), "onGuiUpdate", "");
}

//------------------------------------------------------------------------------
// Client ghosts

SceneObject* WorldEditor::getClientObj(SceneObject* serverObj)
{
   GameConnection* toClient = serverSideLocalConnection();
   GameConnection* toServer = GameConnection::getConnectionToServer();
   if (!serverObj || !toClient || !toServer || serverObj->isGhost())
      return nullptr;
   const S32 index = toClient->getGhostIndex(serverObj);
   if (index < 0)
      return nullptr;
   return dynamic_cast<SceneObject*>(toServer->resolveGhost(index));
}

// Sets transform and scale on the ghosts directly, so a drag shows at once. Members without a
// ghost are passed over.
void WorldEditor::updateClientTransforms(Selection& selection)
{
   for (U32 i = 0; i < selection.size(); i++)
   {
      SceneObject* ghost = getClientObj(selection[i]);
      if (!ghost)
         continue;
      // A moved interior's light maps no longer fit: its lighting follows GL until the game relights.
      InteriorInstance* interior = dynamic_cast<InteriorInstance*>(ghost);
      if (interior && !interior->getUseGLLighting())
      {
         interior->setRenderGLLighting(true);
         Con::executef("onNeedRelight");
      }
      ghost->setTransform(selection[i]->getTransform());
      ghost->setScale(selection[i]->getScale());
   }
}

//------------------------------------------------------------------------------
// Geometry helpers

Point3F WorldEditor::boxCenterOf(const SceneObject* obj)
{
   Point3F corners[8];
   boxCorners(obj, corners);
   Point3F sum(0.0f, 0.0f, 0.0f);
   for (const Point3F& c : corners)
      sum += c;
   // The factor is one eighth, for the mean of eight corners. With a box from -1 to 3 and a scale
   // of 2 along an axis, the corners lie at -2 and 6 and the centre at 2.
   return sum * 0.125f;
}

// Returns twice the dominant axis, plus 1 for its positive side: 0 is -x, 1 is +x, up to 5 for +z.
// (0, -3, 1) gives 2. Equal lengths go to the later axis, and a zero vector gives 4. dragScale
// takes the number apart again with face / 2 and face & 1.
U32 WorldEditor::faceIndexOf(const Point3F& dir)
{
   if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)
      return 4;
   U32 axis = 0;
   F32 best = std::fabs(dir.x);
   if (std::fabs(dir.y) >= best)
   {
      axis = 1;
      best = std::fabs(dir.y);
   }
   if (std::fabs(dir.z) >= best)
      axis = 2;
   return axis * 2 + (dir[axis] > 0.0f ? 1 : 0);
}

Point3F WorldEditor::eulerOf(const MatrixF& mat)
{
   Point3F r;
   // Rounding can leave the matrix element slightly beyond 1, for which asin would return NaN,
   // hence the clamp.
   r.x = std::asin(Math::clamp(mat(1, 2), -1.0f, 1.0f));
   if (std::cos(r.x) != 0.0f)
   {
      r.y = std::atan2(-mat(0, 2), mat(2, 2));
      r.z = std::atan2(-mat(1, 0), mat(1, 1));
   }
   else
   {
      r.y = 0.0f;
      r.z = std::atan2(mat(0, 1), mat(0, 0));
   }
   return r;
}

// Rounds to the nearest multiple of size, and a size of 0 turns snapping off. With size 5, 7
// leaves a remainder of 2 and gives 5, while 8 leaves 3 and gives 10. fmod keeps the sign of
// value, so -8 gives -10. An exact half goes towards zero.
F32 WorldEditor::snap(F32 value, F32 size)
{
   if (size == 0.0f)
      return value;
   const F32 r = std::fmod(value, size);
   if (std::fabs(r) <= size * 0.5f)
      return value - r;
   return value >= 0.0f ? value + size - r : value - size - r;
}

Point3F WorldEditor::snapToGrid(const Point3F& p) const
{
   if (!mSnapToGrid)
      return p;
   // Each axis has its own step, so a grid size of 0 on one axis leaves that axis free.
   return Point3F(snap(p.x, mGridSize.x), snap(p.y, mGridSize.y), snap(p.z, mGridSize.z));
}

//------------------------------------------------------------------------------
// Picking

bool WorldEditor::castRay(const GuiMouseRayEvent& event, HitInfo* hit)
{
   const Point3F end = event.pos + event.vec * mProjectDistance;
   ShapeBase* camera = clientControlObject();
   // The editor camera is the local client's ghost; its server object is what the container holds.
   SceneObject* cameraServer = nullptr;
   if (GameConnection* toClient = serverSideLocalConnection())
      cameraServer = toClient->getControlObject();
   // The ray starts at the viewer, so the object being viewed from must not be hit first. Both its
   // ghost and its server object are taken out, and both are restored before the first return.
   if (camera)
      camera->disableCollision();
   if (cameraServer)
      cameraServer->disableCollision();
   RayInfo info;
   const bool found = mBoundingBoxCollision ? gServerContainer.castRayRendered(event.pos, end, 0xFFFFFFFF, &info)
                                            : gServerContainer.castRay(event.pos, end, 0xFFFFFFFF, &info);
   if (cameraServer)
      cameraServer->enableCollision();
   if (camera)
      camera->enableCollision();
   if (!found || !info.object)
      return false;
   hit->object = info.object;
   hit->point = info.point;
   hit->normal = info.normal;
   return true;
}

bool WorldEditor::objClassIgnored(const SceneObject* obj)
{
   const char* name = obj->getClassName();
   ClassEntry* found = nullptr;
   for (ClassEntry* entry : mClassList)
      if (entry->className && name && !Str::compareNoCase(entry->className, name))
      {
         found = entry;
         break;
      }
   // With the toggle set the list works the other way round: a class is pickable when it is
   // marked, and a class with no entry counts as ignored.
   if (mToggleIgnoreList)
      return !found || !found->ignore;
   return found && found->ignore;
}

//------------------------------------------------------------------------------
// The gizmo

bool WorldEditor::gizmoUsesObjectAxes() const
{
   // Several objects have no common orientation, so they use the world axes. For one object, Shift
   // during a move also selects the world axes. This reads mLastEvent, so it reflects the
   // modifiers of the last stored event.
   return mSelection.size() == 1 && !((mLastEvent.modifier & ModShift) && mCurrentMode == Move);
}

F32 WorldEditor::gizmoLengthAt(F32 distance) const
{
   // A view without width would give an infinite gizmo.
   const F32 width = getExtent().x > 0 ? F32(getExtent().x) : 1.0f;
   // The length grows with the distance, which keeps the gizmo about the same size on screen.
   // tan(45 degrees) is 1, so a distance of 50, a limit of 200 and a view 1000 pixels wide give 10
   // units.
   return std::tan(M_PI_F / 4.0f) * distance * F32(mAxisGizmoMaxScreenLen) / width;
}

void WorldEditor::updateAxisGizmo()
{
   if (mSelection.empty())
      return;
   // Objects can be moved by code that doesn't go through the selection, so the cached centroids
   // are not relied on here.
   mSelection.invalidateCentroid();
   mGizmoOrigin = mObjectsUseBoxCenter ? mSelection.getBoxCentroid() : mSelection.getCentroid();
   mGizmoAxes[0].set(1.0f, 0.0f, 0.0f);
   mGizmoAxes[1].set(0.0f, 1.0f, 0.0f);
   mGizmoAxes[2].set(0.0f, 0.0f, 1.0f);
   if (gizmoUsesObjectAxes())
      for (U32 i = 0; i < 3; i++)
      {
         // mulV turns the world axis into the object's direction without its position. The length
         // test avoids normalising a vector that is almost zero.
         mSelection[0]->getTransform().mulV(mGizmoAxes[i]);
         if (mGizmoAxes[i].len() > AxisEpsilon)
            mGizmoAxes[i].normalize();
      }
   ShapeBase* control = clientControlObject();
   if (!control)
      return;
   mGizmoLength = gizmoLengthAt((mGizmoOrigin - control->getPosition()).len());
}

// Tests the ray against the three axes and stores the one hit in mSelectedAxis, or -1 for none.
// The first match in the order x, y, z wins, even if another axis is also under the mouse.
bool WorldEditor::collideAxisGizmo(const GuiMouseRayEvent& event)
{
   if (!mAxisGizmoActive || mSelection.empty())
      return false;
   GameConnection* toServer = GameConnection::getConnectionToServer();
   MatrixF cameraMat;
   if (!toServer || !toServer->getControlCameraTransform(0.0f, &cameraMat))
      return false;
   const Point3F camera = cameraMat.getPosition();
   Point3F dir = mGizmoOrigin - camera;
   // The length is worked out again for the present camera position, so that the area tested keeps
   // pace with camera movement.
   mGizmoLength = gizmoLengthAt(dir.len());
   if (dir.len() > AxisEpsilon)
      dir.normalize();
   mSelectedAxis = -1;
   for (U32 a = 0; a < 3; a++)
   {
      const Point3F& axis = mGizmoAxes[a];
      // Each axis is tested as a flat strip that runs along it and is turned towards the camera.
      // side is the strip's width direction, n its normal, and it reaches a tenth of the gizmo's
      // length to either side.
      const Point3F side = mCross(dir, axis);
      const Point3F n = mCross(side, axis);
      if (n.x * n.x <= AxisEpsilon && n.y * n.y <= AxisEpsilon && n.z * n.z <= AxisEpsilon)
         return false;
      const Point3F s = side * mGizmoLength * 0.1f;
      const Point3F e = axis * mGizmoLength;
      const Point3F c[4] = { mGizmoOrigin + s, mGizmoOrigin + s + e, mGizmoOrigin - s + e, mGizmoOrigin - s };
      const Point3F end = camera + event.vec * mProjectDistance;
      const F32 t = planeIntersect(mGizmoOrigin, n, camera, end);
      if (t < 0.0f || t > 1.0f)
         continue;
      const Point3F p = camera + (end - camera) * t;
      bool inside = true;
      // The point is inside when it lies beyond the far end of none of the four edges. For an edge
      // from 0 to 10, a point at 4 gives 10 * (4 - 10) = -60 and passes, while one at 12 gives 20
      // and fails.
      for (U32 k = 0; k < 4 && inside; k++)
         inside = mDot(c[(k + 1) % 4] - c[k], p - c[(k + 1) % 4]) <= 0.0f;
      if (inside)
      {
         mSelectedAxis = S32(a);
         return true;
      }
   }
   return false;
}

//------------------------------------------------------------------------------
// Mouse

void WorldEditor::modeFromModifiers(U32 modifier)
{
   if ((modifier & ModAlt) && (modifier & ModCtrl))
      mCurrentMode = Scale;
   else if (modifier & ModAlt)
      mCurrentMode = Rotate;
   else
      mCurrentMode = Move;
}

void WorldEditor::getCursor3D(GuiCursor*& cursor, bool& showCursor, const GuiMouseRayEvent&)
{
   cursor = mCurrentCursor;
   showCursor = true;
}

void WorldEditor::onMouseLeave3D(const GuiMouseRayEvent&)
{
   setCursor(5);
}

// The gizmo comes first, so it can be grabbed even when an object lies behind or in front of it.
// Neither the cursor nor mHitInfo is reset on a miss, which is why the callers do that beforehand.
void WorldEditor::hoverUpdate(const GuiMouseRayEvent& event)
{
   if (collideAxisGizmo(event))
   {
      setCursor(0);
      mAxisGizmoGrabbed = true;
      mMouseDownPoint = event.mousePoint;
      // mGizmoOrigin may be the box centroid, but drags are measured from the plain centroid, so
      // that is what gets stored.
      mStartCentroid = mSelection.getCentroid();
      mStartRotation = eulerOf(mSelection[0]->getTransform());
   }
   else
   {
      HitInfo hit;
      if (castRay(event, &hit) && !objClassIgnored(hit.object))
      {
         setCursor(0);
         mHitInfo = hit;
      }
   }
}

void WorldEditor::onMouseMove3D(const GuiMouseRayEvent& event)
{
   modeFromModifiers(event.modifier);
   setCursor(4);
   mAxisGizmoGrabbed = false;
   mHitInfo.object = nullptr;
   hoverUpdate(event);
   setHitObject(mHitInfo.object);
   // Stored last, because gizmoUsesObjectAxes and the relative drags read the previous event.
   mLastEvent = event;
}

// Sets up all that a drag needs. The gizmo is tried first, then an object under the mouse, and a
// press on anything else begins a drag rectangle. Ctrl at this moment decides whether a move will
// be vertical.
void WorldEditor::onMouseDown3D(const GuiMouseRayEvent& event)
{
   mMouseDown = true;
   mDragged = false;
   mLastRotation = 0.0f;
   mouseLock();
   mVerticalDrag = (event.modifier & ModCtrl) != 0;
   modeFromModifiers(event.modifier);
   mAxisGizmoGrabbed = false;
   // Set again below when the click alters the selection. onMouseDragged3D then ignores the rest
   // of this press, so picking an object can't also nudge it.
   mClickChangedSelection = false;

   HitInfo hit;
   if (collideAxisGizmo(event))
   {
      mAxisGizmoGrabbed = true;
      mMouseDownPoint = event.mousePoint;
      mStartCentroid = mSelection.getCentroid();
      mStartRotation = eulerOf(mSelection[0]->getTransform());
      setHitObject(mSelection[0]);
   }
   else if (castRay(event, &hit) && !objClassIgnored(hit.object))
   {
      if (!mSelectionLocked)
      {
         // Shift toggles one object and leaves the others. A plain click on an object that isn't
         // selected replaces the selection, and one on a member changes nothing, so that a whole
         // group can be dragged by any of its members.
         if (event.modifier & ModShift)
         {
            if (mSelection.contains(hit.object))
            {
               mSelection.removeObject(hit.object);
               Con::executef(this, "onUnSelect", idText(hit.object));
            }
            else
            {
               mSelection.addObject(hit.object);
               Con::executef(this, "onSelect", idText(hit.object));
            }
            mClickChangedSelection = true;
         }
         else if (!mSelection.contains(hit.object))
         {
            // The ids are reported while the list is still filled, as clear leaves nothing to
            // report.
            for (U32 i = 0; i < mSelection.size(); i++)
               Con::executef(this, "onUnSelect", idText(mSelection[i]));
            mSelection.clear();
            mSelection.addObject(hit.object);
            Con::executef(this, "onSelect", idText(hit.object));
            mClickChangedSelection = true;
         }
      }
      // The callbacks may have deleted the object.
      if (hit.object && Sim::findObjectById(hit.object->getId()) == hit.object)
      {
         Con::executef(callbackTarget(), event.mouseClickCount < 2 ? "onClick" : "onDblClick", idText(hit.object));
         mHitInfo = hit;
         setHitObject(hit.object);
         // Remembers where the group was grabbed. With a hit at x = 12 and a centroid at x = 10
         // the offset is 2, and dragMove subtracts it so the group doesn't jump to the mouse. It
         // is taken after the selection change, which may have moved the centroid.
         mGrabOffset = hit.point - mSelection.getCentroid();
         mStartRotation = eulerOf(hit.object->getTransform());
         mMouseDownPoint = event.mousePoint;
         mStartCentroid = mSelection.getCentroid();
      }
   }
   else if (!mSelectionLocked)
   {
      if (!(event.modifier & ModShift))
         mSelection.clear();
      // The selection rectangle starts with no extent and grows in onMouseDragged3D. onMouseUp3D
      // turns the contents of mDragSelection into the selection.
      mDragSelecting = true;
      mDragSelection.clear();
      mDragRect.set(event.mousePoint, Point2I(0, 0));
      mDragStart = event.mousePoint;
   }
   mLastEvent = event;
}

void WorldEditor::onMouseDragged3D(const GuiMouseRayEvent& event)
{
   if (!mMouseDown || mClickChangedSelection)
      return;
   // This part runs once per press, before anything moves. A single undo state therefore covers
   // the whole drag, and a selection rectangle records none.
   if (!mDragged)
   {
      if (!mAxisGizmoGrabbed && mHitObject && !mSelection.contains(mHitObject) && !mSelectionLocked)
      {
         mSelection.addObject(mHitObject);
         mGrabOffset = mHitInfo.point - mSelection.getCentroid();
      }
      if (!mDragSelecting)
         addUndoState();
      mDragged = true;
   }
   if (mDragSelecting)
   {
      const Point2I& a = mDragStart;
      const Point2I& b = event.mousePoint;
      // The corner and the extent are sorted so that dragging works in any direction. From (50,
      // 40) to (20, 60) the rectangle starts at (20, 40) and measures 30 by 20.
      mDragRect.set(Point2I(getMin(a.x, b.x), getMin(a.y, b.y)), Point2I(std::abs(a.x - b.x), std::abs(a.y - b.y)));
      return;
   }
   if (!mAxisGizmoGrabbed && (!mHitObject || !mSelection.contains(mHitObject)))
      return;
   // One locked member stops the drag for the whole selection, so the group can't be pulled apart.
   for (U32 i = 0; i < mSelection.size(); i++)
      if (mSelection[i]->isLocked())
         return;

   switch (mCurrentMode)
   {
      case Rotate:
      {
         setCursor(1);
         // Without a grabbed axis the rotation is about z.
         const U32 axis = mAxisGizmoGrabbed && mSelectedAxis >= 0 ? U32(mSelectedAxis) : 2;
         // The angle is measured from the press, not from the last event. Just the difference from
         // mLastRotation is applied below, so snapping works on the total and not on tiny steps.
         F32 angle = F32(event.mousePoint.x - mMouseDownPoint.x) * mMouseRotateScale;
         if (mSnapRotations)
         {
            // The snap step is in degrees and the angle in radians. With a step of 15, a drag of
            // 50 degrees becomes 45.
            angle = Math::degToRad(snap(Math::radToDeg(angle), mRotationSnap));
            // A single object snaps to absolute angles: a start angle of 10 degrees and a snapped
            // 45 leave a turn of 35. A group has no single start angle and snaps the turn itself.
            if (mSelection.size() == 1)
               angle -= mStartRotation[axis];
         }
         Point3F r(0.0f, 0.0f, 0.0f);
         r[axis] = angle - mLastRotation;
         mSelection.rotate(r, mObjectsUseBoxCenter ? mSelection.getBoxCentroid() : mSelection.getCentroid());
         updateClientTransforms(mSelection);
         mLastRotation = angle;
         break;
      }
      case Scale:
         setCursor(2);
         dragScale(event);
         break;
      default:
         setCursor(3);
         dragMove(event);
         return; // sets mLastEvent itself
   }
   mLastEvent = event;
}

// Works on one object at a time. A grabbed gizmo axis scales by horizontal mouse travel, and
// otherwise the face under the mouse is pulled along its normal.
void WorldEditor::dragScale(const GuiMouseRayEvent& event)
{
   if (mSelection.size() > 1)
      return;
   if (mAxisGizmoGrabbed && mSelectedAxis >= 0)
   {
      // Travel since the last event, counted positive to the left. With a mMouseScaleScale of
      // 0.01, 5 pixels give a factor of 1.05 on the grabbed axis and 1 on the others.
      const F32 d = F32(mLastEvent.mousePoint.x - event.mousePoint.x);
      const Point3F& current = mSelection[0]->getScale();
      Point3F factors(1.0f, 1.0f, 1.0f);
      for (U32 i = 0; i < 3; i++)
      {
         F32 factor = S32(i) == mSelectedAxis ? d * mMouseScaleScale + 1.0f : 1.0f;
         // The limits apply to the resulting scale, so the factor is worked back from them: a
         // current scale of 2 with a minimum of 0.1 allows no factor below 0.05.
         if (current[i] * factor < mMinScaleFactor)
            factor = mMinScaleFactor / current[i];
         if (current[i] * factor > mMaxScaleFactor)
            factor = mMaxScaleFactor / current[i];
         factors[i] = factor;
      }
      mSelection.scale(factors);
      updateClientTransforms(mSelection);
      return;
   }
   // Face drag: the face under the mouse follows it, the opposite face stays.
   const bool saved = mBoundingBoxCollision;
   // Box collision is forced for this ray because the normal has to be that of a box face. The
   // user's setting is restored before any return.
   mBoundingBoxCollision = true;
   HitInfo hit;
   const bool found = castRay(event, &hit);
   mBoundingBoxCollision = saved;
   if (!found || hit.object != mHitObject)
      return;
   mHitInfo = hit;
   SceneObject* obj = mHitObject;
   const Point3F n = hit.normal;
   const Point3F& v = event.vec;
   // The double cross product gives the normal of a plane that contains n and is turned towards
   // the viewer as far as it can be. Where the ray meets that plane tells how far the face was
   // pulled. It has no length when the view runs straight along n, and the drag is then skipped.
   Point3F p = mCross(n, mCross(n, v));
   if (p.len() <= 0.0f)
      return;
   p.normalize();
   const Point3F end = event.pos + v * mProjectDistance;
   const F32 t = planeIntersect(hit.point, p, event.pos, end);
   if (t < 0.0f || t > 1.0f)
      return;
   const Point3F at = event.pos + (end - event.pos) * t;
   Point3F localNormal;
   // The hit normal is in world space, but faces and scale belong to the object's own axes.
   obj->getWorldToObj().mulV(n, &localNormal);
   const U32 face = faceIndexOf(localNormal);
   const U32 axis = face / 2;
   const Box3F& box = obj->getObjBox();
   const Point3F& scale = obj->getScale();
   // The box corners are scaled first and then transformed. An odd face number means the max side
   // moves and the min side stays, an even one the reverse.
   Point3F smin(box.min.x * scale.x, box.min.y * scale.y, box.min.z * scale.z);
   Point3F smax(box.max.x * scale.x, box.max.y * scale.y, box.max.z * scale.z);
   obj->getTransform().mulP(smin);
   obj->getTransform().mulP(smax);
   const Point3F dragCorner = (face & 1) ? smax : smin;
   const Point3F fixedCorner = (face & 1) ? smin : smax;
   Point3F unitN = n;
   if (unitN.len() <= 0.0f)
      return;
   unitN.normalize();
   // How far the mouse is beyond the moving face, along the normal. Negative values shrink the
   // object.
   const F32 dist = mDot(at - dragCorner, unitN);
   const F32 extent = box.max[axis] - box.min[axis];
   // A box that is flat on this axis has no size to scale, and the division below would fail.
   if (extent <= 0.0f)
      return;
   Point3F newScale = scale;
   // The new size divided by the unscaled size. With an extent of 2, a scale of 1.5 and a pull of
   // 1 this is (3 + 1) / 2 = 2, which is then held within the limits.
   newScale[axis] = Math::clamp((extent * scale[axis] + dist) / extent, mMinScaleFactor, mMaxScaleFactor);
   Point3F toCentroid = mSelection.getCentroid() - fixedCorner;
   obj->getWorldToObj().mulV(toCentroid);
   Point3F shift(0.0f, 0.0f, 0.0f);
   // Scaling works about the object's origin, so the origin must move for the far face to stay
   // put. In the same example an origin 1.5 from the fixed face moves by (2 / 1.5 - 1) * 1.5 =
   // 0.5. The shift is along the object's axis and is rotated to world space before use.
   shift[axis] = (newScale[axis] / scale[axis] - 1.0f) * toCentroid[axis];
   obj->getTransform().mulV(shift);
   mSelection.offset(shift);
   obj->setScale(newScale);
   mSelection.invalidateCentroid();
   updateClientTransforms(mSelection);
}

// Chooses among five ways to move: along a gizmo axis, vertically by ray or by mouse travel, in a
// horizontal plane, or over whatever the ray hits. Each works out a wanted position and passes the
// difference from the present centroid to offset. The branch that returns early leaves mLastEvent
// unchanged.
void WorldEditor::dragMove(const GuiMouseRayEvent& event)
{
   const Point3F& v = event.vec;
   if (mAxisGizmoGrabbed && mSelectedAxis >= 0)
   {
      const U32 axis = U32(mSelectedAxis);
      // The position is computed from the start of the drag and the total mouse travel, so errors
      // don't add up from one event to the next.
      Point3F pos = mStartCentroid;
      if (axis < 2)
      {
         F32 d = F32(event.mousePoint.x - mMouseDownPoint.x) * mMouseMoveScale;
         const Point3F objAxis = mSelection[0]->getTransform().getColumn(axis);
         Point3F forward = EditTSCtrl::smCameraMatrix.getColumn(1);
         forward.z = 0.0f;
         Point3F flat(objAxis.x, objAxis.y, 0.0f);
         // Makes the object follow the mouse from either side. Looking along +y, the x axis gives
         // a positive z and d is kept. Looking along -y the sign turns and d is negated. Both
         // vectors are flattened first, so the camera's tilt plays no part.
         if (mCross(flat, forward).z < 0.0f)
            d = -d;
         pos[axis] += d;
      }
      else
         pos.z -= F32(event.mousePoint.y - mMouseDownPoint.y) * mMouseMoveScale;
      Point3F target;
      if (mSelection.size() == 1 && !(event.modifier & ModShift))
      {
         Point3F along = pos - mStartCentroid;
         // pos holds the travel along a world axis, and mulV turns it into the object's own axis,
         // matching the axes shown for a single object without Shift. This path is not snapped to
         // the grid.
         mSelection[0]->getTransform().mulV(along);
         target = mStartCentroid + along;
      }
      else
      {
         target = pos;
         // Snapping is limited to the dragged axis, since the other two should keep their values
         // even when they are off the grid.
         target[axis] = snapToGrid(pos)[axis];
      }
      mSelection.offset(target - mSelection.getCentroid());
   }
   else if (mVerticalDrag && mPlanarMovement)
   {
      // u points horizontally from the eye to the grabbed point, and h is the horizontal distance.
      // The ray is followed until it has covered h, and its height there is the new z.
      Point3F u(mHitInfo.point.x - event.pos.x, mHitInfo.point.y - event.pos.y, 0.0f);
      const F32 h = u.len();
      if (h > 0.0f)
         u /= h;
      const F32 along = mDot(u, v);
      // Covers a ray straight up or down, and also an eye exactly above or below the point, where
      // u stays zero.
      if (along == 0.0f)
         return; // lastEvent stays
      // With h = 20 and along = 0.8 the ray is followed for 25 units, and a v.z of 0.6 then puts q
      // 15 units above the eye.
      const Point3F q = event.pos + v * (h / along);
      const Point3F target(mHitInfo.point.x, mHitInfo.point.y, q.z);
      mSelection.offset(target - mSelection.getCentroid() - mGrabOffset);
   }
   else if (mVerticalDrag)
   {
      Point3F p = mSelection.getCentroid();
      p.z += F32(mLastEvent.mousePoint.x - event.mousePoint.x) * mMouseMoveScale;
      p.z = snapToGrid(p).z;
      mSelection.offset(p - mSelection.getCentroid());
   }
   else if (mPlanarMovement)
   {
      // A level ray never meets the horizontal plane through the grabbed point, so nothing moves
      // in that case.
      if (v.z != 0.0f)
      {
         // With the eye at z = 10, the grabbed point at z = 0 and v.z = -0.5, the plane is met 20
         // units along the ray.
         const Point3F q = event.pos + v * ((mHitInfo.point.z - event.pos.z) / v.z);
         const Point3F target = q - mGrabOffset;
         const Point3F snapped = snapToGrid(target);
         const Point3F centroid = mSelection.getCentroid();
         // Grid snapping covers x and y, while z comes from the plane unsnapped.
         mSelection.offset(Point3F(snapped.x, snapped.y, target.z) - centroid);
      }
   }
   else
   {
      // Without this the ray would hit the objects being dragged and not the surface behind them.
      // Collision is restored whether or not the ray finds something.
      mSelection.disableCollision();
      HitInfo hit;
      if (castRay(event, &hit))
         mSelection.offset(hit.point - mSelection.getCentroid() - mGrabOffset);
      mSelection.enableCollision();
   }
   // Runs after whichever branch moved the server objects, so the ghosts pick up their final
   // transforms.
   updateClientTransforms(mSelection);
   mLastEvent = event;
}

// Ends either a selection rectangle or a drag. Both paths must reach mouseUnlock, which answers
// the mouseLock made on the press.
void WorldEditor::onMouseUp3D(const GuiMouseRayEvent& event)
{
   mMouseDown = false;
   mAxisGizmoGrabbed = false;
   if (mDragSelecting)
   {
      mDragSelecting = false;
      if (!mSelectionLocked)
      {
         // The callback comes before the list is emptied, so a script can still look at the old
         // selection.
         Con::executef(this, "onClearSelection");
         mSelection.clear();
      }
      for (U32 i = 0; i < mDragSelection.size(); i++)
      {
         Con::executef(this, "onSelect", idText(mDragSelection[i]));
         mSelection.addObject(mDragSelection[i]);
      }
      mDragSelection.clear();
      if (!mSelection.empty())
         Con::executef(callbackTarget(), "onClick", idText(mSelection[0]));
   }
   else
   {
      if (mDragged && !mSelection.empty() && isMethod("onEndDrag"))
         Con::executef(callbackTarget(), "onEndDrag", idText(mSelection[0]));
      if (mHitInfo.object)
         mHitInfo.object->afterInspectorApply();
      // The object may have moved away from the mouse, so the hover state is worked out afresh
      // instead of kept from the press.
      mHitInfo.object = nullptr;
      setCursor(4);
      hoverUpdate(event);
      setHitObject(mHitInfo.object);
   }
   mouseUnlock();
}

//------------------------------------------------------------------------------
// Undo

void WorldEditor::pushState(Vector<SelectionState*>& list, SelectionState* state)
{
   list.push_front(state);
   // At most undoLimit states stay: freeing the oldest at exactly undoLimit kept one fewer than asked.
   while (mUndoLimit > 0 && S32(list.size()) > mUndoLimit)
   {
      delete list.back();
      list.pop_back();
   }
   mIsDirty = true;
}

void WorldEditor::clearStates(Vector<SelectionState*>& list)
{
   for (SelectionState* state : list)
      delete state;
   list.clear();
}

// Records the selection as it stands now, so it must be called before a change. Ids are stored in
// place of pointers because an object may be deleted while the state exists. A new step also makes
// the old redo states meaningless, so they are freed.
void WorldEditor::addUndoState()
{
   SelectionState* state = new SelectionState;
   for (U32 i = 0; i < mSelection.size(); i++)
      state->entries.push_back(
         { mSelection[i]->getTransform(), mSelection[i]->getScale(), S32(mSelection[i]->getId()) });
   pushState(mUndoList, state);
   clearStates(mRedoList);
}

// Moves one step from one list to the other and swaps the recorded placement with the present one,
// so the same code serves both directions. Just transform and scale are restored, and deleted
// objects don't come back.
void WorldEditor::applyState(Vector<SelectionState*>& from, Vector<SelectionState*>& to)
{
   if (from.empty())
      return;
   SelectionState* state = from.front();
   from.pop_front();
   // The other list gets the objects as they stand now, so that the opposite step comes back here:
   // the recorded state itself would only put them where they already are.
   SelectionState* current = new SelectionState;
   for (const SelectionState::Entry& entry : state->entries)
   {
      SceneObject* obj = dynamic_cast<SceneObject*>(Sim::findObjectById(SimObjectId(entry.id)));
      // An object deleted since the recording is left out of the opposite state as well.
      if (!obj)
         continue;
      // Must be recorded before the setters below overwrite the present values.
      current->entries.push_back({ obj->getTransform(), obj->getScale(), entry.id });
      if (SceneObject* ghost = getClientObj(obj))
      {
         ghost->setTransform(entry.transform);
         ghost->setScale(entry.scale);
      }
      obj->setTransform(entry.transform);
      obj->setScale(entry.scale);
   }
   delete state;
   pushState(to, current);
   // The objects were moved directly and not through the selection's own methods, so its centroids
   // are out of date.
   mSelection.invalidateCentroid();
}

//------------------------------------------------------------------------------
// Selection by script, clipboard, drop, delete, hide and lock

void WorldEditor::clearSelection()
{
   if (mSelectionLocked)
      return;
   Con::executef(this, "onClearSelection");
   mSelection.clear();
}

// Does nothing while the selection is locked, for null, or for an ignored class. The script is
// told before the object joins, whereas unselectObject tells it after the object has left.
void WorldEditor::selectObject(SceneObject* obj)
{
   if (mSelectionLocked || !obj || objClassIgnored(obj))
      return;
   Con::executef(this, "onSelect", idText(obj));
   mSelection.addObject(obj);
}

void WorldEditor::unselectObject(SceneObject* obj)
{
   if (mSelectionLocked || !obj || objClassIgnored(obj))
      return;
   mSelection.removeObject(obj);
   Con::executef(this, "onUnSelect", idText(obj));
}

void WorldEditor::copySelection()
{
   // Each object is one block of "return " and its text, zero-terminated; an object whose text does
   // not fit leaves the clipboard empty. The text has every value escaped and quoted, so evaluating it
   // back only builds the object.
   static const char prefix[] = "return ";
   // Seven characters, as sizeof also counts the terminating zero. The object's text is written
   // after a gap of this size in block.
   const U32 prefixLength = sizeof(prefix) - 1;
   mCopyBuffer.clear();
   char block[CopyBlockSize];
   for (U32 i = 0; i < mSelection.size(); i++)
   {
      MemStream stream(CopyBlockSize - prefixLength, block + prefixLength);
      mSelection[i]->write(stream, 0);
      // A position at the very end can't be told from text that was cut off, so a full buffer
      // counts as too long. The whole copy is dropped, since part of a selection would be
      // misleading.
      if (stream.getPosition() >= CopyBlockSize - prefixLength)
      {
         mCopyBuffer.clear();
         return;
      }
      // The length is passed explicitly because the stream's text in block has no terminator of
      // its own.
      mCopyBuffer.push_back(std::string(prefix) + std::string(block + prefixLength, stream.getPosition()));
   }
}

void WorldEditor::pasteSelection()
{
   if (!mSelectionLocked)
      mSelection.clear();
   for (const std::string& block : mCopyBuffer)
   {
      // The leading "return " makes the evaluation yield the new object, which is then looked up
      // from the returned text. A result that isn't a scene object is skipped.
      const char* result = Con::evaluate(block.c_str(), false, "worldEditor/paste");
      SceneObject* obj = dynamic_cast<SceneObject*>(Sim::findObject(result));
      if (obj && !mSelectionLocked)
         mSelection.addObject(obj);
   }
   dropSelection();
   if (!mSelection.empty() && isMethod("onClick"))
      Con::executef(callbackTarget(), "onClick", idText(mSelection[0]));
}

void WorldEditor::dropSelection()
{
   if (mSelection.empty())
      return;
   mIsDirty = true;
   // Held as a copy, since offset invalidates the cached centroid that the getters return by
   // reference.
   const Point3F centre = mObjectsUseBoxCenter ? mSelection.getBoxCentroid() : mSelection.getCentroid();
   const Point3F camera = EditTSCtrl::smCameraPosition;
   switch (mDropType)
   {
      case DropAtOrigin:
         mSelection.offset(-centre);
         break;
      case DropAtCamera:
         mSelection.offset(camera - centre);
         break;
      case DropAtCameraWithRot:
         mSelection.offset(camera - centre);
         // The order of these two doesn't matter for the result, because orient keeps positions
         // and offset keeps rotations.
         mSelection.orient(EditTSCtrl::smCameraMatrix);
         break;
      case DropBelowCamera:
         // The centroid ends up 15 units below the camera.
         mSelection.offset(camera - centre - Point3F(0.0f, 0.0f, 15.0f));
         break;
      case DropAtScreenCenter:
      {
         // The view's middle is taken in global screen coordinates and unprojected, and the ray
         // runs from the camera through that point. When nothing is hit the selection goes to the
         // camera instead.
         const Point2I corner = localToGlobalCoord(Point2I(0, 0));
         const Point2I middle(corner.x + getExtent().x / 2, corner.y + getExtent().y / 2);
         Point3F world(0.0f, 0.0f, 0.0f);
         unproject(Point3F(F32(middle.x), F32(middle.y), 1.0f), &world);
         GuiMouseRayEvent ray;
         ray.pos = camera;
         ray.vec = world - camera;
         ray.vec.normalizeSafe();
         HitInfo hit;
         if (castRay(ray, &hit))
            mSelection.offset(hit.point - centre);
         else
            mSelection.offset(camera - centre);
         break;
      }
      case DropToGround:
      {
         const U32 mask = TerrainObjectType;
         bool moved = false;
         for (U32 i = 0; i < mSelection.size(); i++)
         {
            SceneObject* obj = mSelection[i];
            const Point3F pos = obj->getTransform().getPosition();
            // The vertical line runs from z = -2000 up to z = 2000 through the object's position
            // and is tested against terrain alone, so other objects in between don't matter.
            const Point3F start(pos.x, pos.y, -2000.0f), end(pos.x, pos.y, 2000.0f);
            RayInfo info;
            const bool found = mBoundingBoxCollision ? gServerContainer.castRayRendered(start, end, mask, &info)
                                                     : gServerContainer.castRay(start, end, mask, &info);
            if (found)
            {
               MatrixF mat = obj->getTransform();
               // Each object is placed on its own hit point by its origin, so a group dropped on a
               // slope follows the ground and doesn't keep its relative heights.
               mat.setPosition(info.point);
               obj->setTransform(mat);
               mSelection.invalidateCentroid();
            }
            else if (!moved)
            {
               // Once: every further miss would move the selection past the camera again.
               mSelection.offset(camera - centre);
               moved = true;
            }
         }
         break;
      }
      default:
         break;
   }
   updateClientTransforms(mSelection);
}

void WorldEditor::deleteSelection()
{
   if (mSelection.empty())
      return;
   mIsDirty = true;
   while (!mSelection.empty())
   {
      SceneObject* obj = mSelection[mSelection.size() - 1];
      const U32 before = mSelection.size();
      obj->deleteObject();
      // Deletion normally removes the object through onWatchedObjectDeleted. If the size hasn't
      // changed it is removed here, as the loop would otherwise never end.
      if (mSelection.size() == before)
         mSelection.removeObject(obj);
   }
}

void WorldEditor::hideSelection(bool hide)
{
   for (U32 i = 0; i < mSelection.size(); i++)
      if (SceneObject* ghost = getClientObj(mSelection[i]))
      {
         // Ghost and server object are set together so that what is drawn agrees with the server's
         // state.
         ghost->setHidden(hide);
         mSelection[i]->setHidden(hide);
      }
}

// Locked objects stay selectable, but onMouseDragged3D refuses to drag a selection that contains
// one.
void WorldEditor::lockSelection(bool lock)
{
   for (U32 i = 0; i < mSelection.size(); i++)
      mSelection[i]->setLocked(lock);
}

void WorldEditor::ignoreObjClass(const char* className)
{
   StringTableEntry name = gStringTable->insert(className);
   for (ClassEntry* entry : mClassList)
      if (entry->className == name)
      {
         entry->ignore = true;
         return;
      }
   ClassEntry* entry = new ClassEntry;
   entry->className = name;
   entry->ignore = true;
   mClassList.push_back(entry);
}

// The entries stay in the list with the mark removed, so ignoreObjClass finds and reuses them.
void WorldEditor::clearIgnoreList()
{
   for (ClassEntry* entry : mClassList)
      entry->ignore = false;
}

// The names are indexed by the mode's value, so their order must match the one in setModeName. A
// value outside 0 to 2 reads as "move".
const char* WorldEditor::getModeName() const
{
   static const char* const names[3] = { "move", "rotate", "scale" };
   return mCurrentMode >= 0 && mCurrentMode < 3 ? names[mCurrentMode] : "move";
}

// The comparison ignores case. An unknown name gives a warning and leaves the mode as it was.
bool WorldEditor::setModeName(const char* name)
{
   static const char* const names[3] = { "move", "rotate", "scale" };
   for (S32 i = 0; i < 3; i++)
      if (!Str::compareNoCase(name, names[i]))
      {
         mCurrentMode = i;
         return true;
      }
   Con::warnf("worldEditor.setMode: invalid mode '%s'", name);
   return false;
}

//------------------------------------------------------------------------------
// Script methods

namespace
{
   // Gives null for a name or id that isn't found and for an object of another kind. selectObject
   // and unselectObject accept null and do nothing.
   SceneObject* sceneObjectArg(const char* text)
   {
      return dynamic_cast<SceneObject*>(Sim::findObject(text));
   }
}

ConsoleMethod(WorldEditor, ignoreObjClass, void, 3, 0, "(string class_name, ...)")
{
   // The first two arguments are the method name and the object, so class names start at index 2.
   // Several may be given in one call.
   for (S32 i = 2; i < argc; i++)
      object->ignoreObjClass(argv[i]);
}

ConsoleMethod(WorldEditor, clearIgnoreList, void, 2, 2, "")
{
   object->clearIgnoreList();
}

ConsoleMethod(WorldEditor, undo, void, 2, 2, "")
{
   object->undo();
}

ConsoleMethod(WorldEditor, redo, void, 2, 2, "")
{
   object->redo();
}

ConsoleMethod(WorldEditor, clearSelection, void, 2, 2, "")
{
   object->clearSelection();
}

ConsoleMethod(WorldEditor, selectObject, void, 3, 3, "(SceneObject obj)")
{
   object->selectObject(sceneObjectArg(argv[2]));
}

ConsoleMethod(WorldEditor, unselectObject, void, 3, 3, "(SceneObject obj)")
{
   object->unselectObject(sceneObjectArg(argv[2]));
}

ConsoleMethod(WorldEditor, getSelectionSize, S32, 2, 2, "")
{
   return S32(object->getSelection().size());
}

ConsoleMethod(WorldEditor, getSelectedObject, S32, 3, 3, "(int index)")
{
   const S32 index = Str::toInt(argv[2]);
   // The index is checked as a signed number, so a negative one is refused before it is converted
   // to U32.
   if (index < 0 || index >= S32(object->getSelection().size()))
   {
      Con::errorf(Con::Script, "WorldEditor::getSelectedObject: invalid object index");
      return -1;
   }
   return S32(object->getSelection()[U32(index)]->getId());
}

ConsoleMethod(WorldEditor, getSelectionCentroid, const char*, 2, 2, "")
{
   const Point3F& c = object->getSelection().getCentroid();
   // The text has to outlive this call, so it goes into the console's return buffer and not into a
   // local array.
   char* buffer = Con::getReturnBuffer(100);
   Str::format(buffer, 100, "%g %g %g", c.x, c.y, c.z);
   return buffer;
}

ConsoleMethod(WorldEditor, dropSelection, void, 2, 2, "")
{
   object->dropSelection();
}

ConsoleMethod(WorldEditor, deleteSelection, void, 2, 2, "")
{
   object->deleteSelection();
}

ConsoleMethod(WorldEditor, copySelection, void, 2, 2, "")
{
   object->copySelection();
}

ConsoleMethod(WorldEditor, pasteSelection, void, 2, 2, "")
{
   object->pasteSelection();
}

ConsoleMethod(WorldEditor, canPasteSelection, bool, 2, 2, "")
{
   return object->canPasteSelection();
}

ConsoleMethod(WorldEditor, hideSelection, void, 3, 3, "(bool hide)")
{
   object->hideSelection(Str::toBool(argv[2]));
}

ConsoleMethod(WorldEditor, lockSelection, void, 3, 3, "(bool lock)")
{
   object->lockSelection(Str::toBool(argv[2]));
}

ConsoleMethod(WorldEditor, redirectConsole, void, 3, 3, "( int objID )")
{
   // Just the number is stored. callbackTarget looks it up on each callback, so 0 sends the
   // callbacks back to the editor.
   object->mRedirectObjectId = Str::toInt(argv[2]);
}

ConsoleMethod(WorldEditor, getMode, const char*, 2, 2, "")
{
   return object->getModeName();
}

ConsoleMethod(WorldEditor, setMode, void, 3, 3, "(string newMode)Sets the mode to one of move, rotate, scale.")
{
   object->setModeName(argv[2]);
}

ConsoleMethod(WorldEditor, addUndoState, void, 2, 2, "")
{
   // A script that changes the selected objects itself should call this first, because the state
   // records them as they stand at the call.
   object->addUndoState();
}
