// What the vehicle kinds accept of a state or a force before their physics uses it.
#pragma once

#include <cmath>

#include "vehicles/rigid.h"

/// Whether a force or turning moment is a number in every component.
inline bool finiteForce(const Point3F& p)
{
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// A term of a force model, or nothing when it is not finite: a datablock's infinite coefficient
/// times a still component is NaN in the body's forces and its wheels' state.
inline F32 finiteTerm(F32 term)
{
   return std::isfinite(term) ? term : 0.0f;
}

inline Point3F finiteTerm(const Point3F& term)
{
   return finiteForce(term) ? term : Point3F(0.0f);
}

/// Whether every part of a body's state that its steps carry on is a number below infinity.
inline bool finiteRigidState(const Rigid& rigid)
{
   const QuaternionF& q = rigid.rotation;
   return finiteForce(rigid.position) && finiteForce(rigid.linearMomentum) && finiteForce(rigid.linearVelocity) &&
          finiteForce(rigid.angularMomentum) && finiteForce(rigid.angularVelocity) &&
          finiteForce(rigid.worldCenterOfMass) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
          std::isfinite(q.w);
}

/// Whether a rigid state lies where this program's physics stays finite: positions within the
/// world's coordinates (1e18, where squared distances stay finite), speeds and turn rates within a
/// billion a second, where the force models' squares and cubes of them stay finite.
inline bool steppableRigidState(const Rigid& rigid)
{
   auto within = [](const Point3F& p, F32 limit)
   { return std::fabs(p.x) <= limit && std::fabs(p.y) <= limit && std::fabs(p.z) <= limit; };
   // A rotation that is no number, or too short to scale, turns every step's forces into NaN.
   const F32 turn = rigid.rotation.len();
   return within(rigid.position, 1.0e18f) && within(rigid.linearVelocity, 1.0e9f) &&
          within(rigid.angularVelocity, 1.0e9f) && turn >= 0.5f && turn <= 2.0f;
}

/// Whether a received rigid state is taken: every state its server's body holds is. A ghost whose
/// state lies past steppableRigidState shows it as sent and does not step from it.
inline bool saneRigidState(const Rigid&)
{
   return true;
}
