// Interiors made in code for the tests and the fuzz seeds: closed box rooms in a row along x,
// joined by open portals, with every table of a detail level filled and consistent.
#pragma once

#include "platform/types.h"

class ForceField;
class Interior;
class InteriorResource;

namespace InteriorBuilder
{
   /// The side of each cubic room; room r spans x from r * RoomSize.
   constexpr F32 RoomSize = 10.0f;

   /// `rooms` rooms (1 to 255): zone r + 1 is room r. Includes a vehicle-collision hull.
   Interior* buildRooms(U32 rooms);

   /// Writes the rooms' textures "wall" and "floor" (plain grey) as PNG files into `folder`: a
   /// client's copy of the rooms is added only when its textures load.
   bool writeRoomTextures(const char* folder);

   /// Adds a static mesh to a built interior: a 2 x 2 quad strip lying 1 above room 0's floor,
   /// one material "crate" (no texture), light map 0 over the rectangle (8, 8) to (24, 24),
   /// listed in zone 1. Its stored bounds are wrong on purpose (reading replaces them).
   void addStaticMesh(Interior& in);

   /// A unit-box force field with two trigger names, tinted (255, 128, 0, 64).
   ForceField* buildForceField();

   /// A file of `levels` detail levels of two rooms, a one-room sub-object, and one record of
   /// each kind: a trigger over room 0, a path moving the sub-object, a force field, a special
   /// node and a game entity, with dictionaries.
   InteriorResource* buildResource(U32 levels);
}
