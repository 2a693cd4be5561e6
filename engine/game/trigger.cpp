// Triggers: the volume's text form, the containment test, the think that finds who left, and the
// relays of the datablock's default callbacks to the trigger's group.
//
// Datablock (TriggerData::packData), after GameBaseData's:
//   tickPeriodMS   raw S32
//
// Ghost update (Trigger::packUpdate), after GameBase's, whatever the mask:
//   transform      affine
//   scale          three raw F32
//   point count    raw U32 (at most 60), then x, y, z raw F32 each
//   plane count    raw U32 (at most 32), then x, y, z, d raw F32 each
//   edge count     raw U32 (at most 90), then face, face, vertex, vertex raw U32 each (within the lists)
#include "game/trigger.h"

#include <cmath>
#include <vector>

#include "collision/convex.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneState.h"
#include "sim/collision.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_DATABLOCK_V1(TriggerData);
IMPLEMENT_CO_NETOBJECT_V1(Trigger);

namespace
{
   const U32 TickMs = 32;

   void triggerBadPacket()
   {
      NetConnection::setLastError("Invalid packet Trigger::unpackUpdate()");
   }

   /// The ids of a group's members, taken before any of them runs script that may change it.
   std::vector<SimObjectId> memberIds(SimGroup* group)
   {
      std::vector<SimObjectId> ids;
      for (SimObject* member : *group)
         ids.push_back(member->getId());
      return ids;
   }
}

//--- TriggerData -------------------------------------------------------------------------------------

TriggerData::TriggerData() = default;

void TriggerData::declareFields()
{
   Parent::declareFields();
   addField("tickPeriodMS", TypeS32, Offset(tickPeriodMS, TriggerData));
}

void TriggerData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(tickPeriodMS);
}

void TriggerData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&tickPeriodMS);
}

//--- the polyhedron type -----------------------------------------------------------------------------

void buildTriggerPolyhedron(Polyhedron* out, const Point3F& o, const Point3F& a, const Point3F& b, const Point3F& c)
{
   out->pointList.setSize(8);
   Point3F* p = out->pointList.address();
   p[0] = o;
   p[1] = o + a;
   p[2] = o + b;
   p[3] = o + c;
   p[4] = o + a + b;
   p[5] = o + a + c;
   p[6] = o + b + c;
   p[7] = o + a + b + c;

   // Outward for left-handed edges: each face's normal is the cross product of two of its edges.
   out->planeList.setSize(6);
   PlaneF* planes = out->planeList.address();
   planes[0] = PlaneF(p[0], mCross(c, a));
   planes[1] = PlaneF(p[0], mCross(a, b));
   planes[2] = PlaneF(p[0], mCross(b, c));
   planes[3] = PlaneF(p[7], mCross(b, a));
   planes[4] = PlaneF(p[7], mCross(c, b));
   planes[5] = PlaneF(p[7], mCross(a, c));

   static const U32 edges[12][4] = {
      { 0, 1, 0, 1 }, { 0, 4, 1, 5 }, { 0, 3, 5, 3 }, { 0, 2, 3, 0 }, { 3, 2, 3, 6 }, { 2, 5, 6, 2 },
      { 2, 1, 2, 0 }, { 4, 1, 1, 4 }, { 1, 5, 4, 2 }, { 4, 5, 4, 7 }, { 3, 4, 5, 7 }, { 3, 5, 7, 6 },
   };
   out->edgeList.setSize(12);
   for (U32 i = 0; i < 12; i++)
   {
      Polyhedron::Edge& edge = out->edgeList[i];
      edge.face[0] = edges[i][0];
      edge.face[1] = edges[i][1];
      edge.vertex[0] = edges[i][2];
      edge.vertex[1] = edges[i][3];
   }
}

ConsoleType(TriggerPolyhedron, TypeTriggerPolyhedron, sizeof(Polyhedron));

ConsoleSetType(TypeTriggerPolyhedron)
{
   if (argc != 1)
   {
      Con::printf("(TypeTriggerPolyhedron) multiple args not supported for polyhedra");
      return;
   }
   F32 v[12];
   const S32 count = Str::scan(argv[0], "%g %g %g %g %g %g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                               &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
   if (count != 12)
   {
      Con::printf("Bad polyhedron!");
      return;
   }
   buildTriggerPolyhedron(static_cast<Polyhedron*>(dptr), Point3F(v[0], v[1], v[2]), Point3F(v[3], v[4], v[5]),
                          Point3F(v[6], v[7], v[8]), Point3F(v[9], v[10], v[11]));
}

ConsoleGetType(TypeTriggerPolyhedron)
{
   const Polyhedron* polyhedron = static_cast<const Polyhedron*>(dptr);
   // The corner, then the edges leaving it in the order A, B, C (found as A, C, B).
   Point3F corner(0.0f, 0.0f, 0.0f);
   Point3F found[3] = { corner, corner, corner };
   if (!polyhedron->pointList.empty())
   {
      corner = polyhedron->pointList[0];
      U32 count = 0;
      for (const Polyhedron::Edge& edge : polyhedron->edgeList)
      {
         if (count == 3)
            break;
         if (edge.vertex[0] != 0 && edge.vertex[1] != 0)
            continue;
         const U32 other = edge.vertex[0] == 0 ? edge.vertex[1] : edge.vertex[0];
         if (other < polyhedron->pointList.size())
            found[count++] = polyhedron->pointList[other] - corner;
      }
   }
   const Point3F& a = found[0];
   const Point3F& b = found[2];
   const Point3F& c = found[1];
   const U32 size = 1024;
   char* buffer = Con::getReturnBuffer(size);
   Str::format(buffer, size, "%7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f", corner.x,
               corner.y, corner.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
   return buffer;
}

//--- Trigger -----------------------------------------------------------------------------------------

Trigger::Trigger()
{
   mNetFlags &= ~Ghostable;
   mTypeMask |= TriggerObjectType;
   mConvexList = new Convex;
}

Trigger::~Trigger()
{
   delete mConvexList;
   mConvexList = nullptr;
}

void Trigger::declareFields()
{
   Parent::declareFields();
   addField("polyhedron", TypeTriggerPolyhedron, Offset(mTriggerPolyhedron, Trigger));
}

bool Trigger::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (!isGhost())
      Con::executef(this, "onAdd");
   const Polyhedron polyhedron = mTriggerPolyhedron;
   setTriggerPolyhedron(polyhedron);
   addToScene();
   return true;
}

void Trigger::onRemove()
{
   if (!isGhost())
      Con::executef(this, "onRemove");
   mConvexList->nukeList();
   removeFromScene();
   Parent::onRemove();
}

bool Trigger::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<TriggerData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   scriptOnNewDataBlock();
   return true;
}

void Trigger::onEditorEnable()
{
   mNetFlags |= Ghostable;
   setScopeAlways();
}

void Trigger::onEditorDisable()
{
   mNetFlags &= ~Ghostable;
   clearScopeAlways();
}

void Trigger::updateClipTransform()
{
   const Point3F scale = getInvertibleScale();
   MatrixF unscale(true);
   unscale.scale(Point3F(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
   MatrixF base;
   base.mul(unscale, getWorldToObj());
   mClippedList.setBaseMatrix(base);
}

void Trigger::setTriggerPolyhedron(const Polyhedron& polyhedron)
{
   mTriggerPolyhedron = polyhedron;
   if (!mTriggerPolyhedron.pointList.empty())
   {
      mObjBox.min.set(1e10f, 1e10f, 1e10f);
      mObjBox.max.set(-1e10f, -1e10f, -1e10f);
      for (const Point3F& p : mTriggerPolyhedron.pointList)
      {
         mObjBox.min.setMin(p);
         mObjBox.max.setMax(p);
      }
   }
   else
      mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
   const MatrixF mat = getTransform();
   setTransform(mat);

   mClippedList.clear();
   mClippedList.mPlaneList = mTriggerPolyhedron.planeList;
   updateClipTransform();
}

void Trigger::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   if (isGhost())
      return;
   updateClipTransform();
   markDirty(InitialUpdateMask);
}

//--- entering, thinking, leaving ---------------------------------------------------------------------

void Trigger::callDataBlock(const char* method, GameBase* object)
{
   if (!mDataBlock)
      return;
   if (object)
      Con::executef(mDataBlock, method, Con::getIntArg(S32(getId())), Con::getIntArg(S32(object->getId())));
   else
      Con::executef(mDataBlock, method, Con::getIntArg(S32(getId())));
}

bool Trigger::testObject(GameBase* object)
{
   if (mTriggerPolyhedron.pointList.empty())
      return false;
   mClippedList.clear();
   const Box3F& box = getWorldBox();
   const Point3F center = box.getCenter();
   const SphereF sphere(center, (box.max - center).len());
   object->fillPolyList(&mClippedList, box, sphere);
   return !mClippedList.isEmpty();
}

void Trigger::tryEnterObject(GameBase* object)
{
   // A client's copy (there is one while the editor is open) must not run the server's script.
   if (isGhost() || !object)
      return;
   for (GameBase* inside : mObjects)
      if (inside == object)
         return;
   if (!testObject(object))
      return;
   mObjects.push_back(object);
   deleteNotify(object);
   callDataBlock("onEnterTrigger", object);
}

void Trigger::processTick(const Move* move)
{
   Parent::processTick(move);
   if (isGhost() || mObjects.empty())
      return;
   if (mDataBlock && U32(mDataBlock->tickPeriodMS) >= mLastThink)
   {
      mLastThink += TickMs;
      return;
   }
   mLastThink = 0;
   for (S32 i = S32(mObjects.size()) - 1; i >= 0; i--)
   {
      // A leave callback may delete other objects inside, which leave the list at once.
      if (i >= S32(mObjects.size()))
         continue;
      GameBase* object = mObjects[i];
      if (testObject(object))
         continue;
      mObjects.erase(U32(i));
      clearNotify(object);
      callDataBlock("onLeaveTrigger", object);
   }
   if (!mObjects.empty())
      callDataBlock("onTickTrigger", nullptr);
}

void Trigger::onWatchedObjectDeleted(SimObject* object)
{
   for (U32 i = 0; i < mObjects.size(); i++)
   {
      if (mObjects[i] != object)
         continue;
      GameBase* gone = mObjects[i];
      mObjects.erase(i);
      callDataBlock("onLeaveTrigger", gone);
      break;
   }
   Parent::onWatchedObjectDeleted(object);
}

//--- collision ---------------------------------------------------------------------------------------

bool Trigger::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   F32 tmin = 0.0f, tmax = 1.0f;
   for (U32 axis = 0; axis < 3; axis++)
   {
      const F32 s = start[axis], e = end[axis];
      const F32 lo = mObjBox.min[axis], hi = mObjBox.max[axis];
      F32 enter, exit;
      if (s >= e)
      {
         if (e > hi || s < lo)
            return false;
         enter = s > hi ? (hi - s) / (e - s) : 0.0f;
         exit = e >= lo ? 1.0f : (lo - s) / (e - s);
      }
      else
      {
         if (s > hi || e < lo)
            return false;
         enter = s < lo ? (lo - s) / (e - s) : 0.0f;
         exit = e > hi ? (hi - s) / (e - s) : 1.0f;
      }
      tmin = getMax(tmin, enter);
      tmax = getMin(tmax, exit);
      if (tmax < tmin)
         return false;
   }
   info->t = tmin;
   info->point = start + (end - start) * tmin;
   Point3F normal = start - end;
   if (normal.len() > 0.0001f)
   {
      normal.normalize();
      getTransform().mulV(normal);
   }
   info->normal = normal;
   info->material = 0;
   info->object = this;
   return true;
}

void Trigger::buildConvex(const Box3F& box, Convex* convex)
{
   mConvexList->collectGarbage();
   Box3F local = box;
   getWorldToObj().mul(local);
   const Point3F scale = getInvertibleScale();
   for (U32 axis = 0; axis < 3; axis++)
   {
      local.min[axis] /= scale[axis];
      local.max[axis] /= scale[axis];
   }
   if (!local.isOverlapped(mObjBox))
      return;
   CollisionWorkingList& head = convex->getWorkingList();
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      if (node->mConvex->getType() == BoxConvexType && node->mConvex->getObject() == this)
         return;
   BoxConvex* piece = new BoxConvex;
   piece->mObject = this;
   piece->mCenter = mObjBox.getCenter();
   piece->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
   mConvexList->registerObject(piece);
   convex->addToWorkingList(piece);
}

//--- drawing (editor only) ---------------------------------------------------------------------------

bool Trigger::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   if (!missionEditorActive || !state->isObjectRendered(this))
      return false;
   state->insertObjectImage(this, true, SceneRenderImage::SortPoint);
   return false;
}

void Trigger::renderObject(SceneState* state, SceneRenderImage*)
{
   const RectI viewport = dgl::getViewport();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dgl::multMatrix(getRenderTransform());
   const Point3F& scale = getScale();
   glScalef(scale.x, scale.y, scale.z);
   mTriggerPolyhedron.render();
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(viewport);
}

//--- ghost update ------------------------------------------------------------------------------------

U32 Trigger::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   stream->writeAffineTransform(getTransform().m);
   const Point3F& scale = getScale();
   stream->write(scale.x);
   stream->write(scale.y);
   stream->write(scale.z);
   stream->write(U32(mTriggerPolyhedron.pointList.size()));
   for (const Point3F& p : mTriggerPolyhedron.pointList)
   {
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
   }
   stream->write(U32(mTriggerPolyhedron.planeList.size()));
   for (const PlaneF& plane : mTriggerPolyhedron.planeList)
   {
      stream->write(plane.x);
      stream->write(plane.y);
      stream->write(plane.z);
      stream->write(plane.d);
   }
   stream->write(U32(mTriggerPolyhedron.edgeList.size()));
   for (const Polyhedron::Edge& edge : mTriggerPolyhedron.edgeList)
   {
      stream->write(edge.face[0]);
      stream->write(edge.face[1]);
      stream->write(edge.vertex[0]);
      stream->write(edge.vertex[1]);
   }
   return retMask;
}

void Trigger::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   MatrixF mat(true);
   stream->readAffineTransform(mat.m);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   if (!stream->isValid())
      return triggerBadPacket();

   // Every count is checked before anything is built from it.
   Polyhedron polyhedron;
   U32 count = 0;
   stream->read(&count);
   if (!stream->isValid() || count > MaxPoints)
      return triggerBadPacket();
   polyhedron.pointList.setSize(count);
   for (Point3F& p : polyhedron.pointList)
   {
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
   }
   stream->read(&count);
   if (!stream->isValid() || count > MaxPlanes)
      return triggerBadPacket();
   polyhedron.planeList.setSize(count);
   for (PlaneF& plane : polyhedron.planeList)
   {
      F32 v[4];
      // As the server's polyhedron setter made them: finite corners can give planes past floats.
      for (F32& value : v)
         stream->read(&value);
      plane.set(v[0], v[1], v[2], v[3]);
   }
   stream->read(&count);
   if (!stream->isValid() || count > MaxEdges)
      return triggerBadPacket();
   polyhedron.edgeList.setSize(count);
   const U32 points = polyhedron.pointList.size();
   const U32 planes = polyhedron.planeList.size();
   for (Polyhedron::Edge& edge : polyhedron.edgeList)
   {
      stream->read(&edge.face[0]);
      stream->read(&edge.face[1]);
      stream->read(&edge.vertex[0]);
      stream->read(&edge.vertex[1]);
      if (edge.face[0] >= planes || edge.face[1] >= planes || edge.vertex[0] >= points || edge.vertex[1] >= points)
         return triggerBadPacket();
   }
   if (!stream->isValid())
      return triggerBadPacket();
   setTriggerPolyhedron(polyhedron);
   setScale(scale);
   setTransform(mat);
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(Trigger, getNumObjects, S32, 2, 2, "")
{
   return S32(object->getNumTriggeringObjects());
}

ConsoleMethod(Trigger, getObject, S32, 3, 3, "(int idx)")
{
   const S32 index = Str::toInt(argv[2]);
   if (index < 0 || index >= S32(object->getNumTriggeringObjects()))
      return -1;
   return S32(object->getObject(U32(index))->getId());
}

namespace
{
   /// The trigger named by a relay's argument with its group, or null.
   SimGroup* relayGroup(const char* name, Trigger** trigger)
   {
      *trigger = dynamic_cast<Trigger*>(Sim::findObject(name));
      return *trigger ? (*trigger)->getGroup() : nullptr;
   }

   void relay(SimGroup* group, const char* method, Trigger* trigger, const char* flag)
   {
      // The id is text of our own: an argument buffer would be reused by the first member's script.
      char triggerId[16];
      Str::format(triggerId, sizeof(triggerId), "%u", trigger->getId());
      for (SimObjectId id : memberIds(group))
         if (SimObject* member = Sim::findObjectById(id))
         {
            if (flag)
               Con::executef(member, method, triggerId, flag);
            else
               Con::executef(member, method, triggerId);
         }
   }
}

ConsoleMethod(TriggerData, onEnterTrigger, void, 4, 4, "( Trigger t, SimObject intruder)")
{
   Trigger* trigger = nullptr;
   if (SimGroup* group = relayGroup(argv[2], &trigger))
      relay(group, "onTrigger", trigger, "1");
}

ConsoleMethod(TriggerData, onLeaveTrigger, void, 4, 4, "( Trigger t, SimObject intruder)")
{
   Trigger* trigger = nullptr;
   SimGroup* group = relayGroup(argv[2], &trigger);
   if (group && trigger->getNumTriggeringObjects() == 0)
      relay(group, "onTrigger", trigger, "0");
}

ConsoleMethod(TriggerData, onTickTrigger, void, 3, 3, "(Trigger t)")
{
   Trigger* trigger = nullptr;
   if (SimGroup* group = relayGroup(argv[2], &trigger))
      relay(group, "onTriggerTick", trigger, nullptr);
}
