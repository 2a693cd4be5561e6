// What the vehicle kinds accept of a state or a force before their physics uses it.
#pragma once

#include <cmath>

#include "vehicles/rigid.h"

/// Whether a force or turning moment is a number in every component.
inline bool finiteForce(const Point3F& p)
{
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// Whether a received rigid state lies where the physics stays finite: positions within a million
/// units, speeds within ten thousand units and turn rates within ten thousand radians a second.
/// Beyond them the force models and the integration overflow.
inline bool saneRigidState(const Rigid& rigid)
{
   auto within = [](const Point3F& p, F32 limit)
   { return std::fabs(p.x) < limit && std::fabs(p.y) < limit && std::fabs(p.z) < limit; };
   return within(rigid.position, 1.0e6f) && within(rigid.linearVelocity, 1.0e4f) &&
          within(rigid.angularVelocity, 1.0e4f);
}
