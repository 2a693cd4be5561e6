// Fuzz target of the ".path" reader.
//
// Input: a path graph file, read for what it holds however short. A refused file (a count whose table
// would exhaust memory) leaves the graph as it was; an accepted one answers every
// next-hop query (with its table's entry as read), and writes itself out and reads back the same bytes
// (its node texts as written, without what followed their four numbers or the table).
#include <algorithm>
#include <vector>

#include "ai/aiPathNodeGraph.h"
#include "core/memStream.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 8 * 1024 * 1024)
      return 0;
   AIPathNodeGraph graph;
   MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
   if (!graph.read(in))
   {
      if (graph.nodeCount() != 0 || graph.isCompiled())
         FuzzSupport::fail("a refused file changed the graph");
      return 0;
   }
   const S32 count = graph.nodeCount();
   // Any entry may stand in the table; each query stays inside it (the sanitizer watches).
   U32 hops = 0;
   for (S32 from = 0; from < count; from++)
      for (S32 to = 0; to < count; to++)
         hops += U32(graph.getNextNodeIndex(from, to));
   (void)hops;

   // Each node is written as at most 256 bytes, whatever text it was read from; a stream written to
   // its last byte reports its end, so some room is left over.
   std::vector<U8> first(4 + size_t(count) * 256 + size_t(count) * count * 4 + 64);
   MemStream out(U32(first.size()), first.data());
   if (!graph.write(out))
      FuzzSupport::fail("an accepted graph could not be written");
   const U32 written = out.getPosition();

   AIPathNodeGraph again;
   MemStream reread(written, first.data(), true, false);
   if (!again.read(reread))
      FuzzSupport::fail("a written graph was refused");
   std::vector<U8> second(first.size());
   MemStream out2(U32(second.size()), second.data());
   again.write(out2);
   if (out2.getPosition() != written || !std::equal(first.begin(), first.begin() + written, second.begin()))
      FuzzSupport::fail("a written graph did not read back the same");
   return 0;
}
