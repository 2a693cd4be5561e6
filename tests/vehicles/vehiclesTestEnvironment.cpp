// The vehicle tests' environment: the object system and the net strings, as the program starts them.
#include <gtest/gtest.h>

#include "sim/netStringTable.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   class VehiclesEnvironment : public ObjectSystemEnvironment
   {
   public:
      VehiclesEnvironment() : ObjectSystemEnvironment(true) {}
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         NetStringTable::create();
      }
      void TearDown() override
      {
         NetStringTable::destroy();
         ObjectSystemEnvironment::TearDown();
      }
   };
   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new VehiclesEnvironment);
}
