// Limits on remote logins.
#include "console/remote/loginGuard.h"

#include <algorithm>

#include "platform/platformAssert.h"
#include "platform/platformTimer.h"

// Limits pending logins and slows down wrong ones. Failures spend a time credit that refills with
// the clock; when too little is left, callers queue by ticket and try again. A caller passes the
// same ticket variable to each admitAttempt, and to release if it gives up, or its place would
// block those behind it.
U32 (*LoginGuard::smClock)() = Platform::getRealMilliseconds;
U32 LoginGuard::smWrongBurst = 5;
U32 LoginGuard::smRefillMs = 2000;

LoginGuard::LoginGuard(U32 maxPending, U32 maxPerAddress)
   : mMaxPending(maxPending), mMaxPerAddress(maxPerAddress), mCredit(U64(smWrongBurst) * smRefillMs),
     mLastRefill(now()), mNextTicket(0)
{
   AssertFatal(maxPerAddress >= 1 && maxPending >= maxPerAddress, "LoginGuard - bad limits");
}

U32 LoginGuard::addressKey(const NetAddress& address)
{
   return U32(address.netNum[0]) << 24 | U32(address.netNum[1]) << 16 | U32(address.netNum[2]) << 8 |
          U32(address.netNum[3]);
}

S32 LoginGuard::chooseEviction(const std::vector<Pending>& pending, U32 address) const
{
   auto countOf = [&pending](U32 key) {
      return U32(std::count_if(pending.begin(), pending.end(), [key](const Pending& p) { return p.address == key; }));
   };

   U32 group = address;
   // An address at its own limit loses one of its own logins; otherwise a full list takes from the
   // address holding the most.
   if (countOf(address) < mMaxPerAddress)
   {
      if (pending.size() < mMaxPending)
         return -1;
      U32 most = 0;
      for (const Pending& p : pending)
         if (countOf(p.address) > most)
         {
            most = countOf(p.address);
            group = p.address;
         }
   }

   U32 time = now();
   S32 victim = -1;
   // Picks the group's longest idle login; unsigned differences stay right when the clock wraps.
   for (U32 i = 0; i < pending.size(); i++)
      if (pending[i].address == group &&
          (victim < 0 || time - pending[i].lastActivity > time - pending[U32(victim)].lastActivity))
         victim = S32(i);
   return victim;
}

void LoginGuard::refill()
{
   U32 time = now();
   mCredit = std::min(mCredit + (time - mLastRefill), U64(smWrongBurst) * smRefillMs);
   mLastRefill = time;
}

bool LoginGuard::admitAttempt(U32& ticket)
{
   refill();
   bool first = ticket ? mWaiting.front() == ticket : mWaiting.empty();
   // Admission spends nothing. With the initial 5 and 2000, credit starts at 10000, so five quick
   // failures empty it and the next attempt waits 2000 ms.
   if (first && mCredit >= smRefillMs)
   {
      release(ticket);
      return true;
   }
   if (!ticket)
   {
      // Zero means no ticket, so the counter skips it on wrapping.
      if (++mNextTicket == 0)
         ++mNextTicket;
      ticket = mNextTicket;
      mWaiting.push_back(ticket);
   }
   return false;
}

void LoginGuard::recordFailure()
{
   refill();
   mCredit -= std::min<U64>(mCredit, smRefillMs);
}

void LoginGuard::release(U32& ticket)
{
   if (!ticket)
      return;
   auto at = std::find(mWaiting.begin(), mWaiting.end(), ticket);
   if (at != mWaiting.end())
      mWaiting.erase(at);
   ticket = 0;
}
