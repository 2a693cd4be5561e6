// Control profiles: defaults copied from "GuiDefaultProfile", counted loading of font and bitmap, bitmap arrays.
#include "gui/core/guiControlProfile.h"

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiControlProfile);

namespace
{
   // Pairs the stored alignment value with the word that scripts use for it.
   const EnumTable::Enums gJustifyEnums[] = {
      { GuiControlProfile::LeftJustify, "left" },
      { GuiControlProfile::CenterJustify, "center" },
      { GuiControlProfile::RightJustify, "right" },
   };
   // The count is given by hand and must match the array: a larger one would read past its end, a
   // smaller one would hide the last entries.
   const EnumTable gJustifyTable(3, gJustifyEnums);

   const EnumTable::Enums gCharsetEnums[] = {
      { 0, "ANSI" },        { 1, "SYMBOL" },      { 2, "SHIFTJIS" }, { 3, "HANGEUL" },     { 4, "HANGUL" },
      { 5, "GB2312" },      { 6, "CHINESEBIG5" }, { 7, "OEM" },      { 8, "JOHAB" },       { 9, "HEBREW" },
      { 10, "ARABIC" },     { 11, "GREEK" },      { 12, "TURKISH" }, { 13, "VIETNAMESE" }, { 14, "THAI" },
      { 15, "EASTEUROPE" }, { 16, "RUSSIAN" },    { 17, "MAC" },     { 18, "BALTIC" },
   };
   // As with the justify table, the count of 19 has to follow the entries 0 to 18 above.
   const EnumTable gCharsetTable(19, gCharsetEnums);

   // The face every profile falls back to when its own cannot be made, so text never lacks a font.
   const char* const FallbackFontFace = "DejaVu Sans";
   // Used only when the profile's own size is zero or negative; otherwise the fallback face is
   // made in the requested size.
   constexpr U32 FallbackFontSize = 14;

   // A pixel that cannot be read counts as different from the separator, so callers must check
   // their own bounds or their scans would run on past the edge.
   bool sameColor(const GBitmap* bitmap, U32 x, U32 y, const ColorI& separator)
   {
      ColorI color;
      return bitmap->getColor(x, y, color) && color == separator;
   }
}

//------------------------------------------------------------------------------

GuiControlProfile::GuiControlProfile()
   : mRefCount(0), mTabable(false), mCanKeyFocus(false), mModal(false), mOpaque(false), mFillColor(0, 0, 0, 0),
     mFillColorHL(0, 0, 0, 0), mFillColorNA(0, 0, 0, 0), mBorder(0), mBorderThickness(1), mBorderColor(0, 0, 0, 0),
     mBorderColorHL(0, 0, 0, 0), mBorderColorNA(0, 0, 0, 0), mBevelColorHL(0, 0, 0, 0), mBevelColorLL(0, 0, 0, 0),
     mFontType(gStringTable->insert("")), mFontSize(0), mFontColor(mFontColors[0]), mFontColorHL(mFontColors[1]),
     mFontColorNA(mFontColors[2]), mFontColorSEL(mFontColors[3]), mFontCharset(0), mAlignment(LeftJustify),
     mAutoSizeWidth(false), mAutoSizeHeight(false), mReturnTab(false), mNumbersOnly(false), mMouseOverSelected(false),
     mCursorColor(0, 0, 0, 0), mTextOffset(0, 0), mBitmapName(nullptr), mSoundButtonDown(nullptr),
     mSoundButtonOver(nullptr), mProfileForChildren(nullptr)
{
   // Gives the font colours a defined value for the case where there is no default profile to copy
   // from.
   for (ColorI& color : mFontColors)
      color.set(0, 0, 0, 0);
   // The lookup finds nothing while no profile of that name is registered; the values set above
   // then stand. The copy is made once, here, so later changes to the default do not reach this
   // profile.
   if (GuiControlProfile* def = Gui::findDefaultProfile())
      copyFrom(*def);
}

GuiControlProfile::~GuiControlProfile() = default;

// Copies settings, not load state: the reference count, font, texture handle and bitmap rectangles
// stay this profile's own, because incRefCount() builds them for each profile. Pointers such as
// the sounds and the profile for children are copied as pointers, so both profiles then refer to
// the same objects.
void GuiControlProfile::copyFrom(const GuiControlProfile& def)
{
   mTabable = def.mTabable;
   mCanKeyFocus = def.mCanKeyFocus;
   mModal = def.mModal;
   mOpaque = def.mOpaque;
   mFillColor = def.mFillColor;
   mFillColorHL = def.mFillColorHL;
   mFillColorNA = def.mFillColorNA;
   mBorder = def.mBorder;
   mBorderThickness = def.mBorderThickness;
   mBorderColor = def.mBorderColor;
   mBorderColorHL = def.mBorderColorHL;
   mBorderColorNA = def.mBorderColorNA;
   mBevelColorHL = def.mBevelColorHL;
   mBevelColorLL = def.mBevelColorLL;
   mFontType = def.mFontType;
   mFontSize = def.mFontSize;
   mFontCharset = def.mFontCharset;
   for (U32 i = 0; i < FontColorCount; i++)
      mFontColors[i] = def.mFontColors[i];
   mAlignment = def.mAlignment;
   mAutoSizeWidth = def.mAutoSizeWidth;
   mAutoSizeHeight = def.mAutoSizeHeight;
   mReturnTab = def.mReturnTab;
   mNumbersOnly = def.mNumbersOnly;
   mCursorColor = def.mCursorColor;
   mTextOffset = def.mTextOffset;
   mBitmapName = def.mBitmapName;
   mSoundButtonDown = def.mSoundButtonDown;
   mSoundButtonOver = def.mSoundButtonOver;
   mProfileForChildren = def.mProfileForChildren;
}

void GuiControlProfile::declareFields()
{
   addField("tab", TypeBool, Offset(mTabable, GuiControlProfile));
   addField("canKeyFocus", TypeBool, Offset(mCanKeyFocus, GuiControlProfile));
   addField("mouseOverSelected", TypeBool, Offset(mMouseOverSelected, GuiControlProfile));
   addField("modal", TypeBool, Offset(mModal, GuiControlProfile));
   addField("opaque", TypeBool, Offset(mOpaque, GuiControlProfile));
   addField("fillColor", TypeColorI, Offset(mFillColor, GuiControlProfile));
   addField("fillColorHL", TypeColorI, Offset(mFillColorHL, GuiControlProfile));
   addField("fillColorNA", TypeColorI, Offset(mFillColorNA, GuiControlProfile));
   addField("border", TypeS32, Offset(mBorder, GuiControlProfile));
   addField("borderThickness", TypeS32, Offset(mBorderThickness, GuiControlProfile));
   addField("borderColor", TypeColorI, Offset(mBorderColor, GuiControlProfile));
   addField("borderColorHL", TypeColorI, Offset(mBorderColorHL, GuiControlProfile));
   addField("borderColorNA", TypeColorI, Offset(mBorderColorNA, GuiControlProfile));
   addField("bevelColorHL", TypeColorI, Offset(mBevelColorHL, GuiControlProfile));
   addField("bevelColorLL", TypeColorI, Offset(mBevelColorLL, GuiControlProfile));
   addField("fontType", TypeString, Offset(mFontType, GuiControlProfile));
   addField("fontSize", TypeS32, Offset(mFontSize, GuiControlProfile));
   addField("fontCharset", TypeEnum, Offset(mFontCharset, GuiControlProfile), 1, &gCharsetTable);
   // The array and the single names below are two views of the same storage: setting "fontColorNA"
   // changes fontColors[2].
   const U32 colors = Offset(mFontColors, GuiControlProfile);
   addField("fontColors", TypeColorI, colors, FontColorCount);
   const char* const colorNames[] = { "fontColor",    "fontColorHL",   "fontColorNA",
                                      "fontColorSEL", "fontColorLink", "fontColorLinkHL" };
   // Each name gets the offset of its array element, so the order of colorNames must follow the
   // array's, and FontColorCount must be at least 6.
   for (U32 i = 0; i < 6; i++)
      addField(colorNames[i], TypeColorI, colors + i * U32(sizeof(ColorI)));
   addField("justify", TypeEnum, Offset(mAlignment, GuiControlProfile), 1, &gJustifyTable);
   addField("textOffset", TypePoint2I, Offset(mTextOffset, GuiControlProfile));
   addField("autoSizeWidth", TypeBool, Offset(mAutoSizeWidth, GuiControlProfile));
   addField("autoSizeHeight", TypeBool, Offset(mAutoSizeHeight, GuiControlProfile));
   addField("returnTab", TypeBool, Offset(mReturnTab, GuiControlProfile));
   addField("numbersOnly", TypeBool, Offset(mNumbersOnly, GuiControlProfile));
   addField("cursorColor", TypeColorI, Offset(mCursorColor, GuiControlProfile));
   addField("bitmap", TypeFilename, Offset(mBitmapName, GuiControlProfile));
   addField("soundButtonDown", TypeAudioProfilePtr, Offset(mSoundButtonDown, GuiControlProfile));
   addField("soundButtonOver", TypeAudioProfilePtr, Offset(mSoundButtonOver, GuiControlProfile));
   addField("profileForChildren", TypeSimObjectPtr, Offset(mProfileForChildren, GuiControlProfile));
}

bool GuiControlProfile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Done only after the base registration has succeeded. Without a data group the profile is
   // still registered and usable.
   if (SimGroup* group = Sim::getGuiDataGroup())
      group->addObject(this);
   return true;
}

void GuiControlProfile::loadFont()
{
   // Read at each load, so a change of the variable takes effect the next time a profile loads its
   // font.
   const char* cacheDirectory = Con::getVariable("$GUI::fontCacheDirectory");
   const char* face = mFontType ? mFontType : "";
   Resource<GFont> font = GFont::create(face, U32(mFontSize), cacheDirectory, 0);
   if (font.isNull())
   {
      Con::errorf("Failed to load/create profile font (%s/%d)", face, mFontSize);
      // The controls draw their text with the profile's font unchecked: without one they would
      // read through a null font, so the fallback face (which the font set always holds) stands in.
      font = GFont::create(FallbackFontFace, mFontSize > 0 ? U32(mFontSize) : FallbackFontSize, cacheDirectory, 0);
   }
   mFont = font;
}

// Only the step from 0 to 1 loads anything. With two controls on one profile, the first loads the
// font and bitmap and the second merely raises the count, so settings changed in between are not
// picked up until the count has been back to 0.
void GuiControlProfile::incRefCount()
{
   if (mRefCount++ != 0)
      return;
   loadFont();
   const char* bitmapName = mBitmapName ? mBitmapName : "";
   // The texture type must keep the bitmap in memory, because constructBitmapArray() reads its
   // pixels afterwards. An empty name gives a null handle.
   mTextureHandle = *bitmapName ? TextureHandle(bitmapName, NoMipKeepBitmapTexture, false) : TextureHandle();
   if (!mTextureHandle)
      Con::errorf("Failed to load profile bitmap (%s)", mBitmapName ? mBitmapName : "(null)");
   // These two border values have the bitmap cut into pieces at load time. It has to come after
   // the texture is set, since the pieces are read from it.
   if (mBorder == -1 || mBorder == -2)
      constructBitmapArray();
}

void GuiControlProfile::decRefCount()
{
   // A surplus release is ignored, so the count cannot drop below zero and make the next
   // incRefCount() skip the load.
   if (mRefCount == 0)
      return;
   if (--mRefCount != 0)
      return;
   // The last user is gone, so the font and texture references are given up. The rectangles in
   // mBitmapArrayRects stay.
   mFont = Resource<GFont>();
   mTextureHandle = TextureHandle();
}

// Cuts the bitmap into rectangles parted by the colour of its top-left pixel, stored row by row
// from left to right, and returns their number. Take a 10 by 5 bitmap with rows 0 and 4 in the
// separator colour, and column 5 too: the rectangles are 0 1 5 3 and 6 1 4 3 (left, top, width,
// height), and the result is 2.
S32 GuiControlProfile::constructBitmapArray()
{
   // Cut once: later calls return the number already found without reading the bitmap again, also
   // after the profile was released and loaded anew.
   if (mBitmapArrayRects.size())
      return S32(mBitmapArrayRects.size());
   GBitmap* bitmap = mTextureHandle ? mTextureHandle.getBitmap() : nullptr;
   if (!bitmap)
      return 0;

   ColorI separator;
   if (!bitmap->getColor(0, 0, separator))
   {
      Con::errorf("Failed to create bitmap array from %s for profile %s - couldn't ascertain seperator color!",
                  mBitmapName ? mBitmapName : "", getName() ? getName() : "");
      return 0;
   }

   const U32 width = bitmap->getWidth(), height = bitmap->getHeight();
   U32 y = 0;
   while (y < height)
   {
      // Column 0 alone decides where a row of pieces begins, so a line that starts with the
      // separator is skipped whole, whatever stands further right.
      if (sameColor(bitmap, 0, y, separator))
      {
         y++;
         continue;
      }
      const U32 top = y;
      U32 x = 0;
      while (x < width)
      {
         if (sameColor(bitmap, x, top, separator))
         {
            x++;
            continue;
         }
         const U32 left = x;
         // The width is measured along the row's top line only.
         while (x < width && !sameColor(bitmap, x, top, separator))
            x++;
         // The height is measured down the piece's left column, separately for each piece, so
         // pieces in one row may differ in height.
         U32 bottom = top;
         while (bottom < height && !sameColor(bitmap, left, bottom, separator))
            bottom++;
         mBitmapArrayRects.push_back(RectI(S32(left), S32(top), S32(x - left), S32(bottom - top)));
      }
      // Back to the row's top to find its end down column 0. That pixel is known not to be the
      // separator, so y advances by at least one and the outer loop ends. The first piece's height
      // therefore sets where the search for the next row resumes.
      y = top;
      while (y < height && !sameColor(bitmap, 0, y, separator))
         y++;
   }
   return S32(mBitmapArrayRects.size());
}

//------------------------------------------------------------------------------

GuiControlProfile* Gui::findDefaultProfile()
{
   return findProfile("GuiDefaultProfile");
}

GuiControlProfile* Gui::findProfile(const char* nameOrId)
{
   // An empty name means no profile and is answered without a lookup. An object of another class
   // gives null as well.
   if (!nameOrId || !*nameOrId)
      return nullptr;
   return dynamic_cast<GuiControlProfile*>(Sim::findObject(nameOrId));
}

// Pointers are stored whole; the field's size is the pointer's.
ConsoleType(GuiProfile, TypeGuiProfile, sizeof(GuiControlProfile*));

ConsoleSetType(TypeGuiProfile)
{
   // Anything but a single argument counts as no profile and falls through to the default below.
   // The field becomes null only when there is no default profile either.
   GuiControlProfile* profile = argc == 1 ? Gui::findProfile(argv[0]) : nullptr;
   if (!profile)
      profile = Gui::findDefaultProfile();
   GuiControlProfile** field = static_cast<GuiControlProfile**>(dptr);
   // Setting the same profile again must not touch the count: releasing the only reference first
   // would drop the font and texture just to load them again.
   if (profile == *field)
      return;
   // The field owns one reference on the profile it points to, so each change gives back the old
   // one and takes a new one.
   if (*field)
      (*field)->decRefCount();
   *field = profile;
   if (profile)
      profile->incRefCount();
}

ConsoleGetType(TypeGuiProfile)
{
   GuiControlProfile* profile = *static_cast<GuiControlProfile**>(dptr);
   if (!profile)
      return "";
   char* buffer = Con::getReturnBuffer(256);
   // A profile without a name is written as its id. Either form can be set again, since
   // findProfile() accepts both.
   Str::format(buffer, 256, "%s", profile->getName() ? profile->getName() : profile->getIdString());
   return buffer;
}
