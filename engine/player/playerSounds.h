// Which of the player datablock's sounds a footstep, a hard landing or a water entry plays.
#pragma once

#include "platform/types.h"

namespace PlayerSounds
{
   /// The sounds (PlayerData::Sounds) of one footstep on ground of material sound `soundIndex` (0 soft,
   /// 1 hard, 2 metal, 3 snow, anything else hard) with the water covering `coverage` of the body;
   /// their count (0 to 2) into `out`. Under water only the left foot sounds.
   U32 footstep(S32 soundIndex, F32 coverage, F32 shallowHeight, bool leftFoot, S32 out[2]);
   /// The landing sound on ground of material sound `soundIndex`.
   S32 impact(S32 soundIndex);
   /// The water entry sound at `speed`.
   S32 waterEntry(F32 speed, F32 mediumSpeed, F32 hardSpeed);
}
