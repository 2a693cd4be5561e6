// The GUI's pictures, made at build time: the inspector's delete button, the menus' check marks and the window skin.
#pragma once

namespace DemoEditorArt
{
   /// Writes "inspector_delete.png" (a red cross), "menuChecks.png" (a bitmap array of three
   /// check marks: normal, highlighted, inactive) and "window.png" (the windows' bitmap array of 23
   /// pieces: buttons of 16 x 16, so a title bar 20 high) and "checkBox.png" (the check boxes' bitmap
   /// array of four 14 x 14 boxes: off, on, off pressed or inactive, on pressed) into an existing
   /// directory (the game's common/ui); false (and a console error) when it cannot.
   bool writeAll(const char* directory);
   /// Writes the world editor's object icons "DefaultHandle.png", "SelectHandle.png" and
   /// "LockedHandle.png" into an existing directory (the game's common/editor).
   bool writeHandles(const char* directory);
}
