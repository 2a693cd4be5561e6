// Mission lighting filters: the tint and the cinematic shift, the datablock's wire form, and the
// filter's absence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/bitStream.h"
#include "game/missionLightingFilter.h"

namespace missionLightingFilterTest
{
   // Feeds known light colours through the filter and compares every channel, then sends a
   // datablock through a bit stream and reads it back. A Case holds the datablock settings, the
   // two input lights and the two results expected. The last test joins both halves: a datablock
   // read from altered bytes is handed to applyFilter.
   struct Case
   {
      const char* name;
      F32 intensity;
      ColorF filter;
      bool cinematic;
      ColorF color, ambient;
      ColorF expectedColor, expectedAmbient;
   };

   // The sum runs over red, green and blue of both lights, so six channels of 0.7 make 4.2 and six
   // of 0.5 sit exactly at 3. With u = 0.03 the factors are 0.97, 0.985 and 1.03; with u = -0.18
   // they are 1.18, 0.91 and 0.82, so green loses half of u's size either way. The tint row scales
   // alpha by the intensity too, while the shift leaves alpha at 1.
   TEST(MissionLightingFilter, TintAndCinematicShiftTable)
   {
      // Reference 1 1 1 at intensity 1 sums to 3. A scene summing to 4.2 is brighter by 1.2:
      // r = 0.3, u = 0.03; one summing to 1.2 is darker by 1.8: u = -0.18.
      const Case cases[] = {
         { "defaults clamp only", 1, ColorF(1, 1, 1, 1), false, ColorF(1.5f, 0.5f, 0.2f, 1),
           ColorF(0.1f, 0.1f, 0.1f, 1), ColorF(1, 0.5f, 0.2f, 1), ColorF(0.1f, 0.1f, 0.1f, 1) },
         { "tint times intensity", 0.5f, ColorF(1, 0.5f, 0, 1), false, ColorF(0.8f, 0.8f, 0.8f, 1),
           ColorF(0.4f, 0.4f, 0.4f, 1), ColorF(0.4f, 0.2f, 0, 0.5f), ColorF(0.2f, 0.1f, 0, 0.5f) },
         { "at the reference, no shift", 1, ColorF(1, 1, 1, 1), true, ColorF(0.5f, 0.5f, 0.5f, 1),
           ColorF(0.5f, 0.5f, 0.5f, 1), ColorF(0.5f, 0.5f, 0.5f, 1), ColorF(0.5f, 0.5f, 0.5f, 1) },
         { "brighter: less red, more blue", 1, ColorF(1, 1, 1, 1), true, ColorF(0.7f, 0.7f, 0.7f, 1),
           ColorF(0.7f, 0.7f, 0.7f, 1), ColorF(0.7f * 0.97f, 0.7f * 0.985f, 0.7f * 1.03f, 1),
           ColorF(0.7f * 0.97f, 0.7f * 0.985f, 0.7f * 1.03f, 1) },
         { "darker: more red, less blue", 1, ColorF(1, 1, 1, 1), true, ColorF(0.2f, 0.2f, 0.2f, 1),
           ColorF(0.2f, 0.2f, 0.2f, 1), ColorF(0.2f * 1.18f, 0.2f * 0.91f, 0.2f * 0.82f, 1),
           ColorF(0.2f * 1.18f, 0.2f * 0.91f, 0.2f * 0.82f, 1) },
      };
      for (const Case& c : cases)
      {
         vgMissionLightingFilterData data;
         data.lightingIntensity = c.intensity;
         data.lightingFilter = c.filter;
         data.cinematicFilter = c.cinematic;
         // applyFilter writes its results into its arguments, so it gets copies and the table
         // stays const.
         ColorF color = c.color, ambient = c.ambient;
         vgMissionLightingFilter::applyFilter(data, color, ambient);
         // Indexing from red reaches green, blue and alpha, which relies on ColorF holding them in
         // that order as adjacent floats.
         const F32* got[2] = { &color.red, &ambient.red };
         const F32* want[2] = { &c.expectedColor.red, &c.expectedAmbient.red };
         for (U32 k = 0; k < 2; k++)
            for (U32 ch = 0; ch < 4; ch++)
               EXPECT_NEAR(got[k][ch], want[k][ch], 1e-5f) << c.name << " " << k << " " << ch;
      }
   }

   TEST(MissionLightingFilter, NoFilterLeavesLightsAlone)
   {
      ColorF color(2, 0.5f, 0.25f, 1), ambient(0.1f, 0.2f, 0.3f, 1);
      // With no filter given, even the clamp is skipped: red stays 2, where the default datablock
      // in the table brings 1.5 down to 1.
      vgMissionLightingFilter::filterLightColor(color, ambient, 0);
      EXPECT_EQ(color.red, 2.0f);
      EXPECT_EQ(ambient.blue, 0.3f);
   }

   TEST(MissionLightingFilter, DatablockWireForm)
   {
      vgMissionLightingFilterData sent;
      sent.cinematicFilter = true;
      sent.lightingIntensity = 0.75f;
      sent.lightingFilter = ColorF(1, 0.5f, 0, 1);
      sent.cinematicFilterAmount = 2;
      sent.cinematicFilterReferenceIntensity = 0.5f;
      sent.cinematicFilterReferenceColor = ColorF(0.2f, 0.4f, 0.6f, 1);
      U8 buffer[256];
      BitStream out(buffer, sizeof(buffer));
      sent.packData(&out);
      BitStream in(buffer, sizeof(buffer));
      vgMissionLightingFilterData got;
      got.unpackData(&in);
      EXPECT_TRUE(got.cinematicFilter);
      EXPECT_EQ(got.lightingIntensity, 0.75f);
      // Colour channels travel as whole steps of 1/255, unlike the plain floats, which come back
      // exact. 0.5 * 255 = 127.5 arrives as 128, and 0.6 * 255 = 153 below.
      EXPECT_NEAR(got.lightingFilter.green, 128 / 255.0f, 1e-6f);
      EXPECT_EQ(got.cinematicFilterAmount, 2.0f);
      EXPECT_EQ(got.cinematicFilterReferenceIntensity, 0.5f);
      EXPECT_NEAR(got.cinematicFilterReferenceColor.blue, 153 / 255.0f, 1e-6f);

      // A float that is no number arrives as sent; the filter's clamps keep the colours it gives
      // within 0..1.
      BitStream bad(buffer, sizeof(buffer));
      // Only the first five bytes are overwritten; the fields after them are still those packed
      // above, so the read finds a whole datablock.
      bad.write(U8(1));
      bad.write(std::numeric_limits<F32>::quiet_NaN());
      BitStream reread(buffer, sizeof(buffer));
      vgMissionLightingFilterData defaults;
      defaults.unpackData(&reread);
      EXPECT_TRUE(std::isnan(defaults.lightingIntensity));
      ColorF color(0.5f, 0.5f, 0.5f, 1.0f), ambient(0.2f, 0.2f, 0.2f, 1.0f);
      vgMissionLightingFilter::applyFilter(defaults, color, ambient);
      // The condition is written so that a NaN channel fails, since both comparisons are false for
      // it. Alpha is left out.
      for (F32 channel : { color.red, color.green, color.blue, ambient.red, ambient.green, ambient.blue })
         EXPECT_TRUE(channel >= 0.0f && channel <= 1.0f) << channel;
   }
}
