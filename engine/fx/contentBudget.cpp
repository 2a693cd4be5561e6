// The content totals and their preferences.
#include "fx/contentBudget.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "platform/platformString.h"

namespace
{
   // Indexed by Kind, so the order must follow the enum. These are both the preference names and
   // the words getContentUse accepts.
   const char* const KindNames[ContentBudget::KindCount] = {
      "particles", "foliageSprites", "replicatedShapes", "precipitationDrops", "explosions", "splashes", "lightningBolts"
   };
   const char* const KindWords[ContentBudget::KindCount] = {
      "live particles", "foliage sprites", "replicated shapes", "precipitation drops", "explosions", "splashes",
      "lightning bolts"
   };

   // The console variables point straight at these, so a changed preference counts from the next
   // take().
   S32 gLimits[ContentBudget::KindCount] = {
      ContentBudget::DefaultLimits[0], ContentBudget::DefaultLimits[1], ContentBudget::DefaultLimits[2],
      ContentBudget::DefaultLimits[3], ContentBudget::DefaultLimits[4], ContentBudget::DefaultLimits[5],
      ContentBudget::DefaultLimits[6]
   };
   /// [kind][0 server, 1 client]
   U32 gUsed[ContentBudget::KindCount][2] = {};
   bool gWarned[ContentBudget::KindCount][2] = {};
}

namespace ContentBudget
{
   void consoleInit()
   {
      for (U32 i = 0; i < KindCount; i++)
      {
         char name[64];
         Str::format(name, sizeof(name), "pref::Budget::%s", KindNames[i]);
         Con::addVariable(name, TypeS32, &gLimits[i]);
      }
   }

   U32 limit(Kind kind)
   {
      // A negative preference acts as 0, which allows nothing.
      return gLimits[kind] > 0 ? U32(gLimits[kind]) : 0u;
   }

   bool take(Kind kind, bool client, U32 count)
   {
      U32& used = gUsed[kind][client ? 1 : 0];
      // Subtracting avoids the wrap that used + count could have. The first test guards the
      // subtraction when the limit was lowered below what is in use: with 90 used and a limit of
      // 50, 50 - 90 would wrap to a huge number.
      if (used <= limit(kind) && count <= limit(kind) - used)
      {
         used += count;
         return true;
      }
      bool& warned = gWarned[kind][client ? 1 : 0];
      if (!warned)
      {
         warned = true;
         Con::warnf("The %s's %s reached $pref::Budget::%s (%u): fewer are made.", client ? "client" : "server",
                    KindWords[kind], KindNames[kind], limit(kind));
      }
      return false;
   }

   void give(Kind kind, bool client, U32 count)
   {
      U32& used = gUsed[kind][client ? 1 : 0];
      // Stops at 0 rather than wrapping, for example when something taken before a reset() is
      // given back after it.
      used = count < used ? used - count : 0u;
   }

   U32 used(Kind kind, bool client)
   {
      return gUsed[kind][client ? 1 : 0];
   }

   bool Held::take(Kind kind, bool client, U32 count)
   {
      // Its own share is freed first, so it can be used again: with a limit of 100, a holder of 60
      // can take 80 if others use at most 20. After a failure nothing is held.
      give();
      if (count == 0)
         return true;
      if (!ContentBudget::take(kind, client, count))
         return false;
      mKind = kind;
      mClient = client;
      mCount = count;
      return true;
   }

   void Held::give()
   {
      if (mCount)
         ContentBudget::give(mKind, mClient, mCount);
      // With the count at 0 a second call does nothing, so the destructor can follow an explicit
      // give().
      mCount = 0;
   }

   void reset()
   {
      for (U32 i = 0; i < KindCount; i++)
         for (U32 side = 0; side < 2; side++)
         {
            gUsed[i][side] = 0;
            gWarned[i][side] = false;
         }
   }
}

ConsoleFunction(getContentUse, const char*, 2, 3,
                "(kind, [server])What of 'particles', 'foliageSprites', 'replicatedShapes', 'precipitationDrops', "
                "'explosions', 'splashes' or 'lightningBolts' the client (or the server) has made now, and its "
                "budget: \"used limit\".")
{
   for (U32 i = 0; i < ContentBudget::KindCount; i++)
      if (Str::compareNoCase(argv[1], KindNames[i]) == 0)
      {
         const ContentBudget::Kind kind = ContentBudget::Kind(i);
         // Only a true second argument selects the server.
         const bool client = argc < 3 || !Str::toBool(argv[2]);
         char* out = Con::getReturnBuffer(32);
         Str::format(out, 32, "%u %u", ContentBudget::used(kind, client), ContentBudget::limit(kind));
         return out;
      }
   return "";
}
