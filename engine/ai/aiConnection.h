// A client connection without a network peer, for bots: its control object runs one stored move every tick.
#pragma once

#include "game/gameConnection.h"

/// A bot's client. Scripts give it a control object and steer that object by editing the stored move,
/// which the server's ticks run again and again until it is changed.
class AIConnection : public GameConnection
{
   typedef GameConnection Parent;

public:
   AIConnection();
   DECLARE_CONOBJECT(AIConnection);

   /// Only scripts on this host make bots: a connect request naming this class is refused.
   bool canRemoteCreate() override { return false; }

   void getMoveList(Move** moves, U32* count) override;
   void clearMoves(U32 count) override;
   bool areMovesPending() override { return true; }

   void setMove(const Move& move) { mMove = move; }
   const Move& getMove() const { return mMove; }

private:
   Move mMove; ///< the move run every tick; only its floats, free-look and triggers are set here
};
