// The bots' path graph: compiling the next-hop table of a 256-node graph (a 16 x 16 grid of nodes
// linked both ways to their four neighbours, a few of them never entered) against the same table
// built by the plain search that sorts its whole open list at every step, in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ai/aiPathNodeGraph.h"
#include "benchSupport.h"

namespace
{
   constexpr S32 Side = 16;

   S32 at(S32 x, S32 y)
   {
      return y * Side + x;
   }

   /// The graph: a grid 8 units apart with some height, every tenth node costlier, two never entered.
   AIPathNodeGraph* makeGraph()
   {
      Bench::startEngine(Bench::Objects);
      AIPathNodeGraph* graph = new AIPathNodeGraph;
      if (!graph->registerObject())
      {
         std::fprintf(stderr, "pathGraphBench: the graph did not register\n");
         std::exit(1);
      }
      for (S32 y = 0; y < Side; y++)
         for (S32 x = 0; x < Side; x++)
         {
            const F32 moveMod = at(x, y) == at(5, 5) || at(x, y) == at(9, 11) ? 1.0f : at(x, y) % 10 == 0 ? 0.5f : 0.0f;
            graph->addNode(Point3F(F32(x) * 8.0f, F32(y) * 8.0f, F32((x * 3 + y * 5) % 7)), moveMod);
         }
      for (S32 y = 0; y < Side; y++)
         for (S32 x = 0; x < Side; x++)
         {
            if (x + 1 < Side)
               graph->connectNodes(at(x, y), at(x + 1, y), true);
            if (y + 1 < Side)
               graph->connectNodes(at(x, y), at(x, y + 1), true);
         }
      return graph;
   }

   AIPathNodeGraph& graph()
   {
      static AIPathNodeGraph* made = makeGraph();
      return *made;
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
         std::sort(open.begin(), open.end(), [&](S32 a, S32 b) { return nodes[size_t(a)].f < nodes[size_t(b)].f; });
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

   void BM_Compile(benchmark::State& state)
   {
      AIPathNodeGraph& g = graph();
      for (auto _ : state)
         g.compile();
      state.counters["nodes"] = F64(g.nodeCount());
   }
   BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

   void BM_SortEveryStep(benchmark::State& state)
   {
      AIPathNodeGraph& g = graph();
      std::vector<PlainNode> nodes(size_t(g.nodeCount()));
      for (S32 i = 0; i < g.nodeCount(); i++)
      {
         const AIPathNode* n = g.getNode(i);
         nodes[size_t(i)].position = n->position;
         nodes[size_t(i)].moveMod = n->moveMod;
         for (const AIPathNode* m : n->neighbours)
            nodes[size_t(i)].neighbours.push_back(m->index);
      }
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
               table[j * count + i] = path[path.size() - 2];
            }
         benchmark::DoNotOptimize(table.data());
      }
      state.counters["nodes"] = F64(count);
   }
   BENCHMARK(BM_SortEveryStep)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
