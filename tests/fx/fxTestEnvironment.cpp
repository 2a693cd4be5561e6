// The effects tests' environment: the program's start-up order of the object system, the net
// strings, the scene graph and the sky.
#include <gtest/gtest.h>

#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"
#include "sky/sky.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   class FxEnvironment : public ObjectSystemEnvironment
   {
   public:
      FxEnvironment() : ObjectSystemEnvironment(true) {}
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
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new FxEnvironment);
}
