// The player's sound choices, kept apart from the code that plays them so that the table can be
// checked without an audio device.
#include "player/playerSounds.h"

#include "player/player.h"

// The return value is how many entries of out were filled, 0 to 2; the rest are left unwritten, so
// a caller must not read past it.
U32 PlayerSounds::footstep(S32 soundIndex, F32 coverage, F32 shallowHeight, bool leftFoot, S32 out[2])
{
   if (coverage == 0.0f)
   {
      switch (soundIndex)
      {
         case 0:
            out[0] = PlayerData::FootSoft;
            break;
         case 2:
            out[0] = PlayerData::FootMetal;
            break;
         case 3:
            out[0] = PlayerData::FootSnow;
            break;
         default:
            // Index 1 and any unlisted value, negatives included, fall back to the hard sound.
            out[0] = PlayerData::FootHard;
            break;
      }
      return 1;
   }
   // With shallowHeight 0.3, coverage 0.2 splashes and 0.3 already wades.
   if (coverage < shallowHeight)
   {
      out[0] = PlayerData::FootShallowSplash;
      return 1;
   }
   if (coverage < 1.0f)
   {
      out[0] = PlayerData::FootWading;
      return 1;
   }
   // Fully covered, only the left foot sounds, with two sounds at once.
   if (!leftFoot)
      return 0;
   out[0] = PlayerData::FootUnderWater;
   out[1] = PlayerData::FootBubbles;
   return 2;
}

// Uses the same surface indices as the dry case of footstep.
S32 PlayerSounds::impact(S32 soundIndex)
{
   switch (soundIndex)
   {
      case 0:
         return PlayerData::ImpactSoft;
      case 2:
         return PlayerData::ImpactMetal;
      case 3:
         return PlayerData::ImpactSnow;
      default:
         return PlayerData::ImpactHard;
   }
}

S32 PlayerSounds::waterEntry(F32 speed, F32 mediumSpeed, F32 hardSpeed)
{
   // The higher threshold goes first, since a hard speed normally passes the medium test too; both
   // bounds are inclusive.
   if (speed >= hardSpeed)
      return PlayerData::ImpactWaterHard;
   if (speed >= mediumSpeed)
      return PlayerData::ImpactWaterMedium;
   return PlayerData::ImpactWaterEasy;
}
