// The object creator's tree: nodes, the visible row list, clicks and row drawing, script methods.
#include "editor/creatorTree.h"

#include <cctype>
#include <cstring>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/core/guiControlProfile.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(CreatorTree);

//------------------------------------------------------------------------------
// Nodes

CreatorTree::Node::~Node()
{
   for (Node* child : children)
      delete child;
}

CreatorTree::Node* CreatorTree::Node::find(S32 findId)
{
   if (id == findId)
      return this;
   if (!isGroup())
      return nullptr;
   for (Node* child : children)
      if (Node* found = child->find(findId))
         return found;
   return nullptr;
}

void CreatorTree::Node::expand(bool on)
{
   if (on)
   {
      if (parent)
         parent->expand(true);
      flags |= Expanded;
      return;
   }
   if (isRoot())
      return;
   if (isGroup())
      for (Node* child : children)
         child->expand(false);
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

//------------------------------------------------------------------------------
// The tree

CreatorTree::CreatorTree()
{
   clear();
}

CreatorTree::~CreatorTree()
{
   delete mRoot;
}

CreatorTree::Node* CreatorTree::createNode(const char* name, const char* value, bool group, Node* parent)
{
   if (parent && !parent->isGroup())
      return nullptr;
   Node* node = new Node;
   node->id = mNextId++;
   node->name = name ? gStringTable->insert(name, true) : nullptr;
   node->value = value ? gStringTable->insert(value, true) : nullptr;
   if (group)
      node->flags |= Node::Group;
   if (parent)
   {
      node->parent = parent;
      parent->children.push_back(node);
   }
   return node;
}

void CreatorTree::clear()
{
   delete mRoot;
   mNextId = 0;
   mRoot = createNode(nullptr, nullptr, true, nullptr);
   mRoot->flags |= Node::Root | Node::Expanded;
   mVisibleNodes.clear();
   mMaxWidth = 0;
   setSize(Point2I(1, 0));
}

void CreatorTree::buildVisibleNodeList(Node* node)
{
   if (!node->isExpanded())
      return;
   for (Node* child : node->children)
   {
      child->level = node->isRoot() ? 0 : node->level + 1;
      child->flags &= ~Node::Selected;
      mVisibleNodes.push_back(child);
      if (mProfile && bool(mProfile->mFont) && child->name)
      {
         const S32 width = S32(mProfile->mFont->getTextWidth(reinterpret_cast<const UTF8*>(child->name))) +
                           mTabSize * (child->level + 1) + mTextOffset;
         if (width > mMaxWidth)
            mMaxWidth = width;
      }
      if (child->isGroup())
         buildVisibleNodeList(child);
   }
}

void CreatorTree::rebuild()
{
   mVisibleNodes.clear();
   mMaxWidth = 0;
   buildVisibleNodeList(mRoot);
   mCellSize.set(mMaxWidth + 1, 11);
   setSize(Point2I(1, S32(mVisibleNodes.size())));
}

bool CreatorTree::onWake()
{
   if (!Parent::onWake())
      return false;
   mTabSize = 11;
   rebuild();
   return true;
}

S32 CreatorTree::addGroup(S32 groupId, const char* name)
{
   Node* group = findNode(groupId);
   if (!group || !group->isGroup())
      return -1;
   for (Node* child : group->children)
      if (child->name && name && !Str::compareNoCase(child->name, name))
         return child->id;
   Node* node = createNode(name, nullptr, true, group);
   if (!node)
      return -1;
   rebuild();
   return node->id;
}

S32 CreatorTree::addItem(S32 groupId, const char* name, const char* value)
{
   Node* group = findNode(groupId);
   if (!group || !group->isGroup())
      return -1;
   Node* node = createNode(name, value, false, group);
   if (!node)
      return -1;
   rebuild();
   return node->id;
}

bool CreatorTree::fileNameMatch(const char* world, const char* type, const char* fileName)
{
   const std::size_t typeLength = std::strlen(type);
   if (std::strlen(fileName) < typeLength + 1)
      return false;
   if (std::toupper(static_cast<unsigned char>(fileName[0])) != std::toupper(static_cast<unsigned char>(world[0])))
      return false;
   return Str::compareNNoCase(fileName + 1, type, typeLength) == 0;
}

//------------------------------------------------------------------------------
// Mouse and drawing

void CreatorTree::onMouseDown(const GuiEvent& event)
{
   const Point2I p = globalToLocalCoord(event.mousePoint);
   if (p.x < 0 || p.y < 0 || mCellSize.x <= 0 || mCellSize.y <= 0)
      return;
   const Point2I cell(p.x / mCellSize.x, p.y / mCellSize.y);
   if (!cellInGrid(cell) || cell.y >= S32(mVisibleNodes.size()))
      return;
   Node* node = mVisibleNodes[U32(cell.y)];
   const S32 indent = mTabSize * node->level;
   bool twice = event.mouseClickCount > 1;
   if (node->isGroup() && !node->children.empty())
   {
      if (p.x < indent)
         return;
      if (p.x <= indent + mTabSize)
      {
         node->expand(!node->isExpanded());
         rebuild();
         twice = false;
      }
   }
   if (p.x < indent)
      return;
   if (twice)
      node->expand(!node->isExpanded());
   rebuild();
   node->flags |= Node::Selected;
}

void CreatorTree::onMouseUp(const GuiEvent&)
{
   onAction();
}

void CreatorTree::onRenderCell(Point2I offset, Point2I cell, bool, bool)
{
   if (cell.y < 0 || cell.y >= S32(mVisibleNodes.size()) || !mProfile)
      return;
   Node* node = mVisibleNodes[U32(cell.y)];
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
   for (Node* up = node->parent; up && !up->isRoot(); up = up->parent)
      if (!up->isLast())
      {
         const S32 ax = offset.x + mTabSize * up->level + 6;
         dgl::drawLine(ax, y - 2, ax, y + 11, line);
      }
   ColorI text = mProfile->mFontColor;
   if (node->isSelected())
      text = mProfile->mFontColorHL;
   else if (!node->isGroup())
      text = ColorI(0, 0, 128, 255);
   else if (node->hasChildItem())
      text = ColorI(128, 0, 0, 255);
   if (bool(mProfile->mFont) && node->name)
   {
      dgl::setBitmapModulation(ColorF::fromColorI(text));
      dgl::drawText(mProfile->mFont, Point2I(offset.x + mTextOffset + mTabSize * (node->level + 1), y),
                    reinterpret_cast<const UTF8*>(node->name));
      dgl::clearBitmapModulation();
   }
}

//------------------------------------------------------------------------------
// Script methods

ConsoleMethod(CreatorTree, addGroup, S32, 4, 5, "(string group, string name, string value)")
{
   return object->addGroup(Str::toInt(argv[2]), argv[3]);
}

ConsoleMethod(CreatorTree, addItem, S32, 5, 5, "(Node group, string name, string value)")
{
   return object->addItem(Str::toInt(argv[2]), argv[3], argv[4]);
}

ConsoleMethod(CreatorTree, fileNameMatch, bool, 5, 5, "(string world, string type, string filename)")
{
   return CreatorTree::fileNameMatch(argv[2], argv[3], argv[4]);
}

ConsoleMethod(CreatorTree, getSelected, S32, 2, 2, "Return a handle to the currently selected item.")
{
   return object->getRoot()->getSelected();
}

ConsoleMethod(CreatorTree, isGroup, bool, 3, 3, "(Group g)")
{
   CreatorTree::Node* node = object->findNode(Str::toInt(argv[2]));
   return node && node->isGroup();
}

ConsoleMethod(CreatorTree, getName, const char*, 3, 3, "(Node item)")
{
   CreatorTree::Node* node = object->findNode(Str::toInt(argv[2]));
   return node && node->name ? node->name : "";
}

ConsoleMethod(CreatorTree, getValue, const char*, 3, 3, "(Node n)")
{
   CreatorTree::Node* node = object->findNode(Str::toInt(argv[2]));
   return node && node->value ? node->value : "";
}

ConsoleMethod(CreatorTree, clear, void, 2, 2, "Clear the tree.")
{
   object->clear();
}

ConsoleMethod(CreatorTree, getParent, S32, 3, 3, "(Node n)")
{
   CreatorTree::Node* node = object->findNode(Str::toInt(argv[2]));
   return node && node->parent ? node->parent->id : -1;
}
