// Totals over all objects of what a server's content can multiply: live particles, foliage sprites
// and replicated shapes. Each object keeps its own cap, but many objects together could still take
// a client's memory and processor; past a total, fewer are made and the console says so once.
#pragma once

#include "platform/types.h"

namespace ContentBudget
{
   enum Kind
   {
      Particles,
      FoliageSprites,
      ReplicatedShapes,
      KindCount
   };

   /// Defaults that no mission of the game comes near: the valley has 6,600 sprites and 80 rocks.
   constexpr S32 DefaultLimits[KindCount] = { 20000, 100000, 5000 };

   /// Registers the preferences $pref::Budget::particles, $pref::Budget::foliageSprites and
   /// $pref::Budget::replicatedShapes (what a client, and a server for its own replicators, allows).
   void consoleInit();

   /// Takes one of `kind` on the client's or the server's side; false, with a console warning the
   /// first time, when that side's total is spent.
   bool take(Kind kind, bool client);
   /// Gives back `count` taken before.
   void give(Kind kind, bool client, U32 count = 1);
   U32 used(Kind kind, bool client);
   /// The preference, never below 0.
   U32 limit(Kind kind);
   /// Starts again: nothing used and the warnings not yet given (tests).
   void reset();
}
