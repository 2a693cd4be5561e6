// The object creator's tree: named groups and items that scripts fill, shown one row per visible node.
#pragma once

#include <vector>

#include "gui/controls/guiArrayCtrl.h"

/// A one-column list of the expanded part of a tree; it draws its own expand boxes and connector
/// lines and runs its command when the mouse button goes up.
class CreatorTree : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct Node
   {
      enum Flags : U32
      {
         Group = 0x1,
         Expanded = 0x2,
         Selected = 0x4,
         Root = 0x8,
      };

      U32 flags = 0;
      S32 id = 0;
      S32 level = 0;
      Node* parent = nullptr;
      std::vector<Node*> children;
      StringTableEntry name = nullptr;
      StringTableEntry value = nullptr;

      ~Node();
      bool isGroup() const { return flags & Group; }
      bool isExpanded() const { return flags & Expanded; }
      bool isSelected() const { return flags & Selected; }
      Node* find(S32 id);
      void expand(bool on);
      bool isFirst() const;
      bool isLast() const;
      bool hasChildItem() const;
      S32 getSelected() const;
   };

   CreatorTree();
   ~CreatorTree() override;

   DECLARE_CONOBJECT(CreatorTree);

   /// A new node under parent (appended), or null when parent is not a group.
   Node* createNode(const char* name, const char* value, bool isGroup, Node* parent);
   Node* findNode(S32 id) { return mRoot->find(id); }
   Node* getRoot() { return mRoot; }
   void rebuild();
   void clear();
   const std::vector<Node*>& getVisibleNodes() const { return mVisibleNodes; }
   S32 getTabSize() const { return mTabSize; }

   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override {}
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   static constexpr S32 RowHeight = 11;

private:
   void buildVisibleNodeList(Node* node);

   S32 mNextId = 0;
   Node* mRoot = nullptr;
   std::vector<Node*> mVisibleNodes;
   S32 mTabSize = 11;
   S32 mMaxWidth = 0;
   S32 mTextOffset = 5;
};
