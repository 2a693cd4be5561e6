// Moves: quantising, packing bit for bit, the demo record, and the move globals with their triggers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/bitStream.h"
#include "game/moveManager.h"

TEST(MoveTest, QuantisesAxesAndAngles)
{
   const struct
   {
      F32 in;
      S32 quantum;
      F32 out;
   } axes[] = {
      { 0.0f, 16, 0.0f },  { 0.5f, 24, 0.5f }, { 0.51f, 24, 0.5f },      { 1.2f, 32, 1.0f }, { -1.0f, 0, -1.0f },
      { -7.0f, 0, -1.0f }, { 1.0f, 32, 1.0f }, { -0.03f, 15, -0.0625f }, { NAN, 16, 0.0f },
   };
   for (const auto& c : axes)
   {
      Move move;
      move.x = move.y = move.z = c.in;
      move.clamp();
      EXPECT_EQ(move.px, c.quantum) << c.in;
      EXPECT_EQ(move.pz, c.quantum) << c.in;
      EXPECT_EQ(move.x, c.out) << c.in;
   }

   const struct
   {
      F32 in;
      U32 quantum;
      F32 out;
   } angles[] = {
      { 0.0f, 0, 0.0f },
      { F32(M_PI), 32768, -F32(M_PI) }, // exactly pi comes back as -pi
      { -0.5f, U32(-5215) & 0xFFFF, F32(-5215 * 2 * M_PI / 65536) },
      { F32(2 * M_PI) + 0.25f, 2607, F32(2607 * 2 * M_PI / 65536) },
      { 1.0e30f, 0, 0.0f },
      { INFINITY, 0, 0.0f },
   };
   for (const auto& c : angles)
   {
      Move move;
      move.yaw = c.in;
      move.clamp();
      if (c.in != 1.0e30f) // far out, only its range matters
      {
         EXPECT_EQ(move.pyaw, c.quantum) << c.in;
         EXPECT_FLOAT_EQ(move.yaw, c.out) << c.in;
      }
      EXPECT_LT(move.pyaw, 65536u);
   }
}

TEST(MoveTest, QuantiseMatchesTheTurnRemainderAndLeavesTheFloats)
{
   // The full computation: the remainder of the quanta over one turn, truncated toward zero.
   const auto reference = [](F32 angle) -> U32
   {
      const F64 quanta = F64(angle) * (65536.0 / (2.0 * M_PI));
      if (!std::isfinite(quanta))
         return 0;
      return U32(S32(std::fmod(quanta, 65536.0))) & 0xFFFF;
   };
   std::vector<F32> angles = { 0.0f, -0.0f, F32(M_PI), -F32(M_PI), F32(2 * M_PI), -F32(2 * M_PI), 1.0e30f, -1.0e30f };
   // Around one turn each way, where the quanta cross 65536, float step by float step.
   for (const F32 edge : { F32(2 * M_PI), -F32(2 * M_PI) })
   {
      F32 below = edge, above = edge;
      for (U32 i = 0; i < 64; i++)
      {
         below = std::nextafter(below, 0.0f);
         above = std::nextafter(above, edge * 2.0f);
         angles.push_back(below);
         angles.push_back(above);
      }
   }
   // Every scale from tiny to many turns, both signs.
   U32 seed = 12345;
   for (U32 i = 0; i < 20000; i++)
   {
      seed = seed * 1664525u + 1013904223u;
      const F32 unit = F32(seed >> 8) / F32(1u << 24);
      const F32 angle = unit * std::ldexp(1.0f, S32(i % 40) - 20);
      angles.push_back(i & 1 ? -angle : angle);
   }
   for (const F32 angle : angles)
   {
      Move move;
      move.yaw = angle;
      move.pitch = -angle;
      move.roll = angle * 0.5f;
      move.x = angle;
      Move quantised = move;
      quantised.quantise();
      EXPECT_EQ(quantised.pyaw, reference(angle)) << angle;
      EXPECT_EQ(quantised.ppitch, reference(-angle)) << angle;
      EXPECT_EQ(quantised.proll, reference(angle * 0.5f)) << angle;
      // The floats stay; clamp quantises the same and then takes the floats back.
      EXPECT_EQ(std::memcmp(&quantised.yaw, &move.yaw, sizeof(F32)), 0);
      EXPECT_EQ(std::memcmp(&quantised.x, &move.x, sizeof(F32)), 0);
      Move clamped = move;
      clamped.clamp();
      EXPECT_EQ(clamped.pyaw, quantised.pyaw);
      EXPECT_EQ(clamped.ppitch, quantised.ppitch);
      EXPECT_EQ(clamped.proll, quantised.proll);
      EXPECT_EQ(clamped.px, quantised.px);
   }
}

TEST(MoveTest, PacksBitExact)
{
   // A move with zero rotation: one flag per angle, 18 bits of axes, free look and six triggers.
   Move still;
   still.clamp();
   U8 buffer[64] = {};
   BitStream stream(buffer, sizeof(buffer));
   still.pack(&stream);
   EXPECT_EQ(stream.getCurPos(), 3 + 18 + 1 + 6);

   Move move;
   move.x = -1.0f;
   move.y = 0.5f;
   move.z = 1.0f;
   move.pitch = 0.1f;
   move.freeLook = true;
   move.trigger[0] = true;
   move.trigger[5] = true;
   move.clamp();
   memset(buffer, 0, sizeof(buffer));
   stream.setBuffer(buffer, sizeof(buffer));
   move.pack(&stream);
   EXPECT_EQ(stream.getCurPos(), 3 + 16 + 18 + 1 + 6);

   // The bits as the table has them: yaw absent, pitch 1043, roll absent, px 0, py 24, pz 32,
   // free look, triggers 0 and 5.
   U8 want[64] = {};
   BitStream expected(want, sizeof(want));
   expected.writeFlag(false);
   expected.writeFlag(true);
   expected.writeInt(1043, 16);
   expected.writeFlag(false);
   expected.writeInt(0, 6);
   expected.writeInt(24, 6);
   expected.writeInt(32, 6);
   expected.writeFlag(true);
   for (U32 i = 0; i < 6; i++)
      expected.writeFlag(i == 0 || i == 5);
   EXPECT_EQ(memcmp(buffer, want, sizeof(want)), 0);

   stream.setBuffer(buffer, sizeof(buffer));
   Move back;
   back.unpack(&stream);
   EXPECT_TRUE(back == move);
   EXPECT_EQ(back.pitch, move.pitch);
   EXPECT_EQ(back.y, 0.5f);

   // Six bits can say 63; the range is 0..32.
   memset(buffer, 0, sizeof(buffer));
   stream.setBuffer(buffer, sizeof(buffer));
   stream.writeInt(0, 3);
   stream.writeInt(63, 6);
   stream.setBuffer(buffer, sizeof(buffer));
   back.unpack(&stream);
   EXPECT_EQ(back.px, 32);
   EXPECT_EQ(back.x, 1.0f);
}

TEST(MoveTest, PackWritesWhatFieldByFieldWritesEvenWhereItRunsOut)
{
   // The full computation: each field in its own write.
   const auto reference = [](const Move& m, BitStream* stream)
   {
      for (U32 angle : { m.pyaw, m.ppitch, m.proll })
         if (stream->writeFlag(angle != 0))
            stream->writeInt(angle, 16);
      stream->writeInt(U32(m.px), 6);
      stream->writeInt(U32(m.py), 6);
      stream->writeInt(U32(m.pz), 6);
      stream->writeFlag(m.freeLook);
      for (bool t : m.trigger)
         stream->writeFlag(t);
   };
   U32 seed = 777;
   const auto next = [&seed]()
   {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
   };
   U32 cases = 0, runOut = 0;
   for (U32 i = 0; i < 4000; i++)
   {
      Move move;
      // Zero angles often, some with bits past the 16 sent, axes across the 6 bits.
      for (U32* angle : { &move.pyaw, &move.ppitch, &move.proll })
         *angle = next() % 3 == 0 ? 0 : (next() % 4 == 0 ? next() : next() & 0xFFFF);
      for (S32* axis : { &move.px, &move.py, &move.pz })
         *axis = S32(next() % 64);
      move.freeLook = next() & 1;
      for (bool& t : move.trigger)
         t = next() & 1;

      // Any start bit; a room of any size, down to less than the move; stale bytes all round.
      const S32 start = S32(next() % 40);
      const S32 size = 4 + S32(next() % 12);
      const bool broken = next() % 8 == 0;
      U8 fast[32], full[32];
      const U8 stale = U8(next());
      std::memset(fast, stale, sizeof(fast));
      std::memset(full, stale, sizeof(full));
      BitStream a(fast, size), b(full, size);
      for (BitStream* stream : { &a, &b })
      {
         stream->setCurPos(U32(start));
         if (broken)
            stream->setError();
      }
      move.pack(&a);
      reference(move, &b);
      EXPECT_EQ(std::memcmp(fast, full, sizeof(fast)), 0) << i;
      EXPECT_EQ(a.getCurPos(), b.getCurPos()) << i;
      EXPECT_EQ(a.isValid(), b.isValid()) << i;
      cases++;
      runOut += !broken && !b.isValid();
   }
   // Some of the moves did not fit.
   EXPECT_GT(runOut, 100u);
   EXPECT_LT(runOut, cases);
}

TEST(MoveTest, DemoRecordIsSixtyFourLittleEndianBytes)
{
   Move move;
   move.x = 0.5f;
   move.yaw = -0.5f;
   move.trigger[2] = true;
   move.freeLook = true;
   move.clamp();
   move.id = 0x01020304;
   move.sendCount = 3;
   U8 record[Move::RecordSize];
   move.writeRecord(record);
   EXPECT_EQ(record[0], 24);
   EXPECT_EQ(record[1], 0);
   EXPECT_EQ(record[12] | record[13] << 8, 0xEBA1); // -5215 in 16 bits
   F32 x;
   memcpy(&x, record + 24, 4);
   EXPECT_EQ(x, 0.5f);
   EXPECT_EQ(record[48], 4);
   EXPECT_EQ(record[51], 1);
   EXPECT_EQ(record[52], 3);
   EXPECT_EQ(record[56], 1);
   EXPECT_EQ(record[59], 1);
   EXPECT_EQ(record[63], 0);

   Move back;
   back.readRecord(record);
   EXPECT_TRUE(back == move);
   EXPECT_EQ(back.yaw, move.yaw);

   // Out-of-range fields of a hostile record are brought into range.
   memset(record, 0xFF, sizeof(record));
   back.readRecord(record);
   EXPECT_EQ(back.px, 32);
   EXPECT_LT(back.pyaw, 65536u);
}

TEST(MoveTest, GlobalsMakeTheMove)
{
   MoveManager::reset();
   MoveManager::smForwardAction = 1.0f;
   MoveManager::smBackwardAction = 0.5f;
   MoveManager::smLeftAction = 1.0f;
   MoveManager::smYaw = 0.2f;
   MoveManager::smYawRightSpeed = 0.05f;
   MoveManager::smPitchUpSpeed = 0.1f;
   Move move;
   MoveManager::fillMove(&move);
   EXPECT_FLOAT_EQ(move.y, 0.5f);
   EXPECT_FLOAT_EQ(move.x, -1.0f);
   EXPECT_FLOAT_EQ(move.yaw, 0.15f);
   EXPECT_FLOAT_EQ(move.pitch, 0.1f);
   EXPECT_EQ(MoveManager::smYaw, 0.0f); // one-shot rotations are used once
   MoveManager::fillMove(&move);
   EXPECT_FLOAT_EQ(move.yaw, -0.05f);

   // Trigger counters: odd is held; a press and release between two moves sets one move only.
   const struct
   {
      S32 count;
      bool trigger;
   } presses[] = { { 0, false }, { 2, true }, { 2, false }, { 3, true }, { 3, true }, { 4, false }, { 6, true } };
   for (const auto& p : presses)
   {
      MoveManager::smTriggerCount[1] = p.count;
      MoveManager::fillMove(&move);
      EXPECT_EQ(move.trigger[1], p.trigger) << p.count;
   }
   MoveManager::reset();
}
