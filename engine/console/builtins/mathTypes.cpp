// The math console types: text to and from points, rectangles, boxes and transform halves.
#include "console/builtins/mathTypes.h"

#include <cstring>

#include "console/core/consoleTypes.h"
#include "console/core/scriptFiles.h"
#include "console/objects/simBase.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"

namespace
{
   // Used by the setters when values arrive as separate arguments; the single-text form scans
   // straight into the field.
   F32 toF32(const char* text)
   {
      return F32(Str::toFloat(text));
   }
}

//------------------------------------------------------------------------------
// Points

ConsoleType(Point2I, TypePoint2I, sizeof(Point2I));

// The getters in these types turn the field at dptr into text, and the matching setters accept
// that text in their one-argument form.
ConsoleGetType(TypePoint2I)
{
   const Point2I& p = *static_cast<Point2I*>(dptr);
   return Con::formatReturn("%d %d", p.x, p.y);
}

// Here argc counts only the values, so argv[0] is the first of them. One argument is a whole text
// and two are the components. A short text changes only what it holds: "5" over "1 2" leaves "5
// 2". Any other count prints the message and leaves the field alone.
ConsoleSetType(TypePoint2I)
{
   Point2I& p = *static_cast<Point2I*>(dptr);
   if (argc == 1)
      Str::scan(argv[0], "%d %d", &p.x, &p.y);
   else if (argc == 2)
      p.set(Str::toInt(argv[0]), Str::toInt(argv[1]));
   else
      Con::printf("Point2I must be set as { x, y } or \"x y\"");
}

ConsoleType(Point2F, TypePoint2F, sizeof(Point2F));

// %g keeps six significant digits, so 0.1234567 reads as 0.123457 and setting a field from its own
// text can change it slightly.
ConsoleGetType(TypePoint2F)
{
   const Point2F& p = *static_cast<Point2F*>(dptr);
   return Con::formatReturn("%g %g", F64(p.x), F64(p.y));
}

ConsoleSetType(TypePoint2F)
{
   Point2F& p = *static_cast<Point2F*>(dptr);
   if (argc == 1)
      Str::scan(argv[0], "%g %g", &p.x, &p.y);
   else if (argc == 2)
      p.set(toF32(argv[0]), toF32(argv[1]));
   else
      Con::printf("Point2F must be set as { x, y } or \"x y\"");
}

ConsoleType(Point3F, TypePoint3F, sizeof(Point3F));

ConsoleGetType(TypePoint3F)
{
   const Point3F& p = *static_cast<Point3F*>(dptr);
   return Con::formatVectorReturn(p.x, p.y, p.z);
}

// Accepts one text or exactly three values; two separate values are refused, although a text with
// two numbers is taken and leaves z as it was.
ConsoleSetType(TypePoint3F)
{
   Point3F& p = *static_cast<Point3F*>(dptr);
   if (argc == 1)
      Str::scan(argv[0], "%g %g %g", &p.x, &p.y, &p.z);
   else if (argc == 3)
      p.set(toF32(argv[0]), toF32(argv[1]), toF32(argv[2]));
   else
      Con::printf("Point3F must be set as { x, y, z } or \"x y z\"");
}

ConsoleType(Point4F, TypePoint4F, sizeof(Point4F));

ConsoleGetType(TypePoint4F)
{
   const Point4F& p = *static_cast<Point4F*>(dptr);
   return Con::formatReturn("%g %g %g %g", F64(p.x), F64(p.y), F64(p.z), F64(p.w));
}

// Follows the pattern of the other points, with one text or exactly four values.
ConsoleSetType(TypePoint4F)
{
   Point4F& p = *static_cast<Point4F*>(dptr);
   if (argc == 1)
      Str::scan(argv[0], "%g %g %g %g", &p.x, &p.y, &p.z, &p.w);
   else if (argc == 4)
   {
      p.x = toF32(argv[0]);
      p.y = toF32(argv[1]);
      p.z = toF32(argv[2]);
      p.w = toF32(argv[3]);
   }
   else
      Con::printf("Point4F must be set as { x, y, z, w } or \"x y z w\"");
}

//------------------------------------------------------------------------------
// Rectangles and boxes

ConsoleType(RectI, TypeRectI, sizeof(RectI));

// The last two numbers are width and height, not a second corner: "10 20 30 40" reaches from x 10
// to x 40.
ConsoleGetType(TypeRectI)
{
   const RectI& r = *static_cast<RectI*>(dptr);
   return Con::formatReturn("%d %d %d %d", r.point.x, r.point.y, r.extent.x, r.extent.y);
}

// The four-value form replaces the whole rectangle, while a short text keeps the old value of each
// number it lacks.
ConsoleSetType(TypeRectI)
{
   RectI& r = *static_cast<RectI*>(dptr);
   if (argc == 1)
      Str::scan(argv[0], "%d %d %d %d", &r.point.x, &r.point.y, &r.extent.x, &r.extent.y);
   else if (argc == 4)
      r = RectI(Str::toInt(argv[0]), Str::toInt(argv[1]), Str::toInt(argv[2]), Str::toInt(argv[3]));
   else
      Con::printf("RectI must be set as { x, y, w, h } or \"x y w h\"");
}

ConsoleType(RectF, TypeRectF, sizeof(RectF));

ConsoleGetType(TypeRectF)
{
   const RectF& r = *static_cast<RectF*>(dptr);
   return Con::formatReturn("%g %g %g %g", F64(r.point.x), F64(r.point.y), F64(r.extent.x), F64(r.extent.y));
}

// Order and forms match the integer rectangle: position first, then extent.
ConsoleSetType(TypeRectF)
{
   RectF& r = *static_cast<RectF*>(dptr);
   if (argc == 1)
      Str::scan(argv[0], "%g %g %g %g", &r.point.x, &r.point.y, &r.extent.x, &r.extent.y);
   else if (argc == 4)
      r = RectF(toF32(argv[0]), toF32(argv[1]), toF32(argv[2]), toF32(argv[3]));
   else
      Con::printf("RectF must be set as { x, y, w, h } or \"x y w h\"");
}

ConsoleType(Box3F, TypeBox3F, sizeof(Box3F));

// Written as two corners, minimum then maximum, unlike the rectangles, which give a position and a
// size.
ConsoleGetType(TypeBox3F)
{
   const Box3F& b = *static_cast<Box3F*>(dptr);
   return Con::formatReturn("%g %g %g %g %g %g", F64(b.min.x), F64(b.min.y), F64(b.min.z), F64(b.max.x),
                       F64(b.max.y), F64(b.max.z));
}

// Takes the single-text form only; six separate values lead to the message and no change.
ConsoleSetType(TypeBox3F)
{
   Box3F& b = *static_cast<Box3F*>(dptr);
   if (argc == 1)
      Str::scan(argv[0], "%g %g %g %g %g %g", &b.min.x, &b.min.y, &b.min.z, &b.max.x, &b.max.y, &b.max.z);
   else
      Con::printf("Box3F must be set as \"xMin yMin zMin xMax yMax zMax\"");
}

//------------------------------------------------------------------------------
// Transforms. A position field and a rotation field usually name the same MatrixF; each writes
// only its own part of it.

// The size is that of the text form's word, not of a matrix: element indexes of position fields
// step in 4 bytes.
ConsoleType(MatrixPosition, TypeMatrixPosition, 4);

ConsoleGetType(TypeMatrixPosition)
{
   const F32* m = static_cast<const F32*>(dptr);
   // The fourth number appears only when it differs from 1, so an ordinary position reads as three
   // numbers like a Point3F. Elements 3, 7 and 11 are the last column of the first three rows.
   if (m[15] == 1.0f)
      return Con::formatVectorReturn(m[3], m[7], m[11]);
   return Con::formatReturn("%g %g %g %g", F64(m[3]), F64(m[7]), F64(m[11]), F64(m[15]));
}

ConsoleSetType(TypeMatrixPosition)
{
   F32* m = static_cast<F32*>(dptr);
   if (argc == 1)
   {
      // The defaults go in before the scan, so a short text does not keep old values as the point
      // types do: "5 6" gives 5, 6, 0 and a fourth value of 1.
      m[3] = m[7] = m[11] = 0.0f;
      m[15] = 1.0f;
      Str::scan(argv[0], "%g %g %g %g", &m[3], &m[7], &m[11], &m[15]);
   }
   else if (argc >= 2 && argc <= 4)
   {
      // Each step of 4 moves down one row in the last column: i = 0, 1, 2, 3 writes elements 3, 7,
      // 11, 15. Components not passed keep their old values, unlike in the text form above.
      for (S32 i = 0; i < argc; i++)
         m[3 + 4 * i] = toF32(argv[i]);
   }
   else
      Con::printf("Matrix position must be set as { x, y, z, w } or \"x y z w\"");
}

// The size of the full matrix, so consecutive elements of a rotation field lie one MatrixF apart.
ConsoleType(MatrixRotation, TypeMatrixRotation, sizeof(MatrixF));

// Gives the angle in degrees, whereas the transform texts of the script math functions carry
// radians. The setter converts back, so the two must change together.
ConsoleGetType(TypeMatrixRotation)
{
   const MatrixF& mat = *static_cast<MatrixF*>(dptr);
   AngAxisF aa(mat);
   aa.axis.normalize();
   return Con::formatReturn("%g %g %g %g", F64(aa.axis.x), F64(aa.axis.y), F64(aa.axis.z),
                       F64(Math::radToDeg(aa.angle)));
}

ConsoleSetType(TypeMatrixRotation)
{
   MatrixF& mat = *static_cast<MatrixF*>(dptr);
   AngAxisF aa(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   if (argc == 1)
      Str::scan(argv[0], "%g %g %g %g", &aa.axis.x, &aa.axis.y, &aa.axis.z, &aa.angle);
   else if (argc == 4)
      aa.set(Point3F(toF32(argv[0]), toF32(argv[1]), toF32(argv[2])), toF32(argv[3]));
   else
      Con::printf("Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"");
   // Done once for both input forms, since each leaves degrees in aa.
   aa.angle = Math::degToRad(aa.angle);

   // Only the 3x3 part changes: the translation and the bottom row stay.
   MatrixF rotation;
   // Built in a scratch matrix because mat may also hold the position that another field of the
   // object shows.
   aa.setMatrix(&rotation);
   for (U32 row = 0; row < 3; row++)
      for (U32 col = 0; col < 3; col++)
         mat(row, col) = rotation(row, col);
}

//------------------------------------------------------------------------------
// A test hook: the floats of an object's float fields as their 32 bits, so that two programs' copies
// are compared exactly rather than as printed.

namespace
{
   /// The floats a field of the type holds at `value` (none for another type).
   Vector<F32> fieldFloats(S32 type, const U8* value)
   {
      // Types whose floats lie side by side only set count and are copied by the loop at the end.
      // The vector and the matrix position add their own items and leave count at 0, so that loop
      // adds nothing for them.
      Vector<F32> out;
      const F32* floats = reinterpret_cast<const F32*>(value);
      S32 count = 0;
      if (type == TypeF32)
         count = 1;
      else if (type == TypePoint2F)
         count = 2;
      else if (type == TypePoint3F)
         count = 3;
      else if (type == TypePoint4F || type == TypeRectF || type == TypeColorF)
         count = 4;
      else if (type == TypeBox3F)
         count = 6;
      else if (type == TypeF32Vector)
      {
         // The field holds the Vector object itself, not its items, so the items are reached
         // through the list and their number varies.
         const Vector<F32>* list = reinterpret_cast<const Vector<F32>*>(value);
         for (F32 item : *list)
            out.push_back(item);
      }
      else if (type == TypeMatrixPosition)
      {
         // Takes the three translation elements from the last column and leaves out the fourth
         // value, element 15.
         out.push_back(floats[3]);
         out.push_back(floats[7]);
         out.push_back(floats[11]);
      }
      for (S32 i = 0; i < count; i++)
         out.push_back(floats[i]);
      return out;
   }
}

// Walks the class's field list and prints one line for each element that holds floats. Fields of
// other types, and empty float vectors, produce no output.
ConsoleMethod(SimObject, dumpFieldBits, void, 2, 2,
              "obj.dumpFieldBits() - prints the floats of each float field as 8 hex digits each")
{
   Con::printf("Field Bits:");
   const AbstractClassRep* rep = object->getClassRep();
   if (!rep)
      return;
   for (const AbstractClassRep::Field& field : rep->getFieldList())
   {
      // Negative type numbers are not looked up, and a field without a console type is passed
      // over.
      ConsoleBaseType* base = field.type >= 0 ? ConsoleBaseType::getType(field.type) : nullptr;
      if (!base)
         continue;
      for (S32 j = 0; j < field.elementCount; j++)
      {
         // Elements of an array field are one type size apart: for a 12-byte type at offset 16,
         // element 2 starts at 16 + 2 * 12 = 40.
         const U8* value = reinterpret_cast<const U8*>(object) + field.offset + j * base->getTypeSize();
         const Vector<F32> floats = fieldFloats(field.type, value);
         if (floats.empty())
            continue;
         char line[256];
         U32 at = 0;
         for (F32 item : floats)
         {
            U32 bits;
            // Copies the bits without converting the number: 1.0 prints as 3f800000, and -0.0 as
            // 80000000, which sets it apart from 0.0.
            std::memcpy(&bits, &item, sizeof(bits));
            // at is 0 only for the first number, so a space goes before each later one and none
            // leads the line.
            at += U32(Str::format(line + at, sizeof(line) - at, at ? " %08x" : "%08x", bits));
         }
         // The index is printed for array fields only; a single value shows just its name.
         if (field.elementCount > 1)
            Con::printf("  %s[%d] = \"%s\"", field.pFieldname, j, line);
         else
            Con::printf("  %s = \"%s\"", field.pFieldname, line);
      }
   }
}
