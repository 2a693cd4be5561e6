// The console, the object system and the script engine, started once for every AI test, with the
// player's console variables as the program registers them.
#include "player/player.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   class AIEnvironment : public ObjectSystemEnvironment
   {
   public:
      AIEnvironment() : ObjectSystemEnvironment(true) {}
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         Player::consoleInit();
      }
   };
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AIEnvironment);
}
