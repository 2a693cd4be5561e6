// The directory tree: the game tree's mod directories and their sub-directories, listed level by level as they open.
#pragma once

#include "gui/controls/guiTreeViewCtrl.h"

class GuiDirectoryTreeCtrl : public GuiTreeViewCtrl
{
   typedef GuiTreeViewCtrl Parent;

public:
   GuiDirectoryTreeCtrl();
   DECLARE_CONOBJECT(GuiDirectoryTreeCtrl);

   bool onAdd() override;
   bool onWake() override;
   bool onVirtualParentExpand(TreeItem* item) override;
   bool onItemSelected(TreeItem* item) override;

   void addPathToTree(const char* path);
   /// Selects and shows the item of a directory of the game tree; always false.
   bool setSelectedPath(const char* path);
   StringTableEntry getSelectedPath() const { return mSelectedPath; }

private:
   void addItem(TreeItem* parent, const char* path);

   StringTableEntry mSelectedPath;
};
