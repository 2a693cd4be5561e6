// The bots' navigation graph: hand-placed nodes and links, a precompiled next-hop table and its .path file.
#pragma once

#include <utility>
#include <vector>

#include "console/objects/simBase.h"
#include "game/editorOverlay.h"
#include "math/point.h"

class Stream;

/// One node of the graph. The search state is reset before every search.
struct AIPathNode
{
   F32 moveMod = 0.0f; ///< 1 or more: never entered; else added to the cost of entering
   Point3F position;
   std::vector<AIPathNode*> neighbours; ///< nodes reachable from this one, no duplicates

   // Search state.
   F32 f = 0, g = 0, h = 0;      ///< estimated total, cost from the start, straight line to the goal
   AIPathNode* parent = nullptr; ///< the node this one was reached from
   bool open = false, closed = false;
   S32 index = 0;  ///< position in the graph's node vector
   U32 search = 0; ///< the search the state above belongs to; older state reads as reset
   U32 order = 0;  ///< place among the open nodes of equal estimate (lower first)
};

/// A graph of nodes that scripts build, with for every ordered pair of nodes the index of the next
/// node to walk to. Not networked.
class AIPathNodeGraph : public SimObject, public EditorOverlayObject
{
   typedef SimObject Parent;

public:
   /// The most nodes a loaded .path file may name: its table alone takes 4 bytes for every pair (64 MiB
   /// here), and compiling that many is already far beyond what a mission does.
   static constexpr U32 MaxFileNodes = 4096;

   AIPathNodeGraph() = default;
   ~AIPathNodeGraph() override;
   DECLARE_CONOBJECT(AIPathNodeGraph);

   /// Appends a node; its index.
   S32 addNode(const Point3F& position, F32 moveMod);
   /// Adds `to` to the neighbours of `from` (and the other way when `bothWays`), each once.
   /// False, with a console error, when an index names no node.
   bool connectNodes(S32 from, S32 to, bool bothWays);
   S32 nodeCount() const { return S32(mNodes.size()); }
   const AIPathNode* getNode(S32 index) const;
   /// The index of the nearest node (the lower index on a tie); -1 without nodes.
   S32 getClosestNodeIndex(const Point3F& position) const;
   /// The next node from `from` towards `to`; -1 when not compiled, without a path or when an index
   /// lies outside the table.
   S32 getNextNodeIndex(S32 from, S32 to) const;
   bool isCompiled() const { return mCompiled; }
   /// Builds the next-hop table over the nodes present now.
   bool compile();
   /// The path `compile` takes from `start` to `goal` (both ends included); false when there is none.
   /// The search stops as soon as it reaches the goal, so the path need not be the shortest.
   bool findPath(S32 start, S32 goal, std::vector<S32>* path);
   /// Deletes every node and the table; the compiled flag stays.
   void clear();

   /// Writes the .path form; false when not compiled or a node cannot be written.
   bool write(Stream& stream) const;
   /// Replaces the graph with the nodes and table of a .path stream; a short or malformed stream is
   /// refused silently and leaves the graph as it was.
   bool read(Stream& stream);
   /// Both through the resource manager, with names inside the game folder only.
   bool save(const char* fileName);
   bool load(const char* fileName);

   /// The editor's overlay: every link, in red, two units above its nodes.
   void render();
   void renderEditorOverlay() override { render(); }

   /// The table's entry (from, to) without checks; tests compare whole tables.
   const std::vector<S32>& getTable() const { return mTable; }
   /// The nodes the table covers (those present when it was built).
   size_t getTableSize() const { return mTableSize; }
   /// The straight line between two nodes, as the search measures it.
   static F32 distance(const AIPathNode* a, const AIPathNode* b);

private:
   void releaseNodes();
   /// The table as `count` × `count` entries of -1.
   void resetTable(size_t count);

   std::vector<AIPathNode*> mNodes;
   std::vector<S32> mTable;                    ///< row-major next hops; covers mTableSize nodes
   /// The search's open nodes as a heap of (estimate, order, index); entries of a node whose estimate
   /// or order has changed since are skipped. Kept between searches.
   struct OpenEntry
   {
      F32 f;
      U32 order;
      S32 index;
   };
   std::vector<OpenEntry> mOpenList;
   struct Lowered
   {
      F32 f;     ///< the estimate before it was lowered
      U32 order; ///< the order before it was lowered
      AIPathNode* node;
   };
   std::vector<Lowered> mLowered;    ///< nodes of one expansion whose estimate fell, kept between searches
   std::vector<AIPathNode*> mOpened; ///< nodes one expansion opened, kept between searches
   U32 mSearch = 0;                  ///< the current search's stamp
   U32 mOrder = 0;                   ///< the next order given to a node entering the open list
   size_t mTableSize = 0;
   bool mCompiled = false;
};
