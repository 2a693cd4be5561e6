// The water tests' environment: the program's start-up order of the object system, the net
// strings and the scene graph.
#include "waterTestSupport.h"

#include "sim/netStringTable.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   class WaterEnvironment : public ObjectSystemEnvironment
   {
   public:
      WaterEnvironment() : ObjectSystemEnvironment(true) {}
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         NetStringTable::create();
         installSceneGraph();
      }
      void TearDown() override
      {
         removeSceneGraph();
         NetStringTable::destroy();
         ObjectSystemEnvironment::TearDown();
      }
   };
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new WaterEnvironment);
}
