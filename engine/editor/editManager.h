// The edit manager: an invisible control of the mission editor's dialog. While one is awake every
// object is told the editor is on and the editor-active flag is set; it also keeps ten camera
// bookmarks.
#pragma once

#include "gui/core/guiControl.h"
#include "math/matrixF.h"

class EditManager : public GuiControl
{
   typedef GuiControl Parent;

public:
   static constexpr S32 BookmarkCount = 10;

   EditManager();
   DECLARE_CONOBJECT(EditManager);

   bool onAdd() override;
   bool onWake() override;
   void onSleep() override;

   /// Stores the local client's control object transform in `slot`; other slots are ignored.
   void setBookmark(S32 slot);
   /// Moves the local client's control object to the bookmark in `slot`.
   void gotoBookmark(S32 slot);
   const MatrixF& getBookmark(S32 slot) const { return mBookmarks[slot]; }

private:
   MatrixF mBookmarks[BookmarkCount];
};

/// Whether an edit manager is awake (the flag the game layer's editor-only drawing reads).
bool isMissionEditorActive();
