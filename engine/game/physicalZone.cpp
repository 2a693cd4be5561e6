// Physical zones and the polyhedron console type they share with triggers.
//
// Ghost update (PhysicalZone::packUpdate), after NetObject's (nothing):
//   flag   InitialMask; then the object transform (16 F32, row by row), scale (3 F32), point count (U32)
//          and points (3 F32 each), plane count (U32) and planes (x, y, z, d), edge count (U32) and
//          edges (face, face, vertex, vertex as U32), velocityMod, gravityMod, appliedForce (3 F32)
//   flag   active (every update)
// A client refuses more than MaxPoints points, MaxPlanes planes or MaxEdges edges, edges that name
// faces or points that are not there; the numbers are taken as the server holds them.
#include "game/physicalZone.h"

#include <cmath>

#include "collision/convex.h"
#include "sim/container.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "core/bitStream.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

// Keeps a volume given as points, planes and edges, with its modifiers and an on/off flag, and
// tells whether an object reaches into it. setPolyhedron derives the object box and the clip
// planes, and setTransform rebuilds the matrix the clip list works in; testObject relies on both
// having run. On the server these setters and the on/off calls mark what packUpdate has to send. A
// ghost's unpackUpdate reads into locals, checks them, and then goes through the same setters.
IMPLEMENT_CO_NETOBJECT_V1(PhysicalZone);

//--- the zone ----------------------------------------------------------------------------------------

namespace
{
   // Inclusive and for both signs: -40 and 40 pass untouched.
   const F32 ModLimit = 40.0f;
   // Holds for each axis by itself, not for the length of the force: (40000, 40000, 0) passes.
   const F32 ForceLimit = 40000.0f;

}

PhysicalZone::PhysicalZone()
{
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= PhysicalZoneObjectType;
   // The head of the list on which buildConvex registers its boxes; owned here and freed in the
   // destructor.
   mConvexList = new Convex;
}

PhysicalZone::~PhysicalZone()
{
   delete mConvexList;
   mConvexList = nullptr;
}

void PhysicalZone::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("velocityMod", TypeF32, Offset(mVelocityMod, PhysicalZone));
   addField("gravityMod", TypeF32, Offset(mGravityMod, PhysicalZone));
   addField("appliedForce", TypePoint3F, Offset(mAppliedForce, PhysicalZone));
   addField("polyhedron", TypeTriggerPolyhedron, Offset(mPolyhedron, PhysicalZone));
   endGroup("Misc");
}

bool PhysicalZone::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A ghost holds what its server holds: the server tested its own values when it added the zone,
   // and stores later ones as they are.
   if (!isGhost())
      holdModifiers();
   // setPolyhedron assigns its argument's lists to those of mPolyhedron, so it gets a copy and not
   // the member itself. The call is needed because the field stores the lists alone, without the
   // box or the clip planes.
   const Polyhedron copy = mPolyhedron;
   setPolyhedron(copy);
   addToScene();
   return true;
}

// Each test asks for "not within the limits", so a NaN, for which both comparisons are false, is
// caught too. It then ends at the upper limit, as NaN < -40 is false: 55 gives 40, -100 gives -40,
// NaN gives 40.
void PhysicalZone::holdModifiers()
{
   if (!(mVelocityMod >= -ModLimit && mVelocityMod <= ModLimit))
   {
      Con::errorf("PhysicalZone: velocity mod out of range.  [-40, 40]");
      mVelocityMod = mVelocityMod < -ModLimit ? -ModLimit : ModLimit;
   }
   if (!(mGravityMod >= -ModLimit && mGravityMod <= ModLimit))
   {
      Con::errorf("PhysicalZone: GravityMod out of range.  [-40, 40]");
      mGravityMod = mGravityMod < -ModLimit ? -ModLimit : ModLimit;
   }
   const char* axes[3] = { "x", "y", "z" };
   F32* force[3] = { &mAppliedForce.x, &mAppliedForce.y, &mAppliedForce.z };
   for (U32 i = 0; i < 3; i++)
      if (!(*force[i] >= -ForceLimit && *force[i] <= ForceLimit))
      {
         Con::errorf("PhysicalZone: applied force: %s out of range.  [-40000, 40000]", axes[i]);
         *force[i] = *force[i] < -ForceLimit ? -ForceLimit : ForceLimit;
      }
}

void PhysicalZone::onRemove()
{
   mConvexList->nukeList();
   removeFromScene();
   Parent::onRemove();
}

void PhysicalZone::activate()
{
   // Tested before the flag changes, so activating an active zone sends nothing; the container is
   // told either way.
   if (!mActive)
      markDirty(ActiveMask);
   mActive = true;
   noteContainerChange();
}

void PhysicalZone::deactivate()
{
   if (mActive)
      markDirty(ActiveMask);
   // testObject does not look at this flag, so a caller that applies the zone's effects has to ask
   // isActive as well.
   mActive = false;
   noteContainerChange();
}

void PhysicalZone::noteContainerChange()
{
   // Objects that keep what they found of the zones around them look again.
   if (Container* container = getContainer())
      container->noteChange(this);
}

void PhysicalZone::onStaticModified(const char* slotName)
{
   noteContainerChange();
   Parent::onStaticModified(slotName);
}

void PhysicalZone::setPolyhedron(const Polyhedron& polyhedron)
{
   mPolyhedron.pointList = polyhedron.pointList;
   mPolyhedron.planeList = polyhedron.planeList;
   mPolyhedron.edgeList = polyhedron.edgeList;
   if (mPolyhedron.pointList.empty())
      mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
   else
   {
      // Starts inside out, so that the first point sets both corners.
      mObjBox = Box3F(1e10f, 1e10f, 1e10f, -1e10f, -1e10f, -1e10f);
      for (const Point3F& p : mPolyhedron.pointList)
         mObjBox.extend(p);
   }
   // Setting the present transform again is not idle: on the server it marks InitialMask, which is
   // what sends the new volume.
   setTransform(getTransform());
   mClippedList.clear();
   // testObject sets no planes of its own and counts on these staying through its clear().
   mClippedList.mPlaneList = mPolyhedron.planeList;
   updateClipTransform();
}

// A world point is first taken into object space and then divided by the scale, because the planes
// are stored unscaled: with a scale of 2 along x, an object space x of 3 is tested as 1.5.
void PhysicalZone::updateClipTransform()
{
   const Point3F scale = getInvertibleScale();
   MatrixF inverseScale(true);
   inverseScale.scale(Point3F(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
   MatrixF base;
   base.mul(inverseScale, getWorldToObj());
   mClippedList.setBaseMatrix(base);
}

void PhysicalZone::setTransform(const MatrixF& mat)
{
   Parent::setTransform(mat);
   updateClipTransform();
   if (!isGhost())
      markDirty(InitialMask);
}

// The object puts its polygons into the clip list, and whatever is left there after clipping means
// contact. A zone without points is turned down first, although setPolyhedron gives it a unit box.
bool PhysicalZone::testObject(SceneObject* object)
{
   if (mPolyhedron.pointList.empty() || !object)
      return false;
   mClippedList.clear();
   const Box3F& box = getWorldBox();
   const Point3F centre = box.getCenter();
   // The radius is half the box's diagonal: a box of 2 by 2 by 1 gives (1, 1, 0.5), so 1.5.
   const SphereF sphere(centre, (box.max - centre).len());
   object->fillPolyList(&mClippedList, box, sphere);
   return !mClippedList.isEmpty();
}

void PhysicalZone::buildConvex(const Box3F& box, Convex* convex)
{
   mConvexList->collectGarbage();
   // The box comes in world space, while mObjBox is unscaled object space; it has to be
   // transformed and divided by the scale before the two can be compared.
   Box3F local = box;
   getWorldToObj().mul(local);
   const Point3F scale = getInvertibleScale();
   local.min.set(local.min.x / scale.x, local.min.y / scale.y, local.min.z / scale.z);
   local.max.set(local.max.x / scale.x, local.max.y / scale.y, local.max.z / scale.z);
   if (!local.isOverlapped(mObjBox))
      return;
   CollisionWorkingList& working = convex->getWorkingList();
   // The list is a ring that ends at its own head. One box of this zone on it is enough; without
   // this test each call would add another.
   for (CollisionWorkingList* node = working.wLink.mNext; node != &working; node = node->wLink.mNext)
      if (node->mConvex->getType() == BoxConvexType && node->mConvex->getObject() == this)
         return;
   BoxConvex* made = new BoxConvex;
   made->mObject = this;
   made->mCenter = mObjBox.getCenter();
   made->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
   mConvexList->registerObject(made);
   convex->addToWorkingList(made);
}

U32 PhysicalZone::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(mask & InitialMask))
   {
      const MatrixF& mat = getTransform();
      for (U32 i = 0; i < 16; i++)
         stream->write(mat.m[i]);
      const Point3F& scale = getScale();
      stream->write(scale.x);
      stream->write(scale.y);
      stream->write(scale.z);
      // Each count goes ahead of its elements, so that the client can test it before it sizes a
      // list.
      stream->write(U32(mPolyhedron.pointList.size()));
      for (const Point3F& p : mPolyhedron.pointList)
      {
         stream->write(p.x);
         stream->write(p.y);
         stream->write(p.z);
      }
      stream->write(U32(mPolyhedron.planeList.size()));
      for (const PlaneF& p : mPolyhedron.planeList)
      {
         stream->write(p.x);
         stream->write(p.y);
         stream->write(p.z);
         stream->write(p.d);
      }
      stream->write(U32(mPolyhedron.edgeList.size()));
      for (const Polyhedron::Edge& e : mPolyhedron.edgeList)
      {
         stream->write(e.face[0]);
         stream->write(e.face[1]);
         stream->write(e.vertex[0]);
         stream->write(e.vertex[1]);
      }
      stream->write(mVelocityMod);
      stream->write(mGravityMod);
      stream->write(mAppliedForce.x);
      stream->write(mAppliedForce.y);
      stream->write(mAppliedForce.z);
   }
   stream->writeFlag(mActive);
   return 0;
}

void PhysicalZone::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (stream->readFlag())
   {
      auto refuse = []() { NetConnection::setLastError("Invalid packet PhysicalZone::unpackUpdate()"); };
      MatrixF mat(true);
      for (U32 i = 0; i < 16; i++)
         stream->read(&mat.m[i]);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);

      Polyhedron poly;
      U32 count = 0;
      stream->read(&count);
      if (count > MaxPoints)
         return refuse();
      poly.pointList.setSize(count);
      for (Point3F& p : poly.pointList)
      {
         stream->read(&p.x);
         stream->read(&p.y);
         stream->read(&p.z);
      }
      stream->read(&count);
      if (count > MaxPlanes)
         return refuse();
      poly.planeList.setSize(count);
      for (PlaneF& p : poly.planeList)
      {
         stream->read(&p.x);
         stream->read(&p.y);
         stream->read(&p.z);
         stream->read(&p.d);
      }
      stream->read(&count);
      if (count > MaxEdges)
         return refuse();
      poly.edgeList.setSize(count);
      for (Polyhedron::Edge& e : poly.edgeList)
      {
         stream->read(&e.face[0]);
         stream->read(&e.face[1]);
         stream->read(&e.vertex[0]);
         stream->read(&e.vertex[1]);
         // The indices are unsigned, so the upper bound is the whole test. Planes and points have
         // been read by now, so their sizes are final.
         if (e.face[0] >= U32(poly.planeList.size()) || e.face[1] >= U32(poly.planeList.size()) ||
             e.vertex[0] >= U32(poly.pointList.size()) || e.vertex[1] >= U32(poly.pointList.size()))
            return refuse();
      }
      F32 mods[5];
      for (F32& value : mods)
         stream->read(&value);
      // One test after the last read covers a stream that ran short. No member of the zone has
      // been set yet, so a refusal keeps its former volume and modifiers.
      if (!stream->isValid())
         return refuse();
      mVelocityMod = mods[0];
      mGravityMod = mods[1];
      mAppliedForce.set(mods[2], mods[3], mods[4]);
      setPolyhedron(poly);
      setScale(scale);
      // Comes last, so that the clip matrix is built from the new scale as well as the new
      // transform.
      setTransform(mat);
   }
   mActive = stream->readFlag();
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(PhysicalZone, activate, void, 2, 2, "Activate the physical zone's effects.")
{
   // A ghost takes its flag from the server's updates, so the call does nothing there.
   if (!object->isGhost())
      object->activate();
}

ConsoleMethod(PhysicalZone, deactivate, void, 2, 2, "Deactivate the physical zone's effects.")
{
   if (!object->isGhost())
      object->deactivate();
}
