// Totals over all objects of what a server's content can multiply: live particles, foliage sprites,
// replicated shapes, precipitation drops (a splash is a drop's last moments), explosions, water
// splashes and lightning bolts. Each object keeps its own cap, but many objects together could still
// take a client's memory and processor; past a total, fewer are made and the console says so once.
#pragma once

#include "platform/types.h"

namespace ContentBudget
{
   enum Kind
   {
      Particles,
      FoliageSprites,
      ReplicatedShapes,
      PrecipitationDrops,
      Explosions,
      Splashes,
      LightningBolts,
      KindCount
   };

   /// Defaults that no mission of the game comes near: the valley has 6,600 sprites, 80 rocks and
   /// 3,000 drops of rain; a fight has a few dozen explosions and splashes at once, a storm a few
   /// strikes of three bolts each.
   constexpr S32 DefaultLimits[KindCount] = { 20000, 100000, 5000, 50000, 500, 500, 300 };

   /// Registers the preferences $pref::Budget::particles, foliageSprites, replicatedShapes,
   /// precipitationDrops, explosions, splashes and lightningBolts (what a client, and a server for
   /// its own replicators, allows).
   void consoleInit();

   /// Takes `count` of `kind` on the client's or the server's side, all or none; false, with a
   /// console warning the first time, when that side's total cannot hold them.
   bool take(Kind kind, bool client, U32 count = 1);
   /// Gives back `count` taken before.
   void give(Kind kind, bool client, U32 count = 1);
   U32 used(Kind kind, bool client);
   /// The preference, never below 0.
   U32 limit(Kind kind);
   /// Starts again: nothing used and the warnings not yet given (tests).
   void reset();

   /// What one object holds of a kind, given back when it goes.
   class Held
   {
   public:
      Held() = default;
      Held(const Held&) = delete;
      Held& operator=(const Held&) = delete;
      ~Held() { give(); }

      /// Gives back what was held, then takes `count` of `kind`; false when the total is spent.
      bool take(Kind kind, bool client, U32 count = 1);
      void give();
      bool isHeld() const { return mCount != 0; }

   private:
      Kind mKind = Particles;
      bool mClient = true;
      U32 mCount = 0;
   };
}
