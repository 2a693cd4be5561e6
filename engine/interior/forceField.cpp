// The force-field record of an interior file.
//
// Layout (little-endian; a string is a U8 length and that many characters):
//   #  item                 form
//   1  version              U32, 0
//   2  name                 string
//   3  control triggers     U32 n, n x string
//   4  bounding box         3 F32 min, 3 F32 max
//   5  bounding sphere      3 F32 centre, F32 radius
//   6  normal table         U32 n, n x 3 F32
//   7  planes               U32 n, n x {U16 normal index, F32 d}
//   8  points               U32 n, n x 3 F32
//   9  BSP nodes            U32 n, n x {U16 plane, U16 front, U16 back}
//   10 solid leaves         U32 n, n x {U32 first surface, U16 surface count}
//   11 winding indices      U32 n, n x U32
//   12 surfaces             U32 n, n x {U32 first winding, U8 winding count, U16 plane,
//                           U8 flags, U32 fan mask}
//   13 solid-leaf surfaces  U32 n, n x U32
//   14 tint                 4 U8 red, green, blue, alpha
#include "interior/forceField.h"

#include <cmath>

#include "console/core/console.h"
#include "core/stream.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "interior/interiorResObjects.h"

namespace
{
   bool fieldStreamOk(Stream& stream)
   {
      return stream.getStatus() == Stream::StreamOk;
   }

   void readFieldPoint(Stream& s, Point3F& p)
   {
      s.read(&p.x), s.read(&p.y), s.read(&p.z);
   }

   bool writeFieldPoint(Stream& s, const Point3F& p)
   {
      return s.write(p.x) && s.write(p.y) && s.write(p.z);
   }

   /// A counted table: the count bounded by the bytes left, then each element.
   template <class T, class Fn> bool readFieldTable(Stream& s, Vector<T>& v, U32 minBytes, const char* what, Fn&& element)
   {
      U32 n = 0;
      s.read(&n);
      if (!interiorCountFits(s, n, minBytes, what))
         return false;
      v.setSize(n);
      for (T& e : v)
         element(e);
      return fieldStreamOk(s);
   }

   U8 colorByte(F32 channel)
   {
      const F32 scaled = channel * 255.0f + 0.5f;
      return U8(scaled <= 0.0f ? 0.0f : scaled >= 255.0f ? 255.0f : scaled);
   }
}

ForceField::ForceField() : fieldName(gStringTable->insert(""))
{
}

ForceField::~ForceField()
{
   delete surfaceTexture;
}

bool ForceField::read(Stream& stream)
{
   U32 version = 0;
   if (!stream.read(&version))
      return false;
   if (version != FileVersion)
   {
      Con::errorf("ForceField::read: incompatible file version found.");
      return false;
   }
   fieldName = stream.readSTString(false);
   if (!readFieldTable(stream, controlTriggers, 1, "force-field triggers",
                  [&](StringTableEntry& t) { t = stream.readSTString(false); }))
      return false;
   readFieldPoint(stream, bounds.min);
   readFieldPoint(stream, bounds.max);
   readFieldPoint(stream, sphere.center);
   stream.read(&sphere.radius);

   Vector<Point3F> normals;
   if (!readFieldTable(stream, normals, 12, "force-field normals", [&](Point3F& n) { readFieldPoint(stream, n); }))
      return false;
   bool normalsOk = true;
   if (!readFieldTable(stream, planeList, 6, "force-field planes",
                  [&](PlaneF& p)
                  {
                     U16 index = 0;
                     stream.read(&index);
                     stream.read(&p.d);
                     if (index >= normals.size())
                        return void(normalsOk = false);
                     p.setNormal(normals[index]);
                  }))
      return false;
   // Refused silently: a plane naming a normal outside the table would be read past it.
   if (!normalsOk)
      return false;
   const bool tables =
      readFieldTable(stream, pointList, 12, "force-field points", [&](Point3F& p) { readFieldPoint(stream, p); }) &&
      readFieldTable(stream, nodeList, 6, "force-field nodes",
                [&](Node& n) { stream.read(&n.planeIndex), stream.read(&n.frontIndex), stream.read(&n.backIndex); }) &&
      readFieldTable(stream, solidLeafList, 6, "force-field leaves",
                [&](SolidLeaf& l) { stream.read(&l.surfaceIndex), stream.read(&l.surfaceCount); }) &&
      readFieldTable(stream, windingList, 4, "force-field windings", [&](U32& w) { stream.read(&w); }) &&
      readFieldTable(stream, faceList, 12, "force-field surfaces",
                [&](Face& f)
                {
                   stream.read(&f.windingStart), stream.read(&f.windingCount), stream.read(&f.planeIndex);
                   stream.read(&f.surfaceFlags), stream.read(&f.fanMask);
                }) &&
      readFieldTable(stream, leafSurfaceList, 4, "force-field leaf surfaces", [&](U32& s) { stream.read(&s); });
   if (!tables)
      return false;
   U8 color[4] = {};
   stream.read(4, color);
   tint = ColorF(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
   return fieldStreamOk(stream) && validate();
}

bool ForceField::write(Stream& stream) const
{
   bool all = stream.write(FileVersion);
   stream.writeString(fieldName, 255);
   all = all && stream.write(U32(controlTriggers.size()));
   for (StringTableEntry t : controlTriggers)
      stream.writeString(t, 255);
   all = all && writeFieldPoint(stream, bounds.min) && writeFieldPoint(stream, bounds.max) && writeFieldPoint(stream, sphere.center) &&
         stream.write(sphere.radius);
   // Refused, silently: past a U16 normal index the planes would name the wrong normals.
   if (planeList.size() > 0x10000)
      return false;
   // One normal per plane: every plane names its own entry.
   all = all && stream.write(U32(planeList.size()));
   for (const PlaneF& p : planeList)
      all = all && writeFieldPoint(stream, p.getNormal());
   all = all && stream.write(U32(planeList.size()));
   for (U32 i = 0; i < planeList.size(); i++)
      all = all && stream.write(U16(i)) && stream.write(planeList[i].d);
   all = all && stream.write(U32(pointList.size()));
   for (const Point3F& p : pointList)
      all = all && writeFieldPoint(stream, p);
   all = all && stream.write(U32(nodeList.size()));
   for (const Node& n : nodeList)
      all = all && stream.write(n.planeIndex) && stream.write(n.frontIndex) && stream.write(n.backIndex);
   all = all && stream.write(U32(solidLeafList.size()));
   for (const SolidLeaf& l : solidLeafList)
      all = all && stream.write(l.surfaceIndex) && stream.write(l.surfaceCount);
   all = all && stream.write(U32(windingList.size()));
   for (U32 w : windingList)
      all = all && stream.write(w);
   all = all && stream.write(U32(faceList.size()));
   for (const Face& f : faceList)
      all = all && stream.write(f.windingStart) && stream.write(f.windingCount) && stream.write(f.planeIndex) &&
            stream.write(f.surfaceFlags) && stream.write(f.fanMask);
   all = all && stream.write(U32(leafSurfaceList.size()));
   for (U32 s : leafSurfaceList)
      all = all && stream.write(s);
   const U8 color[4] = { colorByte(tint.red), colorByte(tint.green), colorByte(tint.blue), colorByte(tint.alpha) };
   return all && stream.write(4, color) && stream.getStatus() != Stream::StreamIOError;
}

bool ForceField::validate() const
{
   // A damaged file fails without a message; an index out of its table would be read past it.
   auto planeOk = [&](U16 index) { return U32(index & 0x7FFF) < planeList.size(); };
   for (U32 i = 0; i < nodeList.size(); i++)
   {
      const Node& n = nodeList[i];
      if (!planeOk(n.planeIndex))
         return false;
      for (U16 child : { n.frontIndex, n.backIndex })
      {
         const bool inRange = !(child & LeafBit)   ? child > i && child < nodeList.size()
                              : (child & SolidBit) ? U32(child & LeafNumberMask) < solidLeafList.size()
                                                   : true;
         if (!inRange)
            return false;
      }
   }
   for (U32 i = 0; i < solidLeafList.size(); i++)
      if (U64(solidLeafList[i].surfaceIndex) + solidLeafList[i].surfaceCount > leafSurfaceList.size())
         return false;
   for (U32 i = 0; i < leafSurfaceList.size(); i++)
      if (leafSurfaceList[i] >= faceList.size())
         return false;
   for (U32 i = 0; i < windingList.size(); i++)
      if (windingList[i] >= pointList.size())
         return false;
   for (U32 i = 0; i < faceList.size(); i++)
   {
      const Face& f = faceList[i];
      if (U64(f.windingStart) + f.windingCount > windingList.size() || f.windingCount > MaxWindingPoints)
         return false;
      if (!planeOk(f.planeIndex))
         return false;
   }
   return true;
}

void ForceField::render(F32 alpha) const
{
   glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_LIGHTING);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_CULL_FACE);
   glCullFace(GL_BACK);
   glColor4f(tint.red, tint.green, tint.blue, alpha);
   for (const Face& f : faceList)
   {
      glBegin(GL_TRIANGLE_STRIP);
      for (U32 k = 0; k < f.windingCount; k++)
      {
         const Point3F& p = pointList[windingList[f.windingStart + k]];
         glVertex3f(p.x, p.y, p.z);
      }
      glEnd();
   }
   glPopAttrib();
}
