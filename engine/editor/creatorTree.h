// The object creator's tree: named groups and items (an item's value is the script that makes the
// object) in one column of rows, with expand boxes and connector lines and one selected node.
#pragma once

#include "core/tVector.h"
#include "gui/controls/guiArrayCtrl.h"

class CreatorTree : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   class Node
   {
   public:
      enum Flags : U32
      {
         Group = 0x1,
         Expanded = 0x2,
         Selected = 0x4,
         Root = 0x8,
      };

      ~Node();
      Node* find(S32 id);
      void expand(bool on);
      bool isGroup() const { return (flags & Group) != 0; }
      bool isExpanded() const { return (flags & Expanded) != 0; }
      bool isSelected() const { return (flags & Selected) != 0; }
      bool isRoot() const { return (flags & Root) != 0; }
      bool isFirst() const;
      bool isLast() const;
      bool hasChildItem() const;
      S32 getSelected() const;

      U32 flags = 0;
      S32 id = 0;
      S32 level = 0;
      Node* parent = nullptr;
      Vector<Node*> children;
      StringTableEntry name = nullptr;
      StringTableEntry value = nullptr;
   };

   CreatorTree();
   ~CreatorTree() override;
   DECLARE_CONOBJECT(CreatorTree);

   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent&) override {}
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   Node* createNode(const char* name, const char* value, bool group, Node* parent);
   Node* findNode(S32 id) const { return mRoot ? mRoot->find(id) : nullptr; }
   Node* getRoot() const { return mRoot; }
   void rebuild();
   void clear();
   const Vector<Node*>& getVisibleNodes() const { return mVisibleNodes; }
   S32 addGroup(S32 groupId, const char* name);
   S32 addItem(S32 groupId, const char* name, const char* value);
   static bool fileNameMatch(const char* world, const char* type, const char* fileName);

private:
   void buildVisibleNodeList(Node* node);

   S32 mNextId = 0;
   Node* mRoot = nullptr;
   Vector<Node*> mVisibleNodes;
   S32 mTabSize = 11;
   S32 mMaxWidth = 0;
   S32 mTextOffset = 5;
};
