// Bit streams: exact bit layout, round trips of every value kind, and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/huffmanStringCoder.h"

namespace
{
   struct Vec3
   {
      F32 x, y, z;
   };

   /// A buffer of exactly `size` heap bytes, so that the sanitizer sees any overrun.
   struct ExactBuffer
   {
      explicit ExactBuffer(size_t size) : bytes(new U8[size ? size : 1]), size(size) { std::memset(bytes.get(), 0, size ? size : 1); }
      ExactBuffer(const U8* src, size_t size) : ExactBuffer(size) { if (size) std::memcpy(bytes.get(), src, size); }
      std::unique_ptr<U8[]> bytes;
      size_t size;
   };
}

TEST(BitStream, BitLayoutMatchesTheWireFormat)
{
   U8 buf[8] = {};
   BitStream s(buf, sizeof(buf));
   s.writeInt(5, 3);
   s.writeInt(1, 1);
   EXPECT_EQ(buf[0], 13);

   // Signed ints: sign flag, then the magnitude.
   std::memset(buf, 0, sizeof(buf));
   s.setBuffer(buf, sizeof(buf));
   s.writeSignedInt(-5, 8);
   EXPECT_EQ(buf[0], 1 | (5 << 1));

   struct FloatCase { bool isSigned; F32 value; U32 expected; };
   const FloatCase floats[] = {
      { false, 1.0f, 255 },
      { false, 0.0f, 0 },
      { false, 0.5f, 127 },
      { true, -1.0f, 0 },
      { true, 1.0f, 255 },
      { true, 0.0f, 127 },
      // Outside the range the truncated integer keeps only its low bits.
      { false, 1.5f, 382 - 256 },
      { false, -0.25f, 256 - 63 },
      { false, 2.0f, 510 - 256 },
      { true, 3.0f, 510 - 256 },
      { true, -2.0f, 256 - 127 },
      { false, std::nanf(""), 0 },
   };
   for (const FloatCase& c : floats)
   {
      s.setBuffer(buf, sizeof(buf));
      c.isSigned ? s.writeSignedFloat(c.value, 8) : s.writeFloat(c.value, 8);
      EXPECT_EQ(buf[0], c.expected) << c.value << (c.isSigned ? " signed" : "");
   }

   struct RangeCase { U32 value, lo, hi; S32 bits; };
   const RangeCase ranges[] = {{7, 0, 15, 4}, {16, 0, 16, 5}, {3, 3, 3, 0}, {0xFFFFFFFF, 0, 0xFFFFFFFF, 32}, {0xC0000000, 0, 0xC0000000, 32}, {0x7FFFFFFF, 1, 0x80000000, 31}};
   for (const RangeCase& c : ranges)
   {
      s.setBuffer(buf, sizeof(buf));
      s.writeRangedU32(c.value, c.lo, c.hi);
      EXPECT_EQ(s.getCurPos(), c.bits) << c.lo << ".." << c.hi;
      s.setCurPos(0);
      EXPECT_EQ(s.readRangedU32(c.lo, c.hi), c.value);
   }
}

TEST(BitStream, WriteBitsKeepsLowerBitsAndClearsHigherOnes)
{
   U8 buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
   BitStream s(buf, sizeof(buf));
   s.setCurPos(3);
   const U8 src[2] = {0x00, 0x00};
   s.writeBits(10, src);
   // Bits 0-2 kept, 3-12 written as 0, 13-15 of the last touched byte cleared, byte 2 untouched.
   EXPECT_EQ(buf[0], 0x07);
   EXPECT_EQ(buf[1], 0x00);
   EXPECT_EQ(buf[2], 0xFF);
}

TEST(BitStream, WritesLeaveTheBytesTheBitByBitRuleLeaves)
{
   // Every count up to 40 bits at every bit position of a 16-byte buffer over random old bytes,
   // through writeBits, writeInt and writeFlag: the bytes must be those of the rule written out
   // bit by bit (bits below the position kept, the written bits, the rest of the last touched byte
   // cleared, every other byte as it was), near the buffer's end as well as far from it.
   std::mt19937 random(20261216);
   const S32 size = 16;
   for (S32 round = 0; round < 40; round++)
      for (S32 count = 0; count <= 40; count++)
         for (S32 pos = 0; pos + count <= size * 8; pos++)
         {
            U8 old[size], src[8], expected[size], got[size];
            for (U8& b : old)
               b = U8(random());
            for (U8& b : src)
               b = U8(random());
            std::memcpy(expected, old, size);
            for (S32 i = 0; i < count; i++)
            {
               const S32 at = pos + i;
               const U8 bit = U8(1 << (at & 7));
               expected[at >> 3] = U8((expected[at >> 3] & ~bit) | (((src[i >> 3] >> (i & 7)) & 1) ? bit : 0));
            }
            if (count)
            {
               const S32 end = pos + count;
               if (end & 7)
                  expected[end >> 3] &= U8((1 << (end & 7)) - 1);
            }

            std::memcpy(got, old, size);
            BitStream s(got, size);
            s.setCurPos(U32(pos));
            s.writeBits(count, src);
            ASSERT_TRUE(s.isValid());
            ASSERT_EQ(s.getCurPos(), pos + count);
            ASSERT_EQ(std::memcmp(got, expected, size), 0) << "writeBits " << count << " at " << pos;

            if (count <= 32)
            {
               std::memcpy(got, old, size);
               s.setBuffer(got, size);
               s.setCurPos(U32(pos));
               s.writeInt(U32(src[0]) | (U32(src[1]) << 8) | (U32(src[2]) << 16) | (U32(src[3]) << 24), count);
               ASSERT_EQ(std::memcmp(got, expected, size), 0) << "writeInt " << count << " at " << pos;
            }
            if (count == 1)
            {
               std::memcpy(got, old, size);
               s.setBuffer(got, size);
               s.setCurPos(U32(pos));
               ASSERT_EQ(s.writeFlag(src[0] & 1), bool(src[0] & 1));
               // A flag touches its own bit only.
               std::memcpy(expected, old, size);
               expected[pos >> 3] = U8((old[pos >> 3] & ~(1 << (pos & 7))) | ((src[0] & 1) << (pos & 7)));
               ASSERT_EQ(std::memcmp(got, expected, size), 0) << "writeFlag at " << pos;
            }
         }
}

TEST(BitStream, PlainStreamsWriteWhatGrowingStreamsWrite)
{
   // A plain stream lays signed ints, compressed points, ints and floats out in fewer writes than a
   // growing one, which goes through its own bit and flag writes: the bits must be the same.
   std::mt19937 random(1216);
   std::uniform_real_distribution<F32> offset(-6000.0f, 6000.0f);
   for (S32 round = 0; round < 2000; round++)
   {
      U8 buf[256] = {};
      BitStream plain(buf, sizeof(buf));
      InfiniteBitStream growing;
      const S32 lead = S32(random() % 13);
      for (S32 i = 0; i < lead; i++)
      {
         const bool bit = random() & 1;
         plain.writeFlag(bit);
         growing.writeFlag(bit);
      }
      const F32 c[3] = {offset(random), offset(random), offset(random)};
      plain.setCompressionPoint(c[0], c[1], c[2]);
      growing.setCompressionPoint(c[0], c[1], c[2]);
      for (S32 i = 0; i < 6; i++)
      {
         const S32 bits = 1 + S32(random() % 32);
         const S32 value = S32(random());
         plain.writeSignedInt(value, bits);
         growing.writeSignedInt(value, bits);
         const U32 raw = U32(random());
         plain.writeInt(raw, bits);
         growing.writeInt(raw, bits);
         // Points near and far from the compression point: every class, sign and magnitude.
         const F32 scale = F32(1 << (random() % 16)) / 32.0f;
         const F32 p[3] = {c[0] + offset(random) * scale, c[1] + offset(random) * scale, c[2] + offset(random) * scale};
         plain.writeCompressedPoint(p[0], p[1], p[2]);
         growing.writeCompressedPoint(p[0], p[1], p[2]);
         const F32 f = offset(random) / 6000.0f;
         plain.writeSignedFloat(f, bits);
         growing.writeSignedFloat(f, bits);
         plain.write(f);
         growing.write(f);
      }
      ASSERT_TRUE(plain.isValid());
      ASSERT_TRUE(growing.isValid());
      ASSERT_EQ(plain.getCurPos(), growing.getCurPos());
      ASSERT_EQ(std::memcmp(buf, growing.getBuffer(), plain.getPosition()), 0) << "round " << round;
   }
}

TEST(BitStream, KeptBitsLeaveTheBytesTheirWritesLeave)
{
   // A run of writes kept once and laid down again, at every bit of a byte and over any old bytes,
   // leaves what the writes themselves leave there: their bits, the bits before them, and the rest
   // of the last byte cleared by a write of whole bits or left by flags.
   std::mt19937 random(4711);
   KeptBits kept;
   for (S32 round = 0; round < 3000; round++)
   {
      // A run of flags, ints, signed ints, floats and points, ending with any of them (and within
      // the keeper's 256 bits).
      const S32 count = 1 + S32(random() % 4);
      std::vector<U32> kinds(count), values(count), widths(count);
      for (S32 i = 0; i < count; i++)
      {
         kinds[i] = random() % 5;
         values[i] = U32(random());
         widths[i] = 1 + random() % 20;
      }
      const auto writeRun = [&](BitStream* out) {
         out->setCompressionPoint(0.0f, 0.0f, 0.0f);
         for (S32 i = 0; i < count; i++)
            switch (kinds[i])
            {
            case 0:
               out->writeFlag(values[i] & 1);
               break;
            case 1:
               out->writeInt(values[i], S32(widths[i]));
               break;
            case 2:
               out->writeSignedInt(S32(values[i]), 1 + S32(widths[i]));
               break;
            case 3:
               out->write(F32(values[i] % 1000) * 0.37f);
               break;
            default:
               out->writeCompressedPoint(F32(values[i] % 500), -F32(values[i] % 300), 1.0f);
               break;
            }
      };
      kept.begin();
      writeRun(&kept);
      kept.end();
      ASSERT_TRUE(kept.isKept());

      U8 old[64];
      for (U8& byte : old)
         byte = U8(random());
      for (S32 start = 0; start < 16; start++)
      {
         U8 direct[64], laid[64];
         std::memcpy(direct, old, sizeof(old));
         std::memcpy(laid, old, sizeof(old));
         BitStream a(direct, sizeof(direct)), b(laid, sizeof(laid));
         a.setCurPos(U32(start));
         b.setCurPos(U32(start));
         writeRun(&a);
         ASSERT_TRUE(kept.layInto(&b));
         ASSERT_TRUE(a.isValid());
         ASSERT_EQ(a.getCurPos(), b.getCurPos());
         ASSERT_EQ(std::memcmp(direct, laid, sizeof(direct)), 0) << "round " << round << " start " << start;
      }
   }
   // Nothing laid where it would not all fit, nor into a stream that grows by its writes' sizes.
   kept.begin();
   kept.writeInt(5, 20);
   kept.end();
   U8 small[2] = {};
   BitStream tight(small, sizeof(small));
   EXPECT_FALSE(kept.layInto(&tight));
   EXPECT_EQ(tight.getCurPos(), 0);
   InfiniteBitStream growing;
   EXPECT_FALSE(kept.layInto(&growing));
   EXPECT_EQ(growing.getCurPos(), 0);
   // Nor what did not fit in the keeper.
   kept.begin();
   for (S32 i = 0; i < 9; i++)
      kept.write(1.0f);
   kept.end();
   EXPECT_FALSE(kept.isKept());
   U8 room[64] = {};
   BitStream wide(room, sizeof(room));
   EXPECT_FALSE(kept.layInto(&wide));
   EXPECT_EQ(wide.getCurPos(), 0);
}

TEST(BitStream, SignedIntsAndPointsAtTheLimitWriteWhatFits)
{
   // Where a signed int does not fit whole, its flag alone still does, as it always did.
   U8 buf[2] = {};
   BitStream s(buf, sizeof(buf));
   s.setCurPos(12);
   s.writeSignedInt(-3, 8);
   EXPECT_FALSE(s.isValid());
   EXPECT_EQ(s.getCurPos(), 13);
   EXPECT_EQ(buf[1], 0x10);

   // One bit is the flag alone, with no magnitude: the rest of its byte stays as it was.
   for (const S32 value : {0, -1})
   {
      U8 full[1] = {0xff};
      BitStream f(full, sizeof(full));
      f.writeSignedInt(value, 1);
      EXPECT_EQ(f.getCurPos(), 1);
      EXPECT_EQ(full[0], value < 0 ? 0xff : 0xfe) << value;
   }

   // A compressed point that does not fit whole writes its class and whatever parts fit.
   U8 point[5] = {};
   BitStream t(point, sizeof(point));
   t.setCompressionPoint(0.0f, 0.0f, 0.0f);
   t.writeCompressedPoint(0.05f, -0.05f, 0.0f);
   EXPECT_FALSE(t.isValid());
   // Class 0 (2 bits), x as 16 bits (sign clear, 5), y as 16 bits (sign set, 5); of z only the
   // sign flag fits.
   EXPECT_EQ(t.getCurPos(), 35);
   EXPECT_EQ(point[0], U8(5 << 3));
   EXPECT_EQ(point[2], U8((1 << 2) | (5 << 3)));
}

TEST(BitStream, FlagsAtTheLimits)
{
   U8 buf[1] = {};
   BitStream s(buf, 1);
   s.setCurPos(7);
   EXPECT_TRUE(s.writeFlag(true));
   EXPECT_TRUE(s.isValid());
   EXPECT_FALSE(s.writeFlag(true));
   EXPECT_FALSE(s.isValid());

   s.setBuffer(buf, 1);
   s.setCurPos(8);
   EXPECT_FALSE(s.readFlag());
   EXPECT_FALSE(s.isValid());
   EXPECT_EQ(s.getCurPos(), 8);
}

TEST(BitStream, EveryValueKindRoundTripsAtUnalignedPositions)
{
   std::mt19937 rng(1234);
   std::uniform_real_distribution<F32> unit(0.0f, 1.0f);
   std::uniform_real_distribution<F32> sunit(-1.0f, 1.0f);
   std::uniform_real_distribution<F32> coord(-5000.0f, 5000.0f);

   for (S32 round = 0; round < 200; round++)
   {
      std::vector<U8> buf(4096);
      BitStream w(buf.data(), S32(buf.size()));
      const U32 lead = rng() % 8;
      w.writeInt(0x55, S32(lead));

      U32 ints[33];
      S32 signedInts[33];
      for (S32 bits = 1; bits <= 32; bits++)
      {
         ints[bits] = bits == 32 ? U32(rng()) : U32(rng()) & ((1u << bits) - 1);
         w.writeInt(ints[bits], bits);
         const S32 maxMag = bits == 32 ? S32_MAX : S32((1u << (bits - 1)) - 1);
         signedInts[bits] = maxMag ? S32(rng() % U32(maxMag)) * ((rng() & 1) ? -1 : 1) : 0;
         w.writeSignedInt(signedInts[bits], bits);
      }
      const F32 f = unit(rng), sf = sunit(rng);
      w.writeFloat(f, 12);
      w.writeSignedFloat(sf, 12);

      Vec3 n = {sunit(rng), sunit(rng), sunit(rng)};
      const F32 len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      n = {n.x / len, n.y / len, n.z / len};
      w.writeNormalVector(n, 10);
      w.writeNormalVector(n, 12, 10);

      const Vec3 cp = {coord(rng), coord(rng), coord(rng)};
      const Vec3 near = {cp.x + 100.0f, cp.y - 3.5f, cp.z + 0.25f};
      const Vec3 far = {cp.x + 6000.0f, coord(rng), coord(rng)};
      w.setCompressionPoint(cp);
      w.writeCompressedPoint(near);
      w.writeCompressedPoint(far);


      const U32 raw32 = U32(rng());
      const F64 raw64 = F64(coord(rng));
      w.write(raw32);
      w.write(raw64);
      w.writeString("hello world");
      ASSERT_TRUE(w.isValid());

      BitStream r(buf.data(), S32(w.getPosition()));
      EXPECT_EQ(r.readInt(S32(lead)), lead ? (0x55u & ((1u << lead) - 1)) : 0u);
      for (S32 bits = 1; bits <= 32; bits++)
      {
         EXPECT_EQ(r.readInt(bits), ints[bits]) << bits;
         EXPECT_EQ(r.readSignedInt(bits), signedInts[bits]) << bits;
      }
      EXPECT_NEAR(r.readFloat(12), f, 1.0f / 4095);
      EXPECT_NEAR(r.readSignedFloat(12), sf, 2.0f / 4095);

      Vec3 n1, n2;
      r.readNormalVector(&n1, 10);
      r.readNormalVector(&n2, 12, 10);
      EXPECT_NEAR(n1.x, n.x, 0.01f);
      EXPECT_NEAR(n1.y, n.y, 0.01f);
      EXPECT_NEAR(n1.z, n.z, 0.01f);
      // z is quantised directly, so near the poles x and y move by up to sqrt(2 dz).
      EXPECT_NEAR(n2.x, n.x, 0.05f);
      EXPECT_NEAR(n2.y, n.y, 0.05f);
      EXPECT_NEAR(n2.z, n.z, 0.002f);

      r.setCompressionPoint(cp);
      Vec3 p1, p2;
      r.readCompressedPoint(&p1);
      r.readCompressedPoint(&p2);
      EXPECT_NEAR(p1.x, near.x, 0.02f);
      EXPECT_NEAR(p1.y, near.y, 0.02f);
      EXPECT_NEAR(p1.z, near.z, 0.02f);
      EXPECT_EQ(p2.x, far.x);
      EXPECT_EQ(p2.y, far.y);
      EXPECT_EQ(p2.z, far.z);

      U32 raw32Back = 0;
      F64 raw64Back = 0;
      EXPECT_TRUE(r.read(&raw32Back));
      EXPECT_TRUE(r.read(&raw64Back));
      EXPECT_EQ(raw32Back, raw32);
      EXPECT_EQ(raw64Back, raw64);
      char str[256];
      r.readString(str);
      EXPECT_STREQ(str, "hello world");
      EXPECT_TRUE(r.isValid());
      EXPECT_EQ(r.getPosition(), w.getPosition());
   }
}

TEST(BitStream, AffineTransformsRoundTrip)
{
   // Rotations through every branch of the quaternion extraction (positive trace, and the
   // largest diagonal element in each of the three places).
   const F32 matrices[][16] = {
      {1, 0, 0, 1.5f, 0, 1, 0, -2, 0, 0, 1, 3, 0, 0, 0, 1},
      {0.36f, 0.48f, -0.8f, 10.0f, -0.8f, 0.6f, 0.0f, -20.0f, 0.48f, 0.64f, 0.6f, 30.5f, 0, 0, 0, 1},
      {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1},
      {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1},
      {-1, 0, 0, 7, 0, -1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1},
      {-0.6f, 0, 0.8f, 0, 0, -1, 0, 0, 0.8f, 0, 0.6f, 0, 0, 0, 0, 1},
   };
   for (const auto& m : matrices)
   {
      U8 buf[64] = {};
      BitStream s(buf, sizeof(buf));
      s.writeAffineTransform(m);
      EXPECT_EQ(s.getCurPos(), 6 * 32 + 1);
      s.setCurPos(0);
      F32 back[16];
      s.readAffineTransform(back);
      for (S32 i = 0; i < 16; i++)
         EXPECT_NEAR(back[i], m[i], 1e-5f) << i;
   }
}

TEST(BitStream, AnAffineTransformOfNoNumberArrivesAsNoNumber)
{
   // Normalising divides by the length: a rotation of no number stays so on the wire and on reading
   // (its w is the root of 1 less no number).
   const F32 nan = std::nanf("");
   const F32 turned[16] = { nan, 0, 0, 1, 0, nan, 0, 2, 0, 0, nan, 3, 0, 0, 0, 1 };
   U8 buf[64] = {};
   BitStream s(buf, sizeof(buf));
   s.writeAffineTransform(turned);
   s.setCurPos(0);
   F32 words[6];
   for (F32& w : words)
      s.read(&w);
   EXPECT_EQ(words[0], 1.0f);
   EXPECT_EQ(words[2], 3.0f);
   for (S32 i = 3; i < 6; i++)
      EXPECT_TRUE(std::isnan(words[i])) << i;
   s.setCurPos(0);
   F32 back[16];
   s.readAffineTransform(back);
   EXPECT_TRUE(std::isnan(back[0]) && std::isnan(back[5]) && std::isnan(back[10]));
   EXPECT_EQ(back[3], 1.0f);
   EXPECT_EQ(back[11], 3.0f);
}

TEST(BitStream, AnAffineTransformKeepsAnEndlessPlaceAndNoForgedPartOverflowsTheTurn)
{
   // Written by hand: the place, then x y z of the quaternion, then the flag.
   struct Case
   {
      const char* name;
      F32 words[6];
   };
   const F32 inf = std::numeric_limits<F32>::infinity();
   const Case cases[] = {
      { "an endless place", { -inf, inf, 2e18f, 0, 0, 0 } },
      { "a forged part of 1e20", { 1, 2, 3, 1e20f, 0, 0 } },
      { "forged parts of -1e30", { 1, 2, 3, 0, -1e30f, -1e30f } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      U8 buf[64] = {};
      BitStream s(buf, sizeof(buf));
      for (F32 word : c.words)
         s.write(word);
      s.writeFlag(false);
      s.setCurPos(0);
      F32 back[16];
      s.readAffineTransform(back);
      EXPECT_EQ(back[3], c.words[0]);
      EXPECT_EQ(back[7], c.words[1]);
      EXPECT_EQ(back[11], c.words[2]);
      for (S32 row = 0; row < 3; row++)
         for (S32 column = 0; column < 3; column++)
            EXPECT_TRUE(std::isfinite(back[row * 4 + column])) << row << " " << column;
   }
}

TEST(BitStream, CompressedPointClasses)
{
   U8 buf[64] = {};
   BitStream s(buf, sizeof(buf));
   s.writeCompressedPoint(Vec3{1, 2, 3});
   EXPECT_EQ(s.getCurPos(), 2 + 96);
   EXPECT_EQ(buf[0] & 3, 3);

   struct Case { F32 offset; U32 type; S32 bits; };
   const Case cases[] = {{100.0f, 0, 16}, {1000.0f, 1, 18}, {5000.0f, 2, 20}, {6000.0f, 3, 32}};
   for (const Case& c : cases)
   {
      s.setBuffer(buf, sizeof(buf));
      s.setCompressionPoint(Vec3{10, 10, 10});
      s.writeCompressedPoint(Vec3{10 + c.offset, 10, 10});
      EXPECT_EQ(s.getCurPos(), 2 + 3 * c.bits) << c.offset;
      EXPECT_EQ(buf[0] & 3u, c.type) << c.offset;
   }
}

TEST(BitStream, QuantizeNormalGivesWhatAReceiverDecodes)
{
   F32 x = 0.6f, y = 0.0f, z = 0.8f;
   BitStream::quantizeNormal(&x, &y, &z, 8);
   U8 buf[16] = {};
   BitStream s(buf, sizeof(buf));
   s.writeNormalVector(0.6f, 0.0f, 0.8f, 8);
   s.setCurPos(0);
   F32 rx, ry, rz;
   s.readNormalVector(&rx, &ry, &rz, 8);
   EXPECT_EQ(x, rx);
   EXPECT_EQ(y, ry);
   EXPECT_EQ(z, rz);
}

TEST(BitStream, ClassIdsNeedTheRegistry)
{
   U8 buf[16] = {};
   BitStream s(buf, sizeof(buf));
   BitStream::setClassIdInfo(nullptr);
   s.writeClassId(1, 0, 0);
   EXPECT_FALSE(s.isValid());
   s.setBuffer(buf, sizeof(buf));
   EXPECT_EQ(s.readClassId(0, 0), -1);
   EXPECT_FALSE(s.isValid());

   // A registry with 5 classes in 3 bits.
   BitStream::setClassIdInfo([](U32, U32, U32* bits, U32* count) { *bits = 3; *count = 5; return true; });
   s.setBuffer(buf, sizeof(buf));
   s.writeClassId(4, 0, 0);
   s.writeInt(6, 3);   // what a hostile peer would send
   EXPECT_TRUE(s.isValid());
   s.setCurPos(0);
   EXPECT_EQ(s.readClassId(0, 0), 4);
   EXPECT_TRUE(s.isValid());
   EXPECT_EQ(s.readClassId(0, 0), -1);
   EXPECT_FALSE(s.isValid());
   BitStream::setClassIdInfo(nullptr);
}

TEST(BitStream, GrowingStreams)
{
   InfiniteBitStream s;
   EXPECT_EQ(s.getStreamSize(), 3000u);
   for (U32 i = 0; i < 10000; i++)
   {
      s.writeFlag(i & 1);
      s.write(i);
   }
   EXPECT_TRUE(s.isValid());
   EXPECT_EQ(s.getPosition(), (10000u * 33 + 7) / 8);
   s.setPosition(0);
   for (U32 i = 0; i < 10000; i++)
   {
      ASSERT_EQ(s.readFlag(), bool(i & 1));
      U32 v = 0;
      s.read(&v);
      ASSERT_EQ(v, i);
   }
   s.compact();
   EXPECT_EQ(s.getStreamSize(), s.getPosition() + 3000);

   ResizeBitStream r(100);
   EXPECT_EQ(r.getStreamSize(), 200u);
   r.setPosition(150);
   r.validate();
   EXPECT_EQ(r.getStreamSize(), 350u);
}

TEST(BitStream, PacketStreamWritesFullDatagrams)
{
   BitStream* s = BitStream::getPacketStream(100);
   EXPECT_EQ(s->getStreamSize(), 100u);
   std::vector<U8> bytes(1500, 0xAB);
   EXPECT_TRUE(s->write(1500, bytes.data()));
   EXPECT_TRUE(s->isValid());
   EXPECT_FALSE(s->writeFlag(true));
   s = BitStream::getPacketStream(100);
   s->setPosition(99);
   U8 two[2];
   EXPECT_FALSE(s->read(2, two));
   EXPECT_FALSE(s->isValid());
}

//------------------------------------------------------------------------------
// Strings

TEST(BitStreamStrings, HuffmanCodeShape)
{
   HuffmanStringCoder& coder = HuffmanStringCoder::get();
   EXPECT_EQ(coder.getCodeLength(' '), 4u);
   EXPECT_EQ(coder.getCode(' '), 0x7u);   // walked 1, 1, 1, 0
   for (char c : {'a', 'e', 't'})
      EXPECT_EQ(coder.getCodeLength(U8(c)), 4u) << c;
   EXPECT_EQ(coder.getCodeLength('0'), 6u);
   EXPECT_EQ(coder.getCodeLength('A'), 8u);
   EXPECT_EQ(coder.getCodeLength('\n'), 11u);
   EXPECT_EQ(coder.getCodeLength(0), 15u);
   EXPECT_EQ(coder.getCodeLength(200), 15u);
   EXPECT_EQ(coder.getCodeLength(';'), 14u);
   EXPECT_EQ(coder.getCodeLength('Q'), 14u);

   // The code is prefix-free: every byte decodes back to itself.
   U8 buf[2048] = {};
   BitStream s(buf, sizeof(buf));
   char all[256];
   for (S32 i = 1; i < 256; i++)
      all[i - 1] = char(i);
   all[255] = 0;
   s.writeString(all);
   s.setCurPos(0);
   char back[256];
   s.readString(back);
   EXPECT_STREQ(back, all);
}

TEST(BitStreamStrings, BodyLayout)
{
   struct Case { const char* text; S32 maxLen; bool huffman; S32 bits; const char* readBack; };
   const std::string longText(300, 'e');
   const Case cases[] = {
      {"abc", 255, true, 1 + 8 + 16, "abc"},
      {"ZZZZ", 255, false, 1 + 8 + 32, "ZZZZ"},
      {nullptr, 255, false, 1 + 8, ""},
      {"", 255, false, 1 + 8, ""},
      {longText.c_str(), 255, true, 1 + 8 + 255 * 4, nullptr},
      {"abcdef", 3, true, -1, "abc"},
   };
   for (const Case& c : cases)
   {
      U8 buf[512] = {};
      BitStream s(buf, sizeof(buf));
      s.writeString(c.text, c.maxLen);
      if (c.bits >= 0)
      {
         EXPECT_EQ(s.getCurPos(), c.bits) << (c.text ? c.text : "(null)");
      }
      EXPECT_EQ(buf[0] & 1, c.huffman ? 1 : 0);
      s.setCurPos(0);
      char back[256];
      s.readString(back);
      EXPECT_STREQ(back, c.readBack ? c.readBack : std::string(255, 'e').c_str());
      EXPECT_TRUE(s.isValid());
   }
}

TEST(BitStreamStrings, DeltaCodingAgainstThePreviousString)
{
   char writeBuf[256] = {}, readBuf[256] = {};
   U8 buf[512] = {};
   BitStream w(buf, sizeof(buf));
   w.setStringBuffer(writeBuf);
   w.writeString("player one");
   const S32 afterFirst = w.getCurPos();
   w.writeString("playground");   // shares 5: flag, count, then "ground"
   const S32 afterSecond = w.getCurPos();
   w.writeString("plus");         // shares 2: flag clear, whole string
   w.writeString("plum");

   // First string: flag clear + body; second: flag, 8-bit count, body of the rest.
   U8 probe[64] = {};
   BitStream p(probe, sizeof(probe));
   p.writeString("ground");
   EXPECT_EQ(afterSecond - afterFirst, 1 + 8 + p.getCurPos());

   BitStream r(buf, S32(w.getPosition()));
   r.setStringBuffer(readBuf);
   char s[256];
   for (const char* expected : {"player one", "playground", "plus", "plum"})
   {
      r.readString(s);
      EXPECT_STREQ(s, expected);
   }
   EXPECT_TRUE(r.isValid());
}

//------------------------------------------------------------------------------
// Hostile input

TEST(BitStreamHostile, TruncatedCopiesSetTheErrorAndNeverOverrun)
{
   // A record of every kind; every truncated copy of it must read without overrun and
   // report the error.
   std::vector<U8> full(1024);
   char wStr[256] = {};
   BitStream w(full.data(), S32(full.size()));
   w.setStringBuffer(wStr);
   w.writeInt(0x12345, 20);
   w.writeSignedInt(-77, 12);
   w.writeFloat(0.3f, 9);
   w.writeNormalVector(0.0f, 0.6f, 0.8f, 9);
   w.setCompressionPoint(Vec3{1, 2, 3});
   w.writeCompressedPoint(Vec3{4, 5, 6});
   w.writeString("the first string");
   w.writeString("the second string");
   w.write(U32(0xDEADBEEF));
   w.writeLongString(1000, "long text");
   const U32 fullSize = w.getPosition();

   auto readAll = [](BitStream& r) {
      char rStr[256] = {};
      r.setStringBuffer(rStr);
      r.readInt(20);
      r.readSignedInt(12);
      r.readFloat(9);
      Vec3 v;
      r.readNormalVector(&v, 9);
      r.setCompressionPoint(Vec3{1, 2, 3});
      r.readCompressedPoint(&v);
      char s[256];
      r.readString(s);
      EXPECT_LT(std::strlen(s), 256u);
      r.readString(s);
      U32 u;
      r.read(&u);
      char longBuf[1001];
      r.readLongString(1000, longBuf);
   };

   {
      ExactBuffer copy(full.data(), fullSize);
      BitStream r(copy.bytes.get(), S32(copy.size));
      readAll(r);
      EXPECT_TRUE(r.isValid());
   }
   for (U32 size = 0; size < fullSize; size++)
   {
      ExactBuffer copy(full.data(), size);
      BitStream r(copy.bytes.get(), S32(size));
      readAll(r);
      EXPECT_FALSE(r.isValid()) << size;
   }
}

TEST(BitStreamHostile, RandomBytesNeverOverrun)
{
   std::mt19937 rng(99);
   for (S32 round = 0; round < 2000; round++)
   {
      const size_t size = rng() % 64;
      ExactBuffer junk(size);
      for (size_t i = 0; i < size; i++)
         junk.bytes[i] = U8(rng());
      BitStream r(junk.bytes.get(), S32(size));
      char strBuf[256] = {};
      std::memcpy(strBuf, "abc", 4);
      if (round & 1)
         r.setStringBuffer(strBuf);
      char s[256];
      Vec3 v;
      F32 m[16];
      for (S32 i = 0; i < 8; i++)
      {
         r.readString(s);
         ASSERT_LT(std::strlen(s), 256u);
         r.readCompressedPoint(&v);
         r.readRangedU32(3, 9);
         r.readAffineTransform(m);
      }
   }
}

TEST(BitStreamHostile, CountsThatDoNotFitAreErrors)
{
   U8 buf[64] = {};
   char prev[256] = {};

   // Shared count + body length above 255.
   std::memset(prev, 'x', 200);
   {
      BitStream w(buf, sizeof(buf));
      w.writeFlag(true);
      w.writeInt(200, 8);
      w.writeFlag(false);
      w.writeInt(100, 8);
      BitStream r(buf, sizeof(buf));
      char rStr[256];
      std::memcpy(rStr, prev, sizeof(rStr));
      r.setStringBuffer(rStr);
      char s[256];
      r.readString(s);
      EXPECT_FALSE(r.isValid());
      EXPECT_STREQ(s, "");
   }
   // A shared count beyond the previous string: the body lands behind its terminator, which still ends it.
   {
      std::memset(buf, 0, sizeof(buf));
      BitStream w(buf, sizeof(buf));
      w.writeFlag(true);
      w.writeInt(10, 8);
      w.writeFlag(false);
      w.writeInt(1, 8);
      w.writeInt('z', 8);
      BitStream r(buf, sizeof(buf));
      char rStr[256] = "abc";
      r.setStringBuffer(rStr);
      char s[256];
      r.readString(s);
      EXPECT_TRUE(r.isValid());
      EXPECT_STREQ(s, "abc");
      EXPECT_EQ(rStr[10], 'z');
   }
   // A length byte promising far more than the packet holds.
   {
      std::memset(buf, 0, sizeof(buf));
      BitStream w(buf, 4);
      w.writeFlag(false);
      w.writeInt(255, 8);
      ExactBuffer copy(buf, 4);
      BitStream r(copy.bytes.get(), 4);
      char s[256];
      r.readString(s);
      EXPECT_FALSE(r.isValid());
      EXPECT_STREQ(s, "");
   }
   // A relative point with no compression point set: the reader's own point is used, untested.
   {
      BitStream w(buf, sizeof(buf));
      w.setCompressionPoint(Vec3{0, 0, 0});
      w.writeCompressedPoint(Vec3{1, 1, 1});
      BitStream r(buf, sizeof(buf));
      Vec3 v;
      r.readCompressedPoint(&v);
      EXPECT_TRUE(r.isValid());
      EXPECT_NEAR(v.x, 1.0f, 0.01f);
      EXPECT_NEAR(v.z, 1.0f, 0.01f);
   }
   // A ranged value above its range.
   {
      BitStream w(buf, sizeof(buf));
      w.writeInt(7, 3);
      BitStream r(buf, sizeof(buf));
      EXPECT_EQ(r.readRangedU32(0, 4), 0u);
      EXPECT_FALSE(r.isValid());
   }
   // Raw reads and writes past the limit fail and leave the position alone.
   {
      ExactBuffer small(3);
      BitStream r(small.bytes.get(), 3);
      U32 v = 0x1234;
      EXPECT_FALSE(r.read(&v));
      EXPECT_EQ(v, 0x1234u);
      EXPECT_EQ(r.getCurPos(), 0);
      EXPECT_FALSE(r.write(U32(1)));
      EXPECT_FALSE(r.isValid());
      EXPECT_FALSE(r.setPosition(4));
   }
}
