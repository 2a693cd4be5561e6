// The editor tools' pictures, made at build time: the inspector's delete button and the menus' check marks.
#pragma once

namespace DemoEditorArt
{
   /// Writes "inspector_delete.png" (a red cross) and "menuChecks.png" (a bitmap array of three
   /// check marks: normal, highlighted, inactive) into an existing directory (the game's
   /// common/ui); false (and a console error) when it cannot.
   bool writeAll(const char* directory);
   /// Writes the world editor's object icons "DefaultHandle.png", "SelectHandle.png" and
   /// "LockedHandle.png" into an existing directory (the game's common/editor).
   bool writeHandles(const char* directory);
}
