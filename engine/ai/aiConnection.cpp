// The AI connection: the stored move, its script methods and aiConnect.
#include "ai/aiConnection.h"

#include <cmath>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "math/mathScalar.h"
#include "platform/platformString.h"

// Scripts steer a bot by editing one stored move. Each setter copies the move, changes a single
// field and stores the copy back, so the other fields keep their values. The connection hands out
// that same move as a list of one and keeps it when the list is cleared, so an edit lasts until
// the next one. A connection starts in aiConnect, which registers it, puts it in the client group
// and only then runs the script callback.
IMPLEMENT_CONOBJECT(AIConnection);

AIConnection::AIConnection()
{
   mAIControlled = true;
}

// Points the caller at the member itself, not at a copy, so the pointer holds only as long as the
// connection lives.
void AIConnection::getMoveList(Move** moves, U32* count)
{
   *moves = &mMove;
   *count = 1;
}

void AIConnection::clearMoves(U32 count)
{
   // The stored move stays: it runs again next tick.
}

namespace
{
   enum class MoveField
   {
      None,
      X,
      Y,
      Z,
      Yaw,
      Pitch,
      Roll
   };

   // Case is ignored, so "YAW" finds Yaw. An unknown name gives None, which setMove ignores and
   // getMove reads as 0.
   MoveField moveField(const char* name)
   {
      static const struct
      {
         const char* name;
         MoveField field;
      } fields[] = { { "x", MoveField::X },     { "y", MoveField::Y },         { "z", MoveField::Z },
                     { "yaw", MoveField::Yaw }, { "pitch", MoveField::Pitch }, { "roll", MoveField::Roll } };
      for (const auto& f : fields)
         if (Str::compareNoCase(name, f.name) == 0)
            return f.field;
      return MoveField::None;
   }

   // The pointer leads into the move passed in and is null for None, so callers test one or the
   // other before using it.
   F32* moveValue(Move& move, MoveField field)
   {
      switch (field)
      {
         case MoveField::X:
            return &move.x;
         case MoveField::Y:
            return &move.y;
         case MoveField::Z:
            return &move.z;
         case MoveField::Yaw:
            return &move.yaw;
         case MoveField::Pitch:
            return &move.pitch;
         case MoveField::Roll:
            return &move.roll;
         case MoveField::None:
            break;
      }
      return nullptr;
   }

   /// An angle in [-pi, pi] taken into [0, 2 pi).
   F32 moveAngle(F32 value)
   {
      const F32 pi = M_PI_F;
      // Clamped, not wrapped: 4 becomes pi, while -1.5 passes and is then stored as about 4.783,
      // which is also what getMove returns.
      F32 angle = value < -pi ? -pi : (value > pi ? pi : value);
      if (angle < 0.0f)
         angle += 2.0f * pi;
      return angle;
   }
}

ConsoleMethod(AIConnection, setMove, void, 4, 4, "(string field, float value)Set a field on the current move.")
{
   const MoveField field = moveField(argv[2]);
   // Has to come before the writes below, which use moveValue's result without a null test.
   if (field == MoveField::None)
      return;
   F32 value = F32(Str::toFloat(argv[3]));
   // "nan" passes the clamps and would reach the controlled object's velocity.
   if (std::isnan(value))
      value = 0.0f;
   Move move = object->getMove();
   if (field == MoveField::X || field == MoveField::Y || field == MoveField::Z)
      *moveValue(move, field) = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
   else
      *moveValue(move, field) = moveAngle(value);
   object->setMove(move);
}

ConsoleMethod(AIConnection, getMove, F32, 3, 3, "(string field)Get the given field of a move.")
{
   Move move = object->getMove();
   F32* value = moveValue(move, moveField(argv[2]));
   return value ? *value : 0.0f;
}

ConsoleMethod(AIConnection, setFreeLook, void, 3, 3, "(bool isFreeLook)Enable/disable freelook on the current move.")
{
   Move move = object->getMove();
   move.freeLook = Str::toBool(argv[2]);
   object->setMove(move);
}

ConsoleMethod(AIConnection, getFreeLook, bool, 2, 2, "getFreeLook()Is freelook on for the current move?")
{
   return object->getMove().freeLook;
}

ConsoleMethod(AIConnection, setTrigger, void, 4, 4, "(int trigger, bool set)Set a trigger.")
{
   const S32 index = Str::toInt(argv[2]);
   // Keeps the write inside the trigger array; an index out of range changes nothing.
   if (index < 0 || index >= Move::MaxTriggerKeys)
      return;
   Move move = object->getMove();
   move.trigger[index] = Str::toBool(argv[3]);
   object->setMove(move);
}

ConsoleMethod(AIConnection, getTrigger, bool, 3, 3, "(int trigger)Is the given trigger set?")
{
   const S32 index = Str::toInt(argv[2]);
   // The range tests come first, so a bad index gives false without touching the array.
   return index >= 0 && index < Move::MaxTriggerKeys && object->getMove().trigger[index];
}

ConsoleMethod(AIConnection, getAddress, const char*, 2, 2, "()The address of a bot's connection: always \"ai:local\".")
{
   return "ai:local";
}

ConsoleFunction(aiConnect, S32, 2, 20,
                "(...)Make a new AIConnection, and pass arguments to the onConnect script callback.")
{
   AIConnection* connection = new AIConnection;
   // An object that failed to register is still owned here, so it is deleted, and the script gets
   // 0 instead of an id.
   if (!connection->registerObject())
   {
      delete connection;
      return 0;
   }
   Sim::getClientGroup()->addObject(connection);
   // onConnect(connection, the arguments given here).
   std::vector<const char*> args;
   args.push_back("onConnect");
   // Holds the object's place, as in the methods above, where the script's own arguments begin at
   // argv[2].
   args.push_back("");
   // Skips argv[0], the function's name: aiConnect("a", "b") builds "onConnect", "", "a", "b", a
   // count of 4.
   for (S32 i = 1; i < argc; i++)
      args.push_back(argv[i]);
   Con::execute(connection, S32(args.size()), args.data());
   return connection->getId();
}
