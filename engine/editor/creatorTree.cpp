// The creator tree: node bookkeeping, the visible-row list, clicks on expand boxes and the row drawing.
#include "editor/creatorTree.h"

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "platform/platformString.h"

// Keeps the tree as nodes that scripts address by integer id, and flattens its expanded part into
// mVisibleNodes, where a node's index is its row. The console methods look nodes up by id, add
// children and then call rebuild, which works out levels, the widest row and the grid size. Clicks
// and row drawing start from that flat list, so a change to nodes or their expanded flags needs a
// rebuild before it shows. A rebuild also drops the selection, and clear destroys the nodes and
// starts the ids again.
IMPLEMENT_CONOBJECT(CreatorTree);

CreatorTree::Node::~Node()
{
   // A node owns its children, so deleting one frees its whole subtree; its parent's list is not
   // touched.
   for (Node* child : children)
      delete child;
}

CreatorTree::Node* CreatorTree::Node::find(S32 wanted)
{
   if (id == wanted)
      return this;
   if (!isGroup())
      return nullptr;
   for (Node* child : children)
      if (Node* found = child->find(wanted))
         return found;
   return nullptr;
}

// Opening works upwards, so that every ancestor is open too and the node gets a row; closing works
// downwards, so that a group opened again shows its subgroups closed.
void CreatorTree::Node::expand(bool on)
{
   if (on)
   {
      if (parent)
         parent->expand(true);
      flags |= Expanded;
      return;
   }
   if (flags & Root)
      return;
   if (isGroup())
      for (Node* child : children)
         child->expand(false);
   // Selected goes too, since rebuild clears it just on the nodes it reaches, and a hidden node
   // would keep it.
   flags &= ~(Expanded | Selected);
}

bool CreatorTree::Node::isFirst() const
{
   return parent && !parent->children.empty() && parent->children.front() == this;
}

bool CreatorTree::Node::isLast() const
{
   return parent && !parent->children.empty() && parent->children.back() == this;
}

bool CreatorTree::Node::hasChildItem() const
{
   for (const Node* child : children)
      if (!child->isGroup() || child->hasChildItem())
         return true;
   return false;
}

S32 CreatorTree::Node::getSelected() const
{
   for (const Node* child : children)
   {
      if (child->isSelected())
         return child->id;
      const S32 below = child->getSelected();
      if (below != -1)
         return below;
   }
   return -1;
}

CreatorTree::CreatorTree()
{
   clear();
}

CreatorTree::~CreatorTree()
{
   delete mRoot;
}

CreatorTree::Node* CreatorTree::createNode(const char* name, const char* value, bool isGroup, Node* parent)
{
   if (parent && !parent->isGroup())
      return nullptr;
   Node* node = new Node;
   node->id = mNextId++;
   node->flags = isGroup ? U32(Node::Group) : 0u;
   // Kept as the script spelled it: a folder or object interned earlier in another case would
   // otherwise be drawn in its place ("shapes" for "Shapes").
   node->name = name ? gStringTable->insert(name, true) : nullptr;
   node->value = value ? gStringTable->insert(value) : nullptr;
   node->parent = parent;
   if (parent)
      parent->children.push_back(node);
   return node;
}

void CreatorTree::clear()
{
   delete mRoot;
   // Reset before createNode so that the root gets id 0 and the first node added gets 1. An id
   // that a script kept from before the clear may then name a different node.
   mNextId = 0;
   mRoot = createNode(nullptr, nullptr, true, nullptr);
   mRoot->flags |= Node::Root | Node::Expanded;
   mVisibleNodes.clear();
   mMaxWidth = 0;
   setSize(Point2I(1, 0));
}

void CreatorTree::buildVisibleNodeList(Node* node)
{
   for (Node* child : node->children)
   {
      child->level = node->level + ((node->flags & Node::Root) ? 0 : 1);
      child->flags &= ~Node::Selected;
      mVisibleNodes.push_back(child);
      // The text position used in onRenderCell plus the text's own width: at level 1, with a tab
      // of 11 and an offset of 5, a name 40 wide needs 40 + 22 + 5 = 67.
      if (!mFont.isNull() && child->name)
         mMaxWidth =
            getMax(mMaxWidth, S32(mFont->getTextWidth(child->name)) + mTabSize * (child->level + 1) + mTextOffset);
      if (child->isGroup() && child->isExpanded())
         buildVisibleNodeList(child);
   }
}

void CreatorTree::rebuild()
{
   mVisibleNodes.clear();
   mMaxWidth = 0;
   mRoot->level = 0;
   buildVisibleNodeList(mRoot);
   mCellSize.set(mMaxWidth + 1, RowHeight);
   setSize(Point2I(1, S32(mVisibleNodes.size())));
}

bool CreatorTree::onWake()
{
   if (!Parent::onWake())
      return false;
   mTabSize = 11;
   // Nodes added while mFont was null have not been measured, so the width is worked out again
   // here.
   rebuild();
   return true;
}

void CreatorTree::onMouseDown(const GuiEvent& event)
{
   const Point2I p = globalToLocalCoord(event.mousePoint);
   // Division rounds towards zero, so a point just above the grid, at y = -5, would land in row 0
   // without the sign test.
   const S32 row = p.y < 0 ? -1 : p.y / mCellSize.y;
   if (p.x < 0 || !cellInGrid(Point2I(mCellSize.x > 0 ? p.x / mCellSize.x : -1, row)) ||
       row >= S32(mVisibleNodes.size()))
      return;
   Node* node = mVisibleNodes[row];
   const S32 indent = mTabSize * node->level;
   bool isDouble = event.mouseClickCount > 1;
   if (node->isGroup() && !node->children.empty())
   {
      if (p.x < indent)
         return;
      // The box column is one tab wide: at level 2 it runs from x = 22 to 33. Such a click toggles
      // the group and goes on to select its row; isDouble is cleared so that a second quick click
      // does not toggle twice.
      if (p.x <= indent + mTabSize)
      {
         node->expand(!node->isExpanded());
         rebuild();
         isDouble = false;
      }
   }
   if (p.x < indent)
      return;
   if (isDouble)
      node->expand(!node->isExpanded());
   // Only the list is replaced, not the nodes, so the node pointer still holds afterwards.
   rebuild();
   // Rebuilding cleared every selection, so this one is the only one.
   node->flags |= Node::Selected;
   setUpdate();
}

void CreatorTree::onMouseUp(const GuiEvent&)
{
   onAction();
}

void CreatorTree::onRenderCell(Point2I offset, Point2I cell, bool, bool)
{
   if (cell.y < 0 || cell.y >= S32(mVisibleNodes.size()) || !mProfile)
      return;
   const Node* node = mVisibleNodes[cell.y];
   const S32 x = offset.x + mTabSize * node->level;
   const S32 y = offset.y;
   const ColorI& line = mProfile->mFontColor;

   if (node->isGroup())
   {
      dgl::drawRectFill(Point2I(x + 2, y + 1), Point2I(x + 10, y + 9), mProfile->mFillColor);
      dgl::drawRect(Point2I(x + 2, y + 1), Point2I(x + 10, y + 9), line);
      dgl::drawLine(x + 4, y + 5, x + 9, y + 5, line);
      if (!node->isExpanded())
         dgl::drawLine(x + 6, y + 3, x + 6, y + 8, line);
   }
   else
   {
      dgl::drawLine(x + 6, y + 5, x + 11, y + 5, line);
      if (node->isLast())
         dgl::drawLine(x + 6, y - 1, x + 6, y + 5, line);
      else
         dgl::drawLine(x + 6, y - 5, x + 6, y + 11, line);
   }

   // An ancestor with later siblings needs its connector carried past this row. For a node at
   // level 2 the lines fall 17 from the cell's left edge for its parent and 6 for its grandparent.
   for (const Node* ancestor = node->parent; ancestor && !(ancestor->flags & Node::Root); ancestor = ancestor->parent)
      if (!ancestor->isLast())
         dgl::drawLine(offset.x + mTabSize * ancestor->level + 6, y - 2, offset.x + mTabSize * ancestor->level + 6,
                       y + 11, line);

   ColorI text = mProfile->mFontColor;
   if (node->isSelected())
      text = mProfile->mFontColorHL;
   else if (!node->isGroup())
      text.set(0, 0, 128, 255);
   else if (node->hasChildItem())
      text.set(128, 0, 0, 255);
   if (!mFont.isNull() && node->name)
   {
      dgl::setBitmapModulation(ColorF::fromColorI(text));
      dgl::drawText(mFont, Point2I(offset.x + mTextOffset + mTabSize * (node->level + 1), y), node->name);
      dgl::clearBitmapModulation();
   }
}

namespace
{
   /// The node a script argument names, or null.
   CreatorTree::Node* nodeArg(CreatorTree* tree, const char* text)
   {
      return tree->findNode(Str::toInt(text));
   }

   char upperLetter(char c)
   {
      return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
   }
}

ConsoleMethod(CreatorTree, addGroup, S32, 4, 4, "(string group, string name, string value)")
{
   CreatorTree::Node* group = nodeArg(object, argv[2]);
   if (!group || !group->isGroup())
      return -1;
   // A name already under this group, in whatever case, returns the existing id, so a script may
   // add the same folder repeatedly.
   for (CreatorTree::Node* child : group->children)
      if (child->name && !Str::compareNoCase(child->name, argv[3]))
         return child->id;
   CreatorTree::Node* node = object->createNode(argv[3], nullptr, true, group);
   object->rebuild();
   return node ? node->id : -1;
}

ConsoleMethod(CreatorTree, addItem, S32, 5, 5, "(Node group, string name, string value)")
{
   CreatorTree::Node* group = nodeArg(object, argv[2]);
   if (!group || !group->isGroup())
      return -1;
   CreatorTree::Node* node = object->createNode(argv[3], argv[4], false, group);
   object->rebuild();
   return node ? node->id : -1;
}

ConsoleMethod(CreatorTree, fileNameMatch, bool, 5, 5, "(string world, string type, string filename)")
{
   const char* world = argv[2];
   const char* type = argv[3];
   const char* fileName = argv[4];
   const std::size_t typeLength = Str::length(type);
   // There must be room for the leading letter and the whole type. With world "desert" and type
   // "rock", "DRock1" matches: D equals d, "Rock" equals "rock", and the tail is ignored.
   if (Str::length(fileName) < typeLength + 1)
      return false;
   if (upperLetter(fileName[0]) != upperLetter(world[0]))
      return false;
   return !Str::compareNNoCase(fileName + 1, type, typeLength);
}

ConsoleMethod(CreatorTree, getSelected, S32, 2, 2, "Return a handle to the currently selected item.")
{
   return object->getRoot()->getSelected();
}

ConsoleMethod(CreatorTree, isGroup, bool, 3, 3, "(Group g)")
{
   CreatorTree::Node* node = nodeArg(object, argv[2]);
   return node && node->isGroup();
}

ConsoleMethod(CreatorTree, getName, const char*, 3, 3, "(Node item)")
{
   CreatorTree::Node* node = nodeArg(object, argv[2]);
   return node && node->name ? node->name : "";
}

ConsoleMethod(CreatorTree, getValue, const char*, 3, 3, "(Node n)")
{
   CreatorTree::Node* node = nodeArg(object, argv[2]);
   return node && node->value ? node->value : "";
}

ConsoleMethod(CreatorTree, clear, void, 2, 2, "Clear the tree.")
{
   object->clear();
}

ConsoleMethod(CreatorTree, getParent, S32, 3, 3, "(Node n)")
{
   CreatorTree::Node* node = nodeArg(object, argv[2]);
   // A top-level node gives 0, the root's id; the root itself and an unknown id give -1.
   return node && node->parent ? node->parent->id : -1;
}
