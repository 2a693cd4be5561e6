// The directory tree: mod paths as roots, sub-directories on demand, paths kept inside the game tree.
#include "gui/controls/guiDirectoryTreeCtrl.h"

#include <string>

#include "console/core/console.h"
#include "core/fileScan.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiDirectoryTreeCtrl);

namespace
{
   constexpr const char* FolderIcons = "common/ui/folder:common/ui/folder:common/ui/folder_closed";

   /// A path relative to the working directory that stays inside it: no "..", not absolute.
   bool isGameTreePath(const char* path)
   {
      if (!path || !*path || path[0] == '/')
         return false;
      const std::string text = std::string("/") + path + "/";
      if (text.find("/../") != std::string::npos)
         return false;
      return Platform::isInsideDirectory(path, ".");
   }

   /// The sub-directories of a directory of the game tree (relative to the working directory, as
   /// the mod paths are), relative to it.
   Vector<StringTableEntry> listDirectories(const char* path)
   {
      Vector<StringTableEntry> found;
      Platform::dumpDirectories(path, found, 0, true);
      return found;
   }
}

GuiDirectoryTreeCtrl::GuiDirectoryTreeCtrl() : mSelectedPath(gStringTable->insert(""))
{
   mBounds.point.set(0, 0);
   mBounds.extent.set(200, 100);
   mDestroyOnSleep = false;
   mSupportMouseDragging = false;
   mMultipleSelections = false;
}

bool GuiDirectoryTreeCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   buildIconTable(FolderIcons);
   return true;
}

bool GuiDirectoryTreeCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (isRemoved())
      return true; // deleted by its "onWake"
   destroyTree();
   gResourceManager->initExcludedDirectories();
   const char* modPaths = gResourceManager->getModPaths();
   if (!modPaths)
      return true;
   const std::string list = modPaths;
   size_t start = 0;
   while (start < list.size())
   {
      size_t end = list.find(';', start);
      if (end == std::string::npos)
         end = list.size();
      const std::string mod = list.substr(start, end - start);
      start = end + 1;
      if (mod.empty() || !isGameTreePath(mod.c_str()))
         continue;
      const Vector<StringTableEntry> found = listDirectories(mod.c_str());
      bool any = false;
      for (StringTableEntry directory : found)
      {
         // Listed relative to the mod directory, with a leading '/'.
         const char* name = directory[0] == '/' ? directory + 1 : directory;
         if (!*name || std::string(name).find('/') != std::string::npos)
            continue;
         addPathToTree((mod + "/" + name).c_str());
         any = true;
      }
      // The mod path itself, not the chain of its full path: those items' values, read relative to
      // the working directory, would name directories that are not there.
      if (!any)
         addPathToTree(mod.c_str());
   }
   return true;
}

void GuiDirectoryTreeCtrl::addPathToTree(const char* path)
{
   if (!path)
   {
      Con::errorf("GuiDirectoryTreeCtrl::addPathToTree - Invalid Path!");
      return;
   }
   const std::string text = path;
   const size_t slash = text.find('/');
   const std::string first = text.substr(0, slash);
   for (TreeItem* root = mRoot; root; root = root->nextSibling)
      if (root->value == first)
      {
         addItem(root, slash == std::string::npos ? "" : text.c_str() + slash + 1);
         return;
      }
   addItem(nullptr, path);
}

void GuiDirectoryTreeCtrl::addItem(TreeItem* parent, const char* path)
{
   std::string rest = path ? path : "";
   if (!rest.empty() && rest[0] == '/')
      rest.erase(0, 1);
   const size_t slash = rest.find('/');
   const std::string name = rest.substr(0, slash);
   rest = slash == std::string::npos ? "" : rest.substr(slash + 1);

   TreeItem* item = nullptr;
   if (parent)
   {
      const std::string value = parent->value + "/" + name;
      item = parent->findChildByValue(value.c_str());
      if (!item && !name.empty())
      {
         parent->setVirtualParent(false);
         item = getItem(insertItem(parent->id, name.c_str(), value.c_str(), "", 2, 1));
      }
   }
   else if (!name.empty())
      item = getItem(insertItem(0, name.c_str(), name.c_str(), "", 2, 1));

   if (rest.empty() && item)
   {
      item->setExpanded(false);
      if (parent && Platform::hasSubDirectory(item->value.c_str()))
         item->setVirtualParent(true);
   }
   if (!rest.empty())
      addItem(item, rest.c_str());
}

bool GuiDirectoryTreeCtrl::onVirtualParentExpand(TreeItem* item)
{
   if (!item || !item->isExpanded())
      return true;
   if (item->value.empty())
   {
      Con::errorf("GuiDirectoryTreeCtrl::onVirtualParentExpand - Unable to retrieve item value!");
      return false;
   }
   const Vector<StringTableEntry> found = listDirectories(item->value.c_str());
   bool any = false;
   for (StringTableEntry directory : found)
   {
      const char* name = directory[0] == '/' ? directory + 1 : directory;
      if (!*name || std::string(name).find('/') != std::string::npos)
         continue;
      addItem(item, name);
      any = true;
   }
   item->setExpanded(any);
   item->setVirtualParent(false);
   buildVisibleTree(false);
   return true;
}

bool GuiDirectoryTreeCtrl::onItemSelected(TreeItem* item)
{
   // "onSelectPath" may delete the tree or the item.
   GuiHold hold(this);
   const ItemRef ref = refOf(item);
   const std::string path = item->value;
   Con::executef(this, "onSelectPath", path.c_str());
   if (isRemoved())
      return true;
   mSelectedPath = gStringTable->insert(path.c_str(), true);
   if ((item = resolve(ref)) && Platform::hasSubDirectory(path.c_str()))
      item->setVirtualParent(true);
   return true;
}

bool GuiDirectoryTreeCtrl::setSelectedPath(const char* path)
{
   if (!path)
      return false;
   // Only a directory of the game is added: one outside it would list the user's folders to scripts
   // (unsafe input).
   if (isGameTreePath(path) && Platform::isDirectory(path))
      addPathToTree(path);
   // Expanding may add items: the list is walked by index. The selection's callbacks may delete the
   // tree or empty it: the item is named again after each.
   GuiHold hold(this);
   const std::string wanted = path; // the callbacks may reuse the argument's buffer
   for (U32 i = 0; i < mItemList.size(); i++)
   {
      TreeItem* item = mItemList[i];
      if (!item || item->isInspectorData() || Str::compareNoCase(item->value.c_str(), wanted.c_str()) != 0)
         continue;
      const ItemRef ref = refOf(item);
      item->setExpanded(true);
      clearSelection();
      if (isRemoved())
         return false;
      if (!(item = resolve(ref)))
         continue;
      setItemSelected(item->id, true);
      if (isRemoved())
         return false;
      if (!(item = resolve(ref)))
         continue;
      for (TreeItem* up = item->parent; up; up = up->parent)
         setItemExpanded(up->id, true);
      buildVisibleTree(false);
      scrollVisible(item);
   }
   return false;
}

ConsoleMethod(GuiDirectoryTreeCtrl, getSelectedPath, const char*, 2, 2,
              "getSelectedPath() - returns the currently selected path in the tree")
{
   return object->getSelectedPath();
}

ConsoleMethod(GuiDirectoryTreeCtrl, setSelectedPath, bool, 3, 3,
              "setSelectedPath(path) - expands the tree to the specified path")
{
   return object->setSelectedPath(argv[2]);
}
