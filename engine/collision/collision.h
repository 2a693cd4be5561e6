// The records that carry contacts through the engine: one contact, a bounded contact list, a ray hit.
#pragma once

#include "math/point.h"
#include "platform/types.h"

class SceneObject;

struct Collision
{
   SceneObject* object = nullptr;
   Point3F point = Point3F(0.0f);
   VectorF normal = VectorF(0.0f);
   U32 material = 0;
   U32 face = 0;        ///< the swept face that hit, or the interior surface a ray hit
   F32 faceDot = 0.0f;  ///< of the swept face that hit
   F32 distance = 0.0f; ///< written by the convex contact test
};

/// Every producer stops adding at MaxCollisions.
struct CollisionList
{
   static constexpr U32 MaxCollisions = 64;

   U32 count = 0;
   Collision collision[MaxCollisions];
   F32 t = 0.0f;         ///< earliest time of the contacts kept
   F32 maxHeight = 0.0f; ///< highest contact among those at time t

   bool isFull() const { return count >= MaxCollisions; }
};

struct RayInfo : public Collision
{
   F32 t = 0.0f; ///< fraction along the segment where it hit
};
