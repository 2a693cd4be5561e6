// The login limits on their own: which pending login makes room, and the shared budget of wrong passwords.
#include <gtest/gtest.h>

#include <vector>

#include "console/remote/loginGuard.h"
#include "console/remote/socketTestClient.h"

TEST(LoginGuardTest, TheQuietestLoginOfTheFullestAddressMakesRoom)
{
   TestClock clock;
   clock.advance(40000); // past the wrap of the clock
   U32 now = LoginGuard::now();
   const U32 A = 1, B = 2, C = 3;
   struct Case
   {
      const char* what;
      std::vector<LoginGuard::Pending> pending; // oldest first
      U32 newcomer;
      S32 victim;
   };
   const Case cases[] = {
      { "room in all and for the address", { { A, now - 5 }, { B, now - 9 } }, A, -1 },
      { "address at its limit: its own quietest goes",
        { { A, now - 1 }, { B, now - 50 }, { A, now - 7 }, { A, now - 3 } }, A, 2 },
      { "full: the fullest address gives up its quietest",
        { { B, now - 90 }, { A, now - 2 }, { C, now - 80 }, { A, now - 4 }, { C, now - 1 }, { A, now - 3 } }, B, 3 },
      { "full, addresses tied: the one with the oldest login gives up its quietest",
        { { A, now - 2 }, { B, now - 8 }, { A, now - 6 }, { B, now - 1 }, { C, now - 99 }, { C, now - 98 } }, C, 2 },
      { "equally quiet: the oldest goes", { { A, now - 5 }, { A, now - 5 }, { A, now - 5 } }, A, 0 },
      { "activity before the clock wrapped is the quietest", { { A, now - 900 }, { A, now - 65536 }, { A, now } }, A, 1 },
   };
   LoginGuard guard(6, 3);
   for (const Case& c : cases)
      EXPECT_EQ(guard.chooseEviction(c.pending, c.newcomer), c.victim) << c.what;
}

TEST(LoginGuardTest, WrongPasswordsDrawOnOneBudgetAndWaitersAreServedInOrder)
{
   TestClock clock;
   LoginGuard guard(8, 4);
   U32 ticket = 0;
   for (U32 i = 0; i < LoginGuard::smWrongBurst; i++)
   {
      ASSERT_TRUE(guard.admitAttempt(ticket));
      guard.recordFailure();
   }
   U32 first = 0, second = 0, third = 0;
   EXPECT_FALSE(guard.admitAttempt(first));
   EXPECT_FALSE(guard.admitAttempt(second));
   EXPECT_FALSE(guard.admitAttempt(third));
   clock.advance(LoginGuard::smRefillMs - 1);
   EXPECT_FALSE(guard.admitAttempt(first));

   // One refill: the first in line only, and a newcomer queues behind the rest.
   clock.advance(1);
   EXPECT_FALSE(guard.admitAttempt(second));
   EXPECT_TRUE(guard.admitAttempt(first));
   EXPECT_EQ(first, 0u);
   U32 late = 0;
   EXPECT_FALSE(guard.admitAttempt(late));
   guard.recordFailure();

   // A waiter that leaves gives up its place; a right password leaves the budget as it was.
   guard.release(second);
   clock.advance(LoginGuard::smRefillMs);
   EXPECT_FALSE(guard.admitAttempt(late));
   EXPECT_TRUE(guard.admitAttempt(third));
   EXPECT_TRUE(guard.admitAttempt(late));
   guard.recordFailure();

   // Long quiet refills the budget up to its size, no further.
   clock.advance(100 * LoginGuard::smRefillMs);
   U32 answered = 0;
   for (U32 next = 0; guard.admitAttempt(next) && answered < 100; answered++)
      guard.recordFailure();
   EXPECT_EQ(answered, LoginGuard::smWrongBurst);
}
