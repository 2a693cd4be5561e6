// The vehicle blocker: its box, its convex and its update.
//
// Ghost update (every update, whatever the mask):
//   F32 x16  the object transform, row by row (taken as sent)
//   F32 x3   scale (taken as sent)
//   F32 x3   dimensions (finite)
#include "vehicles/vehicleBlocker.h"

#include <cmath>
#include <cstring>

#include "collision/convex.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETOBJECT_V1(VehicleBlocker);

VehicleBlocker::VehicleBlocker()
{
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask = VehicleBlockerObjectType;
   mConvexList = new Convex;
}

VehicleBlocker::~VehicleBlocker()
{
   delete mConvexList;
   mConvexList = nullptr;
}

void VehicleBlocker::declareFields()
{
   Parent::declareFields();
   addField("dimensions", TypePoint3F, Offset(mDimensions, VehicleBlocker));
}

void VehicleBlocker::updateObjBox()
{
   // A dimension that is no number or endless would spread NaN into vehicle collision.
   Point3F d = mDimensions;
   holdVelocity(d);
   mObjBox.min.set(-d.x, -d.y, 0.0f);
   mObjBox.max.set(d.x, d.y, d.z);
}

void VehicleBlocker::setDimensions(const Point3F& dimensions)
{
   mDimensions = dimensions;
   onStaticModified("dimensions");
}

bool VehicleBlocker::onAdd()
{
   if (!Parent::onAdd())
      return false;
   updateObjBox();
   updateWorldBox();
   setRenderTransform(getTransform());
   addToScene();
   return true;
}

void VehicleBlocker::onRemove()
{
   mConvexList->nukeList();
   removeFromScene();
   Parent::onRemove();
}

void VehicleBlocker::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   if (!isProperlyAdded() || isGhost() || !slotName || std::strcmp(slotName, "dimensions") != 0)
      return;
   // The box convexes handed out still hold the old size. Clients take the new one with the next
   // ghost update.
   mConvexList->nukeList();
   updateObjBox();
   setTransform(getTransform());
}

U32 VehicleBlocker::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   Parent::packUpdate(conn, mask, stream);
   const MatrixF& mat = getTransform();
   for (U32 i = 0; i < 16; i++)
      stream->write(mat[i]);
   const Point3F& scale = getScale();
   stream->write(scale.x);
   stream->write(scale.y);
   stream->write(scale.z);
   stream->write(mDimensions.x);
   stream->write(mDimensions.y);
   stream->write(mDimensions.z);
   return 0;
}

void VehicleBlocker::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   MatrixF mat;
   for (U32 i = 0; i < 16; i++)
      stream->read(&mat[i]);
   Point3F scale, dimensions;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   stream->read(&dimensions.x);
   stream->read(&dimensions.y);
   stream->read(&dimensions.z);
   if (!stream->isValid())
   {
      NetConnection::setLastError("Invalid packet VehicleBlocker::unpackUpdate()");
      return;
   }
   mDimensions = dimensions;
   mConvexList->nukeList();
   updateObjBox();
   setScale(scale);
   setTransform(mat);
}

void VehicleBlocker::buildConvex(const Box3F& box, Convex* convex)
{
   mConvexList->collectGarbage();
   if (!box.isOverlapped(getWorldBox()))
      return;
   CollisionWorkingList& working = convex->getWorkingList();
   for (CollisionWorkingList* node = working.wLink.mNext; node != &working; node = node->wLink.mNext)
      if (node->mConvex->getType() == BoxConvexType && node->mConvex->getObject() == this)
         return;
   BoxConvex* made = new BoxConvex;
   mConvexList->registerObject(made);
   convex->addToWorkingList(made);
   made->mObject = this;
   made->mCenter = (mObjBox.min + mObjBox.max) * 0.5f;
   made->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
}
