// Profiles: bitmap arrays cut at separator lines, counted loading, the profile field type, defaults copied.
#include "gui/guiTestSupport.h"

#include "audio/audioDataBlocks.h"
#include "support/printedLines.h"

namespace
{
   std::vector<RectI> piecesOf(const char* profileName)
   {
      GuiControlProfile* profile = GuiSession::find<GuiControlProfile>(profileName);
      profile->incRefCount();
      profile->constructBitmapArray();
      std::vector<RectI> pieces(profile->mBitmapArrayRects.begin(), profile->mBitmapArrayRects.end());
      profile->decRefCount();
      return pieces;
   }
}

TEST_F(GuiTest, BitmapArraysAreCutAtTheSeparatorColour)
{
   // A red top row, then three pieces side by side split by single red columns.
   ASSERT_TRUE(convert("-size 10x5 xc:blue -fill red -draw 'line 0,0 9,0' -draw 'line 3,0 3,4' "
                       "-draw 'line 6,0 6,4' three.png"));
   // A red column down the left edge makes every row a separator row.
   ASSERT_TRUE(convert("-size 10x5 xc:blue -fill red -draw 'line 0,0 0,4' column.png"));
   // Only pixel (0, 0) has the separator colour.
   ASSERT_TRUE(convert("-size 6x4 xc:blue -fill red -draw 'point 0,0' single.png"));
   eval(R"(
      new GuiControlProfile(Three) { bitmap = "three"; };
      new GuiControlProfile(Column) { bitmap = "column"; };
      new GuiControlProfile(Single) { bitmap = "single"; };
   )");
   EXPECT_EQ(piecesOf("Three"), (std::vector<RectI>{ RectI(0, 1, 3, 4), RectI(4, 1, 2, 4), RectI(7, 1, 3, 4) }));
   EXPECT_TRUE(piecesOf("Column").empty());
   EXPECT_EQ(piecesOf("Single"), (std::vector<RectI>{ RectI(0, 1, 6, 3) }));
}

TEST_F(GuiTest, ProfileLoadsOnFirstReferenceAndReportsABitmapItCannotLoad)
{
   PrintedLines printed;
   eval(R"(new GuiControlProfile(Plain) { fontType = "DejaVu Sans"; fontSize = 12; };
           new GuiControlProfile(Broken) { bitmap = "nowhere"; };)");
   GuiControlProfile* plain = find<GuiControlProfile>("Plain");
   plain->incRefCount();
   EXPECT_FALSE(plain->mFont.isNull());
   plain->decRefCount();
   // A profile that names no bitmap is reported too, its name printed as a missing string.
   EXPECT_TRUE(printed.containsText("Failed to load profile bitmap ((null))", Con::Error));
   find<GuiControlProfile>("Broken")->incRefCount();
   EXPECT_TRUE(printed.containsText("Failed to load profile bitmap (nowhere)", Con::Error));
   find<GuiControlProfile>("Broken")->decRefCount();
}

TEST_F(GuiTest, SoundFieldsTakeOnlyAudioProfiles)
{
   // The profile's button sounds and the text fields' denied sound: an audio profile is kept, another
   // object is refused with the audio library's message and leaves the field empty.
   PrintedLines printed;
   eval(R"(
      datablock AudioProfile(ClickSound) { preload = false; };
      new SimObject(NotASound);
      new GuiControlProfile(Sounding);
      new GuiTextEditCtrl(SoundingEdit);
      new GuiMLTextCtrl(SoundingText);
   )");
   const char* const fields[] = { "Sounding.soundButtonDown", "Sounding.soundButtonOver", "SoundingEdit.deniedSound",
                                  "SoundingText.deniedSound" };
   for (const char* field : fields)
   {
      SCOPED_TRACE(field);
      eval(std::string(field) + " = ClickSound;");
      EXPECT_EQ(eval(std::string("return ") + field + ";"), "ClickSound");
      printed.clear();
      eval(std::string(field) + " = NotASound;");
      EXPECT_EQ(eval(std::string("return ") + field + ";"), "");
      EXPECT_TRUE(printed.contains("Object 'NotASound' is not a member of the 'AudioProfile' data block class"));
   }
   GuiControlProfile* sounding = find<GuiControlProfile>("Sounding");
   ASSERT_NE(sounding, nullptr);
   EXPECT_EQ(sounding->mSoundButtonDown, nullptr);
   EXPECT_EQ(sounding->mSoundButtonOver, nullptr);
}

TEST_F(GuiTest, AFaceThatCannotBeMadeFallsBackToTheDefaultFace)
{
   PrintedLines printed;
   // A font of size 0 cannot be made, whatever the face.
   eval(R"(new GuiControlProfile(NoFace) { fontType = "DejaVu Sans"; fontSize = 0; };)");
   GuiControlProfile* profile = find<GuiControlProfile>("NoFace");
   profile->incRefCount();
   // The failure is reported; the fallback face keeps text drawable.
   EXPECT_TRUE(printed.containsText("Failed to load/create profile font (DejaVu Sans/0)", Con::Error));
   EXPECT_FALSE(profile->mFont.isNull());
   profile->decRefCount();
   EXPECT_TRUE(profile->mFont.isNull());
}

TEST_F(GuiTest, ProfileFieldCountsReferencesAndFallsBackToTheDefault)
{
   eval(R"(new GuiControlProfile(Counted); new GuiControl(Holder);)");
   GuiControlProfile* counted = find<GuiControlProfile>("Counted");
   eval("Holder.profile = Counted;");
   EXPECT_EQ(counted->getRefCount(), 1);
   // The same profile again changes nothing.
   eval("Holder.profile = Counted;");
   EXPECT_EQ(counted->getRefCount(), 1);
   // A name that is no profile gives the default one, and the old one is let go.
   eval("Holder.profile = NotAProfile;");
   EXPECT_EQ(counted->getRefCount(), 0);
   EXPECT_EQ(eval("return Holder.profile;"), "GuiDefaultProfile");
}

TEST_F(GuiTest, NewProfilesCopyTheDefaultProfile)
{
   eval(R"(
      GuiDefaultProfile.fillColor = "1 2 3 4";
      GuiDefaultProfile.modal = true;
      GuiDefaultProfile.justify = "center";
      new GuiControlProfile(Copy);
   )");
   EXPECT_EQ(eval("return Copy.fillColor;"), "1 2 3 4");
   EXPECT_EQ(eval("return Copy.modal;"), "1");
   EXPECT_EQ(eval("return Copy.justify;"), "center");
   EXPECT_EQ(find<GuiControlProfile>("Copy")->mAlignment, GuiControlProfile::CenterJustify);
   EXPECT_EQ(find<GuiControlProfile>("Copy")->getGroup(), Sim::getGuiDataGroup());
}

TEST_F(GuiTest, DeletedProfilesLeaveNoDanglingPointers)
{
   eval(R"(
      new GuiControlProfile(Doomed);
      new GuiControl(Screen) { extent = "640 480"; new GuiControl(User) { profile = Doomed; tooltipprofile = Doomed; }; };
      Canvas.setContent(Screen);
      Doomed.delete();
   )");
   GuiControl* user = find<GuiControl>("User");
   EXPECT_EQ(user->getControlProfile(), nullptr);
   // Sleeping and waking again finds the default profile.
   eval("Canvas.setContent(Screen);");
   eval("Screen.remove(User); Screen.addGuiControl(User);");
   EXPECT_EQ(user->getControlProfile(), Gui::findDefaultProfile());
}
