// Fuzz target of the path readers: the path event from a server, and the paths of a demo header.
//
// Input: one byte (bit 0: the receiving side is a server; bit 1: the rest is a demo path state),
// then path event bodies until the input ends or one fails. Whatever arrives, the client keeps only
// paths whose knots are whole and evaluate (a path of no knots is whole; users check the count).
#include <vector>

#include "netEventFuzz.h"
#include "sim/pathManager.h"

namespace
{
   void checkPaths(size_t size)
   {
      // Every path takes bytes of the input: no more paths than those bytes carry.
      if (gClientPathManager->getPathCount() > size)
         FuzzSupport::fail("more paths than the input carried");
      for (U32 id = 0; id < gClientPathManager->getPathCount(); id++)
      {
         const PathManager::PathEntry& path = gClientPathManager->getPath(S32(id));
         const U32 n = path.positions.size();
         if (n > PathManager::MaxKnots || path.msToNext.size() != n)
            FuzzSupport::fail("a path with broken knots");
         if (n == 0)
            continue;
         Point3F position;
         QuaternionF rotation;
         for (F64 t : { 0.0, 1.0, F64(path.totalTime) / 2, F64(path.totalTime) + 1 })
            gClientPathManager->getPathPosition(S32(id), t, position, rotation);
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (!gClientPathManager)
      PathManager::init();
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   if (data[0] & 2)
      gClientPathManager->readState(&stream);
   else
   {
      NetFuzzConnection* conn = NetEventFuzz::makeConnection(!(data[0] & 1));
      for (U32 items = 0; items < 64 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
         if (!NetEventFuzz::readAndProcess(conn, "PathManagerEvent", &stream))
            break;
      NetEventFuzz::finish(conn);
   }
   checkPaths(size);
   gClientPathManager->clearPaths();
   return 0;
}
