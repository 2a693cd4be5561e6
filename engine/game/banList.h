// The server's list of banned players: by port-masked address and unique id, with an expiry, exported as a script.
#pragma once

#include <vector>

#include "console/objects/simBase.h"

/// One process-wide list of bans, one entry per id. A ban matches a player by its id or by its
/// address with the port masked ("IP:10.0.0.5:*"), so that a peer that picks a new unique id is
/// still banned; players sharing an address keep bans of their own.
class BanList : public SimObject
{
   typedef SimObject Parent;

public:
   enum
   {
      AddressSize = 128,
   };

   struct BanInfo
   {
      S32 uniqueId;
      char transportAddress[AddressSize]; ///< an "ip:" address has its port replaced by "*"
      S64 bannedUntil;                    ///< calendar seconds; 0: never ends
   };

   /// Calendar seconds; tests replace the clock.
   typedef S64 (*Clock)();

   DECLARE_CONOBJECT(BanList);

   static BanList* get();
   static void setClock(Clock clock);

   /// Bans until the calendar second `bannedUntil` (0: for ever); a time already past adds nothing.
   /// An id already banned only has its time replaced; other ids' bans are never touched.
   void addAbsolute(S32 uniqueId, const char* address, S64 bannedUntil);
   /// Bans for `seconds` from now; -1 for ever.
   void add(S32 uniqueId, const char* address, S64 seconds);
   /// Lifts the ban of that id only, whatever the address.
   void removeBan(S32 uniqueId);
   /// Drops expired bans on the way; true when one of the rest matches the id or the masked address.
   bool isBanned(S32 uniqueId, const char* address);
   /// Writes the list as a script of "BanList::addAbsolute" calls; false when the file cannot be written.
   bool exportToFile(const char* fileName);

   const std::vector<BanInfo>& getBans() const { return mBans; }
   void clear() { mBans.clear(); }

   /// The address as a ban stores it: at most 127 characters, an "ip:" address without its port.
   static void maskAddress(const char* address, char out[AddressSize]);

private:
   /// The ban of that id, or -1.
   S32 find(S32 uniqueId) const;
   static S64 now();

   std::vector<BanInfo> mBans;
   static Clock smClock;
};
