// The path graph: its next-hop tables against the edge cases and against the search as written, step
// by step, on random graphs, its script methods' refusals, and the .path file written, read back and refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ai/aiPathNodeGraph.h"
#include "console/core/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

namespace
{
   class AIPathNodeGraphTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         Con::evaluate("deleteVariables(\"$T::*\"); $T::g = new AIPathNodeGraph();", false, "test/graph.cs");
         graph = dynamic_cast<AIPathNodeGraph*>(Sim::findObject(Con::getVariable("$T::g")));
         ASSERT_NE(graph, nullptr);
      }
      void TearDown() override { Sim::shutdown(); }

      std::string eval(const std::string& text)
      {
         return Con::evaluate(("return " + text + ";").c_str(), false, "test/step.cs");
      }
      S32 next(S32 from, S32 to) { return graph->getNextNodeIndex(from, to); }

      AIPathNodeGraph* graph = nullptr;
   };

   /// The search as written, step by step: the whole open list sorted by estimate at every step (a
   /// stable sort: equal estimates keep their order in the list), the goal taken when first reached.
   bool writtenSearch(const AIPathNodeGraph& graph, S32 start, S32 goal, std::vector<S32>* path)
   {
      struct State
      {
         F32 f = 0, g = 0, h = 0;
         S32 parent = -1;
         bool open = false, closed = false;
      };
      std::vector<State> state(graph.nodeCount());
      auto dist = [&](S32 a, S32 b) { return (graph.getNode(a)->position - graph.getNode(b)->position).len(); };
      std::vector<S32> open = { start };
      state[start].h = dist(start, goal);
      state[start].open = true;
      state[start].f = state[start].h + state[start].g;
      while (!open.empty())
      {
         std::stable_sort(open.begin(), open.end(), [&](S32 a, S32 b) { return state[a].f < state[b].f; });
         const S32 r = open.front();
         open.erase(open.begin());
         state[r].open = false;
         state[r].closed = true;
         for (const AIPathNode* neighbour : graph.getNode(r)->neighbours)
         {
            const S32 p = neighbour->index;
            const F32 moveMod = neighbour->moveMod;
            if (state[p].closed || moveMod >= 1.0f)
               continue;
            if (state[p].open && state[p].parent != r)
            {
               const F32 d = state[r].g + dist(r, p) + moveMod;
               if (state[p].g > d)
               {
                  state[p].g = d;
                  state[p].parent = r;
                  state[p].f = d + state[p].h + moveMod;
               }
            }
            else if (!state[p].open && !state[p].closed)
            {
               state[p].parent = r;
               state[p].g = state[r].g + dist(r, p);
               state[p].h = dist(p, goal);
               state[p].open = true;
               state[p].f = state[p].h + state[p].g + moveMod;
               open.push_back(p);
            }
            if (p == goal)
            {
               path->clear();
               for (S32 n = goal; n >= 0; n = state[n].parent)
                  path->insert(path->begin(), n);
               return true;
            }
         }
      }
      return false;
   }

   /// The table as written: every pair still -1 searched in row-major order, each path filling its
   /// reverse entry too (over any found before), but only across links that run both ways.
   std::vector<S32> writtenTable(const AIPathNodeGraph& graph)
   {
      const size_t count = size_t(graph.nodeCount());
      std::vector<S32> table(count * count, -1);
      auto linked = [&](S32 a, S32 b)
      {
         const std::vector<AIPathNode*>& n = graph.getNode(a)->neighbours;
         return std::find(n.begin(), n.end(), graph.getNode(b)) != n.end();
      };
      std::vector<S32> path;
      for (size_t i = 0; i < count; i++)
         for (size_t j = 0; j < count; j++)
         {
            if (i == j || table[i * count + j] != -1 || !writtenSearch(graph, S32(i), S32(j), &path))
               continue;
            table[i * count + j] = path[1];
            bool back = true;
            for (size_t k = 0; k + 1 < path.size(); k++)
               back = back && linked(path[k + 1], path[k]);
            if (back)
               table[j * count + i] = path[path.size() - 2];
         }
      return table;
   }

   /// A random graph whose nodes sit on a coarse grid (equal estimates are common) with a few move
   /// modifiers, one of them closing its node, and links of which some run one way.
   void randomGraph(AIPathNodeGraph& graph, std::mt19937& random, S32 count, S32 links, F32 oneWayShare)
   {
      graph.clear();
      const F32 mods[] = { 0.0f, 0.0f, 0.0f, 0.25f, 0.5f, 0.9f, -0.25f, 1.0f };
      std::uniform_int_distribution<S32> cell(-6, 6), mod(0, 7);
      std::uniform_real_distribution<F32> unit(0.0f, 1.0f);
      for (S32 i = 0; i < count; i++)
         graph.addNode(Point3F(F32(cell(random) * 4), F32(cell(random) * 4), F32(cell(random) % 2)), mods[mod(random)]);
      for (S32 i = 0; i < links; i++)
      {
         const S32 a = S32(random() % U32(count)), b = S32(random() % U32(count));
         if (a != b)
            graph.connectNodes(a, b, unit(random) >= oneWayShare);
      }
   }

   std::string fileBytes(const AIPathNodeGraph& graph)
   {
      std::vector<U8> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(graph.write(out));
      return std::string(reinterpret_cast<const char*>(buffer.data()), out.getPosition());
   }
}

TEST_F(AIPathNodeGraphTest, TablesOfTheSmallCases)
{
   // Two nodes linked both ways.
   EXPECT_EQ(eval("$T::g.addNode(\"0 0 0\", 0)"), "0");
   EXPECT_EQ(eval("$T::g.addNode(\"10 0 0\", 0)"), "1");
   eval("$T::g.connectNodes(0, 1)");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, 1)"), "-1") << "before compiling";
   EXPECT_EQ(eval("$T::g.compile()"), "1");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, 1)"), "1");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(1, 0)"), "0");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, 0)"), "-1");

   // A one-way link: the way back is not the way there (taken from the way there, (1, 0) would send a
   // bot at 1 over a link that only runs from 0).
   graph->clear();
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(1, 0, 0), 0);
   graph->connectNodes(0, 1, false);
   graph->compile();
   EXPECT_EQ(next(0, 1), 1);
   EXPECT_EQ(next(1, 0), -1);

   // A later search's way back replaces an entry already found: 1-2-3-0 and 2-3-0 run backwards
   // send 0 to 1 and to 2 by 3, though 0 -> 1 is a link of its own.
   graph->clear();
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(1, 0, 0), 0);
   graph->addNode(Point3F(2, 0, 0), 0);
   graph->addNode(Point3F(1, 5, 0), 0);
   graph->connectNodes(0, 1, false);
   graph->connectNodes(1, 2, true);
   graph->connectNodes(0, 3, true);
   graph->connectNodes(3, 2, true);
   graph->compile();
   EXPECT_EQ(graph->getTable(), std::vector<S32>({ -1, 3, 3, 3, 2, -1, 2, 2, 3, 1, -1, 3, 0, 2, 2, -1 }));

   // A node of moveMod 1 is never a step: the node behind it stays out of reach.
   graph->clear();
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(1, 0, 0), 1.0f);
   graph->addNode(Point3F(2, 0, 0), 0);
   graph->connectNodes(0, 1, true);
   graph->connectNodes(1, 2, true);
   graph->compile();
   EXPECT_EQ(next(0, 2), -1);
   EXPECT_EQ(next(2, 0), -1);
   // It is reached itself only from the searches that start at it, across two-way links.
   EXPECT_EQ(next(0, 1), 1);
   EXPECT_EQ(next(1, 0), 0);

   graph->clear();
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(1, 0, 0), 1.0f);
   graph->connectNodes(0, 1, false);
   graph->compile();
   EXPECT_EQ(next(0, 1), -1);

   // A negative moveMod lowers the node's estimate: it is searched first, even off the straight way.
   graph->clear();
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(5, 0, 0), 0.0f);
   graph->addNode(Point3F(5, 0.5f, 0), -50.0f);
   graph->addNode(Point3F(10, 0, 0), 0);
   graph->connectNodes(0, 1, true);
   graph->connectNodes(1, 3, true);
   graph->connectNodes(0, 2, true);
   graph->connectNodes(2, 3, true);
   graph->compile();
   EXPECT_EQ(next(0, 3), 2);

   // A node's moveMod enters its estimate when it is opened, but not the cost of the nodes opened
   // from it: 0-1-2-4 costs 20 + 0.5 + 0.5 = 21 and 0-3-4 costs 20.88, yet 1 (estimate 20.5) and then
   // 2 (20.5) are searched before 3 (20.88), and the goal is taken when 2 first reaches it.
   graph->clear();
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(5, 0, 0), 0.5f);
   graph->addNode(Point3F(10, 0, 0), 0.5f);
   graph->addNode(Point3F(10, 3, 0), 0);
   graph->addNode(Point3F(20, 0, 0), 0);
   graph->connectNodes(0, 1, true);
   graph->connectNodes(1, 2, true);
   graph->connectNodes(2, 4, true);
   graph->connectNodes(0, 3, true);
   graph->connectNodes(3, 4, true);
   graph->compile();
   EXPECT_EQ(next(0, 4), 1);
   EXPECT_EQ(next(4, 0), 2); // the same path run backwards
   EXPECT_EQ(next(0, 2), 1);
   EXPECT_EQ(next(0, 3), 3);
   EXPECT_EQ(next(3, 0), 0);
}

TEST_F(AIPathNodeGraphTest, CompileBuildsTheTableOfTheSearchAsWritten)
{
   std::mt19937 random(67);
   U32 filled = 0;
   for (int round = 0; round < 300; round++)
   {
      const S32 count = 2 + round % 40;
      randomGraph(*graph, random, count, count * (1 + round % 4), round % 3 == 0 ? 0.0f : 0.3f);
      graph->compile();
      const std::vector<S32> expected = writtenTable(*graph);
      ASSERT_EQ(graph->getTable(), expected) << "round " << round;
      filled += U32(std::count_if(expected.begin(), expected.end(), [](S32 e) { return e >= 0; }));
   }
   EXPECT_GT(filled, 20000u); // the graphs hold paths, not just empty tables
}

TEST_F(AIPathNodeGraphTest, NearestNodeMeasuresInFloatsAndTiesKeepTheLowerIndex)
{
   // In floats 1 + 0.0001² is 1: both nodes lie 1 from the origin, so the first stays the nearest.
   eval("$T::g.addNode(\"1 0.0001 0\", 0)");
   eval("$T::g.addNode(\"1 0 0\", 0)");
   EXPECT_EQ(eval("$T::g.getClosestNodeIndex(\"0 0 0\")"), "0");
   EXPECT_EQ(eval("$T::g.getClosestNode(\"0 0 0\")"), "1.000000 0.000100 0.000000");
}

TEST_F(AIPathNodeGraphTest, ScriptMethodsAnswerAndRefuse)
{
   eval("$T::g.addNode(\"0 0 0\", 0)");
   eval("$T::g.addNode(\"2 0 0\", 0.25)");
   eval("$T::g.addNode(\"1 5\", 0)");
   EXPECT_EQ(eval("$T::g.nodeCount()"), "3");
   EXPECT_EQ(eval("$T::g.getNode(2)"), "1.000000 5.000000 0.000000") << "missing numbers read 0";
   // Equally near: the lower index.
   EXPECT_EQ(eval("$T::g.getClosestNodeIndex(\"1 0 0\")"), "0");
   EXPECT_EQ(eval("$T::g.getClosestNode(\"1.5 0 0\")"), "2.000000 0.000000 0.000000");
   eval("$T::g.connectNodes(0, 1, false)");
   eval("$T::g.connectNodes(0, 1)");
   eval("$T::g.connectNodes(0, 2, 1)");
   EXPECT_EQ(eval("$T::g.getNodeConnectionCount(0)"), "2");
   EXPECT_EQ(eval("$T::g.getNodeConnectionCount(1)"), "1");
   EXPECT_EQ(eval("$T::g.isCompiled()"), "0");

   const struct
   {
      const char* call;
      const char* result;
      const char* message; ///< part of the console error
   } cases[] = {
      { "$T::g.getClosestNode(\"\")", "0 0 0",
        "Zero length string sent as position to function getClosestNode(Point3F pos)" },
      { "$T::g.getClosestNodeIndex(\"\")", "-1", "function getClosestNodeIndex(Point3F pos), expected" },
      { "$T::g.getNextNodeIndexOnPath(\"\", 1)", "-1", "Zero length string sent as from index" },
      { "$T::g.getNextNodeIndexOnPath(1, \"\")", "-1", "Zero length string sent as to index" },
      { "$T::g.addNode(\"\", 0)", "-1", "Zero length string sent as position to function addNode" },
      { "$T::g.addNode(\"1 1 1\", \"\")", "-1", "expected string similar to \"0.2500\"" },
      { "$T::g.getNode(\"\")", "0 0 0", "Zero length string sent as integer to function getNode" },
      { "$T::g.getNode(3)", "0 0 0", "" },
      { "$T::g.getNode(-1)", "0 0 0", "" },
      { "$T::g.connectNodes(\"\", 1)", "", "Zero length string sent as from index to function addNode(S32" },
      { "$T::g.connectNodes(1, \"\")", "", "Zero length string sent as to index to function addNode(S32" },
      { "$T::g.connectNodes(1, 2, \"\")", "", "Zero length string sent as boolean" },
      { "$T::g.connectNodes(1, 9)", "", "" },
      { "$T::g.getNodeConnectionCount(\"\")", "-1", "function getNodeConnectionCount(S32 nodeIndex)" },
      { "$T::g.getNodeConnectionCount(7)", "-1", "" },
      { "$T::g.load(\"\")", "0", "Zero length string sent as file name to function load" },
      { "$T::g.save(\"\")", "0", "Zero length string sent as file name to function save" },
      { "$T::g.save(\"paths/a.path\")", "0",
        "Atempted to save an AIPathNodeGraph to file paths/a.path without "
        "compiling it first. Try 'compile()' before saving." },
   };
   for (const auto& c : cases)
   {
      CapturedOutput output;
      EXPECT_EQ(eval(c.call), c.result) << c.call;
      // An empty message: an index that names no node is refused without a word of the graph's (the
      // compiler may still note that a void method's result is used).
      if (!*c.message)
         EXPECT_EQ(output.all().find("AIPathNodeGraph"), std::string::npos) << c.call << " printed " << output.all();
      else
         EXPECT_NE(output.all().find(c.message), std::string::npos) << c.call << " printed " << output.all();
   }
   EXPECT_EQ(eval("$T::g.nodeCount()"), "3");
   // Refusals connected nothing.
   EXPECT_EQ(eval("$T::g.getNodeConnectionCount(1)"), "1");
   EXPECT_EQ(eval("$T::g.getNodeConnectionCount(2)"), "1");

   EXPECT_EQ(eval("$T::g.compile()"), "1");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(1, 2)"), "0");
   eval("$T::g.addNode(\"9 9 9\", 0)");
   {
      // Nodes added after compiling lie outside the table: -1 without a word.
      CapturedOutput output;
      EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, 3)"), "-1");
      EXPECT_EQ(output.all(), "");
   }
   {
      // A negative index answers -1 without a word.
      CapturedOutput output;
      EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(-1, 0)"), "-1");
      EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, -2)"), "-1");
      EXPECT_FALSE(output.contains("AIPathNodeGraph")) << output.all();
   }

   // The compiled flag survives a clear; the nodes and the table do not.
   eval("$T::g.clear()");
   EXPECT_EQ(eval("$T::g.nodeCount()"), "0");
   EXPECT_EQ(eval("$T::g.isCompiled()"), "1");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, 1)"), "-1");
   CapturedOutput output;
   EXPECT_EQ(eval("$T::g.getClosestNode(\"1 1 1\")"), "0 0 0");
   EXPECT_TRUE(output.contains("No node found! Returning \"0 0 0\"")) << output.all();
   EXPECT_EQ(eval("$T::g.getClosestNodeIndex(\"1 1 1\")"), "-1");
}

TEST_F(AIPathNodeGraphTest, CompileTracesEveryPathItFinds)
{
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(1, 2, 3), 0);
   graph->connectNodes(0, 1, true);
   CapturedOutput output;
   graph->compile();
   // One search: its reverse fills (1, 0). The path is traced from the goal back to the start.
   EXPECT_EQ(output.all(), "Path found...\n(1.000000 2.000000 3.000000)\n(0.000000 0.000000 0.000000)\n...done.");
   for (const CapturedOutput::Line& line : output.lines())
      EXPECT_EQ(line.level, U32(Con::Error)) << line.text;
}

TEST_F(AIPathNodeGraphTest, SavedFilesLoadBackByteForByte)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelPaths"));
   ResourceManager::create();

   // An empty compiled graph is its count alone.
   eval("$T::g.compile()");
   EXPECT_EQ(eval("$T::g.save(\"paths/empty.path\")"), "1");
   EXPECT_EQ(ScratchDirectory::readFile("paths/empty.path"), std::string("\0\0\0\0", 4));

   eval("$T::g.addNode(\"1.5 -2.25 3\", 0.25)");
   eval("$T::g.addNode(\"10 0 0\", 0)");
   eval("$T::g.addNode(\"10 10 0\", 1)");
   eval("$T::g.connectNodes(0, 1)");
   eval("$T::g.connectNodes(1, 2)");
   eval("$T::g.compile()");
   EXPECT_EQ(eval("$T::g.save(\"paths/three.path\")"), "1");
   const std::string bytes = ScratchDirectory::readFile("paths/three.path");
   ASSERT_EQ(bytes.substr(0, 4), std::string("\3\0\0\0", 4));
   const std::string first = "1.500000 -2.250000 3.000000 0.250000";
   EXPECT_EQ(bytes.substr(4, 1 + first.size()), char(first.size()) + first);
   EXPECT_EQ(bytes, fileBytes(*graph));

   Con::evaluate("$T::h = new AIPathNodeGraph(); $T::h.addNode(\"7 7 7\", 0);", false, "test/load.cs");
   EXPECT_EQ(eval("$T::h.load(\"paths/three.path\")"), "1");
   AIPathNodeGraph* loaded = dynamic_cast<AIPathNodeGraph*>(Sim::findObject(Con::getVariable("$T::h")));
   ASSERT_NE(loaded, nullptr);
   // The file replaces what the graph held; links are not in it.
   EXPECT_EQ(eval("$T::h.nodeCount()"), "3");
   EXPECT_EQ(eval("$T::h.isCompiled()"), "1");
   EXPECT_EQ(eval("$T::h.getNode(0)"), "1.500000 -2.250000 3.000000");
   for (S32 i = 0; i < 3; i++)
      EXPECT_EQ(eval("$T::h.getNodeConnectionCount(" + std::to_string(i) + ")"), "0");
   EXPECT_EQ(loaded->getTable(), graph->getTable());
   EXPECT_EQ(loaded->getNode(0)->moveMod, 0.25f);
   EXPECT_EQ(eval("$T::h.save(\"paths/again.path\")"), "1");
   EXPECT_EQ(ScratchDirectory::readFile("paths/again.path"), bytes);

   // Names outside the game folder are refused both ways, silently.
   for (const char* name : { "/tmp/escape.path", "../escape.path", "paths/../../escape.path" })
   {
      CapturedOutput output;
      EXPECT_EQ(eval(std::string("$T::g.save(\"") + name + "\")"), "0") << name;
      EXPECT_EQ(eval(std::string("$T::h.load(\"") + name + "\")"), "0") << name;
      EXPECT_EQ(output.all(), "") << name;
   }
   {
      // A save that cannot replace the file (a folder stands at its name) says so.
      std::filesystem::create_directories("paths/folder.path");
      CapturedOutput output;
      EXPECT_EQ(eval("$T::h.save(\"paths/folder.path\")"), "0");
      EXPECT_TRUE(std::filesystem::is_directory("paths/folder.path"));
   }
   CapturedOutput output;
   EXPECT_EQ(eval("$T::h.load(\"paths/missing.path\")"), "0");
   EXPECT_TRUE(output.contains("AIPathNodeGraph: Could not open 'paths/missing.path' for reading.")) << output.all();
   EXPECT_EQ(eval("$T::h.nodeCount()"), "3");
   ResourceManager::destroy();
}

TEST_F(AIPathNodeGraphTest, AShortFileIsReadForWhatItHolds)
{
   graph->addNode(Point3F(0, 0, 0), 0);
   graph->addNode(Point3F(1, 0, 0), 0);
   graph->connectNodes(0, 1, true);
   graph->compile();
   const std::string good = fileBytes(*graph);

   auto withU32 = [](U32 value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
   std::string badEntry = good;
   badEntry[badEntry.size() - 8] = 2; // entry (1, 0) names node 2 of two
   std::string badDiagonal = good;
   badDiagonal.replace(badDiagonal.size() - 4, 4, withU32(1));

   // A short file is not detected: the table starts as -1 and keeps what is not read; a node line
   // that is missing or cut reads the numbers it has.
   const struct
   {
      std::string bytes;
      S32 nodes;
      Point3F last;
      S32 next01, next10;
   } shorts[] = {
      { "", 0, Point3F(0, 0, 0), 0, 0 },
      { withU32(2) + "\x05"
                     "1 2 3",
        2, Point3F(0, 0, 0), -1, -1 },
      { withU32(1) + "\x40"
                     "1 2 ",
        1, Point3F(1, 2, 0), 0, 0 },
      { good.substr(0, good.size() - 5), 2, Point3F(1, 0, 0), 1, -1 },
      { good, 2, Point3F(1, 0, 0), 1, 0 },
   };
   for (const auto& c : shorts)
   {
      SCOPED_TRACE(c.bytes.size());
      CapturedOutput output;
      std::string bytes = c.bytes;
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      EXPECT_TRUE(graph->read(in));
      EXPECT_EQ(output.all(), "");
      EXPECT_TRUE(graph->isCompiled());
      ASSERT_EQ(graph->nodeCount(), c.nodes);
      if (c.nodes == 0)
         continue;
      EXPECT_EQ(graph->getNode(c.nodes - 1)->position, c.last);
      EXPECT_EQ(graph->getNode(0)->neighbours.size(), 0u) << "a read file replaces the graph";
      if (c.nodes == 2)
      {
         EXPECT_EQ(next(0, 1), c.next01);
         EXPECT_EQ(next(1, 0), c.next10);
      }
   }

   // A count whose table would exhaust memory is refused, silently, and changes nothing.
   graph->addNode(Point3F(5, 0, 0), 0);
   for (U32 count : { AIPathNodeGraph::MaxFileNodes + 1, 0xFFFFFFFFu })
   {
      CapturedOutput output;
      std::string bytes = withU32(count) + good.substr(4);
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      EXPECT_FALSE(graph->read(in)) << count;
      EXPECT_EQ(output.all(), "");
      EXPECT_EQ(graph->nodeCount(), 3);
   }

   // The table's entries are not checked: they are read as they stand.
   const struct
   {
      std::string bytes;
      S32 from, to, entry;
   } kept[] = { { badEntry, 1, 0, 2 }, { badDiagonal, 1, 1, 1 } };
   for (const auto& c : kept)
   {
      CapturedOutput output;
      std::string bytes = c.bytes;
      MemStream file(U32(bytes.size()), bytes.data(), true, false);
      EXPECT_TRUE(graph->read(file));
      EXPECT_EQ(output.all(), "");
      EXPECT_EQ(graph->getNextNodeIndex(c.from, c.to), c.entry);
   }
}

TEST_F(AIPathNodeGraphTest, ANodeTextIsReadForItsFourNumbersAndBytesAfterTheTableAreLeft)
{
   // One node: "%f %f %f %f" takes its four numbers and leaves what follows; the table (-1) is all
   // that is read after the nodes. Nothing is validated: numbers missing from the text read 0.
   auto withS32 = [](S32 value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
   const struct
   {
      std::string bytes;
      Point3F position;
      F32 moveMod;
   } cases[] = {
      { withS32(1) +
           "\x09"
           "1 2 3 4 5" +
           withS32(-1),
        Point3F(1, 2, 3), 4.0f },
      { withS32(1) +
           "\x0c"
           "0.5 1 2 0.25" +
           withS32(-1) + "more",
        Point3F(0.5f, 1, 2), 0.25f },
      { withS32(1) +
           "\x05"
           "1 2 3" +
           withS32(-1),
        Point3F(1, 2, 3), 0.0f },
      { withS32(1) +
           "\x03"
           "7 x" +
           withS32(-1),
        Point3F(7, 0, 0), 0.0f },
      { withS32(1) + std::string(1, '\0') + withS32(-1), Point3F(0, 0, 0), 0.0f },
   };
   for (const auto& c : cases)
   {
      CapturedOutput output;
      std::string bytes = c.bytes;
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      ASSERT_TRUE(graph->read(in)) << c.moveMod;
      EXPECT_EQ(output.all(), "");
      ASSERT_EQ(graph->nodeCount(), 1);
      EXPECT_EQ(graph->getNode(0)->position, c.position);
      EXPECT_EQ(graph->getNode(0)->moveMod, c.moveMod);
      EXPECT_TRUE(graph->isCompiled());
      EXPECT_EQ(next(0, 0), -1);
   }
}

TEST_F(AIPathNodeGraphTest, NodesAtNoNumberAreKeptAndTheSearchOrdersTheRest)
{
   // Nothing is validated: "nan" and "inf" make nodes like any other text, and a file holding one loads.
   EXPECT_EQ(eval("$T::g.addNode(\"0 0 0\", 0)"), "0");
   EXPECT_EQ(eval("$T::g.addNode(\"1 0 0\", 0)"), "1");
   EXPECT_EQ(eval("$T::g.addNode(\"2 0 0\", 0)"), "2");
   {
      CapturedOutput output;
      EXPECT_EQ(eval("$T::g.addNode(\"nan 0 0\", 0)"), "3");
      EXPECT_EQ(eval("$T::g.addNode(\"1 1 1\", \"nan\")"), "4");
      EXPECT_EQ(eval("$T::g.addNode(\"inf 0 0\", 0)"), "5");
      EXPECT_EQ(output.all(), "");
   }
   eval("$T::g.connectNodes(0, 1)");
   eval("$T::g.connectNodes(1, 2)");
   eval("$T::g.connectNodes(0, 3)");
   eval("$T::g.connectNodes(3, 5)");
   eval("$T::g.connectNodes(5, 2)");
   eval("$T::g.connectNodes(1, 4)");
   EXPECT_EQ(eval("$T::g.compile()"), "1");
   // A neighbour that is the goal ends the search whatever its estimate.
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, 3)"), "3");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(3, 5)"), "5");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(1, 4)"), "4");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(0, 1)"), "1");
   EXPECT_EQ(eval("$T::g.getNextNodeIndexOnPath(2, 1)"), "1");

   Point3F p = graph->getNode(3)->position;
   EXPECT_TRUE(std::isnan(p.x));
   EXPECT_TRUE(std::isnan(graph->getNode(4)->moveMod));
   std::string bytes = fileBytes(*graph);
   AIPathNodeGraph copy;
   MemStream in(U32(bytes.size()), bytes.data(), true, false);
   ASSERT_TRUE(copy.read(in));
   ASSERT_EQ(copy.nodeCount(), 6);
   EXPECT_TRUE(std::isnan(copy.getNode(3)->position.x));
   EXPECT_TRUE(std::isinf(copy.getNode(5)->position.x));
   EXPECT_TRUE(std::isnan(copy.getNode(4)->moveMod));
}

namespace
{
   /// A file as large as a stream can be (a sparse one on disk), all zero bytes past its node count.
   class HugeZeroStream : public Stream
   {
   public:
      explicit HugeZeroStream(U32 count) : mCount(count) { setStatus(StreamOk); }
      bool hasCapability(U32) const override { return true; }
      U32 getPosition() const override { return mPosition; }
      bool setPosition(U32 position) override
      {
         mPosition = position;
         return true;
      }
      U32 getStreamSize() override { return U32_MAX; }

   protected:
      bool _read(U32 size, void* dst) override
      {
         if (U64(mPosition) + size > U32_MAX)
            return false;
         std::memset(dst, 0, size);
         for (U32 i = 0; i < size; i++)
            if (mPosition + i < 4)
               static_cast<U8*>(dst)[i] = U8(mCount >> (8 * (mPosition + i)));
         mPosition += size;
         return true;
      }
      bool _write(U32, const void*) override { return false; }

   private:
      U32 mCount;
      U32 mPosition = 0;
   };
}

TEST_F(AIPathNodeGraphTest, NodeCountsWhoseSizeWrapsAreRefusedBeforeAnyAllocation)
{
   graph->addNode(Point3F(0, 0, 0), 0);
   // count * (1 + 4 * count) wraps past 64 bits to less than the file's 4 GiB for the first two; the
   // last two the file could hold, but their tables take 1.6 GB and 67 MB.
   for (U32 count : { 0x80000000u, 3037000500u, 0xFFFFFFFFu, 20000u, 4097u })
   {
      CapturedOutput output;
      HugeZeroStream in(count);
      EXPECT_FALSE(graph->read(in)) << count;
      EXPECT_EQ(output.all(), "") << count;
      EXPECT_EQ(graph->nodeCount(), 1) << count;
   }
}

TEST_F(AIPathNodeGraphTest, GraphsPastAThousandNodesLoadWhatSaveWrites)
{
   // 1,100 nodes: a 4.8 MB file. Built by hand: node i at (i, 0, 0), entry (i, j) = j off the diagonal.
   const U32 count = 1100;
   std::string bytes(reinterpret_cast<const char*>(&count), 4);
   for (U32 i = 0; i < count; i++)
   {
      char text[64];
      const int length = std::snprintf(text, sizeof(text), "%f %f %f %f", double(i), 0.0, 0.0, 0.25);
      bytes += char(length);
      bytes.append(text, length);
   }
   for (U32 i = 0; i < count; i++)
      for (U32 j = 0; j < count; j++)
      {
         const S32 entry = i == j ? -1 : S32(j);
         bytes.append(reinterpret_cast<const char*>(&entry), 4);
      }
   ASSERT_GT(bytes.size(), 4800000u);
   std::string copy = bytes;
   MemStream in(U32(copy.size()), copy.data(), true, false);
   ASSERT_TRUE(graph->read(in));
   EXPECT_EQ(graph->nodeCount(), 1100);
   EXPECT_EQ(graph->getNode(1099)->position, Point3F(1099, 0, 0));
   EXPECT_EQ(next(1099, 1050), 1050);
   EXPECT_EQ(next(1050, 1050), -1);
   std::vector<U8> buffer(bytes.size() + 16);
   MemStream out(U32(buffer.size()), buffer.data());
   ASSERT_TRUE(graph->write(out));
   ASSERT_EQ(out.getPosition(), bytes.size());
   EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), bytes.size()), 0) << "saved as it was loaded";

   // Cut inside its last entry but one, the file loads with those two entries as the table's -1.
   std::string shortened = bytes.substr(0, bytes.size() - 6);
   CapturedOutput output;
   MemStream cut(U32(shortened.size()), shortened.data(), true, false);
   EXPECT_TRUE(graph->read(cut));
   EXPECT_EQ(output.all(), "");
   EXPECT_EQ(graph->nodeCount(), 1100);
   EXPECT_EQ(next(1099, 1098), -1);
   EXPECT_EQ(next(1099, 1097), 1097);
}

TEST_F(AIPathNodeGraphTest, SaveWritesAGraphOfAnySize)
{
   // Past the 4,096 nodes a load takes, a compiled graph is still written whole.
   const U32 count = AIPathNodeGraph::MaxFileNodes + 1;
   for (U32 i = 0; i < count; i++)
      graph->addNode(Point3F(F32(i), 0, 0), 0);
   graph->connectNodes(0, 1, true);
   ASSERT_TRUE(graph->compile());
   std::vector<U8> buffer(4 + count * 64 + size_t(count) * count * 4);
   MemStream out(U32(buffer.size()), buffer.data());
   CapturedOutput output;
   ASSERT_TRUE(graph->write(out));
   U32 written = 0;
   std::memcpy(&written, buffer.data(), 4);
   EXPECT_EQ(written, count);
   // Node i: its length byte and "i.000000 0.000000 0.000000 0.000000".
   size_t nodes = 0;
   for (U32 i = 0; i < count; i++)
      nodes += 1 + std::to_string(i).size() + 7 + 3 * 9;
   EXPECT_EQ(out.getPosition(), 4 + nodes + size_t(count) * count * 4);
   EXPECT_EQ(output.all(), "");
}

TEST_F(AIPathNodeGraphTest, TheSearchFindsWhatTheWrittenSearchFinds)
{
   // A grid with its diagonals, full of equally long paths, and a few costlier or closed nodes.
   const S32 side = 7;
   for (S32 y = 0; y < side; y++)
      for (S32 x = 0; x < side; x++)
         graph->addNode(Point3F(F32(x * 4), F32(y * 4), 0), (x * 7 + y * 3) % 11 == 0 ? 1.0f : ((x + y) % 5) * 0.2f);
   for (S32 y = 0; y < side; y++)
      for (S32 x = 0; x < side; x++)
      {
         const S32 i = y * side + x;
         if (x + 1 < side)
            graph->connectNodes(i, i + 1, true);
         if (y + 1 < side)
            graph->connectNodes(i, i + side, true);
         if (x + 1 < side && y + 1 < side)
            graph->connectNodes(i, i + side + 1, (x + y) % 2 == 0);
      }
   std::vector<S32> found, expected;
   U32 paths = 0;
   for (S32 i = 0; i < graph->nodeCount(); i++)
      for (S32 j = 0; j < graph->nodeCount(); j++)
      {
         const bool ok = graph->findPath(i, j, &found);
         ASSERT_EQ(ok, writtenSearch(*graph, i, j, &expected)) << i << " to " << j;
         if (ok)
         {
            ASSERT_EQ(found, expected) << i << " to " << j;
            paths++;
         }
      }
   EXPECT_GT(paths, 1000u);
}
