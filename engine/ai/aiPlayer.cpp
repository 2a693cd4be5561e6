// The player bot and the guard: their shared tick and their script methods.
#include "ai/aiPlayer.h"

#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "math/box3F.h"
#include "math/matrixF.h"
#include "platform/platformString.h"
#include "sim/collision.h"
#include "sim/container.h"

// Turns the goals scripts give a bot into one move per call and tells scripts what happened on the
// way. Both getAIMove methods pass their own goals and target reference to AIBotDrive::getAIMove,
// which lets the AIBot fill in the move from the eye position, runs the datablock callbacks, casts
// the sight ray and copies the image triggers. The script methods change or read only those goals
// and that reference, so a change shows in the next move. The sight flag lives in the goals while
// the target reference lives in the player, so whoever changes the target has to clear the flag
// too.
IMPLEMENT_CO_NETOBJECT_V1(AIPlayer);
IMPLEMENT_CO_NETOBJECT_V1(AIGuard);

namespace
{
   /// What blocks a bot's view of its target.
   constexpr U32 SightMask = StaticObjectType | TerrainObjectType | InteriorObjectType | StaticShapeObjectType;

   // A bot without a datablock reports nothing. The handler runs before this returns, so goals,
   // target and other objects may differ afterwards; code that follows a callback has to read them
   // again.
   void callback(Player* bot, const char* name)
   {
      if (bot->getDataBlock())
         Con::executef(bot->getDataBlock(), name, Con::getIntArg(S32(bot->getId())));
   }
}

void AIBotDrive::getAIMove(Player* bot, AIBot& goals, const SimObjectPtr<GameBase>& aimObject, const Point3F& offset,
                           Move* move)
{
   // The eye is both the point the goals are computed from and the start of the sight ray below.
   MatrixF eye;
   bot->getEyeTransform(&eye);
   const Point3F location = eye.getPosition();
   Point3F target;
   // Without an aimed object the point stays unset, and computeMove gets a null pointer in its
   // place.
   if (aimObject.get())
      target = aimObject->getPosition() + offset;
   // The z angle comes from the body and the x angle from the head, since the player keeps the two
   // rotations apart. The move is finished here, before the callbacks, so new goals set by a
   // handler act on the next call and not on this one.
   const AIBot::Outcome outcome = goals.computeMove(location, bot->getRotation().z, bot->getHeadRotation().x,
                                                    aimObject.get() ? &target : nullptr, move);
   if (outcome.reached)
      callback(bot, "onReachDestination");
   if (outcome.stuck)
   {
      // The script is told before the goals are stopped, so its handler runs while the bot still
      // has them.
      callback(bot, "onMoveStuck");
      goals.stop();
   }

   // A callback may have deleted the target, which clears the reference.
   if (GameBase* aimed = aimObject.get(); aimed && bot->getContainer())
   {
      // The ray goes to the centre of the target's box. The aim offset moves only the point the
      // bot faces, never the sight test.
      const Point3F centre = aimed->getWorldBox().getCenter();
      // The target's own shape does not hide it.
      const bool solid = aimed->getTypeMask() & SightMask;
      // Only a target whose type is in SightMask could stop the ray, so the others keep their
      // collision untouched.
      if (solid)
         aimed->disableCollision();
      RayInfo hit;
      const bool blocked = bot->getContainer()->castRay(location, centre, SightMask, &hit);
      // Collision comes back before the callbacks below, so script code never runs with the
      // target's collision switched off here.
      if (solid)
         aimed->enableCollision();
      // Only changes are reported. A target seen on three calls in a row gives one
      // onTargetEnterLOS, on the first; when the ray is then blocked, one onTargetExitLOS follows.
      if (!blocked && !goals.targetInLOS)
      {
         // The flag is set before the callback. A handler that picks a new target clears the flag,
         // and writing it afterwards would undo that.
         goals.targetInLOS = true;
         callback(bot, "onTargetEnterLOS");
      }
      else if (blocked && goals.targetInLOS)
      {
         goals.targetInLOS = false;
         callback(bot, "onTargetExitLOS");
      }
   }

   // Image slots 0 to 3 drive the triggers of the same number, so a bot fires by having the
   // trigger state of its image set.
   for (U32 i = 0; i < 4; i++)
      move->trigger[i] = bot->getImageTriggerState(i);
   // No goal uses these two triggers, so they are written as released rather than left as the
   // caller's move had them.
   move->trigger[4] = move->trigger[5] = false;
}

//--- AIPlayer ------------------------------------------------------------------------------------------

AIPlayer::AIPlayer()
{
   // Adds one bit to the mask the Player constructor built, so searches by type can pick out these
   // bots and still find them as players. The guard has no such constructor and keeps the plain
   // mask.
   mTypeMask |= AIObjectType;
}

bool AIPlayer::getAIMove(Move* move)
{
   // The offset is kept in the goals, so clearing or replacing the target can drop it along with
   // the rest of the aim.
   AIBotDrive::getAIMove(this, mBot, mAimObject, mBot.aimOffset, move);
   return true;
}

// A null object clears the target and drops the offset with it, so an old offset cannot shift a
// later aim.
void AIPlayer::setAimObject(GameBase* object, const Point3F& offset)
{
   mAimObject = object;
   // Sight tracking starts over. If the old target was in view and the flag stayed set, a new
   // target in view would never raise onTargetEnterLOS.
   mBot.targetInLOS = false;
   mBot.aimOffset = object ? offset : Point3F(0.0f, 0.0f, 0.0f);
}

// The reference is held here and the rest of the aim in the goals, so both are cleared. With the
// reference left, the next move would still be computed towards that object.
void AIPlayer::clearAim()
{
   mAimObject = nullptr;
   mBot.clearAim();
}

//--- AIGuard -------------------------------------------------------------------------------------------

bool AIGuard::getAIMove(Move* move)
{
   // The guard has no offset, so it faces the target's position itself.
   AIBotDrive::getAIMove(this, mBot, mAimObject, Point3F(0.0f, 0.0f, 0.0f), move);
   return true;
}

void AIGuard::setAimObject(GameBase* object)
{
   mAimObject = object;
   // Cleared for the same reason as in the player bot: the flag describes the previous target.
   mBot.targetInLOS = false;
}

void AIGuard::clearAim()
{
   mAimObject = nullptr;
   mBot.clearAim();
}

//--- script methods ------------------------------------------------------------------------------------

namespace
{
   /// Missing numbers read 0. Str::scan: the library's values, read without it for plain numbers.
   Point3F botPoint(const char* text)
   {
      // Zeroed before the scan, which leaves unread coordinates alone: "5 7" gives (5, 7, 0).
      Point3F p(0.0f, 0.0f, 0.0f);
      Str::scan(text, "%g %g %g", &p.x, &p.y, &p.z);
      return p;
   }

   // The text is written to a console return buffer because it has to outlive this function.
   const char* botPointText(const char* format, const Point3F& p)
   {
      char* buffer = Con::getReturnBuffer(128);
      Str::format(buffer, 128, format, p.x, p.y, p.z);
      return buffer;
   }

   // A name that leads to no GameBase gives null, which the setAimObject methods take as having no
   // target.
   GameBase* findGameBase(const char* name)
   {
      return dynamic_cast<GameBase*>(Sim::findObject(name));
   }

   // The player bot prints up to six significant digits without trailing zeros, so 1.5 reads
   // "1.5"; with the guard's format below it reads "1.500000".
   constexpr const char* ShortPoint = "%g %g %g";
   constexpr const char* LongPoint = "%f %f %f";
}

// The methods both bots share, with the point format of each.
#define KAVREL_AI_BOT_METHODS(Class, pointFormat)                                                                      \
   ConsoleMethod(Class, stop, void, 2, 2, "()Stop moving.")                                                            \
   {                                                                                                                   \
      object->getBot().stop();                                                                                         \
   }                                                                                                                   \
   ConsoleMethod(Class, clearAim, void, 2, 2, "()Stop aiming at anything.")                                            \
   {                                                                                                                   \
      object->clearAim();                                                                                              \
   }                                                                                                                   \
   ConsoleMethod(Class, setMoveSpeed, void, 3, 3, "( float speed )Sets the move speed for an AI object.")              \
   {                                                                                                                   \
      object->getBot().setMoveSpeed(F32(Str::toFloat(argv[2])));                                                       \
   }                                                                                                                   \
   ConsoleMethod(Class, setMoveDestination, void, 3, 4,                                                                \
                 "(Point3F goal, bool slowDown=true)Tells the AI to move to the location provided.")                   \
   {                                                                                                                   \
      const Point3F goal = botPoint(argv[2]);                                                                          \
      /* A NaN on x or y, or infinities on both, make the walk's direction |dx / dy| a NaN. */                         \
      if (std::isnan(goal.x) || std::isnan(goal.y) || (std::isinf(goal.x) && std::isinf(goal.y)))                      \
      {                                                                                                                \
         Con::errorf(#Class "::setMoveDestination: goal %s gives no direction", argv[2]);                              \
         return;                                                                                                       \
      }                                                                                                                \
      object->getBot().setMoveDestination(goal, argc > 3 ? Str::toBool(argv[3]) : true);                               \
   }                                                                                                                   \
   ConsoleMethod(Class, getMoveDestination, const char*, 2, 2, "()Returns the point the AI is set to move to.")        \
   {                                                                                                                   \
      return botPointText(pointFormat, object->getBot().moveDestination);                                              \
   }                                                                                                                   \
   ConsoleMethod(Class, setAimLocation, void, 3, 3, "( Point3F target )Tells the AI to aim at the location provided.") \
   {                                                                                                                   \
      object->clearAim();                                                                                              \
      object->getBot().setAimLocation(botPoint(argv[2]));                                                              \
   }                                                                                                                   \
   ConsoleMethod(Class, getAimLocation, const char*, 2, 2, "()Returns the point the AI is aiming at.")                 \
   {                                                                                                                   \
      return botPointText(pointFormat, object->getBot().aimLocation);                                                  \
   }                                                                                                                   \
   ConsoleMethod(Class, getAimObject, S32, 2, 2, "()Gets the object the AI is targeting.")                             \
   {                                                                                                                   \
      GameBase* aim = object->getAimObject();                                                                          \
      return aim ? S32(aim->getId()) : -1;                                                                             \
   }

// Each expansion registers the same eight script methods for one class. The first script argument
// is argv[2], so the counts 2, 3 and 4 mean none, one and two arguments. setAimLocation clears the
// target first, because a target still held would go on being handed to computeMove. The goal
// check lets a single infinite coordinate through, since the ratio of the two distances is then
// still a number.
KAVREL_AI_BOT_METHODS(AIPlayer, ShortPoint)
KAVREL_AI_BOT_METHODS(AIGuard, LongPoint)
#undef KAVREL_AI_BOT_METHODS

ConsoleMethod(AIPlayer, setAimObject, void, 3, 4,
              "( GameBase obj, [Point3F offset] )Sets the bot's target object. Optionally set an offset from target "
              "location.")
{
   GameBase* target = findGameBase(argv[2]);
   // Leaving the offset out sets it to zero; an offset given in an earlier call does not carry
   // over.
   object->setAimObject(target, argc > 3 ? botPoint(argv[3]) : Point3F(0.0f, 0.0f, 0.0f));
}

ConsoleMethod(AIPlayer, setMoveTolerance, void, 3, 3, "( float tolerance )Sets the move tolerance for an AI object.")
{
   object->getBot().setMoveTolerance(F32(Str::toFloat(argv[2])));
}

ConsoleMethod(AIPlayer, getMoveTolerance, const char*, 2, 2, "()Returns the move tolerance for an AI object.")
{
   // 64 bytes hold the longest finite float in this format: a sign, 39 digits, the point and six
   // decimals make 47 characters.
   char* buffer = Con::getReturnBuffer(64);
   Str::format(buffer, 64, "%f", object->getBot().moveTolerance);
   return buffer;
}

ConsoleMethod(AIGuard, setAimObject, void, 3, 3, "( GameBase obj )Sets the bot's target object.")
{
   // A name that finds nothing suitable clears the guard's target.
   object->setAimObject(findGameBase(argv[2]));
}
