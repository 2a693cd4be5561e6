// The bots' path graph: compiling the next-hop table of a 256- or 1,024-node graph (a 16 x 16 or
// 32 x 32 grid of nodes linked both ways to their four neighbours, a few of them never entered)
// against the same table built by the plain search that sorts its whole open list at every step, and
// against the fair peer: a Dijkstra search from each goal over the same links. Each checks its work
// against the engine's table: the plain search byte for byte, the peer by which pairs have a way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ai/aiPathNodeGraph.h"
#include "benchSupport.h"

namespace
{
   /// The graph: a grid 8 units apart with some height, every tenth node costlier, two never entered.
   AIPathNodeGraph* makeGraph(S32 side)
   {
      auto at = [side](S32 x, S32 y) { return y * side + x; };
      static bool started = false;
      if (!started)
         Bench::startEngine(Bench::Objects);
      started = true;
      AIPathNodeGraph* graph = new AIPathNodeGraph;
      if (!graph->registerObject())
      {
         std::fprintf(stderr, "pathGraphBench: the graph did not register\n");
         std::exit(1);
      }
      for (S32 y = 0; y < side; y++)
         for (S32 x = 0; x < side; x++)
         {
            const F32 moveMod = at(x, y) == at(5, 5) || at(x, y) == at(9, 11) ? 1.0f : at(x, y) % 10 == 0 ? 0.5f : 0.0f;
            graph->addNode(Point3F(F32(x) * 8.0f, F32(y) * 8.0f, F32((x * 3 + y * 5) % 7)), moveMod);
         }
      for (S32 y = 0; y < side; y++)
         for (S32 x = 0; x < side; x++)
         {
            if (x + 1 < side)
               graph->connectNodes(at(x, y), at(x + 1, y), true);
            if (y + 1 < side)
               graph->connectNodes(at(x, y), at(x, y + 1), true);
         }
      return graph;
   }

   AIPathNodeGraph& graph(S32 side)
   {
      static std::map<S32, AIPathNodeGraph*> graphs;
      AIPathNodeGraph*& g = graphs[side];
      if (!g)
         g = makeGraph(side);
      return *g;
   }

   /// The engine's table of the graph, compiled once.
   const std::vector<S32>& engineTable(S32 side)
   {
      static std::map<S32, std::vector<S32>> tables;
      std::vector<S32>& table = tables[side];
      if (table.empty())
      {
         graph(side).compile();
         table = graph(side).getTable();
      }
      return table;
   }

   [[noreturn]] void fail(const char* what)
   {
      std::fprintf(stderr, "pathGraphBench: %s\n", what);
      std::exit(1);
   }

   /// The plain search: the open list sorted whole at every step, the goal taken when first reached.
   struct PlainNode
   {
      Point3F position;
      F32 moveMod = 0.0f;
      std::vector<S32> neighbours;
      F32 f = 0, g = 0, h = 0;
      S32 parent = -1;
      bool open = false, closed = false;
   };

   bool plainSearch(std::vector<PlainNode>& nodes, S32 start, S32 goal, std::vector<S32>& path)
   {
      for (PlainNode& n : nodes)
      {
         n.f = n.g = n.h = 0;
         n.parent = -1;
         n.open = n.closed = false;
      }
      path.clear();
      std::vector<S32> open;
      PlainNode& s = nodes[size_t(start)];
      s.h = (s.position - nodes[size_t(goal)].position).len();
      s.open = true;
      s.f = s.h + s.g;
      open.push_back(start);
      while (!open.empty())
      {
         std::stable_sort(open.begin(), open.end(),
                          [&](S32 a, S32 b) { return nodes[size_t(a)].f < nodes[size_t(b)].f; });
         const S32 r = open.front();
         open.erase(open.begin());
         PlainNode& rn = nodes[size_t(r)];
         rn.open = false;
         rn.closed = true;
         const std::vector<S32> neighbours = rn.neighbours;
         for (S32 p : neighbours)
         {
            PlainNode& pn = nodes[size_t(p)];
            if (pn.closed || pn.moveMod >= 1.0f)
               continue;
            const F32 step = (rn.position - pn.position).len();
            if (pn.open && pn.parent != r)
            {
               const F32 d = rn.g + step + pn.moveMod;
               if (pn.g > d)
               {
                  pn.g = d;
                  pn.parent = r;
                  pn.f = d + pn.h + pn.moveMod;
               }
            }
            else if (!pn.open)
            {
               pn.parent = r;
               pn.g = rn.g + step;
               pn.h = (pn.position - nodes[size_t(goal)].position).len();
               pn.open = true;
               pn.f = pn.h + pn.g + pn.moveMod;
               open.push_back(p);
            }
            if (p == goal)
            {
               for (S32 n = goal; n >= 0; n = nodes[size_t(n)].parent)
                  path.insert(path.begin(), n);
               return true;
            }
         }
      }
      return false;
   }

   /// Why one search a pair: the share of the nodes met inside a search's way (s to g) whose own
   /// hop toward g in the table leaves that way, so that a table filled from the ways of other pairs
   /// would differ. Counted on the smaller graphs only (it costs a compile).
   F64 otherSubpathHops(AIPathNodeGraph& g, const std::vector<S32>& table)
   {
      const size_t count = size_t(g.nodeCount());
      if (count > 256)
         return 0;
      std::vector<S32> path;
      U64 inside = 0, other = 0;
      for (size_t s = 0; s < count; s++)
         for (size_t goal = 0; goal < count; goal++)
            if (s != goal && g.findPath(S32(s), S32(goal), &path))
               for (size_t k = 1; k + 1 < path.size(); k++)
               {
                  inside++;
                  other += table[size_t(path[k]) * count + goal] != path[k + 1];
               }
      return inside ? F64(other) / F64(inside) : 0.0;
   }

   void BM_Compile(benchmark::State& state)
   {
      const S32 side = S32(state.range(0));
      AIPathNodeGraph& g = graph(side);
      const std::vector<S32>& first = engineTable(side);
      for (auto _ : state)
         g.compile();
      if (g.getTable() != first)
         fail("compile built another table");
      state.counters["nodes"] = F64(g.nodeCount());
      state.counters["otherSubpathHops"] = otherSubpathHops(g, first);
   }
   // 10 and 32 nodes a side: 100 and 1,024 nodes, ten times apart, for the growth. A compile
   // prints every path it finds, so a round takes longer than the default to hold three of them.
   BENCHMARK(BM_Compile)->Arg(10)->Arg(16)->Arg(32)->MinTime(1.2)->Unit(benchmark::kMillisecond);

   std::vector<PlainNode> plainNodes(const AIPathNodeGraph& g)
   {
      std::vector<PlainNode> nodes(size_t(g.nodeCount()));
      for (S32 i = 0; i < g.nodeCount(); i++)
      {
         const AIPathNode* n = g.getNode(i);
         nodes[size_t(i)].position = n->position;
         nodes[size_t(i)].moveMod = n->moveMod;
         for (const AIPathNode* m : n->neighbours)
            nodes[size_t(i)].neighbours.push_back(m->index);
      }
      return nodes;
   }

   void BM_SortEveryStep(benchmark::State& state)
   {
      const S32 side = S32(state.range(0));
      std::vector<PlainNode> nodes = plainNodes(graph(side));
      const size_t count = nodes.size();
      std::vector<S32> table(count * count), path;
      for (auto _ : state)
      {
         std::fill(table.begin(), table.end(), -1);
         for (size_t i = 0; i < count; i++)
            for (size_t j = 0; j < count; j++)
            {
               if (i == j || table[i * count + j] != -1)
                  continue;
               if (!plainSearch(nodes, S32(i), S32(j), path) || path.size() < 2)
                  continue;
               table[i * count + j] = path[1];
               // Every link of the grid runs both ways: every path fills its way back.
               if (table[j * count + i] == -1)
                  table[j * count + i] = path[path.size() - 2];
            }
         benchmark::DoNotOptimize(table.data());
      }
      if (table != engineTable(side))
         fail("the plain search built another table than compile");
      state.counters["nodes"] = F64(count);
   }
   BENCHMARK(BM_SortEveryStep)->Arg(16)->Unit(benchmark::kMillisecond);

   /// The fair peer: one Dijkstra search from each goal over the links run backwards, giving every
   /// node its next hop on a cheapest way there (each step's length plus the entered node's moveMod).
   /// A node never entered gets its own hop but leads no other node's way, as in the engine's table.
   void BM_DijkstraFromEachGoal(benchmark::State& state)
   {
      const S32 side = S32(state.range(0));
      const std::vector<PlainNode> nodes = plainNodes(graph(side));
      const size_t count = nodes.size();
      std::vector<std::vector<S32>> incoming(count);
      for (size_t i = 0; i < count; i++)
         for (S32 n : nodes[i].neighbours)
            incoming[size_t(n)].push_back(S32(i));
      std::vector<S32> table(count * count);
      std::vector<F32> cost(count);
      typedef std::pair<F32, S32> Entry;
      std::vector<Entry> heap;
      for (auto _ : state)
      {
         std::fill(table.begin(), table.end(), -1);
         for (size_t goal = 0; goal < count; goal++)
         {
            std::fill(cost.begin(), cost.end(), 3.0e38f);
            cost[goal] = 0;
            heap.assign(1, { 0.0f, S32(goal) });
            const bool blockedGoal = nodes[goal].moveMod >= 1.0f;
            while (!heap.empty())
            {
               std::pop_heap(heap.begin(), heap.end(), std::greater<Entry>());
               const Entry top = heap.back();
               heap.pop_back();
               const size_t v = size_t(top.second);
               if (top.first > cost[v] || (v != goal && nodes[v].moveMod >= 1.0f))
                  continue;
               const F32 enter = v == goal || nodes[v].moveMod < 0 ? 0.0f : nodes[v].moveMod;
               for (S32 u : incoming[v])
               {
                  const F32 c = cost[v] + (nodes[size_t(u)].position - nodes[v].position).len() + enter;
                  // Between two nodes never entered there is no way either way.
                  if (blockedGoal && nodes[size_t(u)].moveMod >= 1.0f)
                     continue;
                  if (size_t(u) != goal && c < cost[size_t(u)])
                  {
                     cost[size_t(u)] = c;
                     table[size_t(u) * count + goal] = S32(v);
                     heap.push_back({ c, u });
                     std::push_heap(heap.begin(), heap.end(), std::greater<Entry>());
                  }
               }
            }
         }
         benchmark::DoNotOptimize(table.data());
      }
      // Its hops differ from the engine's (a cheapest way, not the first way the search meets), but
      // the same pairs have a way.
      const std::vector<S32>& engine = engineTable(side);
      U64 differing = 0;
      for (size_t i = 0; i < table.size(); i++)
      {
         if ((table[i] < 0) != (engine[i] < 0))
         {
            std::fprintf(stderr, "pair %zu %zu: peer %d engine %d\n", i / count, i % count, table[i], engine[i]);
            fail("the peer found a way where compile found none, or none where it found one");
         }
         differing += table[i] != engine[i];
      }
      state.counters["nodes"] = F64(count);
      // The share of pairs whose next hop is another than the engine's: the tables are not the same.
      state.counters["otherHops"] = F64(differing) / F64(table.size());
   }
   BENCHMARK(BM_DijkstraFromEachGoal)->Arg(10)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
