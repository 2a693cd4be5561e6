// Token buckets per peer address: how often one source may cost the server something.
#pragma once

#include <unordered_map>

#include "platform/types.h"

struct NetAddress;

/// Each key (an address, with or without its port) holds up to `burst` units and regains
/// `perSecond` units a second. At most `maxTracked` keys are kept: a key whose bucket is full again
/// is no different from a new one and goes first; when none is full the quietest goes, so a full
/// table never refuses a newcomer (a flood of forged sources only hands out fresh buckets).
class AddressBudget
{
public:
   AddressBudget(U32 burst, U32 perSecond, U32 maxTracked);

   /// Whether the key has a whole unit now.
   bool has(U64 key, U32 nowMs);
   /// Takes one unit; false (and nothing taken) when the key has none.
   bool spend(U64 key, U32 nowMs);
   void clear() { mBuckets.clear(); }

   /// The IP address alone; every port of it shares the key.
   static U64 hostKey(const NetAddress& address);
   /// The IP address and the port.
   static U64 sourceKey(const NetAddress& address);

private:
   struct Bucket
   {
      U32 milliUnits; ///< thousandths of a unit
      U32 time;       ///< ms of the last refill
   };
   Bucket& find(U64 key, U32 nowMs);
   void refill(Bucket& bucket, U32 nowMs) const;
   void makeRoom(U32 nowMs);

   U32 mBurst;
   U32 mPerSecond;
   U32 mMaxTracked;
   std::unordered_map<U64, Bucket> mBuckets;
};
