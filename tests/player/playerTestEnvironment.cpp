// The player tests' environment: the object system with the console, as the program starts it.
#include <gtest/gtest.h>

#include "player/player.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   class PlayerEnvironment : public ObjectSystemEnvironment
   {
   public:
      PlayerEnvironment() : ObjectSystemEnvironment(true) {}
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         Player::consoleInit();
      }
   };
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);
}
