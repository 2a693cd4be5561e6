// Interior light animation: each instance steps the ramp, loop and flicker lights of its detail
// levels and publishes each light's current state to the light-map refresh.
#include <algorithm>

#include "console/core/console.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorMaskAssigner.h"
#include "math/mRandomGenerator.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

namespace
{
   /// Light flag bit 3: the light belongs to the alarm set.
   constexpr U16 AlarmBit = 0x8;

   /// One generator for every interior's flicker, made on first use.
   MRandomLCG& flickerRandom()
   {
      static MRandomLCG generator;
      return generator;
   }

   ColorI stateColor(const InteriorLightState& s)
   {
      // The light states supply only red, green and blue, so alpha is fixed at opaque.
      return ColorI(s.red, s.green, s.blue, 255);
   }

   /// The last state whose time is at or before t (the first when none is).
   U32 stateAt(const Interior& in, const InteriorAnimLight& light, U32 t)
   {
      U32 state = 0;
      // Relies on the states being in ascending time order, as it stops at the first later one.
      // With times 0, 100 and 250, t = 120 gives state 1 and t = 250 gives state 2.
      for (U32 i = 1; i < light.stateCount && in.lightStates[light.stateIndex + i].activeTime <= t; i++)
         state = i;
      return state;
   }

   /// From s toward n as time runs from s's time to end; rounded to the nearest byte.
   ColorI blend(const InteriorLightState& s, const InteriorLightState& n, U32 time, U32 end)
   {
      // States of equal times would divide 0 by 0.
      const F32 x = end > s.activeTime ? F32(time - s.activeTime) / F32(end - s.activeTime) : 1.0f;
      // Adding 0.5 before the cut to a byte does the rounding: from 10 to 20 at x = 0.25 the sum
      // is 12.5 + 0.5, giving 13.
      auto channel = [x](U8 a, U8 b) { return U8(std::clamp((1.0f - x) * a + x * b + 0.5f, 0.0f, 255.0f)); };
      return ColorI(channel(s.red, n.red), channel(s.green, n.green), channel(s.blue, n.blue), 255);
   }
}

const char* InteriorInstance::lightKindName(U32 kind)
{
   static const char* const names[8] = { "TriggerableRamp",    "<UNKNOWN>",      "TriggerableLoop", "AmbientLooping",
                                         "TriggerableFlicker", "AmbientFlicker", "<UNKNOWN>",       "<UNKNOWN>" };
   // The mask keeps the index within the table and ignores the alarm bit: flags 13 give entry 5,
   // AmbientFlicker.
   return names[kind & 7];
}

// Sizes the per-level tables, then resets and publishes each light. The tables must come first,
// because installLight skips entries that lie beyond their size.
void InteriorInstance::initLightInfo()
{
   const U32 levels = getNumDetailLevels();
   lightInfo.setSize(levels);
   for (U32 d = 0; d < levels; d++)
   {
      const Interior* level = getDetailLevel(d);
      InteriorLightInfo& info = lightInfo[d];
      info.surfaceInvalid.setSize(level->surfaces.size());
      std::fill(info.surfaceInvalid.begin(), info.surfaceInvalid.end(), false);
      info.stateDataInfo.setSize(level->numLightStateEntries);
      std::fill(info.stateDataInfo.begin(), info.stateDataInfo.end(), InteriorStateDataInfo());
      info.lights.setSize(level->animatedLights.size());
      for (U32 l = 0; l < info.lights.size(); l++)
      {
         resetLight(d, l);
         // Lights start switched off, yet installLight still publishes their first state, so the
         // surfaces have a defined colour before anything is activated.
         info.lights[l].active = false;
         info.lights[l].alarm = (level->animatedLights[l].flags & AlarmBit) != 0;
         installLight(d, l);
      }
   }
}

// Returns the light to its first state without touching its active flag or publishing it; callers
// follow up with installLight. A light with no states turns black.
void InteriorInstance::resetLight(U32 detail, U32 light)
{
   const Interior* level = getDetailLevel(detail);
   const InteriorAnimLight& anim = level->animatedLights[light];
   InteriorLight& state = lightInfo[detail].lights[light];
   state.curState = 0;
   state.curTime = 0;
   state.curColor = anim.stateCount ? stateColor(level->lightStates[anim.stateIndex]) : ColorI(0, 0, 0, 255);
}

void InteriorInstance::markLightDirty(U32 detail, U32 light)
{
   // Ambient lights come after the triggerable ones in the list, so an index at or past the count
   // has nothing to mark.
   if (isGhost() || !lightMaskTable || light >= getDetailLevel(detail)->numTriggerableLights)
      return;
   // The key holds the detail level in the upper 16 bits and the light in the lower: level 2,
   // light 5 gives 0x20005. A mask of 0 marks nothing.
   if (const U32 mask = lightMaskTable->getMaskBit((detail << 16) | light))
      markDirty(mask);
}

void InteriorInstance::activateLight(U32 detail, U32 light)
{
   InteriorLight& state = lightInfo[detail].lights[light];
   // An active light is left running, so repeated calls do not restart its animation.
   if (state.active)
      return;
   state.active = true;
   resetLight(detail, light);
   installLight(detail, light);
   markLightDirty(detail, light);
}

void InteriorInstance::deactivateLight(U32 detail, U32 light)
{
   InteriorLight& state = lightInfo[detail].lights[light];
   if (!state.active)
      return;
   state.active = false;
   // The light goes back to its first state before being published, so it does not stay frozen at
   // the colour it had reached.
   resetLight(detail, light);
   installLight(detail, light);
   markLightDirty(detail, light);
}

// Names are compared without regard to case, and an unknown name does nothing. Before
// initLightInfo there are no levels to search.
void InteriorInstance::activateLight(const char* name)
{
   for (U32 d = 0; d < lightInfo.size(); d++)
   {
      const Interior* level = getDetailLevel(d);
      for (U32 l = 0; l < level->numTriggerableLights && l < level->animatedLights.size(); l++)
         if (!Str::compareNoCase(reinterpret_cast<const char*>(&level->nameBuffer[level->animatedLights[l].nameIndex]),
                                 name))
         {
            activateLight(d, l);
            // Leaves only the inner loop: the first match in a detail level is used, and the
            // search goes on in the next level.
            break;
         }
   }
}

// Searches just as the activating version does, so the same name reaches the same light in each
// detail level.
void InteriorInstance::deactivateLight(const char* name)
{
   for (U32 d = 0; d < lightInfo.size(); d++)
   {
      const Interior* level = getDetailLevel(d);
      for (U32 l = 0; l < level->numTriggerableLights && l < level->animatedLights.size(); l++)
         if (!Str::compareNoCase(reinterpret_cast<const char*>(&level->nameBuffer[level->animatedLights[l].nameIndex]),
                                 name))
         {
            deactivateLight(d, l);
            break;
         }
   }
}

void InteriorInstance::updateAllLights(U32 elapsedMs)
{
   for (U32 d = 0; d < lightInfo.size(); d++)
      for (U32 l = 0; l < lightInfo[d].lights.size(); l++)
      {
         const InteriorLight& state = lightInfo[d].lights[l];
         // During an alarm the alarm lights run whether or not they are active, and the others
         // stand still. Otherwise only active lights outside the alarm set run. A light that is
         // passed over keeps its time and colour and resumes from there.
         if (alarmState ? state.alarm : (state.active && !state.alarm))
            updateLight(d, l, elapsedMs);
      }
}

void InteriorInstance::updateLight(U32 detail, U32 light, U32 elapsedMs)
{
   InteriorLight& state = lightInfo[detail].lights[light];
   const U32 oldState = state.curState;
   const ColorI oldColor = state.curColor;
   // The low three bits pick the animation, so the alarm bit has no effect here. Kinds 1, 6 and 7
   // are left unchanged.
   switch (getDetailLevel(detail)->animatedLights[light].flags & 7)
   {
      case 0:
         updateRampLight(detail, light, elapsedMs);
         break;
      case 2:
      case 3:
         updateLoopingLight(detail, light, elapsedMs);
         break;
      case 4:
      case 5:
         updateFlickerLight(detail, light, elapsedMs);
         break;
      default:
         break;
   }
   // Both tests are needed: a blend changes the colour within one state, and a new state may bring
   // other intensity maps at the same colour. An unchanged light invalidates no surfaces.
   if (state.curState != oldState || !(state.curColor == oldColor))
      installLight(detail, light);
}

void InteriorInstance::updateRampLight(U32 detail, U32 light, U32 elapsedMs)
{
   const Interior* level = getDetailLevel(detail);
   const InteriorAnimLight& anim = level->animatedLights[light];
   InteriorLight& state = lightInfo[detail].lights[light];
   if (anim.stateCount == 0)
      return;
   // Time stops at the duration: 900 plus 200 in a ramp of 1000 gives 1000. From then on nothing
   // changes, so updateLight stops publishing.
   state.curTime = std::min(state.curTime + elapsedMs, anim.duration);
   state.curState = stateAt(*level, anim, state.curTime);
   const InteriorLightState& s = level->lightStates[anim.stateIndex + state.curState];
   if (state.curState + 1 < anim.stateCount)
   {
      const InteriorLightState& n = level->lightStates[anim.stateIndex + state.curState + 1];
      state.curColor = blend(s, n, state.curTime, n.activeTime);
   }
   else
      state.curColor = stateColor(s);
}

void InteriorInstance::updateLoopingLight(U32 detail, U32 light, U32 elapsedMs)
{
   const Interior* level = getDetailLevel(detail);
   AssertFatal(light < level->animatedLights.size(),
               "out of bounds array access in InteriorInstance::updateLoopingLight");
   const InteriorAnimLight& anim = level->animatedLights[light];
   InteriorLight& state = lightInfo[detail].lights[light];
   // A loop of no duration would divide by zero: it keeps its first state.
   if (anim.stateCount == 0 || anim.duration == 0)
      return;
   // The remainder carries the overshoot into the next round: 900 plus 250 in a loop of 1000 gives
   // 150.
   state.curTime = (state.curTime + elapsedMs) % anim.duration;
   state.curState = stateAt(*level, anim, state.curTime);
   const InteriorLightState& s = level->lightStates[anim.stateIndex + state.curState];
   if (state.curState + 1 < anim.stateCount)
   {
      const InteriorLightState& n = level->lightStates[anim.stateIndex + state.curState + 1];
      state.curColor = blend(s, n, state.curTime, n.activeTime);
   }
   else
      state.curColor = blend(s, level->lightStates[anim.stateIndex], state.curTime, anim.duration);
}

// Holds its colour until the period has passed, then jumps to a randomly drawn state without
// blending.
void InteriorInstance::updateFlickerLight(U32 detail, U32 light, U32 elapsedMs)
{
   const Interior* level = getDetailLevel(detail);
   const InteriorAnimLight& anim = level->animatedLights[light];
   InteriorLight& state = lightInfo[detail].lights[light];
   // The period is the second state's time: a flicker of one state has none to read.
   if (anim.stateCount < 2)
      return;
   state.curTime += elapsedMs;
   if (state.curTime < level->lightStates[anim.stateIndex + 1].activeTime)
      return;
   // Time beyond the period is dropped, so one update makes at most one draw, however long it was.
   state.curTime = 0;
   // Draws a time from 0 to the duration inclusive, so a state is picked in proportion to the time
   // it covers. With states at 0, 100 and 400 and a duration of 999, the shares are 10, 30 and 60
   // percent. The 64-bit sum keeps the + 1 from wrapping to a zero divisor.
   const U32 r = U32(flickerRandom().randI()) % (U64(anim.duration) + 1);
   state.curState = stateAt(*level, anim, r);
   state.curColor = stateColor(level->lightStates[anim.stateIndex + state.curState]);
}

// Writes the light's current colour and intensity maps into the level's state data, and flags the
// surfaces they affect. Each caller sets the light's state first, because this reads it.
void InteriorInstance::installLight(U32 detail, U32 light)
{
   const Interior* level = getDetailLevel(detail);
   const InteriorAnimLight& anim = level->animatedLights[light];
   InteriorLightInfo& info = lightInfo[detail];
   const InteriorLight& state = info.lights[light];
   // Also catches a light with no states, where 0 >= 0 holds.
   if (state.curState >= anim.stateCount)
      return;
   const InteriorLightState& s = level->lightStates[anim.stateIndex + state.curState];
   for (U32 k = 0; k < s.dataCount; k++)
   {
      const InteriorStateData& data = level->stateDatas[s.dataIndex + k];
      // An entry pointing outside either table is skipped and the rest are still published.
      if (data.lightStateIndex >= info.stateDataInfo.size() || data.surfaceIndex >= info.surfaceInvalid.size())
         continue;
      InteriorStateDataInfo& entry = info.stateDataInfo[data.lightStateIndex];
      entry.curColor = state.curColor;
      // Points into the detail level's own buffer and does not own the map, so it is valid only as
      // long as that buffer.
      entry.intensityMap = data.mapIndex == Interior::NoStateMap ? nullptr : &level->stateDataBuffer[data.mapIndex];
      entry.alarm = (anim.flags & AlarmBit) != 0;
      info.surfaceInvalid[data.surfaceIndex] = true;
   }
}

void InteriorInstance::echoTriggerableLights()
{
   if (!getNumDetailLevels())
      return;
   // Only detail level 0 is listed.
   const Interior* level = getDetailLevel(0);
   Con::printf("Interior: %s", interiorFile ? interiorFile : "");
   // Prints the stored count, while the loop below is also bounded by the actual list, so fewer
   // lines than announced may follow.
   Con::printf("  %d Triggerable lights:", S32(level->numTriggerableLights));
   for (U32 l = 0; l < level->numTriggerableLights && l < level->animatedLights.size(); l++)
   {
      // The casts below match the printf formats, since variadic arguments are not converted to
      // fit %g or %d.
      const InteriorAnimLight& anim = level->animatedLights[l];
      Con::printf("  - %s [%s, Duration: %g, NumStates: %d]",
                  reinterpret_cast<const char*>(&level->nameBuffer[anim.nameIndex]), lightKindName(anim.flags),
                  F64(anim.duration), S32(anim.stateCount));
   }
}
