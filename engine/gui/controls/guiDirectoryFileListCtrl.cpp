// The directory file list: the matching files of one directory of the game tree.
#include "console/core/console.h"
#include "core/fileScan.h"
#include "core/findMatch.h"
#include "gui/controls/guiListBoxCtrl.h"
#include "platform/platformString.h"

// Fills a list box with the files of one directory below the working directory whose names match a
// filter. setPath and setFilter store their values and call update, which empties and rebuilds the
// list. The console methods set those values and read back the selection.
IMPLEMENT_CONOBJECT(GuiDirectoryFileListCtrl);

GuiDirectoryFileListCtrl::GuiDirectoryFileListCtrl() : mFilePath(nullptr), mFilter(gStringTable->insert("*.*"))
{
}

bool GuiDirectoryFileListCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Each wake starts again at the top directory with the filter "*.*", so a path or filter set
   // earlier is replaced.
   setPath("/", "*.*");
   return true;
}

void GuiDirectoryFileListCtrl::onMouseDown(const GuiEvent& event)
{
   Parent::onMouseDown(event);
   if (event.mouseClickCount == 2)
      runDoubleClick();
}

bool GuiDirectoryFileListCtrl::setPath(const char* path, const char* filter)
{
   if (!path)
      return false;
   char expanded[512];
   if (!Con::expandScriptFilename(expanded, sizeof(expanded), path))
      return false;
   char full[512];
   const char* root = Platform::getWorkingDirectory();
   // The format avoids a doubled slash. With the root /game, an expanded "data/maps/" becomes
   // /game/data/maps/ and loses its last slash below; a plain "/" ends as /game.
   Str::format(full, sizeof(full), expanded[0] == '/' ? "%s%s" : "%s/%s", root, expanded);
   const U32 length = Str::length(full);
   if (length > 1 && full[length - 1] == '/')
      full[length - 1] = '\0';

   // A path that leaves the game folder fails like one that names no directory: it would list the
   // user's files to scripts (unsafe input).
   if (!Platform::isInsideDirectory(full, root))
      return false;
   if (!Platform::isDirectory(full) && !Platform::hasSubDirectory(full))
      return false;
   // Stored only after the checks have passed, so a failed call keeps the old path, filter and
   // rows.
   mFilePath = gStringTable->insert(full, true);
   if (filter && *filter)
      mFilter = gStringTable->insert(filter, true);
   update();
   return true;
}

void GuiDirectoryFileListCtrl::setFilter(const char* filter)
{
   if (!filter)
      return;
   mFilter = gStringTable->insert(filter, true);
   update();
}

void GuiDirectoryFileListCtrl::update()
{
   clearItems();
   // Without a path there is nothing to list yet.
   if (!mFilePath)
      return;
   Vector<FileInfo> files;
   Platform::dumpPath(mFilePath, files, 0);
   for (const FileInfo& file : files)
      if (FindMatch::isMatchMultipleExprs(mFilter, file.pFileName, false))
         addItem(file.pFileName);
}

ConsoleMethod(GuiDirectoryFileListCtrl, setFilter, void, 3, 3, "%obj.setFilter([mask space delimited])")
{
   object->setFilter(argv[2]);
}

ConsoleMethod(GuiDirectoryFileListCtrl, setPath, bool, 3, 4,
              "setPath(path,filter) - directory to enumerate files from (without trailing slash)")
{
   // argv counts the method and the object as well, so 4 means a filter was given; without one the
   // current filter stays.
   return object->setPath(argv[2], argc == 4 ? argv[3] : nullptr);
}

ConsoleMethod(GuiDirectoryFileListCtrl, getSelectedFiles, const char*, 2, 2,
              "getSelectedFiles () - returns a word separated list of selected file(s)")
{
   Vector<S32> indexes;
   object->getSelectedItems(indexes);
   // One byte for the terminator, then each name plus a separator: "a.cs" and "b.cs" reserve 11
   // and use 10, since the first name has no space before it.
   U32 size = 1;
   for (S32 index : indexes)
      size += Str::length(object->getItemText(index)) + 1;
   char* result = Con::getReturnBuffer(size);
   result[0] = '\0';
   U32 length = 0;
   for (S32 index : indexes)
      length += U32(Str::format(result + length, size - length, length ? " %s" : "%s", object->getItemText(index)));
   return result;
}

ConsoleMethod(GuiDirectoryFileListCtrl, getSelectedFile, const char*, 2, 2,
              "getSelectedFile () - returns the currently selected file name")
{
   const S32 index = object->getSelectedItem();
   return index == -1 ? "" : object->getItemText(index);
}
