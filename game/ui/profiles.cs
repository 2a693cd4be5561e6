// The demo's GUI styles: the default profile every control falls back to, and the start screen's own.

// The fonts are made from the system's and cached where the version control does not look.
$GUI::fontCacheDirectory = "cache/fonts";

new GuiControlProfile(GuiDefaultProfile)
{
   tab = false;
   canKeyFocus = false;
   modal = true;
   opaque = false;
   fillColor = "232 232 224 255";
   fillColorHL = "200 208 224 255";
   fillColorNA = "200 200 200 255";
   border = 0;
   borderColor = "40 40 40 255";
   borderColorHL = "80 80 120 255";
   borderColorNA = "96 96 96 255";
   bevelColorHL = "255 255 255 255";
   bevelColorLL = "64 64 64 255";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "16 16 16 255";
   fontColorHL = "32 32 160 255";
   fontColorNA = "128 128 128 255";
   fontColorSEL = "255 255 255 255";
   justify = "left";
};

new GuiControlProfile(GuiTextProfile)
{
   modal = false;
   fontColor = "230 230 230 255";
};

// What a window made without a profile (in the GUI editor, say) takes: a window draws from a bitmap
// array of 23 pieces and does not wake without one.
new GuiControlProfile(GuiWindowProfile)
{
   bitmap = "common/ui/window";
   opaque = true;
   fillColor = "44 66 98 255";
   fontColor = "255 255 255 255";
};

new GuiControlProfile(StartBackgroundProfile)
{
   opaque = true;
   fillColor = "24 40 64 255";
};

new GuiControlProfile(StartPanelProfile)
{
   opaque = true;
   fillColor = "44 66 98 255";
   border = 2;
   bevelColorHL = "120 150 190 255";
   borderColorNA = "12 20 32 255";
};

new GuiControlProfile(StartTitleProfile : GuiTextProfile)
{
   fontSize = 72;
   fontColor = "255 220 120 255";
   justify = "center";
};

new GuiControlProfile(StartLineProfile : GuiTextProfile)
{
   fontSize = 16;
   justify = "center";
};

new GuiControlProfile(StartNoticeProfile : GuiTextProfile)
{
   fontSize = 14;
   fontColor = "255 150 120 255";
   justify = "center";
};

new GuiCursor(DefaultCursor)
{
   bitmapName = "./arrowCursor";
   hotSpot = "0 0";
};
