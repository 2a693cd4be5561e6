// Mission markers, waypoints and spawn spheres: editor-only presence in the scene and their ghost updates.
//
// Ghost update (MissionMarker::packUpdate), after ShapeBase's:
//   flag   PositionMask: the transform (affine) and the scale (three raw F32)
// WayPoint, after the marker's:
//   flag   UpdateNameMask: the name, a string of at most 255 characters
//   flag   UpdateTeamMask: the team id, raw S32
//   flag   UpdateHiddenMask: flag hidden
// SpawnSphere, after the marker's:
//   flag   UpdateSphereMask: radius, sphereWeight, indoorWeight, outdoorWeight as raw F32
#include "game/missionMarker.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

// Carries marker state from server objects to their ghosts through mask bits. A change marks a
// bit; packUpdate writes a flag for each group, followed by the values if the bit is set, and
// unpackUpdate reads the same sequence. Waypoints and spawn spheres call the marker's version
// first, so their data follows it in the stream. Scene membership runs apart from this:
// mAddedToScene records it, which keeps adds and removals paired across onAdd, onRemove and the
// editor callbacks.
IMPLEMENT_CO_DATABLOCK_V1(MissionMarkerData);
IMPLEMENT_CO_NETOBJECT_V1(MissionMarker);
IMPLEMENT_CO_NETOBJECT_V1(WayPoint);
IMPLEMENT_CO_NETOBJECT_V1(SpawnSphere);

//--- MissionMarker -----------------------------------------------------------------------------------

MissionMarker::MissionMarker()
{
   mTypeMask |= StaticObjectType | StaticShapeObjectType;
   mNetFlags |= ScopeAlways | Ghostable;
}

bool MissionMarker::onAdd()
{
   // onNewDataBlock is what fills mDataBlock, so a marker that has received no MissionMarkerData
   // by now is refused.
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   // Catches a marker created while the editor is already open; the others enter the scene through
   // onEditorEnable.
   if (missionEditorActive)
   {
      addToScene();
      mAddedToScene = true;
   }
   return true;
}

void MissionMarker::onRemove()
{
   // The marker may never have entered the scene, or onEditorDisable may have taken it out
   // already.
   if (mAddedToScene)
   {
      removeFromScene();
      mAddedToScene = false;
   }
   Parent::onRemove();
}

void MissionMarker::afterInspectorApply()
{
   Parent::afterInspectorApply();
   markDirty(PositionMask);
}

void MissionMarker::onEditorEnable()
{
   // A marker added by onAdd with the editor open is in the scene already and must not be added
   // twice.
   if (mAddedToScene)
      return;
   addToScene();
   mAddedToScene = true;
}

void MissionMarker::onEditorDisable()
{
   if (!mAddedToScene)
      return;
   removeFromScene();
   mAddedToScene = false;
}

void MissionMarker::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   // Updates flow from server to ghost, so a ghost has nothing to send.
   if (!isGhost())
      markDirty(PositionMask);
}

bool MissionMarker::onNewDataBlock(GameBaseData* dataBlock)
{
   // The cast comes first and overwrites the old pointer, so a datablock of the wrong type leaves
   // mDataBlock null as well as being refused.
   mDataBlock = dynamic_cast<MissionMarkerData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   // Runs last, so script hears only of a datablock that the marker and its parent accepted.
   scriptOnNewDataBlock();
   return true;
}

U32 MissionMarker::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & PositionMask))
   {
      stream->writeAffineTransform(getTransform().m);
      const Point3F& scale = getScale();
      stream->write(scale.x);
      stream->write(scale.y);
      stream->write(scale.z);
   }
   return retMask;
}

void MissionMarker::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   // The error test has to come first: after a failed parent read the next bit is not this
   // marker's flag.
   if (NetConnection::getLastError()[0] || !stream->readFlag())
      return;
   MatrixF mat(true);
   stream->readAffineTransform(mat.m);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   // Tested after all the reads and before any assignment, so a short packet changes neither
   // transform nor scale.
   if (!stream->isValid())
   {
      NetConnection::setLastError("Invalid packet MissionMarker::unpackUpdate()");
      return;
   }
   // Names SceneObject to go past the overrides in between, and sets the render transform too, so
   // that both agree at once.
   SceneObject::setTransform(mat);
   SceneObject::setRenderTransform(mat);
   setScale(scale);
}

//--- the waypoint's team type ------------------------------------------------------------------------

ConsoleType(WayPointTeam, TypeWayPointTeam, sizeof(WayPointTeam));

ConsoleGetType(TypeWayPointTeam)
{
   // Ample for an S32, which takes at most 11 characters and a terminator.
   char* buffer = Con::getReturnBuffer(32);
   Str::format(buffer, 32, "%d", static_cast<WayPointTeam*>(dptr)->mTeamId);
   return buffer;
}

ConsoleSetType(TypeWayPointTeam)
{
   if (argc != 1)
      return;
   WayPointTeam* team = static_cast<WayPointTeam*>(dptr);
   team->mTeamId = Str::toInt(argv[0]);
   // mWayPoint stays null until WayPoint::onAdd sets it on the server, so a team given before that
   // is only stored; onAdd then marks it for sending.
   if (team->mWayPoint && !team->mWayPoint->isGhost())
      team->mWayPoint->markDirty(WayPoint::UpdateTeamMask);
}

//--- WayPoint ----------------------------------------------------------------------------------------

WayPoint::WayPoint()
{
   // An interned empty string, so the name can be read before one is set.
   mName = gStringTable->insert("", true);
}

void WayPoint::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("name", TypeCaseString, Offset(mName, WayPoint));
   addField("team", TypeWayPointTeam, Offset(mTeam, WayPoint));
   endGroup("Misc");
}

bool WayPoint::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (isGhost())
      Sim::getWayPointSet()->addObject(this);
   else
   {
      // Links the team field back to its owner, which lets the console setter mark this waypoint
      // dirty from now on.
      mTeam.mWayPoint = this;
      markDirty(UpdateNameMask | UpdateTeamMask);
   }
   return true;
}

void WayPoint::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // The inspector may leave the name null or empty; both become the interned empty string.
   if (!mName || !mName[0])
      mName = gStringTable->insert("", true);
   markDirty(UpdateNameMask | UpdateTeamMask);
}

void WayPoint::setHidden(bool hidden)
{
   if (!isGhost())
      markDirty(UpdateHiddenMask);
   mHidden = hidden;
}

U32 WayPoint::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // Each flag is written even when its bit is clear, because unpackUpdate reads all three every
   // time.
   if (stream->writeFlag(mask & UpdateNameMask))
      stream->writeString(mName ? mName : "");
   if (stream->writeFlag(mask & UpdateTeamMask))
      stream->write(mTeam.mTeamId);
   if (stream->writeFlag(mask & UpdateHiddenMask))
      stream->writeFlag(mHidden);
   return retMask;
}

void WayPoint::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   if (stream->readFlag())
   {
      // Room for the longest name on the wire, 255 characters, and its terminator.
      char name[256];
      stream->readString(name);
      // The buffer ends with this block, so mName takes the string table's pointer.
      mName = gStringTable->insert(name, true);
   }
   if (stream->readFlag())
      stream->read(&mTeam.mTeamId);
   // Two flags in a row: the first says that the state was sent, the second is the state.
   if (stream->readFlag())
      mHidden = stream->readFlag();
}

//--- SpawnSphere -------------------------------------------------------------------------------------

SpawnSphere::SpawnSphere() = default;

void SpawnSphere::declareFields()
{
   Parent::declareFields();
   addGroup("Dimensions");
   addField("radius", TypeF32, Offset(mRadius, SpawnSphere));
   endGroup("Dimensions");
   addGroup("Weight");
   addField("sphereWeight", TypeF32, Offset(mSphereWeight, SpawnSphere));
   addField("indoorWeight", TypeF32, Offset(mIndoorWeight, SpawnSphere));
   addField("outdoorWeight", TypeF32, Offset(mOutdoorWeight, SpawnSphere));
   endGroup("Weight");
}

bool SpawnSphere::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Queues the sphere's values for the ghosts; a ghost gets them through unpackUpdate instead.
   if (!isGhost())
      markDirty(UpdateSphereMask);
   return true;
}

void SpawnSphere::afterInspectorApply()
{
   Parent::afterInspectorApply();
   markDirty(UpdateSphereMask);
}

U32 SpawnSphere::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & UpdateSphereMask))
   {
      // unpackUpdate stores these four by position, so the order must change in both places or in
      // neither.
      stream->write(mRadius);
      stream->write(mSphereWeight);
      stream->write(mIndoorWeight);
      stream->write(mOutdoorWeight);
   }
   return retMask;
}

void SpawnSphere::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0] || !stream->readFlag())
      return;
   // Read into a local array first, so a packet that ends early leaves all four fields as they
   // were.
   F32 v[4];
   for (F32& value : v)
      stream->read(&value);
   if (!stream->isValid())
   {
      NetConnection::setLastError("Invalid packet SpawnSphere::unpackUpdate()");
      return;
   }
   mRadius = v[0];
   mSphereWeight = v[1];
   mIndoorWeight = v[2];
   mOutdoorWeight = v[3];
}
