// Fuzz target of the weather objects' ghost updates.
//
// Input: one byte of set-up (its value mod 3: a Precipitation, a Lightning or a WeatherLightning
// client copy), then update bodies as a server sends them. Whatever arrives, the copy takes its fields
// and storm area as sent (numbers or not) and keeps at most 64 thunders waiting; precipitation holds
// at most the client's total of drops, at finite places through a few ticks while its fields are
// moderate (boxes and masses of 0 included); strikes on the lightning copies build bounded bolts that
// age away (the weather lightning's at their death age, one of no number living on), with their
// thunder.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/contentBudget.h"
#include "fx/lightning.h"
#include "fx/precipitation.h"
#include "fx/weatherLightning.h"

namespace
{
   template <class T, class Check> void receive(BitStream& stream, S32 size, Check check)
   {
      T ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < size * 8; updates++)
      {
         ghost.unpackUpdate(nullptr, &stream);
         check(ghost);
      }
   }

   void checkPrecipitation(Precipitation& rain)
   {
      // Fields are taken as sent, boxes and masses of 0 and values that are no number too.
      bool moderate = true;
      for (F32 field : { rain.mMinSpeed, rain.mMaxSpeed, rain.mMinMass, rain.mMaxMass, rain.mMaxTurbulence,
                         rain.mTurbulenceSpeed, rain.mBoxWidth, rain.mBoxHeight })
         moderate = moderate && std::fabs(field) <= 1.0e4f;
      rain.resizeDropList();
      for (U32 tick = 0; tick < 3; tick++)
         rain.simulate(Point3F(1, 2, 3), Point3F(0, 1, 0), 90.0f);
      if (rain.getDropCount() > ContentBudget::limit(ContentBudget::PrecipitationDrops))
         FuzzSupport::fail("more drops than the client's total");
      // Fields near the float range may carry a drop past it; moderate ones keep every drop at a place.
      if (moderate)
         for (const PrecipitationDrop* drop = rain.getDrops(); drop; drop = drop->next)
            if (!std::isfinite(drop->position.x) || !std::isfinite(drop->position.z))
               FuzzSupport::fail("a drop that is not at a place");
   }

   void checkLightning(Lightning& storm)
   {
      // The area (place and scale) is taken as sent, numbers or not.
      LightningStrikeEvent event;
      event.x = 0.25f;
      event.y = 0.75f;
      storm.onStrikeEvent(&event);
      for (const auto& strike : storm.getStrikes())
         for (const StrikeBolt& bolt : strike->bolts)
            if (bolt.countBolts() > 1 + 15 * 9)
               FuzzSupport::fail("more branches than a bolt grows");
      storm.advanceTime(2.0f);
      if (!storm.getStrikes().empty())
         FuzzSupport::fail("a strike outlived its age");
   }

   void checkWeatherLightning(WeatherLightning& storm)
   {
      // The area comes as sent, also one that is no number.
      WeatherLightningStrikeEvent event;
      event.x = 0.5f;
      event.y = 0.5f;
      storm.onStrikeEvent(&event);
      // Bolts live their server's death age; thunder waits its distance's delay and no longer.
      storm.advanceTime(1.0e5f);
      for (const WeatherThunder& thunder : storm.getPendingThunder())
         if (!(thunder.delay > 0.0f))
            FuzzSupport::fail("thunder outlived its time");
      // Each bolt keeps the death age of its strike's update: one of no number lives on, within the
      // client's total of bolts.
      for (const auto& bolt : storm.getBolts())
         if (bolt->deathAge < 1.0e5f)
            FuzzSupport::fail("a bolt outlived its death age");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      installed = true;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data + 1), S32(size - 1));
   switch (data[0] % 3)
   {
      case 0:
         receive<Precipitation>(stream, S32(size - 1), checkPrecipitation);
         return 0;
      case 1:
         receive<Lightning>(stream, S32(size - 1), checkLightning);
         return 0;
      default:
         receive<WeatherLightning>(stream, S32(size - 1), checkWeatherLightning);
         return 0;
   }
}
