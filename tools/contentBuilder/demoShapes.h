// The demo's shapes, made in code: a box, a crate, a windmill, a flag, a turret, its barrel, its
// shot, the player, a crate centred on its origin for physics and a vehicle body, and the effects'
// fireball and debris pieces, with their textures.
#pragma once

#include "platform/types.h"

class TSShape;
class TSShapeBuilder;
class GBitmap;

namespace DemoShapes
{
   /// The shapes by name ("box", "crate", "windmill", "flag", "turret", "barrel", "shot", "player",
   /// "rigidCrate", "vehicleBody"); null for another name.
   /// Each has 2-3 visible details and a "Collision-1" detail.
   TSShape* make(const char* name);
   /// The shape's texture (RGB, 64 x 64), made from the same name.
   GBitmap* makeTexture(const char* name);
   /// The names in order, null-terminated.
   extern const char* const Names[];
   /// The effects' shapes, made by the same call: "fireball" (a non-cyclic 1 s "ambient" sequence),
   /// "rock" and "casing" (debris pieces), "crateDebris" (the crate as four boards, one per part).
   extern const char* const EffectNames[];

   /// Writes "<name>.dts" and "<name>.png" of every shape, plus the windmill's sequence as
   /// "windmill_spin.dsq", into an existing directory; false (and a console error) on failure.
   bool writeAll(const char* directory);
   /// Writes one shape and its texture as writeAll does.
   bool writeOne(const char* directory, const char* name);
}
