// Moves: one 32 ms tick of player input, its quantising, its packing, its demo record, and the input globals it is made from.
#pragma once

#include "platform/types.h"

class BitStream;

/// One tick of input. Quantised before use on both sides, so that the client's prediction and the
/// server's simulation see the same values bit for bit.
struct Move
{
   enum
   {
      MaxTriggerKeys = 6,
      RecordSize = 64, ///< bytes of a move in a demo move block
   };

   S32 px = 16, py = 16, pz = 16;       ///< quantised axes, 0..32 (16 = 0)
   U32 pyaw = 0, ppitch = 0, proll = 0; ///< quantised angles, low 16 bits (65536 = 2 pi)
   F32 x = 0, y = 0, z = 0;             ///< -1..1: right, forward, up
   F32 yaw = 0, pitch = 0, roll = 0;    ///< radians this tick
   U32 id = 0;                          ///< position in the connection's move sequence
   U32 sendCount = 0;                   ///< packets that carried it (client)
   bool freeLook = false;
   bool trigger[MaxTriggerKeys] = {};

   /// Quantises from the floats, then takes the floats back from the quantised values.
   void clamp();
   /// The quantised fields from the floats, the floats left as they are: all that pack reads.
   void quantise();
   /// The floats from the quantised values.
   void unclamp();
   void pack(BitStream* stream) const;
   /// Reads what pack wrote, then unclamps.
   void unpack(BitStream* stream);

   /// The 64-byte little-endian record of a demo move block, field by field.
   void writeRecord(U8 out[RecordSize]) const;
   /// Reads the record's quantised fields and free-look and triggers; the floats follow from them.
   void readRecord(const U8 in[RecordSize]);

   bool operator==(const Move& other) const;
};

/// The move of a tick without input (no client and no AI move): one shared record, recognised by
/// its address, so that a vehicle can tell it from a client's move that happens to be empty.
extern const Move NullMove;

/// The input state that scripts and action maps set ("$mv..." variables), read once per move.
class MoveManager
{
public:
   /// Registers the variables (once at start-up).
   static void init();
   /// Fills the move's floats, free-look and triggers from the variables and resets the one-shot
   /// rotations; the move is not yet clamped.
   static void fillMove(Move* move);
   /// Back to the state at start (tests).
   static void reset();

   static F32 smForwardAction, smBackwardAction, smUpAction, smDownAction, smLeftAction, smRightAction;
   static bool smFreeLook;
   static F32 smPitch, smYaw, smRoll;
   static F32 smPitchUpSpeed, smPitchDownSpeed, smYawLeftSpeed, smYawRightSpeed, smRollLeftSpeed, smRollRightSpeed;
   static S32 smTriggerCount[Move::MaxTriggerKeys];
   static S32 smPrevTriggerCount[Move::MaxTriggerKeys];
};
