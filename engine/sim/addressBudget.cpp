// Token buckets per peer address, counted in thousandths of a unit.
#include "sim/addressBudget.h"

#include <iterator>

#include "platform/event.h"

// Keeps a token bucket for each key and answers whether a unit is left or takes one. Both
// questions go through find, which creates a missing bucket full, calls makeRoom first when the
// table has reached its limit, and refills the bucket to the caller's time. A limit of zero
// becomes one, since find has to store the bucket it returns.
AddressBudget::AddressBudget(U32 burst, U32 perSecond, U32 maxTracked)
   : mBurst(burst), mPerSecond(perSecond), mMaxTracked(maxTracked ? maxTracked : 1)
{
}

U64 AddressBudget::hostKey(const NetAddress& address)
{
   return U64(address.netNum[0]) << 24 | U64(address.netNum[1]) << 16 | U64(address.netNum[2]) << 8 |
          U64(address.netNum[3]);
}

U64 AddressBudget::sourceKey(const NetAddress& address)
{
   return hostKey(address) << 16 | address.port;
}

void AddressBudget::refill(Bucket& bucket, U32 nowMs) const
{
   // A clock that went back (a wrapped or reset timer) refills nothing.
   const U32 elapsed = S32(nowMs - bucket.time) > 0 ? nowMs - bucket.time : 0;
   // Units per second equal thousandths per millisecond: 250 ms at 4 a second add 1000, one unit.
   const U64 added = U64(elapsed) * mPerSecond;
   bucket.milliUnits = U32(getMin(U64(bucket.milliUnits) + added, U64(mBurst) * 1000));
   bucket.time = nowMs;
}

void AddressBudget::makeRoom(U32 nowMs)
{
   for (auto walk = mBuckets.begin(); walk != mBuckets.end();)
   {
      // Refilled before the test, or a long idle bucket would still show its old level and be
      // kept.
      refill(walk->second, nowMs);
      walk = walk->second.milliUnits >= mBurst * 1000 ? mBuckets.erase(walk) : std::next(walk);
   }
   if (mBuckets.size() < mMaxTracked)
      return;
   auto quietest = mBuckets.begin();
   for (auto walk = mBuckets.begin(); walk != mBuckets.end(); ++walk)
      if (walk->second.milliUnits > quietest->second.milliUnits)
         quietest = walk;
   mBuckets.erase(quietest);
}

AddressBudget::Bucket& AddressBudget::find(U64 key, U32 nowMs)
{
   auto found = mBuckets.find(key);
   if (found == mBuckets.end())
   {
      if (mBuckets.size() >= mMaxTracked)
         makeRoom(nowMs);
      found = mBuckets.emplace(key, Bucket{ mBurst * 1000, nowMs }).first;
   }
   refill(found->second, nowMs);
   return found->second;
}

bool AddressBudget::has(U64 key, U32 nowMs)
{
   // Even asking stores a bucket for an unknown key, which can push out another.
   return find(key, nowMs).milliUnits >= 1000;
}

bool AddressBudget::spend(U64 key, U32 nowMs)
{
   Bucket& bucket = find(key, nowMs);
   if (bucket.milliUnits < 1000)
      return false;
   bucket.milliUnits -= 1000;
   return true;
}
