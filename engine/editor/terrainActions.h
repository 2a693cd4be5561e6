// The terrain editor's actions: what a press, a tick or a script run does to a set of grid points.
#pragma once

#include "gui/editor/guiFilterCtrl.h"
#include "core/tVector.h"

class Selection;
class TerrainEditor;
struct GuiMouseRayEvent;

class TerrainAction
{
public:
   enum Type
   {
      Begin = 0,   ///< button pressed
      Update = 1,  ///< 30 ms tick or a drag onto a new grid point
      End = 2,     ///< button released
      Process = 3, ///< a script's one-shot run
   };

   explicit TerrainAction(TerrainEditor* editor) : mEditor(editor) {}
   virtual ~TerrainAction() = default;
   virtual const char* getName() const = 0;
   virtual void process(Selection* sel, const GuiMouseRayEvent& event, bool selChanged, Type type) = 0;
   virtual bool useMouseBrush() const { return true; }

protected:
   TerrainEditor* mEditor;
};

/// Raises alpha `index` to c and shares what is left among the other seven by their old shares;
/// with more than four materials present the weakest other one drops out. A weaker c changes nothing.
void paintTerrainAlphas(U8 alphas[8], U32 index, S32 c);

/// Makes the editor's 17 actions in their script order.
void makeTerrainActions(TerrainEditor* editor, Vector<TerrainAction*>& out);
