// The bots' navigation graph: nodes, links, the next-hop table, its .path file and its script methods.
//
// The .path file, little-endian:
//
//   field     width         meaning
//   count     U32           N, the number of nodes (a short file is read for what it holds)
//   nodes     N records     one byte L, then L characters "%f %f %f %f": x, y, z and moveMod
//   table     N × N S32     row by row: entry (i, j) is the node after i on the way to j, -1 for none
//
// Links are not stored: a loaded graph has nodes and a table but no links. Bytes after the table are
// not read.
#include "ai/aiPathNodeGraph.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(AIPathNodeGraph);

namespace
{
   bool isBlocked(const AIPathNode* node)
   {
      return node->moveMod >= 1.0f;
   }

   bool hasNeighbour(const AIPathNode* node, const AIPathNode* other)
   {
      for (const AIPathNode* n : node->neighbours)
         if (n == other)
            return true;
      return false;
   }

   /// Missing numbers read 0.
   Point3F scriptPoint(const char* text)
   {
      Point3F p(0.0f, 0.0f, 0.0f);
      std::sscanf(text, "%f %f %f", &p.x, &p.y, &p.z);
      return p;
   }

   /// An estimate as the open list orders it: a node at no number has a NaN estimate, which would
   /// break the heap's and the sort's order, and goes last.
   F32 orderKey(F32 f)
   {
      return std::isnan(f) ? std::numeric_limits<F32>::infinity() : f;
   }

   /// The file name as the script gave it, expanded; false, silently, outside the game folder.
   bool gameFileName(const char* fileName, char* expanded, U32 size)
   {
      if (!Con::expandScriptFilename(expanded, size, fileName))
         Str::format(expanded, size, "%s", fileName);
      return ResourceManager::isValidWriteFileName(expanded);
   }
}

AIPathNodeGraph::~AIPathNodeGraph()
{
   releaseNodes();
}

void AIPathNodeGraph::releaseNodes()
{
   for (AIPathNode* node : mNodes)
      delete node;
   mNodes.clear();
}

void AIPathNodeGraph::resetTable(size_t count)
{
   mTable.assign(count * count, -1);
   mTableSize = count;
}

S32 AIPathNodeGraph::addNode(const Point3F& position, F32 moveMod)
{
   AIPathNode* node = new AIPathNode;
   node->position = position;
   node->moveMod = moveMod;
   node->index = S32(mNodes.size());
   mNodes.push_back(node);
   return node->index;
}

const AIPathNode* AIPathNodeGraph::getNode(S32 index) const
{
   return index >= 0 && index < nodeCount() ? mNodes[index] : nullptr;
}

bool AIPathNodeGraph::connectNodes(S32 from, S32 to, bool bothWays)
{
   AIPathNode* a = from >= 0 && from < nodeCount() ? mNodes[from] : nullptr;
   AIPathNode* b = to >= 0 && to < nodeCount() ? mNodes[to] : nullptr;
   // An index that names no node would read past the node list.
   if (!a || !b)
      return false;
   if (!hasNeighbour(a, b))
      a->neighbours.push_back(b);
   if (bothWays && !hasNeighbour(b, a))
      b->neighbours.push_back(a);
   return true;
}

S32 AIPathNodeGraph::getClosestNodeIndex(const Point3F& position) const
{
   S32 best = -1;
   F32 bestDistance = 0.0f;
   for (const AIPathNode* node : mNodes)
   {
      const F32 d = (node->position - position).len();
      if (best < 0 || d < bestDistance)
      {
         best = node->index;
         bestDistance = d;
      }
   }
   return best;
}

S32 AIPathNodeGraph::getNextNodeIndex(S32 from, S32 to) const
{
   if (!mCompiled || from < 0 || to < 0 || size_t(from) >= mTableSize || size_t(to) >= mTableSize)
      return -1;
   return mTable[size_t(from) * mTableSize + size_t(to)];
}

F32 AIPathNodeGraph::distance(const AIPathNode* a, const AIPathNode* b)
{
   return (a->position - b->position).len();
}

// The open list behaves as one sorted by estimate at every step, equal estimates keeping the order
// they had in it (a stable sort): a node that enters the list or lowers its estimate goes behind the
// nodes already holding that estimate; several at once go in the order they had in the list (lowered
// ones by their old estimate and order), then the newly opened ones in the order they were reached.
// The heap of (estimate, order) keeps exactly that order without sorting the list at every step.
bool AIPathNodeGraph::findPath(S32 startIndex, S32 goalIndex, std::vector<S32>* path)
{
   path->clear();
   if (!getNode(startIndex) || !getNode(goalIndex))
      return false;
   // The state of every node counts as reset: a node's state is reset when the search first meets it.
   if (++mSearch == 0)
   {
      for (AIPathNode* node : mNodes)
         node->search = 0;
      mSearch = 1;
   }
   const U32 search = mSearch;
   auto meet = [search](AIPathNode* node)
   {
      if (node->search == search)
         return;
      node->search = search;
      node->f = node->g = node->h = 0;
      node->parent = nullptr;
      node->open = node->closed = false;
   };
   mOrder = 0;
   std::vector<OpenEntry>& open = mOpenList;
   open.clear();
   const auto later = [](const OpenEntry& a, const OpenEntry& b) { return a.f != b.f ? a.f > b.f : a.order > b.order; };
   auto push = [&](AIPathNode* node)
   {
      node->order = mOrder++;
      open.push_back({ orderKey(node->f), node->order, node->index });
      std::push_heap(open.begin(), open.end(), later);
   };

   AIPathNode* start = mNodes[startIndex];
   AIPathNode* goal = mNodes[goalIndex];
   meet(start);
   start->h = distance(start, goal);
   start->open = true;
   start->f = start->h + start->g;
   push(start);
   while (!open.empty())
   {
      std::pop_heap(open.begin(), open.end(), later);
      const OpenEntry top = open.back();
      open.pop_back();
      AIPathNode* r = mNodes[top.index];
      if (!r->open || top.f != orderKey(r->f) || top.order != r->order)
         continue;
      r->open = false;
      r->closed = true;
      mLowered.clear();
      mOpened.clear();
      for (AIPathNode* p : r->neighbours)
      {
         meet(p);
         if (p->closed || isBlocked(p))
            continue;
         if (p->open)
         {
            if (p->parent != r)
            {
               // The move modifier counts in the cost only here, where a path is improved.
               const F32 d = r->g + distance(r, p) + p->moveMod;
               if (p->g > d)
               {
                  const Lowered before = { orderKey(p->f), p->order, p };
                  p->g = d;
                  p->parent = r;
                  p->f = d + p->h + p->moveMod;
                  // An estimate that did not change keeps the node's place.
                  if (orderKey(p->f) != before.f)
                     mLowered.push_back(before);
               }
            }
         }
         else
         {
            p->parent = r;
            p->g = r->g + distance(r, p);
            p->h = distance(p, goal);
            p->open = true;
            p->f = p->h + p->g + p->moveMod;
            mOpened.push_back(p);
         }
         // The search ends when the goal is first reached, not when it leaves the open list.
         if (p == goal)
         {
            for (AIPathNode* node = goal; node; node = node->parent)
               path->push_back(node->index);
            std::reverse(path->begin(), path->end());
            return true;
         }
      }
      std::sort(mLowered.begin(), mLowered.end(),
                [](const Lowered& a, const Lowered& b) { return a.f != b.f ? a.f < b.f : a.order < b.order; });
      for (const Lowered& lowered : mLowered)
         push(lowered.node);
      for (AIPathNode* p : mOpened)
         push(p);
   }
   return false;
}

bool AIPathNodeGraph::compile()
{
   const size_t count = mNodes.size();
   resetTable(count);
   std::vector<S32> path;
   for (size_t i = 0; i < count; i++)
      for (size_t j = 0; j < count; j++)
      {
         if (i == j || mTable[i * count + j] != -1)
            continue;
         if (!findPath(S32(i), S32(j), &path) || path.size() < 2)
            continue;
         Con::errorf("Path found...");
         // Traced as walked: from the goal back through the parents.
         for (auto index = path.rbegin(); index != path.rend(); ++index)
         {
            const Point3F& p = mNodes[*index]->position;
            Con::errorf("(%f %f %f)", p.x, p.y, p.z);
         }
         Con::errorf("...done.");
         mTable[i * count + j] = path[1];
         // Run backwards, a path over a one-way link would lead over a link that does not exist.
         bool reversible = true;
         for (size_t k = 0; reversible && k + 1 < path.size(); k++)
            reversible = hasNeighbour(mNodes[path[k + 1]], mNodes[path[k]]);
         if (reversible)
            mTable[j * count + i] = path[path.size() - 2];
      }
   mCompiled = true;
   return true;
}

void AIPathNodeGraph::clear()
{
   releaseNodes();
   resetTable(0);
}

//--- the .path file ----------------------------------------------------------------------------------

bool AIPathNodeGraph::write(Stream& stream) const
{
   if (!mCompiled)
      return false;
   // Nodes added after compiling are not in the table: the file holds the nodes the table covers.
   stream.write(U32(mTableSize));
   for (size_t i = 0; i < mTableSize; i++)
   {
      const AIPathNode* node = mNodes[i];
      char text[512];
      const S32 length = Str::format(text, sizeof(text), "%f %f %f %f", node->position.x, node->position.y,
                                     node->position.z, node->moveMod);
      // Its length takes one byte: a longer text would corrupt the file (no float prints that long).
      if (length < 0 || length > 255)
         return false;
      stream.write(U8(length));
      stream.write(U32(length), text);
   }
   for (S32 entry : mTable)
      stream.write(entry);
   return stream.getStatus() == Stream::StreamOk;
}

bool AIPathNodeGraph::read(Stream& stream)
{
   // Nothing is validated: what a short file lacks reads as nothing (no count, a node at the
   // origin, an entry of -1).
   U32 count = 0;
   stream.read(&count);
   // The table takes count x count entries: a count beyond any graph would exhaust memory.
   if (count > MaxFileNodes)
      return false;
   std::vector<std::pair<Point3F, F32>> nodes(count);
   for (U32 i = 0; i < count; i++)
   {
      U8 length = 0;
      stream.read(&length);
      char text[256];
      const U32 left = stream.getStreamSize() - stream.getPosition();
      const U32 held = std::min<U32>(length, left);
      stream.read(held, text);
      text[held] = 0;
      Point3F& p = nodes[i].first;
      F32& moveMod = nodes[i].second;
      // Missing numbers read 0.
      p.set(0.0f, 0.0f, 0.0f);
      moveMod = 0.0f;
      std::sscanf(text, "%f %f %f %f", &p.x, &p.y, &p.z, &moveMod);
   }
   std::vector<S32> table(size_t(count) * count, -1);
   for (S32& entry : table)
      if (!stream.read(&entry))
         break;

   releaseNodes();
   for (const auto& node : nodes)
      addNode(node.first, node.second);
   mTable = std::move(table);
   mTableSize = count;
   mCompiled = true;
   return true;
}

bool AIPathNodeGraph::save(const char* fileName)
{
   if (!mCompiled)
   {
      Con::errorf("Atempted to save an AIPathNodeGraph to file %s without compiling it first. Try 'compile()' "
                  "before saving.",
                  fileName);
      return false;
   }
   char expanded[1024];
   if (!gameFileName(fileName, expanded, sizeof(expanded)))
      return false;
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, expanded))
   {
      Con::errorf("AIPathNodeGraph: Could not open '%s' for writing.", expanded);
      return false;
   }
   // Replaces the file only when all of it was written.
   if (!write(stream))
   {
      stream.discard();
      return false;
   }
   return stream.commit();
}

bool AIPathNodeGraph::load(const char* fileName)
{
   char expanded[1024];
   if (!gameFileName(fileName, expanded, sizeof(expanded)))
      return false;
   Stream* stream = gResourceManager ? gResourceManager->openStream(expanded) : nullptr;
   if (!stream)
   {
      Con::errorf("AIPathNodeGraph: Could not open '%s' for reading.", expanded);
      return false;
   }
   const bool ok = read(*stream);
   gResourceManager->closeStream(stream);
   return ok;
}

//--- the editor's overlay ------------------------------------------------------------------------------

void AIPathNodeGraph::render()
{
   const char* hidden = getDataField(gStringTable->insert("hidden"), nullptr);
   if (hidden && Str::toBool(hidden))
      return;
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_TEXTURE_2D);
   glColor4ub(255, 0, 0, 255);
   glBegin(GL_LINES);
   for (const AIPathNode* node : mNodes)
      for (const AIPathNode* n : node->neighbours)
      {
         glVertex3f(node->position.x, node->position.y, node->position.z + 2.0f);
         glVertex3f(n->position.x, n->position.y, n->position.z + 2.0f);
      }
   glEnd();
   dgl::setDefaultGLState();
}

//--- script methods ----------------------------------------------------------------------------------

namespace
{
   bool empty(const char* text)
   {
      return !text || !*text;
   }

   /// An index argument that names a node (one that names none would read past the node list).
   bool nodeIndex(AIPathNodeGraph* graph, const char* text, const char*, S32* index)
   {
      *index = Str::toInt(text);
      return graph->getNode(*index) != nullptr;
   }

   const char* pointText(const Point3F& p)
   {
      char* buffer = Con::getReturnBuffer(96);
      Str::format(buffer, 96, "%f %f %f", p.x, p.y, p.z);
      return buffer;
   }
}

ConsoleMethod(AIPathNodeGraph, getClosestNode, const char*, 3, 3,
              "AIPathNodeGraph.getClosestNode(Point3F pos) - Get the node closest to the supplied point.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::General, "Zero length string sent as position to function getClosestNode(Point3F pos), "
                                "expected string similar to \"200.345 -34.678 345.000\"");
      return "0 0 0";
   }
   const S32 index = object->getClosestNodeIndex(scriptPoint(argv[2]));
   if (index < 0)
   {
      Con::errorf(Con::General, "No node found! Returning \"0 0 0\"");
      return "0 0 0";
   }
   return pointText(object->getNode(index)->position);
}

ConsoleMethod(AIPathNodeGraph, getClosestNodeIndex, S32, 3, 3,
              "AIPathNodeGraph.getClosestNodeIndex(Point3F pos) - Get the index of the node closest to the "
              "supplied point.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as position to function getClosestNodeIndex(Point3F pos), "
                               "expected string similar to \"200.345 -34.678 345.000\"");
      return -1;
   }
   return object->getClosestNodeIndex(scriptPoint(argv[2]));
}

ConsoleMethod(AIPathNodeGraph, getNextNodeIndexOnPath, S32, 4, 4,
              "AIPathNodeGraph.getNextNodeIndexOnPath(S32 fromNodeIndex, S32 toNodeIndex) - Get the next node as "
              "pre-compiled on the path from-to the supplied indexes.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as from index to function getNextNodeIndexOnPath(S32 "
                               "fromNodeIndex, S32 toNodeIndex)");
      return -1;
   }
   if (empty(argv[3]))
   {
      Con::errorf(Con::Script, "Zero length string sent as to index to function getNextNodeIndexOnPath(S32 "
                               "fromNodeIndex, S32 toNodeIndex)");
      return -1;
   }
   if (!object->isCompiled())
      return -1;
   const S32 from = Str::toInt(argv[2]), to = Str::toInt(argv[3]);
   const S32 covered = S32(object->getTableSize());
   if (from < 0 || to < 0)
      return -1;
   // Past the table the look-up would read outside it.
   if (from >= covered || to >= covered)
      return -1;
   return object->getNextNodeIndex(from, to);
}

ConsoleMethod(AIPathNodeGraph, addNode, S32, 4, 4,
              "AIPathNodeGraph.addNode(Point3F pos, F32 moveMod) - Add a node to the list of nodes in the path grid.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as position to function addNode(Point3F pos, F32 moveMod), "
                               "expected string similar to \"200.345 -34.678 345.000\"");
      return -1;
   }
   if (empty(argv[3]))
   {
      Con::errorf(Con::Script, "Zero length string sent as float to function addNode(Point3F pos, F32 moveMod), "
                               "expected string similar to \"0.2500\"");
      return -1;
   }
   return object->addNode(scriptPoint(argv[2]), F32(Str::toFloat(argv[3])));
}

ConsoleMethod(AIPathNodeGraph, nodeCount, S32, 2, 2,
              "AIPathNodeGraph.nodeCount() - Get number of nodes in the path grid.")
{
   return object->nodeCount();
}

ConsoleMethod(AIPathNodeGraph, getNode, const char*, 3, 3, "AIPathNodeGraph.getNode(S32 nodeIndex) - Get a node.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as integer to function getNode(S32 nodeIndex), expected "
                               "string similar to \"67\"");
      return "0 0 0";
   }
   S32 index;
   if (!nodeIndex(object, argv[2], "getNode", &index))
      return "0 0 0";
   return pointText(object->getNode(index)->position);
}

ConsoleMethod(AIPathNodeGraph, connectNodes, void, 4, 5,
              "AIPathNodeGraph.addNode(S32 fromIndex, S32 toIndex, bool connectBothWays) - Connect 2 nodes, "
              "indicating you can access one from the other.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as from index to function addNode(S32 fromIndex, S32 "
                               "toIndex, bool connectBothWays)");
      return;
   }
   if (empty(argv[3]))
   {
      Con::errorf(Con::Script, "Zero length string sent as to index to function addNode(S32 fromIndex, S32 "
                               "toIndex, bool connectBothWays)");
      return;
   }
   if (argc > 4 && empty(argv[4]))
   {
      Con::errorf(Con::Script, "Zero length string sent as boolean to function addNode(S32 fromIndex, S32 "
                               "toIndex, bool connectBothWays)");
      return;
   }
   object->connectNodes(Str::toInt(argv[2]), Str::toInt(argv[3]), argc > 4 ? Str::toBool(argv[4]) : true);
}

ConsoleMethod(AIPathNodeGraph, getNodeConnectionCount, S32, 3, 3,
              "AIPathNodeGraph.getNodeConnectionCount(S32 nodeIndex) - Get a nodes connection count(number of "
              "neighbours).")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as integer to function getNodeConnectionCount(S32 "
                               "nodeIndex), expected string similar to \"67\"");
      return -1;
   }
   S32 index;
   if (!nodeIndex(object, argv[2], "getNodeConnectionCount", &index))
      return -1;
   return S32(object->getNode(index)->neighbours.size());
}

ConsoleMethod(AIPathNodeGraph, isCompiled, bool, 2, 2,
              "AIPathNodeGraph.isCompiled() - Is the path node graph pre-compiled.")
{
   return object->isCompiled();
}

ConsoleMethod(AIPathNodeGraph, compile, bool, 2, 2,
              "AIPathNodeGraph.compile() - Pre-compile the path node graph to make A* searches lightning fast.")
{
   return object->compile();
}

ConsoleMethod(AIPathNodeGraph, load, bool, 3, 3,
              "AIPathNodeGraph.load(char* fileName) - Load a pre-compiled path node graph from file.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as file name to function load(char* fileName), expected "
                               "string similar to \"aName.path\"");
      return false;
   }
   return object->load(argv[2]);
}

ConsoleMethod(AIPathNodeGraph, save, bool, 3, 3,
              "AIPathNodeGraph.save(char* fileName) - Save a pre-compiled path node graph to file.")
{
   if (empty(argv[2]))
   {
      Con::errorf(Con::Script, "Zero length string sent as file name to function save(char* fileName), expected "
                               "string similar to \"aName.path\"");
      return false;
   }
   return object->save(argv[2]);
}

ConsoleMethod(AIPathNodeGraph, clear, void, 2, 2, "AIPathNodeGraph.clear() - Deletes all nodes and connections.")
{
   object->clear();
}
