// The lighting tests' environment: the object system with scripts, the scene graph's hooks and the
// light manager installed, as the program starts them.
#include <gtest/gtest.h>

#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"
#include "support/objectSystemEnvironment.h"

namespace lightingTestSupport
{
   class LightingEnvironment : public ObjectSystemEnvironment
   {
   public:
      LightingEnvironment() : ObjectSystemEnvironment(true) {}
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         NetStringTable::create();
         installSceneGraph();
         installLightManager();
      }
      void TearDown() override
      {
         removeLightManager();
         removeSceneGraph();
         NetStringTable::destroy();
         ObjectSystemEnvironment::TearDown();
      }
   };
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new LightingEnvironment);
}
