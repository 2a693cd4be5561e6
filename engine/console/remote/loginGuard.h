// Limits on remote logins: pending connections per address and a shared budget of wrong passwords.
#pragma once

#include <vector>

#include "platform/platformNet.h"
#include "platform/types.h"

/// The telnet console and the debugger keep one each. Two limits:
///
/// - Pending logins (connected, not logged in yet): at most `maxPending` in all and
///   `maxPerAddress` from one address. A connection over a limit is still admitted: the pending
///   login that has been quiet longest makes room for it, taken from the newcomer's own address
///   when that address is at its limit, else from the address holding the most. Idle connections
///   therefore never keep a client out, and one address can only push out its own logins or
///   those of an address holding as many.
/// - Wrong passwords, counted over every connection: a budget of smWrongBurst that refills by one
///   every smRefillMs. While it is spent, password lines wait unanswered, in the order they
///   arrived, until it refills; logged-in sessions are not slowed. A right password costs
///   nothing but waits its turn too: answering it at once would tell a guesser which line was right.
///
/// Time comes from smClock (the platform's millisecond clock), which tests replace to drive it.
class LoginGuard
{
public:
   LoginGuard(U32 maxPending, U32 maxPerAddress);

   struct Pending
   {
      U32 address;      ///< addressKey of the peer
      U32 lastActivity; ///< when it connected or last sent something
   };
   /// Index into `pending` (oldest first) of the login to drop before one more from `address`
   /// is admitted; -1 when there is room. Of equally quiet logins the oldest goes.
   S32 chooseEviction(const std::vector<Pending>& pending, U32 address) const;

   /// May a password line be answered now? False: it waits, and `ticket` (0 at first) holds its
   /// place in the queue until it is admitted or released.
   bool admitAttempt(U32& ticket);
   /// An admitted password line was wrong.
   void recordFailure();
   /// The login holding `ticket` is gone.
   void release(U32& ticket);

   static U32 addressKey(const NetAddress& address);
   static U32 now() { return smClock(); }
   /// Time comparison that survives the millisecond clock wrapping.
   static bool reached(U32 now, U32 time) { return S32(now - time) >= 0; }

   static U32 (*smClock)();
   static U32 smWrongBurst; ///< wrong passwords answered at once, in all
   static U32 smRefillMs;   ///< then one more per this many milliseconds

private:
   void refill();

   U32 mMaxPending;
   U32 mMaxPerAddress;
   U64 mCredit; ///< milliseconds of refill banked; each wrong password costs smRefillMs
   U32 mLastRefill;
   U32 mNextTicket;
   std::vector<U32> mWaiting; ///< tickets in order of arrival
};
