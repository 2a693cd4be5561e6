// Control profiles: the shared style records (colours, fonts, borders, bitmap arrays) that controls point at.
#pragma once

#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gFont.h"
#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/rect.h"

class AudioProfile;

/// A style record shared by controls, filed in "GuiDataGroup". It holds its font and bitmap only
/// while referenced: the first incRefCount loads them, the last decRefCount releases them.
class GuiControlProfile : public SimObject
{
   typedef SimObject Parent;

public:
   enum Justification
   {
      LeftJustify = 0,
      RightJustify = 1,
      CenterJustify = 2,
   };
   static constexpr U32 FontColorCount = 10;

   /// Copies "GuiDefaultProfile" when it exists.
   GuiControlProfile();
   ~GuiControlProfile() override;

   DECLARE_CONOBJECT(GuiControlProfile);
   static void declareFields();
   bool onAdd() override;

   void incRefCount();
   void decRefCount();
   S32 getRefCount() const { return mRefCount; }
   /// The number of pieces of the bitmap array, building it on first use.
   S32 constructBitmapArray();

   S32 mRefCount;
   bool mTabable;
   bool mCanKeyFocus;
   bool mModal;
   bool mOpaque;
   ColorI mFillColor;
   ColorI mFillColorHL;
   ColorI mFillColorNA;
   S32 mBorder;
   S32 mBorderThickness;
   ColorI mBorderColor;
   ColorI mBorderColorHL;
   ColorI mBorderColorNA;
   ColorI mBevelColorHL;
   ColorI mBevelColorLL;
   StringTableEntry mFontType;
   S32 mFontSize;
   ColorI mFontColors[FontColorCount];
   // The named colour fields are entries 0 to 3 of the table.
   ColorI& mFontColor;
   ColorI& mFontColorHL;
   ColorI& mFontColorNA;
   ColorI& mFontColorSEL;
   S32 mFontCharset; ///< stored and shown only; fonts are made with character set 0
   Resource<GFont> mFont;
   S32 mAlignment; ///< Justification
   bool mAutoSizeWidth;
   bool mAutoSizeHeight;
   bool mReturnTab;
   bool mNumbersOnly;
   bool mMouseOverSelected;
   ColorI mCursorColor;
   Point2I mTextOffset;
   StringTableEntry mBitmapName;
   TextureHandle mTextureHandle;
   Vector<RectI> mBitmapArrayRects;
   AudioProfile* mSoundButtonDown; ///< played through the GUI's sound hook
   AudioProfile* mSoundButtonOver;
   SimObject* mProfileForChildren;

private:
   void copyFrom(const GuiControlProfile& other);
   void loadFont();
};

/// Fields holding a GuiControlProfile pointer; assignment moves the reference count.
DefineConsoleType(TypeGuiProfile)

   namespace Gui
{
   /// The profile "GuiDefaultProfile", or null.
   GuiControlProfile* findDefaultProfile();
   /// A profile by name or id, or null when the text names no profile.
   GuiControlProfile* findProfile(const char* nameOrId);
}
