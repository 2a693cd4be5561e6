// The sky tests' environment: the program's start-up order of the object system, the net strings,
// the scene graph and the sky.
#include "skyTestSupport.h"

#include "sim/netStringTable.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   class SkyEnvironment : public ObjectSystemEnvironment
   {
   public:
      SkyEnvironment() : ObjectSystemEnvironment(true) {}
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         NetStringTable::create();
         installSceneGraph();
         Sky::install();
      }
      void TearDown() override
      {
         Sky::remove();
         removeSceneGraph();
         NetStringTable::destroy();
         ObjectSystemEnvironment::TearDown();
      }
   };
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new SkyEnvironment);
}
