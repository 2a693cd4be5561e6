// Two protocol ends over an in-memory wire that loses, repeats and reorders packets.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/bitStream.h"
#include "core/memStream.h"
#include "sim/connectionProtocol.h"

namespace
{
   typedef std::vector<U8> Packet;

   /// One end: data packets carry a 32-bit id after the header; every notification is matched
   /// against the ids in sending order.
   class TestEnd : public ConnectionProtocol
   {
   public:
      // Not owned; Pair points it at one of its vectors. It must be set before anything is sent,
      // since sendPacket writes through it without a check.
      std::vector<Packet>* wire = nullptr;
      std::deque<U32> unsettledIds;
      std::vector<std::pair<U32, bool>> settled;
      std::vector<U32> handled;
      // Starts at 1 and rises by one per sendData, so an id is also the packet's 1-based place in
      // settled. The tests compare the two.
      U32 nextId = 1;
      U32 keepAlives = 0;
      U32 establishedCalls = 0;

      bool sendPacket(BitStream* stream) override
      {
         // Copies the bytes, because the stream's buffer is a local array that is gone once the
         // sending call returns.
         wire->emplace_back(stream->getBuffer(), stream->getBuffer() + stream->getPosition());
         return true;
      }
      void keepAlive() override { keepAlives++; }
      void handleConnectionEstablished() override { establishedCalls++; }
      void handleNotify(bool delivered) override
      {
         // A failed ASSERT returns from this function, so front() and pop_front() are never
         // reached on an empty queue.
         ASSERT_FALSE(unsettledIds.empty()) << "notified a packet never sent";
         settled.emplace_back(unsettledIds.front(), delivered);
         unsettledIds.pop_front();
      }
      void handlePacket(BitStream* stream) override { handled.push_back(stream->readInt(32)); }

      void sendData()
      {
         U8 buffer[64];
         BitStream stream(buffer, sizeof(buffer));
         buildSendPacketHeader(&stream, DataPacket);
         stream.writeInt(nextId, 32);
         // Queued in sending order; handleNotify pops from the front, so a notification out of
         // order would pair the wrong id with its outcome.
         unsettledIds.push_back(nextId++);
         sendPacket(&stream);
      }
      // Taken by value: the stream works on a private, writable copy, so the same packet can be
      // delivered twice with identical bytes.
      void receive(Packet packet)
      {
         BitStream stream(packet.data(), S32(packet.size()));
         processRawPacket(&stream);
      }
      U32 outSettled() const { return mOutSettledSeq; }
      U32 inMask() const { return mInMask; }
   };

   struct Pair
   {
      // The ends hold pointers to the vectors below, so a Pair has to stay where it was built and
      // not be copied.
      TestEnd a, b;
      std::vector<Packet> toB, toA;
      Pair()
      {
         a.wire = &toB;
         b.wire = &toA;
      }
      void deliverAll()
      {
         // A delivery can trigger an answer, such as the ack for a ping, which lands in toA or toB
         // and travels in the next round. Swapping the wires out first keeps those appends away
         // from the vectors being looped over.
         for (int round = 0; round < 4; round++)
         {
            std::vector<Packet> forB, forA;
            forB.swap(toB);
            forA.swap(toA);
            for (auto& p : forB)
               b.receive(p);
            for (auto& p : forA)
               a.receive(p);
         }
      }
   };

   /// Deterministic dice for the wire.
   struct Lcg
   {
      U32 state;
      // The unsigned arithmetic wraps at 2^32. The low bits of such a generator repeat after short
      // periods, so the lowest eight are shifted out before below() takes a remainder.
      U32 next() { return (state = state * 1664525u + 1013904223u) >> 8; }
      U32 below(U32 n) { return next() % n; }
   };

   // The order matters: each value is the index of its chance in the odds table.
   enum WireAction { Deliver, Drop, Duplicate, HoldBack };

   /// Moves one direction's packets: each one is delivered, dropped, delivered twice, or held back
   /// a step (so that later packets overtake it), by the table of chances given in percent.
   void carry(std::vector<Packet>& wire, std::vector<Packet>& heldBack, TestEnd& to, Lcg& dice, const U32 odds[4])
   {
      std::vector<Packet> now;
      now.swap(wire);
      std::vector<Packet> late;
      // Emptied before the loop, so a packet held back now waits for the next call, while those
      // held last time go out after the current ones.
      late.swap(heldBack);
      for (auto& p : now)
      {
         U32 roll = dice.below(100);
         int action = Deliver;
         // Picks the first action whose running total exceeds the roll. With odds 45, 25, 15, 15
         // the totals are 45, 70, 85, 100, so a roll of 72 gives Duplicate. A dropped packet
         // matches no branch below and simply vanishes.
         for (int i = 0, sum = 0; i < 4; i++)
            if (roll < U32(sum += odds[i]))
            {
               action = i;
               break;
            }
         if (action == Deliver)
            to.receive(p);
         else if (action == Duplicate)
         {
            to.receive(p);
            to.receive(p);
         }
         else if (action == HoldBack)
            heldBack.push_back(p);
      }
      for (auto& p : late)
         to.receive(p);
   }
}

TEST(ConnectionProtocol, EveryPacketSettledOnceInOrderOverBadWires)
{
   struct Case
   {
      const char* name;
      // Each row adds up to 100, so every roll from 0 to 99 picks an action.
      U32 odds[4];   // deliver, drop, duplicate, hold back (percent)
   };
   const Case cases[] = {
      { "clean", { 100, 0, 0, 0 } },
      { "lossy", { 70, 30, 0, 0 } },
      { "repeating", { 70, 0, 30, 0 } },
      { "reordering", { 65, 0, 0, 35 } },
      { "everything", { 45, 25, 15, 15 } },
      { "heavy loss", { 20, 80, 0, 0 } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Pair pair;
      Lcg dice{ 12345 };
      std::vector<Packet> heldToB, heldToA;
      U32 sentByA = 0;
      for (int step = 0; step < 3000; step++)
      {
         // A sends data when it may; B mostly answers with data, sometimes only pings.
         if (!pair.a.windowFull())
         {
            pair.a.sendData();
            sentByA++;
         }
         // With a full window no die is rolled and a ping goes out instead; its header still
         // carries the receipts that A needs to settle its packets.
         if (!pair.b.windowFull() && dice.below(4) != 0)
            pair.b.sendData();
         else
            pair.b.sendPingPacket();
         // B's direction goes first, so whatever B answers while receiving is already on toA for
         // the next line.
         carry(pair.toB, heldToB, pair.b, dice, c.odds);
         carry(pair.toA, heldToA, pair.a, dice, c.odds);
      }
      // A quiet wire then settles everything still in flight.
      for (int step = 0; step < 3; step++)
      {
         pair.a.sendPingPacket();
         pair.b.sendPingPacket();
         pair.deliverAll();
      }

      EXPECT_GT(sentByA, 600u);   // the sequence numbers wrapped at 512
      EXPECT_TRUE(pair.a.unsettledIds.empty());
      ASSERT_EQ(pair.a.settled.size(), sentByA);
      // Settled in sending order, delivered exactly when the peer handled the packet; the peer
      // handled each at most once and in increasing order.
      size_t handledAt = 0;
      // Walks both lists together, with handledAt at the next handled id not yet matched. If B
      // handled 1 and 3, id 2 compares against 3 and must be settled as lost, then id 3 matches.
      for (U32 i = 0; i < pair.a.settled.size(); i++)
      {
         ASSERT_EQ(pair.a.settled[i].first, i + 1);
         const bool handled = handledAt < pair.b.handled.size() && pair.b.handled[handledAt] == i + 1;
         ASSERT_EQ(pair.a.settled[i].second, handled) << "packet " << i + 1;
         if (handled)
            handledAt++;
      }
      // An id handled twice or out of order would never match in the loop and would leave
      // handledAt short of the end.
      EXPECT_EQ(handledAt, pair.b.handled.size());
      if (c.odds[0] == 100)
      {
         EXPECT_EQ(pair.b.handled.size(), sentByA);
      }
      EXPECT_EQ(pair.a.establishedCalls, 1u);
   }
}

TEST(ConnectionProtocol, DuplicateDataIsAcknowledgedButHandledOnce)
{
   Pair pair;
   pair.a.sendData();
   // Copied now, because deliverAll empties the wire.
   Packet p = pair.toB[0];
   pair.deliverAll();
   pair.b.receive(p);
   EXPECT_EQ(pair.b.handled.size(), 1u);
   // The repeat still counts as a sign of life, unlike the refused packets in the tests below.
   EXPECT_EQ(pair.b.keepAlives, 2u);
   pair.b.sendAckPacket();
   pair.deliverAll();
   ASSERT_EQ(pair.a.settled.size(), 1u);
   EXPECT_TRUE(pair.a.settled[0].second);
}

TEST(ConnectionProtocol, SequenceWindowOf31)
{
   for (U32 ahead : { 31u, 32u })
   {
      SCOPED_TRACE(ahead);
      Pair pair;
      // sendData does not ask windowFull, so the test can run past the limit of 30 unsettled
      // packets.
      for (U32 i = 0; i < ahead; i++)
         pair.a.sendData();
      // Only the newest packet stays on the wire, so B sees a jump from 0 straight to 31 or 32.
      pair.toB.erase(pair.toB.begin(), pair.toB.end() - 1);
      pair.b.receive(pair.toB[0]);
      pair.toB.clear();
      if (ahead == 31)
      {
         EXPECT_EQ(pair.b.handled, std::vector<U32>{ 31 });
         EXPECT_EQ(pair.b.getInSeq(), 31u);
         EXPECT_EQ(pair.b.inMask(), 1u);   // the 30 in between were not received
      }
      else
      {
         EXPECT_TRUE(pair.b.handled.empty());
         EXPECT_EQ(pair.b.getInSeq(), 0u);
         EXPECT_EQ(pair.b.keepAlives, 0u);
      }
   }
}

TEST(ConnectionProtocol, PingIsAnsweredByAckCarryingCurrentOutSeq)
{
   Pair pair;
   pair.b.sendData();
   pair.b.sendData();
   pair.toA.clear();   // both lost
   pair.a.sendPingPacket();
   // A ping leaves the sending sequence where it was.
   EXPECT_EQ(pair.a.getOutSeq(), 0u);
   pair.b.receive(pair.toB[0]);
   pair.toB.clear();
   ASSERT_EQ(pair.toA.size(), 1u);
   EXPECT_EQ(pair.b.getOutSeq(), 2u);
   pair.a.receive(pair.toA[0]);
   pair.toA.clear();
   EXPECT_EQ(pair.a.getInSeq(), 2u);
   // The ack moved A's sequence up to 2, but neither data packet arrived, so no receipt bit is
   // set.
   EXPECT_EQ(pair.a.inMask(), 0u);
   // A's next header reports both as lost.
   pair.a.sendPingPacket();
   pair.deliverAll();
   ASSERT_EQ(pair.b.settled.size(), 2u);
   EXPECT_FALSE(pair.b.settled[0].second);
   EXPECT_FALSE(pair.b.settled[1].second);
}

TEST(ConnectionProtocol, WindowFullAtThirtyUnsettled)
{
   Pair pair;
   for (int i = 0; i < 29; i++)
      pair.a.sendData();
   EXPECT_FALSE(pair.a.windowFull());
   pair.a.sendData();
   EXPECT_TRUE(pair.a.windowFull());
}

TEST(ConnectionProtocol, RefusedHeadersChangeNothing)
{
   Pair pair;
   pair.a.sendData();
   Packet good = pair.toB[0];
   pair.toB.clear();

   // Overwrites width bits from the given bit position in a copy of the good packet; everything
   // else stays valid, so each packet has a single reason to be refused.
   auto patched = [&](int bit, int width, U32 value) {
      Packet p = good;
      BitStream s(p.data(), S32(p.size()));
      s.setCurPos(U32(bit));
      s.writeInt(value, width);
      return p;
   };
   const std::vector<Packet> bad = {
      patched(1, 1, 1),    // epoch bit of another connection
      patched(20, 2, 3),   // invalid type
      patched(22, 3, 5),   // more than four receipt bytes
      patched(11, 9, 1),   // acknowledges a packet never sent
      Packet(good.begin(), good.begin() + 2),   // cut short
   };
   for (const Packet& p : bad)
   {
      pair.b.receive(p);
      EXPECT_EQ(pair.b.getInSeq(), 0u);
      EXPECT_EQ(pair.b.keepAlives, 0u);
      EXPECT_TRUE(pair.b.handled.empty());
   }
   // The same B accepts the untouched packet afterwards, so the refusals left no state behind that
   // blocks it.
   pair.b.receive(good);
   EXPECT_EQ(pair.b.handled.size(), 1u);
}

TEST(ConnectionProtocol, DemoHeaderRoundTrip)
{
   Pair pair;
   for (int i = 0; i < 5; i++)
   {
      pair.a.sendData();
      pair.b.sendData();
      pair.deliverAll();
   }
   pair.a.setEpochSequence(77);
   U8 bytes[256];
   MemStream out(sizeof(bytes), bytes, false, true);
   pair.a.writeDemoHeader(&out);
   // 128 + 24 + 1 = 153 bytes, which fits the 256-byte buffer.
   EXPECT_EQ(out.getPosition(), 32u * 4 + 6 * 4 + 1);

   TestEnd copy;
   MemStream in(out.getPosition(), bytes, true, false);
   EXPECT_TRUE(copy.readDemoHeader(&in));
   EXPECT_EQ(copy.getInSeq(), pair.a.getInSeq());
   EXPECT_EQ(copy.getOutSeq(), pair.a.getOutSeq());
   EXPECT_EQ(copy.getEpochSequence(), 77u);
   EXPECT_TRUE(copy.isEstablished());

   TestEnd shortCopy;
   // Ten bytes run out long before the 153 of a full header, so the read has to report failure.
   MemStream cut(10, bytes, true, false);
   EXPECT_FALSE(shortCopy.readDemoHeader(&cut));
}
