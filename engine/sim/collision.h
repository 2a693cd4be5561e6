// The records that carry contacts and ray hits between the container, the scene objects and the
// collision library.
#pragma once

#include "math/point.h"

class SceneObject;

/// One contact.
struct Collision
{
   SceneObject* object = nullptr;
   Point3F point = Point3F(0.0f, 0.0f, 0.0f);
   VectorF normal = VectorF(0.0f, 0.0f, 0.0f);
   U32 material = 0; ///< material index of the surface hit, 0 when none
   /// For swept volumes the extruded face that hit; for ray casts against interiors the surface hit.
   U32 face = 0;
   F32 faceDot = 0.0f;
   F32 distance = 0.0f;
};

/// Every producer of contacts stops adding at MaxCollisions.
struct CollisionList
{
   enum
   {
      MaxCollisions = 64
   };
   U32 count = 0;
   Collision collision[MaxCollisions];
   F32 t = 2.0f;         ///< earliest time of the contacts kept
   F32 maxHeight = 0.0f; ///< largest height among the contacts kept at that time
};

/// A ray hit: t is the fraction along the segment, 0 at its start and 1 at its end.
struct RayInfo : public Collision
{
   F32 t = 0.0f;
};
