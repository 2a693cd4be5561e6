// Mounting shapes on the mount points of others: the mount list, tick order, deletion watch and callbacks.
#include "game/shapeBase.h"

#include "collision/convex.h"
#include "console/core/console.h"

// Pushes the object onto the head of mMountList, so the newest mount has index 0 in
// getMountedObject. A node at or past MaxMountPoints is stored as 0.
void ShapeBase::mountObject(ShapeBase* object, U32 node)
{
   // A shape mounted on itself would link into its own list and follow itself.
   if (!object || object == this)
      return;
   // An object has a single mMountLink and can sit in one list only, so its old mount must unlink
   // it first, even when that mount is this shape.
   if (object->mMountObject)
      object->unmount();
   object->mConvexList->nukeList();
   object->mMountObject = this;
   object->mMountNode = node < MaxMountPoints ? node : 0;
   object->mMountLink = mMountList;
   mMountList = object;
   if (object != mControllingObject.get())
      object->processAfter(this);
   object->deleteNotify(this);
   object->markDirty(MountedMask);
   object->onMount(this, S32(node));
}

void ShapeBase::unmountObject(ShapeBase* object)
{
   if (!object || object->mMountObject != this)
      return;
   // Walks the addresses of the links rather than the objects, so taking out the head updates
   // mMountList without a separate case.
   for (ShapeBase** link = &mMountList; *link; link = &(*link)->mMountLink)
      if (*link == object)
      {
         *link = object->mMountLink;
         break;
      }
   if (object != mControllingObject.get())
      object->clearProcessAfter();
   object->clearNotify(this);
   object->mMountObject = nullptr;
   object->mMountLink = nullptr;
   object->markDirty(MountedMask);
   // mMountNode is not reset above, so the callback can still name the node that was left.
   object->onUnmount(this, S32(object->mMountNode));
}

void ShapeBase::unmount()
{
   if (mMountObject)
      mMountObject->unmountObject(this);
}

void ShapeBase::onMount(ShapeBase* mountObject, S32 node)
{
   scriptCallback("onMount", Con::getIntArg(S32(mountObject->getId())), Con::getIntArg(node));
}

void ShapeBase::onUnmount(ShapeBase* mountObject, S32 node)
{
   scriptCallback("onUnmount", Con::getIntArg(S32(mountObject->getId())), Con::getIntArg(node));
}

S32 ShapeBase::getMountedObjectCount() const
{
   S32 count = 0;
   for (ShapeBase* object = mMountList; object; object = object->mMountLink)
      count++;
   return count;
}

ShapeBase* ShapeBase::getMountedObject(S32 index) const
{
   if (index < 0)
      return nullptr;
   ShapeBase* object = mMountList;
   // Running off the end leaves object null, so an index past the last mount gives null just as a
   // negative one does.
   for (S32 i = 0; object && i < index; i++)
      object = object->mMountLink;
   return object;
}

S32 ShapeBase::getMountedObjectNode(S32 index) const
{
   const ShapeBase* object = getMountedObject(index);
   return object ? S32(object->mMountNode) : -1;
}

ShapeBase* ShapeBase::getMountNodeObject(S32 node) const
{
   // When two objects share a node, the one mounted last is nearer the head and is returned.
   for (ShapeBase* object = mMountList; object; object = object->mMountLink)
      if (S32(object->mMountNode) == node)
         return object;
   return nullptr;
}

Point3F ShapeBase::getAIRepairPoint()
{
   if (!mDataBlock || mDataBlock->mountPointNode[ShapeBaseData::AIRepairNode] == -1)
      return Point3F(0.0f, 0.0f, 0.0f);
   MatrixF m;
   getMountTransform(ShapeBaseData::AIRepairNode, &m);
   return m.getPosition();
}
