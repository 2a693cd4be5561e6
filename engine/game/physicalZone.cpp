// Physical zones and the polyhedron console type they share with triggers.
//
// Ghost update (PhysicalZone::packUpdate), after NetObject's (nothing):
//   flag   InitialMask; then the object transform (16 F32, row by row), scale (3 F32), point count (U32)
//          and points (3 F32 each), plane count (U32) and planes (x, y, z, d), edge count (U32) and
//          edges (face, face, vertex, vertex as U32), velocityMod, gravityMod, appliedForce (3 F32)
//   flag   active (every update)
// A client refuses more than MaxPoints points, MaxPlanes planes or MaxEdges edges, edges that name
// faces or points that are not there, and values that are not finite.
#include "game/physicalZone.h"

#include <cmath>

#include "collision/convex.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "core/bitStream.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

IMPLEMENT_CO_NETOBJECT_V1(PhysicalZone);

//--- the polyhedron type -----------------------------------------------------------------------------

ConsoleType(TriggerPolyhedron, TypeTriggerPolyhedron, sizeof(Polyhedron));

void TriggerPolyhedron::build(Polyhedron& poly, const Point3F& o, const VectorF& a, const VectorF& b, const VectorF& c)
{
   poly.pointList.setSize(8);
   poly.pointList[0] = o;
   poly.pointList[1] = o + a;
   poly.pointList[2] = o + b;
   poly.pointList[3] = o + c;
   poly.pointList[4] = o + a + b;
   poly.pointList[5] = o + a + c;
   poly.pointList[6] = o + b + c;
   poly.pointList[7] = o + a + b + c;

   auto facing = [](const VectorF& u, const VectorF& v, const Point3F& through)
   {
      VectorF n = mCross(u, v);
      const F32 length = n.len();
      if (length > 0.0f)
         n /= length;
      return PlaneF(through, n);
   };
   poly.planeList.setSize(6);
   poly.planeList[0] = facing(c, a, poly.pointList[0]);
   poly.planeList[1] = facing(a, b, poly.pointList[0]);
   poly.planeList[2] = facing(b, c, poly.pointList[0]);
   poly.planeList[3] = facing(b, a, poly.pointList[7]);
   poly.planeList[4] = facing(c, b, poly.pointList[7]);
   poly.planeList[5] = facing(a, c, poly.pointList[7]);

   static const U32 edges[12][4] = {
      { 0, 1, 0, 1 }, { 0, 4, 1, 5 }, { 0, 3, 5, 3 }, { 0, 2, 3, 0 }, { 3, 2, 3, 6 }, { 2, 5, 6, 2 },
      { 2, 1, 2, 0 }, { 4, 1, 1, 4 }, { 1, 5, 4, 2 }, { 4, 5, 4, 7 }, { 3, 4, 5, 7 }, { 3, 5, 7, 6 },
   };
   poly.edgeList.setSize(12);
   for (U32 i = 0; i < 12; i++)
   {
      poly.edgeList[i].face[0] = edges[i][0];
      poly.edgeList[i].face[1] = edges[i][1];
      poly.edgeList[i].vertex[0] = edges[i][2];
      poly.edgeList[i].vertex[1] = edges[i][3];
   }
}

ConsoleGetType(TypeTriggerPolyhedron)
{
   const Polyhedron& poly = *static_cast<Polyhedron*>(dptr);
   if (poly.pointList.empty())
      return "";
   // Point 0, then the far end of every edge leaving it, in the order first, third, second.
   Point3F out[4] = { poly.pointList[0], Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f),
                      Point3F(0.0f, 0.0f, 0.0f) };
   U32 found = 0;
   Point3F ends[3];
   for (const Polyhedron::Edge& edge : poly.edgeList)
   {
      if (found == 3)
         break;
      const U32 other = edge.vertex[0] == 0 ? edge.vertex[1] : edge.vertex[1] == 0 ? edge.vertex[0] : U32(-1);
      if (other < U32(poly.pointList.size()))
         ends[found++] = poly.pointList[other] - poly.pointList[0];
   }
   if (found == 3)
   {
      out[1] = ends[0];
      out[2] = ends[2];
      out[3] = ends[1];
   }
   char* buffer = Con::getReturnBuffer(1024);
   Str::format(buffer, 1024, "%7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f", F64(out[0].x),
               F64(out[0].y), F64(out[0].z), F64(out[1].x), F64(out[1].y), F64(out[1].z), F64(out[2].x), F64(out[2].y),
               F64(out[2].z), F64(out[3].x), F64(out[3].y), F64(out[3].z));
   return buffer;
}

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
   bool usable = count == 12;
   for (S32 i = 0; usable && i < 12; i++)
      usable = std::isfinite(v[i]);
   if (!usable)
   {
      Con::printf("Bad polyhedron!");
      return;
   }
   TriggerPolyhedron::build(*static_cast<Polyhedron*>(dptr), Point3F(v[0], v[1], v[2]), VectorF(v[3], v[4], v[5]),
                            VectorF(v[6], v[7], v[8]), VectorF(v[9], v[10], v[11]));
}

//--- the zone ----------------------------------------------------------------------------------------

namespace
{
   const F32 ModLimit = 40.0f;
   const F32 ForceLimit = 40000.0f;

   bool finite(const F32* values, U32 count)
   {
      for (U32 i = 0; i < count; i++)
         if (!std::isfinite(values[i]))
            return false;
      return true;
   }
}

PhysicalZone::PhysicalZone()
{
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= PhysicalZoneObjectType;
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
   const Polyhedron copy = mPolyhedron;
   setPolyhedron(copy);
   addToScene();
   return true;
}

void PhysicalZone::onRemove()
{
   mConvexList->nukeList();
   removeFromScene();
   Parent::onRemove();
}

void PhysicalZone::activate()
{
   if (!mActive)
      markDirty(ActiveMask);
   mActive = true;
}

void PhysicalZone::deactivate()
{
   if (mActive)
      markDirty(ActiveMask);
   mActive = false;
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
      mObjBox = Box3F(1e10f, 1e10f, 1e10f, -1e10f, -1e10f, -1e10f);
      for (const Point3F& p : mPolyhedron.pointList)
         mObjBox.extend(p);
   }
   setTransform(getTransform());
   mClippedList.clear();
   mClippedList.mPlaneList = mPolyhedron.planeList;
   updateClipTransform();
}

void PhysicalZone::updateClipTransform()
{
   const Point3F& scale = getScale();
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

bool PhysicalZone::testObject(SceneObject* object)
{
   if (mPolyhedron.pointList.empty() || !object)
      return false;
   mClippedList.clear();
   const Box3F& box = getWorldBox();
   const Point3F centre = box.getCenter();
   const SphereF sphere(centre, (box.max - centre).len());
   object->fillPolyList(&mClippedList, box, sphere);
   return !mClippedList.isEmpty();
}

void PhysicalZone::buildConvex(const Box3F& box, Convex* convex)
{
   mConvexList->collectGarbage();
   Box3F local = box;
   getWorldToObj().mul(local);
   const Point3F& scale = getScale();
   local.min.set(local.min.x / scale.x, local.min.y / scale.y, local.min.z / scale.z);
   local.max.set(local.max.x / scale.x, local.max.y / scale.y, local.max.z / scale.z);
   if (!local.isOverlapped(mObjBox))
      return;
   CollisionWorkingList& working = convex->getWorkingList();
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
      if (!isFiniteTransform(mat) || !isUsableScale(scale))
         return refuse();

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
         if (!finite(&p.x, 3))
            return refuse();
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
         if (!finite(&p.x, 3) || !std::isfinite(p.d))
            return refuse();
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
         if (e.face[0] >= U32(poly.planeList.size()) || e.face[1] >= U32(poly.planeList.size()) ||
             e.vertex[0] >= U32(poly.pointList.size()) || e.vertex[1] >= U32(poly.pointList.size()))
            return refuse();
      }
      F32 mods[5];
      for (F32& value : mods)
         stream->read(&value);
      if (!stream->isValid() || !finite(mods, 5))
         return refuse();
      mVelocityMod = mods[0];
      mGravityMod = mods[1];
      mAppliedForce.set(mods[2], mods[3], mods[4]);
      setPolyhedron(poly);
      setScale(scale);
      setTransform(mat);
   }
   mActive = stream->readFlag();
}

//--- script methods ----------------------------------------------------------------------------------

ConsoleMethod(PhysicalZone, activate, void, 2, 2, "Activate the physical zone's effects.")
{
   if (!object->isGhost())
      object->activate();
}

ConsoleMethod(PhysicalZone, deactivate, void, 2, 2, "Deactivate the physical zone's effects.")
{
   if (!object->isGhost())
      object->deactivate();
}
