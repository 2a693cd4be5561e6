// ForceField: a named, tinted brush volume of an interior file listing the triggers that switch
// it, stored as a small BSP of its own with surfaces wound as triangle strips.
#pragma once

#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/box3F.h"
#include "math/color.h"
#include "math/planeF.h"
#include "math/point.h"

class Stream;
class TextureHandle;

class ForceField
{
public:
   static constexpr U32 FileVersion = 0;
   /// Node children: bit 15 marks a leaf, bit 14 a solid one whose number is the low 14 bits.
   static constexpr U16 LeafBit = 0x8000, SolidBit = 0x4000, LeafNumberMask = 0x3FFF;
   /// A fan mask has a bit per winding point.
   static constexpr U32 MaxWindingPoints = 32;

   struct Node
   {
      U16 planeIndex;
      U16 frontIndex;
      U16 backIndex;
      bool operator==(const Node&) const = default;
   };
   struct SolidLeaf
   {
      U32 surfaceIndex;
      U16 surfaceCount;
      bool operator==(const SolidLeaf&) const = default;
   };
   struct Face
   {
      U32 windingStart;
      U32 fanMask;
      U16 planeIndex;
      U8 windingCount;
      U8 surfaceFlags;
      bool operator==(const Face&) const = default;
   };

   ForceField();
   ~ForceField();
   ForceField(const ForceField&) = delete;
   ForceField& operator=(const ForceField&) = delete;

   /// False with a console error for another version; false without a message for a short stream
   /// or an index outside its table.
   bool read(Stream& stream);
   bool write(Stream& stream) const;
   /// Every index and range inside its table, BSP children after their parents.
   bool validate() const;

   /// Draws each surface as a triangle strip in the tint with the given alpha, blended, back
   /// faces culled, untextured; the caller has set the modelview.
   void render(F32 alpha) const;

   StringTableEntry fieldName;
   ColorF tint = ColorF(0, 0, 0, 0);
   Vector<StringTableEntry> controlTriggers;
   Box3F bounds = Box3F(0, 0, 0, 0, 0, 0);
   SphereF sphere = SphereF(Point3F(0.0f, 0.0f, 0.0f), 0.0f);
   Vector<PlaneF> planeList;
   Vector<Point3F> pointList;
   Vector<Node> nodeList;
   Vector<SolidLeaf> solidLeafList;
   Vector<U32> leafSurfaceList;
   U32 readyFlag = 0;
   TextureHandle* surfaceTexture = nullptr;
   Vector<U32> windingList;
   Vector<Face> faceList;
};
