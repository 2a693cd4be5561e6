// The program's 3D sound event on the wire: the rotation travels only for a description with a
// sound cone, whatever the angles are.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "core/bitStream.h"
#include "game/gameConnectionEvents.h"
#include "main/demoGame.h"
#include "math/quaternionF.h"
#include "support/scratchDirectory.h"

namespace
{
   /// Bits appended from the lowest of each byte up, as the stream lays them down.
   class Bits
   {
   public:
      void put(U32 value, U32 count)
      {
         for (U32 i = 0; i < count; i++, mBit++)
         {
            if (mBytes.size() <= mBit / 8)
               mBytes.push_back(0);
            if (value & (1u << i))
               mBytes[mBit / 8] |= U8(1u << (mBit % 8));
         }
      }
      void putFloat(F32 f)
      {
         U32 raw;
         std::memcpy(&raw, &f, sizeof(raw));
         put(raw, 32);
      }
      const std::vector<U8>& bytes() const { return mBytes; }

   private:
      std::vector<U8> mBytes;
      U32 mBit = 0;
   };
}

TEST(ProgramAudioEvents, AThreeDSoundSendsItsRotationOnlyWithACone)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelAudioEvent"));
   ScratchDirectory::writeFile("startup.cs", "");
   ASSERT_TRUE(ScratchDirectory::exists("startup.cs"));
   const char* argv[] = { "kavrel", "startup.cs" };
   ASSERT_TRUE(initLibraries());
   ASSERT_TRUE(initGame(2, argv));

   AudioDescription* description = new AudioDescription;
   ASSERT_TRUE(description->registerObjectWithId(10));
   AudioProfile* profile = new AudioProfile;
   profile->mDescriptionObject = description;
   ASSERT_TRUE(profile->registerObjectWithId(11));

   // Turned 90 degrees about -z, at (1, 2, 3).
   const F32 s = 0.70710677f;
   MatrixF transform;
   QuaternionF(0.0f, 0.0f, -s, s).setMatrix(&transform);
   transform.setPosition(Point3F(1, 2, 3));

   const struct
   {
      S32 inside, outside;
      bool rotation;
   } cases[] = { { 0, 0, false }, { 360, 360, true }, { 0, 90, true }, { 90, 0, true }, { 360, 0, true } };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.inside << " " << c.outside);
      description->mDescription.coneInsideAngle = c.inside;
      description->mDescription.coneOutsideAngle = c.outside;
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      Sim3DAudioEvent(profile, &transform).pack(nullptr, &out);

      Bits expected;
      expected.put(11 - 3, 10);
      expected.put(c.rotation, 1);
      if (c.rotation)
      {
         // floor((q + 1) / 2 x 255) for x = 0, y = 0, z = -0.7071; w is positive.
         expected.put(127, 8);
         expected.put(127, 8);
         expected.put(37, 8);
         expected.put(0, 1);
      }
      // No compression point: class 3 and the three coordinates as floats.
      expected.put(3, 2);
      expected.putFloat(1.0f);
      expected.putFloat(2.0f);
      expected.putFloat(3.0f);
      ASSERT_EQ(out.getPosition(), expected.bytes().size());
      EXPECT_EQ(std::vector<U8>(buffer, buffer + out.getPosition()), expected.bytes());
   }

   profile->deleteObject();
   description->deleteObject();
   shutdownGame();
   shutdownLibraries();
}
