// Fuzz target of the water block's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the block's fluid keeps its area
// inside the terrain block and on whole blocks, its turn is never endless (its place is taken as sent),
// it answers point queries, and builds a frame's mesh.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"
#include "water/waterBlock.h"

namespace
{
   class GhostWaterBlock : public WaterBlock
   {
   public:
      GhostWaterBlock() { mNetFlags |= IsGhost; }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      installed = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   GhostWaterBlock water;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 4 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      water.unpackUpdate(nullptr, &stream);
      const Fluid& fluid = water.getFluid();
      if (fluid.getBlocksX() < 1 || fluid.getBlocksX() > 32 || fluid.getBlocksY() < 1 || fluid.getBlocksY() > 32)
         FuzzSupport::fail("an area of more blocks than the tree holds");
      if (fluid.getSquareX() < 0 || fluid.getSquareX() > 2048 || fluid.getSquareY() < 0 || fluid.getSquareY() > 2048)
         FuzzSupport::fail("an area outside the terrain");
      if (FuzzSupport::endlessTurn(water.getTransform()))
         FuzzSupport::fail("an endless turn");
      if (NetConnection::getLastError()[0])
         break;
   }
   NetConnection::clearLastError();
   water.isPointSubmerged(Point3F(1, 2, 3));
   water.getFluid().setEyePosition(Point3F(100, 100, 500));
   water.getFluid().buildMesh();
   water.getFluid().computeSpecular();
   return 0;
}
