// Moves and the move globals.
//
// A move on the wire (Move::pack):
//   for yaw, pitch, roll:  flag (quantised value not 0), then the value in 16 bits when set
//   px, py, pz             6 bits each
//   freeLook               flag
//   trigger 0..5           one flag each
//
// A move in a demo move block (64 bytes, little-endian):
//   offset  field            offset  field
//   0       px      S32      36      yaw    F32
//   4       py      S32      40      pitch  F32
//   8       pz      S32      44      roll   F32
//   12      pyaw    U32      48      id     U32
//   16      ppitch  U32      52      sendCount U32
//   20      proll   U32      56      freeLook U8
//   24      x       F32      57      trigger 0..5, one U8 each
//   28      y       F32      63      padding (0)
//   32      z       F32
#include "game/moveManager.h"

#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "platform/platformString.h"

namespace
{
   const F64 AngleToQuantum = 65536.0 / (2.0 * M_PI); // 10430.378350470453
   const F64 QuantumToAngle = (2.0 * M_PI) / 65536.0;

   U32 quantiseAngle(F32 angle)
   {
      // fmod keeps the truncation toward zero and the low 16 bits, and any angle in range.
      const F64 quanta = F64(angle) * AngleToQuantum;
      // A NaN or infinite angle has no integer value: converting it is undefined.
      if (!std::isfinite(quanta))
         return 0;
      // Below one turn fmod returns its argument exactly, and a tick's turn is well below one.
      if (std::fabs(quanta) < 65536.0)
         return U32(S32(quanta)) & 0xFFFF;
      return U32(S32(std::fmod(quanta, 65536.0))) & 0xFFFF;
   }
   F32 angleOf(U32 quantum)
   {
      return F32(S16(U16(quantum)) * QuantumToAngle);
   }
   S32 quantiseAxis(F32 value)
   {
      // A NaN passes both range tests and has no integer value: it counts as no input.
      if (std::isnan(value))
         return 16;
      if (value < -1.0f)
         return 0;
      if (value > 1.0f)
         return 32;
      return S32((value + 1.0f) * 16.0f);
   }

   void putU32(U8* at, U32 value)
   {
      for (U32 i = 0; i < 4; i++)
         at[i] = U8(value >> (8 * i));
   }
   U32 getU32(const U8* at)
   {
      return U32(at[0]) | U32(at[1]) << 8 | U32(at[2]) << 16 | U32(at[3]) << 24;
   }
   void putF32(U8* at, F32 value)
   {
      U32 bits;
      memcpy(&bits, &value, 4);
      putU32(at, bits);
   }
}

const Move NullMove;

void Move::unclamp()
{
   yaw = angleOf(pyaw);
   pitch = angleOf(ppitch);
   roll = angleOf(proll);
   x = F32(px - 16) / 16.0f;
   y = F32(py - 16) / 16.0f;
   z = F32(pz - 16) / 16.0f;
}

void Move::quantise()
{
   pyaw = quantiseAngle(yaw);
   ppitch = quantiseAngle(pitch);
   proll = quantiseAngle(roll);
   px = quantiseAxis(x);
   py = quantiseAxis(y);
   pz = quantiseAxis(z);
}

void Move::clamp()
{
   quantise();
   unclamp();
}

void Move::pack(BitStream* stream) const
{
   for (U32 angle : { pyaw, ppitch, proll })
      if (stream->writeFlag(angle != 0))
         stream->writeInt(angle, 16);
   stream->writeInt(U32(px), 6);
   stream->writeInt(U32(py), 6);
   stream->writeInt(U32(pz), 6);
   stream->writeFlag(freeLook);
   for (bool t : trigger)
      stream->writeFlag(t);
}

void Move::unpack(BitStream* stream)
{
   for (U32* angle : { &pyaw, &ppitch, &proll })
      *angle = stream->readFlag() ? stream->readInt(16) : 0;
   // Six bits hold up to 63; the wire's range is 0..32.
   px = S32(getMin(stream->readInt(6), U32(32)));
   py = S32(getMin(stream->readInt(6), U32(32)));
   pz = S32(getMin(stream->readInt(6), U32(32)));
   freeLook = stream->readFlag();
   for (bool& t : trigger)
      t = stream->readFlag();
   unclamp();
}

void Move::writeRecord(U8 out[RecordSize]) const
{
   memset(out, 0, RecordSize);
   putU32(out + 0, U32(px));
   putU32(out + 4, U32(py));
   putU32(out + 8, U32(pz));
   putU32(out + 12, pyaw);
   putU32(out + 16, ppitch);
   putU32(out + 20, proll);
   putF32(out + 24, x);
   putF32(out + 28, y);
   putF32(out + 32, z);
   putF32(out + 36, yaw);
   putF32(out + 40, pitch);
   putF32(out + 44, roll);
   putU32(out + 48, id);
   putU32(out + 52, sendCount);
   out[56] = freeLook;
   for (U32 i = 0; i < MaxTriggerKeys; i++)
      out[57 + i] = trigger[i];
}

void Move::readRecord(const U8 in[RecordSize])
{
   // The floats of a record are not trusted: they follow from the quantised fields, kept in range.
   px = S32(getMin(getU32(in + 0), U32(32)));
   py = S32(getMin(getU32(in + 4), U32(32)));
   pz = S32(getMin(getU32(in + 8), U32(32)));
   pyaw = getU32(in + 12) & 0xFFFF;
   ppitch = getU32(in + 16) & 0xFFFF;
   proll = getU32(in + 20) & 0xFFFF;
   id = 0;
   sendCount = 0;
   freeLook = in[56] != 0;
   for (U32 i = 0; i < MaxTriggerKeys; i++)
      trigger[i] = in[57 + i] != 0;
   unclamp();
}

bool Move::operator==(const Move& o) const
{
   if (px != o.px || py != o.py || pz != o.pz || pyaw != o.pyaw || ppitch != o.ppitch || proll != o.proll ||
       freeLook != o.freeLook)
      return false;
   for (U32 i = 0; i < MaxTriggerKeys; i++)
      if (trigger[i] != o.trigger[i])
         return false;
   return true;
}

//--- the move globals --------------------------------------------------------------------------------

F32 MoveManager::smForwardAction = 0, MoveManager::smBackwardAction = 0, MoveManager::smUpAction = 0,
    MoveManager::smDownAction = 0, MoveManager::smLeftAction = 0, MoveManager::smRightAction = 0;
bool MoveManager::smFreeLook = false;
F32 MoveManager::smPitch = 0, MoveManager::smYaw = 0, MoveManager::smRoll = 0;
F32 MoveManager::smPitchUpSpeed = 0, MoveManager::smPitchDownSpeed = 0, MoveManager::smYawLeftSpeed = 0,
    MoveManager::smYawRightSpeed = 0, MoveManager::smRollLeftSpeed = 0, MoveManager::smRollRightSpeed = 0;
S32 MoveManager::smTriggerCount[Move::MaxTriggerKeys] = {};
S32 MoveManager::smPrevTriggerCount[Move::MaxTriggerKeys] = {};

void MoveManager::init()
{
   Con::addVariable("mvForwardAction", TypeF32, &smForwardAction);
   Con::addVariable("mvBackwardAction", TypeF32, &smBackwardAction);
   Con::addVariable("mvUpAction", TypeF32, &smUpAction);
   Con::addVariable("mvDownAction", TypeF32, &smDownAction);
   Con::addVariable("mvLeftAction", TypeF32, &smLeftAction);
   Con::addVariable("mvRightAction", TypeF32, &smRightAction);
   Con::addVariable("mvFreeLook", TypeBool, &smFreeLook);
   Con::addVariable("mvPitch", TypeF32, &smPitch);
   Con::addVariable("mvYaw", TypeF32, &smYaw);
   Con::addVariable("mvRoll", TypeF32, &smRoll);
   Con::addVariable("mvPitchUpSpeed", TypeF32, &smPitchUpSpeed);
   Con::addVariable("mvPitchDownSpeed", TypeF32, &smPitchDownSpeed);
   Con::addVariable("mvYawLeftSpeed", TypeF32, &smYawLeftSpeed);
   Con::addVariable("mvYawRightSpeed", TypeF32, &smYawRightSpeed);
   Con::addVariable("mvRollLeftSpeed", TypeF32, &smRollLeftSpeed);
   Con::addVariable("mvRollRightSpeed", TypeF32, &smRollRightSpeed);
   for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
   {
      char name[32];
      Str::format(name, sizeof(name), "mvTriggerCount%u", i);
      Con::addVariable(name, TypeS32, &smTriggerCount[i]);
   }
}

void MoveManager::reset()
{
   smForwardAction = smBackwardAction = smUpAction = smDownAction = smLeftAction = smRightAction = 0;
   smFreeLook = false;
   smPitch = smYaw = smRoll = 0;
   smPitchUpSpeed = smPitchDownSpeed = smYawLeftSpeed = smYawRightSpeed = smRollLeftSpeed = smRollRightSpeed = 0;
   for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
      smTriggerCount[i] = smPrevTriggerCount[i] = 0;
}

void MoveManager::fillMove(Move* move)
{
   move->x = smRightAction - smLeftAction;
   move->y = smForwardAction - smBackwardAction;
   move->z = smUpAction - smDownAction;
   move->pitch = smPitch + smPitchUpSpeed - smPitchDownSpeed;
   move->yaw = smYaw + smYawLeftSpeed - smYawRightSpeed;
   move->roll = smRoll + smRollRightSpeed - smRollLeftSpeed;
   smPitch = smYaw = smRoll = 0;
   move->freeLook = smFreeLook;
   for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
   {
      // Held down (odd), or pressed and released since the previous move.
      const S32 count = smTriggerCount[i];
      move->trigger[i] = (count & 1) || ((smPrevTriggerCount[i] & 1) == 0 && count != smPrevTriggerCount[i]);
      smPrevTriggerCount[i] = count;
   }
}
