// Fuzz target of the moving part's ghost update.
//
// Input: ghost updates as a server sends them, read into one ghost until the input ends. The
// client knows path 0 (1000 ms over two knots). Whatever arrives, the path index is -1 or below
// the path limit, the interior index is not negative, and the time and target the ghost keeps lie
// on its path.
#include <cmath>
#include <vector>

#include "game/pathedInterior.h"
#include "netEventFuzz.h"
#include "sim/pathManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (!gClientPathManager)
   {
      PathManager::init();
      PathManager::PathEntry* path = new PathManager::PathEntry;
      path->positions.push_back(Point3F(0, 0, 0));
      path->positions.push_back(Point3F(10, 0, 0));
      path->msToNext.push_back(500);
      path->msToNext.push_back(500);
      path->totalTime = 1000;
      gClientPathManager->setPath(0, path);
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   PathedInterior ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   std::vector<U8> body(data, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; updates++)
   {
      NetConnection::clearLastError();
      ghost.unpackUpdate(nullptr, &stream);
      if (ghost.getPathIndex() < -1)
         FuzzSupport::fail("a path index below none");
      if (ghost.getInteriorIndex() < 0)
         FuzzSupport::fail("a negative interior index");
      if (ghost.getCurrentTime() < 0 || ghost.getCurrentTime() > 1000)
         FuzzSupport::fail("a time off the path");
      if (ghost.getTargetTime() < PathedInterior::BackwardForever || ghost.getTargetTime() > 1000)
         FuzzSupport::fail("a target off the path");
      if (NetConnection::getLastError()[0])
         break;
   }
   NetConnection::clearLastError();
   return 0;
}
