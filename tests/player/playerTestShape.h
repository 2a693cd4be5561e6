// A mannequin for the player's animation, view and water tests: three boxes 2.3 units tall on the
// spine nodes the player looks for, an "eye" and a hand ("mount0"), and the sequences that the
// tests drive, with known ground motion and footstep triggers.
#pragma once

#include <string>

#include "math/point.h"

class TSShape;

namespace PlayerTestShape
{
   /// Ground speeds (units per second at time scale 1) of the moving sequences.
   constexpr F32 RunSpeed = 5.0f;  ///< "run" along +y
   constexpr F32 BackSpeed = 4.0f; ///< "back" along -y
   constexpr F32 SideSpeed = 3.0f; ///< "side" along -x (to the left)
   /// "death1" slides the body this far along -y over its one second.
   constexpr F32 DeathSlide = 1.0f;

   /// Sequences in order: root, run, back, side, fall, jump, standjump, land, look, head, headside,
   /// light_recoil, death1, Death2, swim, Sitting, celebrate. "run", "back", "side" and "swim" are
   /// one second long and cyclic; the first three have trigger 1 (left foot) at 0.25 and trigger 2
   /// (right foot) at 0.75; "jump" and "standjump" last 0.5 s, the others 1 s. The texture is "player" (one material).
   /// `omit` names a sequence to leave out.
   TSShape* make(const char* omit = nullptr);
   /// The shape as ".dts" bytes.
   std::string bytes(const char* omit = nullptr);
   /// A 16 x 16 PNG for the "player" material: blue cloth with a light stripe.
   std::string texturePng();
}
