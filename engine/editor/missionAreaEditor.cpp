// The mission area editor: the terrain's grey image, object tops, the area with its handles, the
// camera wedge and the mirror axis; handle drags snapped to the terrain's squares; world re-centring.
#include "editor/missionAreaEditor.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simSet.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameConnection.h"
#include "game/gameFunctions.h"
#include "game/missionArea.h"
#include "game/shapeBase.h"
#include "gui/core/guiCursor.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

IMPLEMENT_CONOBJECT(MissionAreaEditor);

namespace
{
   // The order is fixed by use: setCursorByHit and onMouseDown pick entries of mCursors by number,
   // and onAdd fills mCursors in this order.
   const char* const CursorNames[MissionAreaEditor::CursorCount] = {
      "DefaultCursor",         "EditorHandCursor",      "EditorMoveCursor",     "EditorUpDownCursor",
      "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor",
   };

   /// The object types drawn on the map.
   constexpr U32 MapObjectMask = InteriorObjectType | WaterObjectType | TriggerObjectType | StaticShapeObjectType |
                                 PlayerObjectType | VehicleObjectType;

   /// The nearest multiple of step, halves away from zero.
   S32 roundToMultiple(S32 value, S64 step)
   {
      // Every value is a multiple of 0 only in itself: no division by it.
      if (step == 0)
         return value;
      step = step < 0 ? -step : step;
      const S64 size = value < 0 ? -S64(value) : S64(value);
      // The size is rounded and the sign put back at the end, which sends halves away from zero:
      // with a step of 8, 11 gives 8, 12 gives 16 and -12 gives -16.
      const S64 multiple = (size / step + (size % step * 2 >= step ? 1 : 0)) * step;
      // A multiple past the S32 range has no place in the area: the last one inside it.
      const S64 inside = getMin(multiple, (value < 0 ? -S64(S32_MIN) : S64(S32_MAX)) / step * step);
      return S32(value < 0 ? -inside : inside);
   }

   S32 wrapSquare(S64 value)
   {
      const S64 size = TerrainFile::BlockSize;
      // The remainder of a negative value is negative, so one size is added and the remainder
      // taken again: in a block 256 squares wide, -3 becomes 253.
      return S32(((value % size) + size) % size);
   }

   void collectMapObject(SceneObject* object, void* key)
   {
      static_cast<std::vector<SceneObject*>*>(key)->push_back(object);
   }

   void vertex(const Point2F& p)
   {
      glVertex2f(p.x, p.y);
   }

   void setColor(const ColorI& c)
   {
      glColor4ub(c.red, c.green, c.blue, c.alpha);
   }
}

MissionAreaEditor::MissionAreaEditor()
   : mMapScale(1.0f, 1.0f), mMapOffset(0.0f, 0.0f), mLastMousePoint(0, 0), mHandleFrameColor(255, 255, 255, 255),
     mHandleFillColor(0, 0, 0, 255), mDefaultObjectColor(0, 255, 0, 100), mWaterObjectColor(0, 0, 255, 100),
     mMissionBoundsColor(255, 0, 0, 255), mCameraColor(255, 0, 0, 255), mMirrorLineColor(255, 0, 255, 128),
     mMirrorArrowColor(255, 0, 255, 128)
{
}

void MissionAreaEditor::declareFields()
{
   Parent::declareFields();
   addGroup("Mirror");
   addField("enableMirroring", TypeBool, Offset(mEnableMirroring, MissionAreaEditor));
   addField("mirrorIndex", TypeS32, Offset(mMirrorIndex, MissionAreaEditor));
   addField("mirrorLineColor", TypeColorI, Offset(mMirrorLineColor, MissionAreaEditor));
   addField("mirrorArrowColor", TypeColorI, Offset(mMirrorArrowColor, MissionAreaEditor));
   endGroup("Mirror");
   addGroup("Misc");
   addField("handleFrameColor", TypeColorI, Offset(mHandleFrameColor, MissionAreaEditor));
   addField("handleFillColor", TypeColorI, Offset(mHandleFillColor, MissionAreaEditor));
   addField("defaultObjectColor", TypeColorI, Offset(mDefaultObjectColor, MissionAreaEditor));
   addField("waterObjectColor", TypeColorI, Offset(mWaterObjectColor, MissionAreaEditor));
   addField("missionBoundsColor", TypeColorI, Offset(mMissionBoundsColor, MissionAreaEditor));
   addField("cameraColor", TypeColorI, Offset(mCameraColor, MissionAreaEditor));
   addField("squareBitmap", TypeBool, Offset(mSquareBitmap, MissionAreaEditor));
   // Handles need this on and enableMirroring off; in the other cases a click moves the control
   // object instead.
   addField("enableEditing", TypeBool, Offset(mEnableEditing, MissionAreaEditor));
   addField("renderCamera", TypeBool, Offset(mRenderCamera, MissionAreaEditor));
   endGroup("Misc");
}

bool MissionAreaEditor::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Every cursor has to exist before the editor is added. A missing one fails onAdd, so the mouse
   // handlers can index mCursors without a check.
   for (U32 i = 0; i < CursorCount; i++)
   {
      SimObject* object = Sim::findObject(CursorNames[i]);
      if (!object)
      {
         Con::errorf(Con::Script, "MissionAreaEditor::grabCursors: failed to find cursor '%s'.", CursorNames[i]);
         return false;
      }
      mCursors[i] = dynamic_cast<GuiCursor*>(object);
      if (!mCursors[i])
      {
         Con::errorf(Con::Script, "MissionAreaEditor::grabCursors: object is not a cursor '%s'.", CursorNames[i]);
         return false;
      }
   }
   mCurrentCursor = mCursors[0];
   return true;
}

bool MissionAreaEditor::onWake()
{
   if (!Parent::onWake())
      return false;
   mMissionArea = MissionArea::getServerObject();
   if (!mMissionArea)
   {
      Con::errorf("MissionAreaEditor::onWake: no MissionArea object.");
      return false;
   }
   mTerrain = getTerrainObj();
   if (!mTerrain)
   {
      Con::errorf("MissionAreaEditor::onWake: no TerrainBlock object.");
      // The wake still succeeds without a terrain; onRender then draws a cross, and setArea leaves
      // the mission area as it is.
      return true;
   }
   updateTerrainBitmap();
   // Writing the area back to itself snaps it to the terrain's squares, so mTerrain has to be set
   // by now.
   setArea(getArea());
   onUpdate();
   setActive(true);
   return true;
}

void MissionAreaEditor::onSleep()
{
   mTextureHandle = TextureHandle();
   mMissionArea = nullptr;
   mTerrain = nullptr;
   Parent::onSleep();
}

void MissionAreaEditor::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent&)
{
   cursor = mCurrentCursor;
   showCursor = true;
}

bool MissionAreaEditor::smMarginsSet = false;
Point2I MissionAreaEditor::smMargins(0, 0);

void MissionAreaEditor::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   // Taken at the first resize of any editor and shared by all of them.
   if (!smMarginsSet)
   {
      // The gap to the parent's right and bottom edges. A parent of 800 x 600 with the control at
      // 100 50 and 600 x 500 in size gives 100 50, and when the parent grows to 1024 x 768 the
      // control becomes 824 x 668.
      smMargins = oldParentExtent - getPosition() - getExtent();
      smMarginsSet = true;
   }
   resize(getPosition(), newParentExtent - getPosition() - smMargins);
}

TerrainBlock* MissionAreaEditor::getTerrainObj()
{
   SimSet* always = Sim::getGhostAlwaysSet();
   if (!always)
      return nullptr;
   for (SimObject* object : *always)
      if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(object))
         return terrain;
   return nullptr;
}

RectI MissionAreaEditor::getArea() const
{
   return mMissionArea ? mMissionArea->getArea() : RectI(0, 0, 0, 0);
}

bool MissionAreaEditor::clampArea(RectI& area) const
{
   if (!mTerrain)
      return false;
   // Extents snap to two squares so that half an extent is a whole number of squares, which
   // centerWorld needs to shift the terrain. With squares of 8, a position of 13 becomes 16, an
   // extent of 100 becomes 96 and an extent of 7 becomes 0.
   const S64 square = mTerrain->getIntSquareSize();
   area.point.x = roundToMultiple(area.point.x, square);
   area.point.y = roundToMultiple(area.point.y, square);
   area.extent.x = roundToMultiple(area.extent.x, square * 2);
   area.extent.y = roundToMultiple(area.extent.y, square * 2);
   return true;
}

// Changes from drags, script, waking and centring all pass through here, so each is snapped and
// reported to script. Without a mission area or a terrain the call does nothing.
void MissionAreaEditor::setArea(const RectI& area)
{
   if (!mMissionArea)
      return;
   RectI snapped = area;
   if (!clampArea(snapped))
      return;
   mMissionArea->setArea(snapped);
   onUpdate();
}

void MissionAreaEditor::onUpdate()
{
   const RectI area = getArea();
   char text[64];
   Str::format(text, sizeof(text), "%d %d %d %d", area.point.x, area.point.y, area.extent.x, area.extent.y);
   Con::executef(this, "onUpdate", text);
}

// Sets the pixels per world unit and the offset that puts the terrain's position at the control's
// corner. A 256 pixel wide control at 0, showing a terrain 2048 wide at -1024, gets a scale of
// 0.125 and an offset of 128, so world 0 falls on pixel 128. Y is not flipped: greater world y
// lies further down. The mouse handlers use the result until the next frame.
void MissionAreaEditor::setupScreenTransform(const Point2I& offset)
{
   if (!mTerrain)
      return;
   const F32 size = mTerrain->getSquareSize() * F32(TerrainFile::BlockSize);
   F32 w = F32(getExtent().x), h = F32(getExtent().y);
   // The image rectangle in onRender uses the same smaller side; the two have to agree, or the
   // overlay would slide off the picture.
   if (mSquareBitmap)
      w = h = getMin(w, h);
   mMapScale.set(w / size, h / size);
   const Point3F terrainPos = mTerrain->getTransform().getPosition();
   mMapOffset.set(F32(offset.x) - terrainPos.x * mMapScale.x, F32(offset.y) - terrainPos.y * mMapScale.y);
}

Point2F MissionAreaEditor::worldToScreen(const Point2F& pos) const
{
   return Point2F(pos.x * mMapScale.x + mMapOffset.x, pos.y * mMapScale.y + mMapOffset.y);
}

Point2F MissionAreaEditor::screenToWorld(const Point2F& pos) const
{
   // A control without width or height has a scale of 0; the answer is then 0 rather than a
   // division by zero.
   return Point2F(mMapScale.x != 0.0f ? (pos.x - mMapOffset.x) / mMapScale.x : 0.0f,
                  mMapScale.y != 0.0f ? (pos.y - mMapOffset.y) / mMapScale.y : 0.0f);
}

RectI MissionAreaEditor::getScreenMissionArea() const
{
   const RectI area = getArea();
   const Point2F min = worldToScreen(Point2F(F32(area.point.x), F32(area.point.y)));
   const Point2F max =
      worldToScreen(Point2F(F32(area.point.x) + F32(area.extent.x), F32(area.point.y) + F32(area.extent.y)));
   return RectI(S32(std::lround(min.x)), S32(std::lround(min.y)), S32(std::lround(max.x - min.x)),
                S32(std::lround(max.y - min.y)));
}

GBitmap* MissionAreaEditor::createTerrainBitmap(const TerrainBlock* terrain)
{
   const U32 size = TerrainFile::BlockSize;
   GBitmap* bitmap = new GBitmap(size, size, false, RGB);
   const TerrainFile* file = terrain->getFile();
   // The single square of the top grid level spans the whole block, so its limits give the range
   // of all heights. Heights are stored in steps of 1/32 unit, hence the divisions.
   const GridSquare* root = file ? file->findSquare(TerrainFile::GridLevels - 1, 0, 0) : nullptr;
   const F32 min = root ? F32(root->minHeight) / 32.0f : 0.0f;
   const F32 max = root ? F32(root->maxHeight) / 32.0f : 0.0f;
   // A flat terrain has no range to spread: it shows as one grey.
   const F32 range = max - min;
   U8* pixels = bitmap->getWritableBits();
   for (U32 y = 0; y < size; y++)
      for (U32 x = 0; x < size; x++)
      {
         U8 grey = 128;
         if (file && range > 0.0f)
         {
            const F32 h = F32(file->height(x, y)) / 32.0f;
            // Lowest ground is black and highest white: in a range of 0 to 100, a height of 50
            // gives 127. The clamp keeps the byte conversion defined if a height lies outside the
            // root's limits.
            grey = U8(getMax(getMin((h - min) / range * 255.0f, 255.0f), 0.0f));
         }
         U8* pixel = pixels + (y * size + x) * 3;
         pixel[0] = pixel[1] = pixel[2] = grey;
      }
   return bitmap;
}

void MissionAreaEditor::updateTerrainBitmap()
{
   if (!mTerrain)
      return;
   // The picture is a snapshot; terrain edits made later show only after another call.
   GBitmap* bitmap = createTerrainBitmap(mTerrain);
   // The texture manager takes the bitmap over.
   setBitmapHandle(TextureHandle("maTerrain", bitmap, false));
}

// Moves the local client's control object to a map point and keeps its rotation. Its height stays
// unless the ground there is higher: at z 50, ground at 80 lifts it to 90, while ground at 40
// leaves it at 50.
void MissionAreaEditor::setControlObjPos(const Point2F& pos)
{
   GameConnection* connection = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!control)
   {
      Con::errorf("MissionAreaEditor::setControlObjPos: could not get a control object!");
      return;
   }
   MatrixF mat = control->getTransform();
   Point3F position = mat.getPosition();
   F32 z = position.z;
   if (mTerrain)
   {
      const Point3F terrainPos = mTerrain->getTransform().getPosition();
      F32 height;
      if (mTerrain->getHeight(Point2F(pos.x - terrainPos.x, pos.y - terrainPos.y), &height) &&
          height + terrainPos.z > z)
         z = height + terrainPos.z + 10.0f;
   }
   mat.setPosition(Point3F(pos.x, pos.y, z));
   control->setTransform(mat);
}

S32 MissionAreaEditor::getHitHandles(const Point2I& point, const RectI& screenRect) const
{
   if (!mEnableEditing || mEnableMirroring)
      return 0;
   const S32 left = screenRect.point.x, right = screenRect.point.x + screenRect.extent.x - 1;
   const S32 top = screenRect.point.y, bottom = screenRect.point.y + screenRect.extent.y - 1;
   const S32 midX = (left + right) / 2, midY = (top + bottom) / 2;
   const struct
   {
      S32 x, y, flags;
   } handles[] = {
      { left, top, HitLeft | HitTop },   { midX, top, HitTop },
      { right, top, HitRight | HitTop }, { left, bottom, HitLeft | HitBottom },
      { midX, bottom, HitBottom },       { right, bottom, HitRight | HitBottom },
      { left, midY, HitLeft },           { right, midY, HitRight },
   };
   // Handles are tried before the inside, since they overlap it, and reach 3 pixels each way, the
   // same 7 x 7 square that is drawn. In a very small area handles overlap too, and the first in
   // the table wins.
   for (const auto& handle : handles)
      if (std::abs(point.x - handle.x) <= 3 && std::abs(point.y - handle.y) <= 3)
         return handle.flags;
   if (point.x >= screenRect.point.x && point.x < screenRect.point.x + screenRect.extent.x &&
       point.y >= screenRect.point.y && point.y < screenRect.point.y + screenRect.extent.y)
      return HitInside;
   return 0;
}

void MissionAreaEditor::setCursorByHit()
{
   U32 index = 0;
   // Opposite sides share a cursor, as do opposite corners. The numbers index CursorNames; the
   // move cursor, 2, is set only by onMouseDown.
   switch (mHitFlags)
   {
      case HitLeft:
      case HitRight:
         index = 4;
         break;
      case HitTop:
      case HitBottom:
         index = 3;
         break;
      case HitInside:
         index = 1;
         break;
      case HitLeft | HitTop:
      case HitRight | HitBottom:
         index = 6;
         break;
      case HitRight | HitTop:
      case HitLeft | HitBottom:
         index = 5;
         break;
      default:
         index = 0;
         break;
   }
   mCurrentCursor = mCursors[index];
}

void MissionAreaEditor::onMouseMove(const GuiEvent& event)
{
   if (!mMissionArea)
      return;
   mHitFlags = getHitHandles(event.mousePoint, getScreenMissionArea());
   setCursorByHit();
}

void MissionAreaEditor::onMouseUp(const GuiEvent& event)
{
   // Tests the handles again, which ends the drag's move cursor and restores the one for what now
   // lies under the mouse.
   onMouseMove(event);
}

void MissionAreaEditor::onMouseDown(const GuiEvent& event)
{
   if (!mMissionArea)
      return;
   // The map transform is in canvas coordinates, set by the last frame.
   const Point2I point = event.mousePoint;
   if (!mEnableEditing || mEnableMirroring)
   {
      setControlObjPos(screenToWorld(Point2F(F32(point.x), F32(point.y))));
      return;
   }
   mHitFlags = getHitHandles(point, getScreenMissionArea());
   if (mHitFlags == HitInside)
      mCurrentCursor = mCursors[2];
   mLastMousePoint = point;
}

void MissionAreaEditor::onMouseDragged(const GuiEvent& event)
{
   if (!mMissionArea || !mHitFlags)
      return;
   // The map transform is in canvas coordinates, set by the last frame.
   const Point2I point = event.mousePoint;
   const RectI area = getArea();
   const Point2F min = worldToScreen(Point2F(F32(area.point.x), F32(area.point.y)));
   const Point2F max =
      worldToScreen(Point2F(F32(area.point.x) + F32(area.extent.x), F32(area.point.y) + F32(area.extent.y)));
   F32 x = min.x, y = min.y, width = max.x - min.x, height = max.y - min.y;
   F32 dx = F32(point.x - mLastMousePoint.x), dy = F32(point.y - mLastMousePoint.y);
   // Compared as a whole because inside is a case of its own, while the edge flags combine: a
   // corner drag runs one horizontal and one vertical branch below.
   if (mHitFlags == HitInside)
   {
      x += dx;
      y += dy;
   }
   else
   {
      if (mHitFlags & HitLeft)
      {
         // The left edge stops one pixel short of the right one: at a width of 50, a step of 60 is
         // cut to 49 and leaves a width of 1.
         dx = getMin(dx, width - 1.0f);
         x += dx;
         width -= dx;
      }
      if (mHitFlags & HitRight)
      {
         // Here only the width changes. A step of -60 at a width of 50 would turn the area inside
         // out, so it becomes -49 and again leaves 1.
         if (width + dx <= 0.0f)
            dx = -(width - 1.0f);
         width += dx;
      }
      if (mHitFlags & HitTop)
      {
         dy = getMin(dy, height - 1.0f);
         y += dy;
         height -= dy;
      }
      if (mHitFlags & HitBottom)
      {
         if (height + dy <= 0.0f)
            dy = -(height - 1.0f);
         height += dy;
      }
   }
   const Point2F world0 = screenToWorld(Point2F(x, y));
   const Point2F world1 = screenToWorld(Point2F(x + width, y + height));
   setArea(RectI(S32(std::lround(world0.x)), S32(std::lround(world0.y)), S32(std::lround(world1.x - world0.x)),
                 S32(std::lround(world1.y - world0.y))));
   mLastMousePoint = point;
}

void MissionAreaEditor::onMouseEnter(const GuiEvent&)
{
   mHitFlags = 0;
   mCurrentCursor = mCursors[0];
}

void MissionAreaEditor::onMouseLeave(const GuiEvent&)
{
   // With the flags at 0, onMouseDragged ignores drags until a move or a press finds a handle or
   // the inside again.
   mHitFlags = 0;
   mCurrentCursor = mCursors[0];
}

void MissionAreaEditor::onRender(Point2I offset, const RectI& updateRect)
{
   // Comes first, since everything placed through worldToScreen in this frame and in the mouse
   // events after it depends on the transform.
   setupScreenTransform(offset);
   setUpdate();
   if (!mMissionArea || !mTerrain)
   {
      const Point2I far = offset + getExtent() - Point2I(1, 1);
      dgl::drawLine(offset, far, ColorI(0, 0, 0, 255));
      dgl::drawLine(Point2I(offset.x, far.y), Point2I(far.x, offset.y), ColorI(0, 0, 0, 255));
      return;
   }

   RectI rect(offset, getExtent());
   if (mSquareBitmap)
      rect.extent.x = rect.extent.y = getMin(rect.extent.x, rect.extent.y);
   if (mTextureHandle)
   {
      dgl::clearBitmapModulation();
      dgl::drawBitmapStretch(mTextureHandle, rect);
   }

   // The tops of the objects: the faces of each box that look up.
   std::vector<SceneObject*> objects;
   const F32 huge = 1.0e9f;
   gServerContainer.findObjects(Box3F(Point3F(-huge, -huge, -huge), Point3F(huge, huge, huge)), MapObjectMask,
                                collectMapObject, &objects);
   static const Point3F faceNormals[6] = { { 1, 0, 0 },  { -1, 0, 0 }, { 0, 1, 0 },
                                           { 0, -1, 0 }, { 0, 0, 1 },  { 0, 0, -1 } };
   // Corner numbers are bit sets: 4 picks the greatest x, 2 the greatest y and 1 the greatest z,
   // so corner 6 is x max, y max, z min. Each row must belong to the normal at the same place in
   // faceNormals: the first row, 7 6 4 5, has bit 4 in each number and is the +x face.
   static const U32 faceCorners[6][4] = { { 7, 6, 4, 5 }, { 0, 2, 3, 1 }, { 7, 3, 2, 6 },
                                          { 0, 1, 5, 4 }, { 7, 5, 1, 3 }, { 0, 4, 6, 2 } };
   glDisable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glBegin(GL_QUADS);
   for (SceneObject* object : objects)
   {
      if (object->getCollisionCount() != 0)
         continue;
      setColor((object->getTypeMask() & WaterObjectType) ? mWaterObjectColor : mDefaultObjectColor);
      const Box3F& box = object->getObjBox();
      const Point3F& scale = object->getScale();
      const MatrixF& mat = object->getTransform();
      for (U32 face = 0; face < 6; face++)
      {
         Point3F normal;
         mat.mulV(faceNormals[face], &normal);
         // Seen from above, only faces whose turned normal points up are visible. A level box
         // shows just its top; a tilted one shows up to three faces.
         if (normal.z <= 0.0f)
            continue;
         for (U32 k : faceCorners[face])
         {
            Point3F corner((k & 4) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                           (k & 1) ? box.max.z : box.min.z);
            // The box is in object space, so scale comes first, then the object's rotation and
            // position.
            corner.set(corner.x * scale.x, corner.y * scale.y, corner.z * scale.z);
            mat.mulP(corner);
            vertex(worldToScreen(Point2F(corner.x, corner.y)));
         }
      }
   }
   glEnd();
   glDisable(GL_BLEND);

   const RectI screenArea = getScreenMissionArea();
   const RectI area = getArea();
   const Point2F areaMin = worldToScreen(Point2F(F32(area.point.x), F32(area.point.y)));
   const Point2F areaMax =
      worldToScreen(Point2F(F32(area.point.x) + F32(area.extent.x), F32(area.point.y) + F32(area.extent.y)));
   setColor(mMissionBoundsColor);
   glBegin(GL_LINE_LOOP);
   glVertex2f(areaMin.x, areaMin.y);
   glVertex2f(areaMax.x, areaMin.y);
   glVertex2f(areaMax.x, areaMax.y);
   glVertex2f(areaMin.x, areaMax.y);
   glEnd();

   if (mEnableEditing && !mEnableMirroring)
   {
      const S32 left = screenArea.point.x, right = screenArea.point.x + screenArea.extent.x - 1;
      const S32 top = screenArea.point.y, bottom = screenArea.point.y + screenArea.extent.y - 1;
      const S32 midX = (left + right) / 2, midY = (top + bottom) / 2;
      const Point2I handles[8] = { { left, top },   { left, midY },    { left, bottom }, { right, top },
                                   { right, midY }, { right, bottom }, { midX, top },    { midX, bottom } };
      for (const Point2I& h : handles)
      {
         dgl::drawRect(RectI(h.x - 3, h.y - 3, 7, 7), mHandleFrameColor);
         dgl::drawRectFill(RectI(h.x - 2, h.y - 2, 6, 6), mHandleFillColor);
      }
   }

   MatrixF camera;
   VectorF velocity;
   if (mRenderCamera && GameGetCameraTransform(&camera, &velocity))
   {
      const F32 s = std::sin(Math::degToRad(30.0f)) * 500.0f;
      const F32 c = std::cos(Math::degToRad(30.0f)) * 500.0f;
      const Point3F position = camera.getPosition();
      const Point2F eye = worldToScreen(Point2F(position.x, position.y));
      setColor(mCameraColor);
      glBegin(GL_LINES);
      for (const Point3F& dir : { Point3F(-s, c, 0.0f), Point3F(s, c, 0.0f) })
      {
         Point3F turned;
         camera.mulV(dir, &turned);
         vertex(eye);
         vertex(worldToScreen(Point2F(position.x + turned.x, position.y + turned.y)));
      }
      glEnd();
   }

   if (mEnableMirroring)
   {
      // k and k2 are opposite points on the rim, four steps of 45 degrees apart; the second modulo
      // covers negative indices. Index 0 gives 6 and 2, a level line through the middle, and index
      // 1 gives 7 and 3, the diagonal from top left to bottom right.
      const S32 k = ((mMirrorIndex + 6) % 8 + 8) % 8;
      const S32 k2 = ((mMirrorIndex + 2) % 8 + 8) % 8;
      static const Point2F unitPoints[8] = { { 0.5f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 0.5f }, { 1.0f, 1.0f },
                                             { 0.5f, 1.0f }, { 0.0f, 1.0f }, { 0.0f, 0.5f }, { 0.0f, 0.0f } };
      auto place = [&](const Point2F& u)
      { return Point2F(F32(rect.point.x) + u.x * F32(rect.extent.x), F32(rect.point.y) + u.y * F32(rect.extent.y)); };
      setColor(mMirrorLineColor);
      glBegin(GL_LINES);
      vertex(place(unitPoints[k]));
      vertex(place(unitPoints[k2]));
      glEnd();

      // An arrow pointing up, in fractions of the map; the last point repeats the first so that
      // the line strip closes.
      static const Point2F arrow[8] = { { -0.375f, 0.0f },  { 0.0f, -0.375f },   { 0.375f, 0.0f },  { 0.125f, 0.0f },
                                        { 0.125f, 0.375f }, { -0.125f, 0.375f }, { -0.125f, 0.0f }, { -0.375f, 0.0f } };
      // For index 0, k is 6 and the angle -270 degrees, where sa is 1 and ca is 0, so the arrow
      // stays upright across the level line. Each further index turns it by 45 degrees along with
      // the axis, which on a square map keeps the two at a right angle.
      const F32 a = -F32(k) * Math::degToRad(45.0f);
      const F32 sa = std::sin(a), ca = std::cos(a);
      Point2F points[8];
      for (U32 i = 0; i < 8; i++)
      {
         const Point2F turned(arrow[i].x * sa - arrow[i].y * ca, arrow[i].y * sa + arrow[i].x * ca);
         points[i].set(F32(rect.point.x) + F32(rect.extent.x) / 2.0f + turned.x * F32(rect.extent.x),
                       F32(rect.point.y) + F32(rect.extent.y) / 2.0f + turned.y * F32(rect.extent.y));
      }
      // The arrow's outline is not convex, so it is filled in triangles: three for the head and
      // two for the shaft.
      static const U32 triangles[5][3] = { { 0, 1, 6 }, { 6, 1, 3 }, { 3, 1, 2 }, { 6, 3, 5 }, { 3, 4, 5 } };
      setColor(mMirrorArrowColor);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glBegin(GL_TRIANGLES);
      for (const auto& triangle : triangles)
         for (U32 i : triangle)
            vertex(points[i]);
      glEnd();
      glColor4ub(mMirrorArrowColor.red, mMirrorArrowColor.green, mMirrorArrowColor.blue, 255);
      glBegin(GL_LINE_STRIP);
      for (const Point2F& p : points)
         vertex(p);
      glEnd();
      glDisable(GL_BLEND);
   }

   renderChildControls(offset, updateRect);
}

// Moves the terrain's contents instead of the block: every square takes the height, material and
// flags of the one dx columns and dy rows further on, wrapping at the edges. The block's transform
// is not touched.
void MissionAreaEditor::shiftTerrain(TerrainBlock* terrain, const Point2I& centre)
{
   TerrainFile* file = terrain->getFile();
   if (!file)
      return;
   const S64 square = getMax(terrain->getIntSquareSize(), 1);
   // With squares of 8, a centre at x = 160 gives a shift of 20 squares, and one at -24 gives 253
   // in a block 256 wide. A shift by a whole block width comes out as 0, as the terrain tiles.
   const S32 dx = wrapSquare(centre.x / square), dy = wrapSquare(centre.y / square);
   if (dx == 0 && dy == 0)
      return;
   const U32 size = TerrainFile::BlockSize;
   // The loop writes into the maps, so it reads from copies; otherwise squares already overwritten
   // would be moved a second time.
   std::vector<U16> heights(file->heightMap, file->heightMap + TerrainFile::SquareCount);
   std::vector<U8> materials(file->baseMaterialMap, file->baseMaterialMap + TerrainFile::SquareCount);
   std::vector<U16> flags(file->squareFlags, file->squareFlags + TerrainFile::SquareCount);
   for (U32 row = 0; row < size; row++)
      for (U32 col = 0; col < size; col++)
      {
         const U32 from = TerrainFile::index(col + dx, row + dy);
         const U32 to = TerrainFile::index(col, row);
         file->heightMap[to] = heights[from];
         file->baseMaterialMap[to] = materials[from];
         file->squareFlags[to] = flags[from];
      }
   // The grid map and the empty-square data are built from the maps just changed, so they are
   // renewed after the loop.
   terrain->buildGridMap();
   terrain->rebuildEmptyFlags();
   terrain->packEmptySquares();
   if (terrain == mTerrain)
      updateTerrainBitmap();
}

void MissionAreaEditor::centerWorld()
{
   if (!mMissionArea)
   {
      Con::errorf("MissionAreaEditor::cCenterWorld: no MissionArea obj!");
      return;
   }
   SimSet* missionGroup = dynamic_cast<SimSet*>(Sim::findObject("MissionGroup"));
   if (!missionGroup)
   {
      Con::errorf("MissionAreaEditor::cCenterWorld: no mission group found!");
      return;
   }
   // Snapped first, so that the centre lies on a square corner and terrain and objects can move by
   // exactly the same distance.
   setArea(getArea());
   const RectI area = getArea();
   // Each axis moves on its own: stopping when one is already centred left the area off centre.
   const Point2I centre(S32((S64(area.point.x) + area.extent.x / 2)), S32(S64(area.point.y) + area.extent.y / 2));
   if (centre.x == 0 && centre.y == 0)
      return;

   // All objects are gathered before any is moved, so that callbacks during a move cannot disturb
   // the walk through the sets. The SimObjectPtr entries turn null when their object is deleted,
   // hence the check in the loop below.
   std::vector<SimObjectPtr<SimObject>> objects;
   auto collect = [&objects](SimSet* set, auto& self) -> void
   {
      for (SimObject* object : *set)
      {
         objects.push_back(object);
         if (SimSet* inner = dynamic_cast<SimSet*>(object))
            self(inner, self);
      }
   };
   collect(missionGroup, collect);
   for (SimObjectPtr<SimObject>& object : objects)
   {
      if (!object)
         continue;
      // Tested before SceneObject so that a terrain has its squares rolled and does not have its
      // transform moved as well.
      if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(static_cast<SimObject*>(object)))
         shiftTerrain(terrain, centre);
      else if (SceneObject* scene = dynamic_cast<SceneObject*>(static_cast<SimObject*>(object)))
      {
         MatrixF mat = scene->getTransform();
         Point3F position = mat.getPosition();
         position.x -= F32(centre.x);
         position.y -= F32(centre.y);
         mat.setPosition(position);
         scene->setTransform(mat);
      }
   }

   char text[96];
   Str::format(text, sizeof(text), "%g %g %g", F64(-centre.x), F64(-centre.y), 0.0);
   Con::executef(this, "onWorldOffset", text);
   // For an area of 64 32 256 128 the centre is 192 96, and the new area -128 -64 256 128 has its
   // middle at 0 0.
   setArea(RectI(S32(S64(area.point.x) - centre.x), S32(S64(area.point.y) - centre.y), area.extent.x, area.extent.y));
}

ConsoleMethod(MissionAreaEditor, centerWorld, void, 2, 2,
              "Realign the world so that the mission area is centered.\n\nThis method moves every SceneObject "
              "(including terrain) in the world so that the center of the world is the center of the mission area.")
{
   object->centerWorld();
}

ConsoleMethod(MissionAreaEditor, getArea, const char*, 2, 2, "Return a 4-tuple: area_x area_y area_width are_height")
{
   if (!object->getMissionArea())
   {
      Con::errorf("MissionAreaEditor::cGetArea: no MissionArea obj!");
      return "";
   }
   const RectI area = object->getArea();
   char* buffer = Con::getReturnBuffer(64);
   Str::format(buffer, 64, "%d %d %d %d", area.point.x, area.point.y, area.extent.x, area.extent.y);
   return buffer;
}

ConsoleMethod(MissionAreaEditor, setArea, void, 3, 6,
              "(int x, int y, int w, int h)Set the mission area to the specified co-ordinates/extents.")
{
   if (!object->getMissionArea())
   {
      Con::errorf("MissionAreaEditor::cSetArea: no MissionArea obj!");
      return;
   }
   // Values the text does not hold stay 0: left unset they would be whatever the stack held.
   RectI area(0, 0, 0, 0);
   if (argc == 3)
      std::sscanf(argv[2], "%d %d %d %d", &area.point.x, &area.point.y, &area.extent.x, &area.extent.y);
   else if (argc == 6)
      area = RectI(Str::toInt(argv[2]), Str::toInt(argv[3]), Str::toInt(argv[4]), Str::toInt(argv[5]));
   else
   {
      // The console lets 3 to 6 arguments through, the method name and object included, so counts
      // of 4 and 5 end here: the area comes as one string or as four separate numbers.
      Con::errorf("MissionAreaEditor::cSetArea: invalid number of arguments!");
      return;
   }
   // The stored area is the snapped one, so getArea can return other numbers than were passed in.
   object->setArea(area);
}

ConsoleMethod(MissionAreaEditor, updateTerrain, void, 2, 2,
              "Update the terrain bitmap that is rendered as background in the control.")
{
   if (!object->getTerrain())
   {
      Con::errorf("MissionAreaEditor::cUpdateTerrain: no terrain found!");
      return;
   }
   object->updateTerrainBitmap();
}
