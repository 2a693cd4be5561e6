// The self-driving players: the player bot, with an aim offset and a settable tolerance, and its leaner sibling the guard.
#pragma once

#include "ai/aiBot.h"
#include "player/player.h"

/// A player that drives itself on the server: scripts give it a destination, a speed and tolerance,
/// and something to aim at; each tick without a client move it answers getAIMove from those goals,
/// and it reports arrival, being stuck and its target's coming into and out of sight on its datablock.
class AIPlayer : public Player
{
   typedef Player Parent;

public:
   AIPlayer();
   DECLARE_CONOBJECT(AIPlayer);

   bool getAIMove(Move* move) override;

   AIBot& getBot() { return mBot; }
   GameBase* getAimObject() const { return mAimObject.get(); }
   /// The object to face and track, with `offset` added to its position; null clears it.
   void setAimObject(GameBase* object, const Point3F& offset);
   void clearAim();

private:
   AIBot mBot;
   SimObjectPtr<GameBase> mAimObject; ///< cleared when the object is deleted
};

/// The player bot without an aim offset or script access to its tolerance, whose points read and
/// print with six decimals. Its type mask is a plain player's.
class AIGuard : public Player
{
   typedef Player Parent;

public:
   AIGuard() = default;
   DECLARE_CONOBJECT(AIGuard);

   bool getAIMove(Move* move) override;

   AIBot& getBot() { return mBot; }
   GameBase* getAimObject() const { return mAimObject.get(); }
   void setAimObject(GameBase* object);
   void clearAim();

private:
   AIBot mBot;
   SimObjectPtr<GameBase> mAimObject;
};

namespace AIBotDrive
{
   /// The bots' getAIMove: the goals' move for `bot`, the datablock callbacks, the line of sight to
   /// `aimObject` (none without one) and the image triggers. `offset` is added to the aimed point.
   void getAIMove(Player* bot, AIBot& goals, const SimObjectPtr<GameBase>& aimObject, const Point3F& offset,
                  Move* move);
}
