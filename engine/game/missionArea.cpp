// The mission area: the single server object, the process's global area, and the ghost update.
//
// Ghost update (MissionArea::packUpdate):
//   flag   UpdateMask: x, y, width, height as raw S32; flightCeiling, flightCeilingRange as raw F32
#include "game/missionArea.h"

#include <cmath>

#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

// Keeps a rectangle and flight ceiling on the server and replicates them to ghosts. On
// registration, onAdd refuses a second server object, then passes the object's own area through
// setArea, which publishes it process-wide and, on the server, flags it for sending. packUpdate
// and unpackUpdate carry all six values together, so their order and types must stay matched.
IMPLEMENT_CO_NETOBJECT_V1(MissionArea);

namespace
{
   RectI gGlobalArea(768, 768, 512, 512);
}

MissionArea::MissionArea()
{
   mNetFlags |= ScopeAlways | Ghostable;
}

void MissionArea::declareFields()
{
   Parent::declareFields();
   addGroup("Dimensions");
   addField("area", TypeRectI, Offset(mArea, MissionArea));
   addField("flightCeiling", TypeF32, Offset(mFlightCeiling, MissionArea));
   addField("flightCeilingRange", TypeF32, Offset(mFlightCeilingRange, MissionArea));
   endGroup("Dimensions");
}

MissionArea* MissionArea::getServerObject()
{
   for (SimObject* object : *Sim::getGhostAlwaysSet())
      if (MissionArea* area = dynamic_cast<MissionArea*>(object))
         return area;
   return nullptr;
}

const RectI& MissionArea::getGlobalArea()
{
   return gGlobalArea;
}

bool MissionArea::onAdd()
{
   // The search does not exclude this object, so it has to run before Parent::onAdd. Ghosts skip
   // it and can register beside a server object in the same process.
   if (!isGhost() && getServerObject())
   {
      Con::errorf("MissionArea::onAdd - MissionArea already instantiated!");
      return false;
   }
   if (!Parent::onAdd())
      return false;
   // Stores mArea onto itself; the point is the side effects, filling gGlobalArea and marking a
   // server object dirty.
   setArea(mArea);
   return true;
}

void MissionArea::setArea(const RectI& area)
{
   mArea = area;
   gGlobalArea = area;
   // Changes flow from server to ghosts only, so a ghost has nothing to send.
   if (!isGhost())
      markDirty(UpdateMask);
}

U32 MissionArea::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   if (stream->writeFlag(mask & UpdateMask))
   {
      stream->write(mArea.point.x);
      stream->write(mArea.point.y);
      stream->write(mArea.extent.x);
      stream->write(mArea.extent.y);
      stream->write(mFlightCeiling);
      stream->write(mFlightCeilingRange);
   }
   return 0;
}

void MissionArea::unpackUpdate(NetConnection*, BitStream* stream)
{
   if (!stream->readFlag())
      return;
   // Reading into locals first means a truncated packet leaves the members as they were.
   RectI area;
   F32 ceiling = 0.0f, range = 0.0f;
   stream->read(&area.point.x);
   stream->read(&area.point.y);
   stream->read(&area.extent.x);
   stream->read(&area.extent.y);
   stream->read(&ceiling);
   stream->read(&range);
   if (!stream->isValid())
   {
      NetConnection::setLastError("Invalid packet MissionArea::unpackUpdate()");
      return;
   }
   // Later updates change this object only: the global area follows the first, through onAdd.
   mArea = area;
   mFlightCeiling = ceiling;
   mFlightCeilingRange = range;
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(MissionArea, getArea, const char*, 2, 2,
              "()Returns 4 fields: starting x, starting y, extents x, extents y")
{
   const RectI& area = object->getArea();
   // 48 bytes is the exact worst case: four numbers of up to 11 characters such as -2147483648,
   // three spaces and the terminator.
   char* buffer = Con::getReturnBuffer(48);
   Str::format(buffer, 48, "%d %d %d %d", area.point.x, area.point.y, area.extent.x, area.extent.y);
   return buffer;
}

ConsoleMethod(MissionArea, setArea, void, 6, 6, "(int x, int y, int width, int height)")
{
   if (object->isGhost())
   {
      Con::errorf("MissionArea::cSetArea - cannot alter client object!");
      return;
   }
   // The values start at argv[2] because the method name and the object come first, which also
   // makes the required count 6.
   object->setArea(RectI(Str::toInt(argv[2]), Str::toInt(argv[3]), Str::toInt(argv[4]), Str::toInt(argv[5])));
}
