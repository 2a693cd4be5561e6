// Paths and markers: building a path's knots from its markers, and the markers themselves.
#include "sim/simPath.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "sim/pathManager.h"
#include "sim/worldObjectHooks.h"

namespace
{
   // Turns a group of markers into the knot arrays held by the server's path manager, and shows
   // markers while the mission editor is active. Path::updatePath does the building: it sorts the
   // markers and hands over their positions, rotations, times and smoothing under the path's id.
   // Mission load and inspector edits call it directly and so can give a path its first id; adding
   // or removing a marker rebuilds just those paths that have one. Editor state and drawing come
   // through a replaceable hook table.
   WorldObjectHooks gNoHooks;
   // Never null, so callers need to test only the single hook they use.
   const WorldObjectHooks* gHooks = &gNoHooks;

   const EnumTable::Enums SmoothingEnums[] = {
      { 1, "Spline" },
      { 0, "Linear" },
   };
   // The count must match the entries above.
   const EnumTable SmoothingTable(2, SmoothingEnums);

   const EnumTable::Enums KnotTypeEnums[] = {
      { Marker::KnotNormal, "Normal" },
      { Marker::KnotPositionOnly, "Position Only" },
      { Marker::KnotKink, "Kink" },
   };
   const EnumTable KnotTypeTable(3, KnotTypeEnums);

   bool editorActive()
   {
      return gHooks->isMissionEditorActive && gHooks->isMissionEditorActive();
   }
}

void WorldObjects::setHooks(const WorldObjectHooks* hooks)
{
   // Only the pointer is kept: the caller's table must outlive its use here.
   gHooks = hooks ? hooks : &gNoHooks;
}

const WorldObjectHooks& WorldObjects::hooks()
{
   return *gHooks;
}

//--- Path ------------------------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(Path);

void Path::declareFields()
{
   Parent::declareFields();
   addField("isLooping", TypeBool, Offset(mIsLooping, Path));
}

void Path::addObject(SimObject* object)
{
   Parent::addObject(object);
   // Without an id nothing is built yet, so filling a new path does not cause a rebuild for each
   // marker.
   if (mPathId != -1 && dynamic_cast<Marker*>(object))
      updatePath();
}

void Path::removeObject(SimObject* object)
{
   Parent::removeObject(object);
   // Runs after the parent's removal, so that the rebuild no longer finds the marker in the list.
   if (mPathId != -1 && dynamic_cast<Marker*>(object))
      updatePath();
}

void Path::sortMarkers()
{
   // Stable, so markers with equal seqNum keep their present order.
   std::stable_sort(mObjectList.begin(), mObjectList.end(),
                    [](SimObject* a, SimObject* b)
                    {
                       Marker* ma = dynamic_cast<Marker*>(a);
                       Marker* mb = dynamic_cast<Marker*>(b);
                       if (!ma || !mb)
                          return !ma && mb;
                       // Widened to 64 bits: -2000000000 minus 2000000000 would overflow an S32
                       // and could reverse the order.
                       return S64(ma->mSeqNum) - S64(mb->mSeqNum) < 0;
                    });
}

void Path::updatePath()
{
   if (!gServerPathManager)
      return;
   // An id from before clearServerPaths names no entry any more: the path takes a new one.
   if (!gServerPathManager->isValidPath(mPathId))
      mPathId = S32(gServerPathManager->allocatePathId());
   // Knot order is list order, so the sort must come before the gathering loop. It reorders the
   // group's own list.
   sortMarkers();

   // The four arrays run in parallel: index i in each belongs to the same marker.
   Vector<Point3F> positions;
   Vector<QuaternionF> rotations;
   Vector<U32> msToNext;
   Vector<U32> smoothing;
   for (SimObject* object : mObjectList)
   {
      Marker* marker = dynamic_cast<Marker*>(object);
      if (!marker)
         continue;
      positions.push_back(marker->getTransform().getPosition());
      rotations.push_back(QuaternionF(marker->getTransform()));
      // Scripts may set any number: an unknown smoothing is spline.
      msToNext.push_back(U32(marker->mMSToNext));
      smoothing.push_back(marker->mSmoothingType >= 0 && marker->mSmoothingType <= S32(PathManager::Eased)
                             ? U32(marker->mSmoothingType)
                             : U32(PathManager::Spline));
   }
   gServerPathManager->updatePath(mPathId, positions, rotations, msToNext, smoothing);
}

ConsoleMethod(Path, getPathId, S32, 2, 2, "getPathId();")
{
   return object->getPathId();
}

ConsoleFunction(pathOnMissionLoadDone, void, 1, 1, "Load all path information from interiors.")
{
   SimGroup* mission = dynamic_cast<SimGroup*>(Sim::findObject("MissionGroup"));
   if (!mission)
      return;
   // Walks the groups breadth first and collects them before any path is built, because updatePath
   // reorders the member list that this loop iterates. A Path is itself a group, so it is
   // collected too.
   std::deque<SimGroup*> pending{ mission };
   std::vector<SimGroup*> groups;
   while (!pending.empty())
   {
      SimGroup* group = pending.front();
      pending.pop_front();
      groups.push_back(group);
      for (SimObject* member : *group)
         if (SimGroup* inner = dynamic_cast<SimGroup*>(member))
            pending.push_back(inner);
   }
   for (SimGroup* group : groups)
      if (Path* path = dynamic_cast<Path*>(group))
         path->updatePath();
}

//--- Marker ----------------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(Marker);

Marker::Marker()
{
   // Markers start out unghosted; onEditorEnable sets the flag again.
   mNetFlags &= ~Ghostable;
   mTypeMask |= MarkerObjectType;
}

void Marker::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("seqNum", TypeS32, Offset(mSeqNum, Marker));
   addField("smoothingType", TypeEnum, Offset(mSmoothingType, Marker), 1, &SmoothingTable);
   addField("type", TypeEnum, Offset(mKnotType, Marker), 1, &KnotTypeTable);
   addField("msToNext", TypeS32, Offset(mMSToNext, Marker));
   endGroup("Misc");
}

bool Marker::onAdd()
{
   if (!Parent::onAdd())
      return false;
   mObjBox = Box3F(-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f);
   updateWorldBox();
   // A marker added while the editor is already active has to enable itself.
   if (editorActive())
      onEditorEnable();
   return true;
}

void Marker::onRemove()
{
   if (editorActive())
      onEditorDisable();
   Parent::onRemove();
}

void Marker::onGroupAdd()
{
   // The size counts non-markers too, and after a removal it can repeat a number in use;
   // sortMarkers then falls back on list order.
   mSeqNum = S32(getGroup()->size());
}

void Marker::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // Unlike addObject, this builds the path even when it has no id yet.
   if (Path* path = dynamic_cast<Path*>(getGroup()))
      path->updatePath();
}

void Marker::onEditorEnable()
{
   mNetFlags |= Ghostable;
   setScopeAlways();
   addToScene();
}

// Undoes each step of onEditorEnable; change the two together.
void Marker::onEditorDisable()
{
   removeFromScene();
   mNetFlags &= ~Ghostable;
   clearScopeAlways();
}

U32 Marker::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // Written whatever the mask says, because unpackUpdate reads it unconditionally after the
   // parent's fields.
   stream->writeAffineTransform(mObjToWorld.m);
   return retMask;
}

void Marker::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   MatrixF transform(true);
   stream->readAffineTransform(transform.m);
   // After a failed read the matrix may be incomplete, so the marker keeps its old transform.
   if (!stream->isValid())
      return;
   setTransform(transform);
}

bool Marker::queueRenderImages(SceneState* state, U32 stateKey, U32, bool)
{
   if (!takeRenderPass(state, stateKey))
      return false;
   const WorldObjectHooks& hooks = WorldObjects::hooks();
   // With either hook unset, nothing is queued and the marker stays undrawn.
   if (hooks.isObjectRendered && hooks.insertRenderImage && hooks.isObjectRendered(state, this))
      hooks.insertRenderImage(state, this, false, WorldSortNormal);
   return false;
}

void Marker::renderObject(SceneState* state, SceneRenderImage*)
{
   if (WorldObjects::hooks().renderMarker)
      WorldObjects::hooks().renderMarker(state, this);
}
