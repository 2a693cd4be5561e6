// Mark-up text: tag reading, the layout around bitmaps, wrapping and clipping, links, hostile mark-up, stripping, and the editor.
#include "gui/guiTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "dgl/textureManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiHooks.h"
#include "platform/platformWindow.h"
#include "support/printedLines.h"

namespace
{
   const char* const MLScreen = R"(
      new GuiControlProfile(GuiMLTextProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true;
         canKeyFocus = true; fontColor = "0 0 0 255"; fontColorLink = "0 0 200 255"; fontColorLinkHL = "200 0 0 255";
         fillColorHL = "40 60 200 255"; fontColorHL = "255 255 255 255"; };
      new GuiControlProfile(GuiMLTextEditProfile : GuiMLTextProfile);
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
   )";

   U32 gMLSounds = 0;
   void countMLSound(SimObject*)
   {
      gMLSounds++;
   }

   template <class Base> class MLFixture : public Base
   {
   protected:
      void SetUp() override
      {
         Base::SetUp();
         gMLSounds = 0;
         GuiHooks hooks;
         hooks.playSound = countMLSound;
         Gui::setHooks(hooks);
         GuiSession::eval(MLScreen);
      }

      /// A control of that width at (0, 0) of the screen, laid out.
      GuiMLTextCtrl* make(S32 width, const std::string& text, const char* className = "GuiMLTextCtrl")
      {
         GuiSession::eval(std::string("new ") + className + "(ML) { position = \"0 0\"; extent = \"" +
                          std::to_string(width) + " 10\"; }; Screen.addGuiControl(ML);");
         GuiMLTextCtrl* ml = GuiSession::find<GuiMLTextCtrl>("ML");
         ml->setText(text.c_str());
         ml->forceReflow();
         return ml;
      }

      void TearDown() override
      {
         mFont = Resource<GFont>();
         Base::TearDown();
      }

      /// Width in the profile's font.
      S32 width(const char* text)
      {
         if (mFont.isNull())
            mFont = GFont::create("DejaVu Sans", 14, "fonts");
         return S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(text)));
      }
      Resource<GFont> mFont;
      /// The text of an atom.
      static std::string atomText(GuiMLTextCtrl* ml, const GuiMLTextCtrl::Atom& atom)
      {
         const StringBuffer part = ml->getTextBuffer().substring(atom.firstUnit, atom.length);
         return reinterpret_cast<const char*>(part.getPtr8());
      }
      /// Every atom's text, lines split by '|'.
      static std::string shown(GuiMLTextCtrl* ml)
      {
         std::string all;
         for (const GuiMLTextCtrl::Line& line : ml->getLines())
         {
            if (&line != &ml->getLines().front())
               all += "|";
            for (const GuiMLTextCtrl::Atom& atom : line.atoms)
               all += atomText(ml, atom);
         }
         return all;
      }
   };
   typedef MLFixture<GuiTest> MLTextTest;
   typedef MLFixture<GuiPixelTest> MLTextDrawnTest;
}

TEST_F(MLTextTest, MalformedTagsAreShownAsText)
{
   struct Case
   {
      const char* markup;
      const char* shown;
   };
   const Case cases[] = {
      { "<color:ff0000>red", "red" },
      { "<color:ff000080>half", "half" },
      { "<color:ff00>four", "<color:ff00>four" },
      { "<COLOR:00FF00>upper", "upper" },
      { "<font:DejaVu Sans:64>big", "big" },
      { "<font:DejaVu Sans:65>x", "<font:DejaVu Sans:65>x" },
      { "<font:DejaVu Sans:0>x", "<font:DejaVu Sans:0>x" },
      { "<font:../../etc:12>x", "x" }, // a font that may not be made: the tag is consumed
      { "<color:zz00!!>c", "c" },
      { "<a:http://host/>x", "<a:http://host/>x" },
      { "<nonsense>x", "<nonsense>x" },
      { "<br", "<br" },
      { "<tab:10,x>y", "<tab:10,x>y" },
      { "<shadow:1>z", "<shadow:1>z" },
      { "a<spush><spop><spop>b", "ab" },
      { "<just:middle>m", "<just:middle>m" },
      { "<bitmapK:x>k", "<bitmapK:x>k" },
   };
   GuiMLTextCtrl* ml = make(2000, "");
   for (const Case& c : cases)
   {
      ml->setText(c.markup);
      ml->forceReflow();
      std::string result = shown(ml);
      // Atoms split at "<"; join a line's atoms as one text.
      EXPECT_EQ(result, std::string(c.shown)) << c.markup;
   }
   // The colour's own values: alpha 255 without the last pair.
   ml->setText("<color:102030>a<color:40506070>b");
   ml->forceReflow();
   const auto& atoms = ml->getLines().front().atoms;
   ASSERT_EQ(atoms.size(), 2u);
   EXPECT_EQ(atoms[0].style->color, ColorI(0x10, 0x20, 0x30, 255));
   EXPECT_EQ(atoms[1].style->color, ColorI(0x40, 0x50, 0x60, 0x70));
   // Any six characters are a colour: letters count on to 35, other characters -1, each pair a byte.
   ml->setText("<color:zz00!!>c");
   ml->forceReflow();
   EXPECT_EQ(ml->getLines().front().atoms.front().style->color, ColorI(U8(16 * 35 + 35), 0, U8(16 * -1 - 1), 255));
   // Any face is asked of the font maker, which gives a font for each of these.
   for (const std::string& face : { std::string("NoSuchFace"), std::string("DejaVu Sans.Bold"),
                                    std::string("DejaVu Sans (x)"), std::string(".."), std::string(70, 'A') })
   {
      ml->setText(("<font:" + face + ":12>x").c_str());
      ml->forceReflow();
      EXPECT_EQ(shown(ml), "x") << face;
      EXPECT_EQ(ml->getLines().front().atoms.front().style->font->size, 12) << face;
   }
   // Kept refused: a path separator would lead the cache file name out of its directory.
   for (const std::string& face : { std::string("../../etc"), std::string("..\\x"), std::string("a/b") })
   {
      ml->setText(("<font:" + face + ":12>x").c_str());
      ml->forceReflow();
      EXPECT_EQ(shown(ml), "x") << face;
      EXPECT_EQ(ml->getLines().front().atoms.front().style->font->size, 14) << face;
   }
   // A left margin below 0 is taken as written.
   ml->setText("<lmargin:-10>m");
   ml->forceReflow();
   EXPECT_EQ(ml->getLines().front().atoms.front().left, -10);
   // Size 64 is taken.
   ml->setText("<font:DejaVu Sans:64>big");
   ml->forceReflow();
   EXPECT_EQ(ml->getLines().front().atoms.front().style->font->size, 64);
}

TEST_F(MLTextTest, TextFlowsBesideABitmapUntilItsBottom)
{
   ASSERT_TRUE(convert("-size 100x50 xc:red mlBox.png"));
   std::string paragraph;
   for (int i = 0; i < 40; i++)
      paragraph += "word ";
   GuiMLTextCtrl* ml = make(300, "<bitmap:mlBox.png>" + paragraph);
   ASSERT_EQ(ml->getPlacements().size(), 1u);
   EXPECT_EQ(ml->getPlacements()[0].x, 0);
   EXPECT_EQ(ml->getPlacements()[0].width, 100);
   bool sawBelow = false;
   for (const GuiMLTextCtrl::Line& line : ml->getLines())
   {
      if (line.atoms.empty())
         continue;
      const S32 left = line.atoms.front().left;
      if (line.y < 50)
         EXPECT_EQ(left, 100) << "line at " << line.y;
      else
      {
         EXPECT_EQ(left, 0) << "line at " << line.y;
         sawBelow = true;
      }
      // A line may end in its break blank, which may hang past the edge.
      EXPECT_LE(line.atoms.back().left + line.atoms.back().width - width(" "), 300);
   }
   EXPECT_TRUE(sawBelow);
   EXPECT_EQ(ml->getExtent().y, ml->getLines().back().y + ml->getLines().back().height);

   // A section break right after the bitmap starts the text below it.
   ml->setText(("<bitmap:mlBox.png><sbreak>" + paragraph).c_str());
   ml->forceReflow();
   for (const GuiMLTextCtrl::Line& line : ml->getLines())
      if (!line.atoms.empty())
      {
         EXPECT_GE(line.y, 50);
         EXPECT_EQ(line.atoms.front().left, 0);
      }

   // A bitmap taller than the text's usual range is placed all the same.
   ASSERT_TRUE(convert("-size 10x2100 xc:green mlTall.png"));
   ml->setText("<bitmap:mlTall.png>");
   ml->forceReflow();
   ASSERT_EQ(ml->getPlacements().size(), 1u);
   EXPECT_EQ(ml->getPlacements()[0].height, 2100);
   EXPECT_EQ(ml->getExtent().y, 2100);

   // Centred, and a bitmap wider than the control is not placed.
   ASSERT_TRUE(convert("-size 400x10 xc:blue mlWide.png"));
   ml->setText("<just:center><bitmap:mlBox.png><bitmap:mlWide.png>");
   ml->forceReflow();
   ASSERT_EQ(ml->getPlacements().size(), 1u);
   EXPECT_EQ(ml->getPlacements()[0].x, 100);
}

TEST_F(MLTextTest, BitmapNamesStayInsideTheGameTree)
{
   ASSERT_TRUE(convert("-size 8x8 xc:red mlBox.png"));
   GuiMLTextCtrl* ml = make(300, "");
   PrintedLines printed;
   for (const std::string name :
        { "/etc/hosts", "../mlBox.png", "art/../mlBox.png", "~/mlBox.png", "a\\mlBox.png", "./mlBox.png" })
   {
      ml->setText(("<bitmap:" + name + ">after").c_str());
      ml->forceReflow();
      EXPECT_TRUE(ml->getPlacements().empty()) << name;
      EXPECT_EQ(shown(ml), "after") << "the tag is consumed: " << name;
      // Refused like a bitmap that does not load: nothing is printed.
      EXPECT_EQ(printed.count(), 0u) << name << ": " << (printed.count() ? printed.lines()[0].text : "");
      printed.clear();
   }
   ml->setText("<bitmap:mlBox.png>");
   ml->forceReflow();
   EXPECT_EQ(ml->getPlacements().size(), 1u);

   // A name of any length is looked up as it is: 301 characters in a folder of 200.
   const std::string longFolder(200, 'd');
   const std::string longName = longFolder + "/" + std::string(96, 'n') + ".png";
   ASSERT_TRUE(run("mkdir -p " + longFolder));
   ASSERT_TRUE(convert("-size 8x8 xc:red " + longName));
   ml->setText(("<bitmap:" + longName + ">").c_str());
   ml->forceReflow();
   EXPECT_EQ(ml->getPlacements().size(), 1u);

   // A name beyond ASCII is the file of that name, not one with its letters replaced.
   ASSERT_TRUE(convert("-size 12x6 xc:red ml\u00e4.png"));
   ml->setText("<bitmap:ml\u00e4.png>");
   ml->forceReflow();
   ASSERT_EQ(ml->getPlacements().size(), 1u);
   EXPECT_EQ(ml->getPlacements()[0].width, 12);
}

TEST_F(MLTextTest, ScriptFieldsAreTheFiveAndBitmapTagsAlwaysPlace)
{
   ASSERT_TRUE(convert("-size 30x40 xc:red mlChatPicture.png"));
   GuiMLTextCtrl* ml = make(300, "abcd");
   const S32 plainHeight = ml->getExtent().y;

   // After GuiControl's own fields come exactly these, in this order.
   const AbstractClassRep::FieldList& fields = ml->getClassRep()->getFieldList();
   const AbstractClassRep::FieldList& base = AbstractClassRep::findClassRep("GuiControl")->getFieldList();
   std::vector<std::string> added;
   for (size_t i = base.size(); i < fields.size(); i++)
      if (fields[i].pFieldname)
         added.push_back(fields[i].pFieldname);
   EXPECT_EQ(added, (std::vector<std::string>{ "lineSpacing", "allowColorChars", "maxChars", "deniedSound", "text" }));

   // "allowBitmaps" is no field of the control: setting it only makes a dynamic field, and the
   // bitmap tags load and place their picture as always.
   eval("ML.allowBitmaps = \"0\";");
   ml->setText("a<bitmap:mlChatPicture.png>b<bitmapk:mlChatPicture.png>c");
   ml->forceReflow();
   EXPECT_EQ(ml->getPlacements().size(), 2u);
   EXPECT_NE(TextureManager::findTexture("mlChatPicture.png", NoMipTexture, false), nullptr);
   EXPECT_GT(ml->getExtent().y, plainHeight);
   EXPECT_EQ(std::string(ml->getDataField(gStringTable->insert("allowBitmaps"), nullptr)), "0");
}

TEST_F(MLTextTest, WrappingBreaksAtSpacesAndCutsLongWords)
{
   const S32 w = width("aaaa bbbb") + 2;
   GuiMLTextCtrl* ml = make(w, "aaaa bbbb cccc");
   EXPECT_EQ(shown(ml), "aaaa bbbb |cccc");
   // A word longer than the line is cut where it starts the line, else moved down.
   ml->setText("xx <color:ff0000>mmmmmmmmmmmmmmmmmmmmmmmm");
   ml->forceReflow();
   const auto& lines = ml->getLines();
   ASSERT_GE(lines.size(), 3u);
   EXPECT_EQ(shown(ml).substr(0, 4), "xx |");
   EXPECT_LE(lines[1].atoms.back().left + lines[1].atoms.back().width, w);
   EXPECT_EQ(lines[1].atoms.front().left, 0);

   // Margins, tabs and justification.
   ml->setText("<lmargin:20>a\nb<rmargin:60>");
   ml->resize(Point2I(0, 0), Point2I(300, 10));
   ml->forceReflow();
   EXPECT_EQ(ml->getLines()[0].atoms[0].left, 20);
   EXPECT_EQ(ml->getLines()[1].atoms[0].left, 20);
   ml->setText("<tab:50,120>a\tb\tc\td");
   ml->forceReflow();
   const auto& tabbed = ml->getLines()[0].atoms;
   ASSERT_EQ(tabbed.size(), 4u);
   EXPECT_EQ(tabbed[1].left, 50);
   EXPECT_EQ(tabbed[2].left, 120);
   EXPECT_EQ(tabbed[3].left, 120 + tabbed[2].width) << "a tab past the last stop does nothing";
   ml->setText("<just:right>end");
   ml->forceReflow();
   EXPECT_EQ(ml->getLines()[0].atoms[0].left + ml->getLines()[0].atoms[0].width, 300);
}

TEST_F(MLTextTest, ClipEndsWithAnEllipsis)
{
   GuiMLTextCtrl* ml = make(400, "<clip:50>abcdefghijklmnopqrstuvwxyz</clip> tail");
   const auto& atoms = ml->getLines()[0].atoms;
   ASSERT_GE(atoms.size(), 2u);
   EXPECT_TRUE(atoms[0].clipped);
   const S32 room = 50 - width("...");
   EXPECT_LE(width(atomText(ml, atoms[0]).c_str()), room);
   EXPECT_GT(width((atomText(ml, atoms[0]) + "x").c_str()), room - width("x") - 1);
   EXPECT_EQ(atoms[0].width, 50);
   EXPECT_EQ(atomText(ml, atoms[1]), " tail");
}

TEST_F(MLTextTest, LineTagsScrollAndDuplicatesWarn)
{
   eval("new GuiScrollCtrl(Scroll) { position = \"0 0\"; extent = \"200 100\"; hScrollBar = \"alwaysOff\"; "
        "vScrollBar = \"alwaysOn\"; }; Screen.addGuiControl(Scroll);"
        "new GuiMLTextCtrl(ML) { extent = \"180 10\"; }; Scroll.addGuiControl(ML);");
   GuiMLTextCtrl* ml = find<GuiMLTextCtrl>("ML");
   std::string text;
   for (int i = 0; i < 40; i++)
      text += (i == 30 ? "<tag:7>" : i == 35 ? "<tag:7>" : "") + std::string("line ") + std::to_string(i) + "\n";
   PrintedLines printed;
   ml->setText(text.c_str());
   ml->forceReflow();
   EXPECT_TRUE(printed.containsText("GuiMLTextCtrl - can't add duplicate line tags!"));
   auto* scroll = find<GuiScrollCtrl>("Scroll");
   eval("ML.scrollToTag(7);");
   const S32 tagY = ml->getLines()[30].y;
   const S32 viewTop = scroll->getChildRect().point.y - ml->getPosition().y;
   EXPECT_LE(viewTop, tagY);
   EXPECT_GT(viewTop + scroll->getChildRect().extent.y, tagY) << "the first tag of the id is in view";
   eval("ML.scrollToTag(99);");
   EXPECT_TRUE(printed.containsText("GuiMLTextCtrl::scrollToTag - tag id 99 not found!"));
   eval("ML.scrollToTop();");
   EXPECT_EQ(ml->getPosition().y, scroll->getChildRect().point.y);

   // Asleep, a forced layout is refused.
   eval("new GuiMLTextCtrl(Loose); Loose.forceReflow();");
   EXPECT_TRUE(printed.containsText("GuiMLTextCtrl::forceReflow can only be called on visible controls."));
}

TEST_F(MLTextTest, LinksCallTheScriptOnlyOnAWholeClick)
{
   eval("function ML::onURL(%this, %url) { $url = $url @ \"[\" @ %url @ \"]\"; } $url = \"\";");
   GuiMLTextCtrl* ml = make(400, "go <a:gamelink_7 x>there</a> now");
   const auto& atoms = ml->getLines()[0].atoms;
   ASSERT_EQ(atoms.size(), 3u);
   ASSERT_NE(atoms[1].link, nullptr);
   EXPECT_TRUE(atoms[1].link->noUnderline);
   const Point2I onLink(atoms[1].left + 3, 5), offLink(atoms[2].left + atoms[2].width + 20, 5);
   click(onLink.x, onLink.y);
   EXPECT_EQ(eval("return $url;"), "[gamelink_7 x]");

   // Press on the link, move off, release outside: nothing.
   moveMouse(onLink.x, onLink.y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(offLink.x, 200);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   // Press on empty space, release over the link: nothing.
   moveMouse(offLink.x, offLink.y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(onLink.x, onLink.y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(eval("return $url;"), "[gamelink_7 x]");

   // A drag over text selects it; Ctrl+C is consumed.
   moveMouse(atoms[0].left + 1, 5);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(atoms[2].left + atoms[2].width - 1, 5);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_TRUE(ml->isSelectionActive());
   EXPECT_EQ(ml->getSelectionStart(), 0);
}

TEST_F(MLTextTest, TheProfileFontIsMadeBeyondTheTagsLimits)
{
   // The tags stop at size 64; the profile's own font of 72 still lays the text out in that font.
   GuiSession::eval("new GuiControlProfile(BigMLProfile : GuiMLTextProfile) { fontSize = 72; };");
   GuiSession::eval("new GuiMLTextCtrl(BigML) { profile = BigMLProfile; position = \"0 0\"; extent = \"2000 10\"; };"
                    "Screen.addGuiControl(BigML);");
   GuiMLTextCtrl* ml = GuiSession::find<GuiMLTextCtrl>("BigML");
   ASSERT_TRUE(ml);
   ml->setText("big<font:DejaVu Sans:72>x");
   ml->forceReflow();
   EXPECT_EQ(shown(ml), "big<font:DejaVu Sans:72>x");
   ASSERT_FALSE(ml->getLines().empty() || ml->getLines().front().atoms.empty());
   const GuiMLTextCtrl::Font* font = ml->getLines().front().atoms.front().style->font;
   ASSERT_TRUE(font);
   EXPECT_EQ(font->faceName, "DejaVu Sans");
   EXPECT_EQ(font->size, 72);
   const Resource<GFont> big = GFont::create("DejaVu Sans", 72, "fonts");
   ASSERT_FALSE(big.isNull());
   EXPECT_EQ(ml->getExtent().y, S32(big->getBaseline() + big->getDescent()));
}

TEST_F(MLTextTest, HostileMarkupStaysBounded)
{
   GuiMLTextCtrl* ml = make(300, "");
   std::string deep;
   for (int i = 0; i < 200; i++)
      deep += "<spush><color:112233>";
   ml->setText((deep + "x").c_str());
   ml->forceReflow();
   EXPECT_EQ(shown(ml), "x") << "every push is a tag, however deep";
   // A shadow offset as written; seventy tab stops make one tag.
   std::string stops = "0";
   for (int i = 1; i < 70; i++)
      stops += "," + std::to_string(i);
   ml->setText(("<shadow:100:-100><tab:" + stops + ">s").c_str());
   ml->forceReflow();
   EXPECT_EQ(shown(ml), "s");
   ASSERT_FALSE(ml->getLines().empty() || ml->getLines().front().atoms.empty());
   EXPECT_EQ(ml->getLines().front().atoms.front().style->shadowOffset, Point2I(100, -100));

   // Many fonts: every one is made, the last letter in the last.
   std::string fonts;
   for (int size = 1; size <= 64; size++)
      fonts += "<font:DejaVu Sans:" + std::to_string(size) + ">a";
   ml->setText(fonts.c_str());
   ml->forceReflow();
   std::string letters = shown(ml);
   letters.erase(std::remove(letters.begin(), letters.end(), '|'), letters.end());
   EXPECT_EQ(letters, std::string(64, 'a'));
   ASSERT_FALSE(ml->getLines().empty() || ml->getLines().back().atoms.empty());
   EXPECT_EQ(ml->getLines().back().atoms.back().style->font->size, 64);
   // Many bitmaps: every one is loaded and placed.
   ASSERT_TRUE(convert("-size 4x4 xc:red mlDot.png"));
   std::string bitmaps;
   for (int i = 0; i < 40; i++)
   {
      const std::string name = "mlDot" + std::to_string(i) + ".png";
      std::filesystem::copy_file("mlDot.png", name, std::filesystem::copy_options::overwrite_existing);
      bitmaps += "<bitmap:" + name + ">";
   }
   ml->setText(bitmaps.c_str());
   ml->forceReflow();
   EXPECT_EQ(ml->getPlacements().size(), 40u);

   // Saturated numbers, a width-eating margin.
   ml->setText(
      ("<lmargin:99999999999999><rmargin:-5>x<clip:2147483647>y<tag:" + std::string(5000, '1') + ">z").c_str());
   ml->forceReflow();
   // A link's target is the text up to ">", however long.
   ml->setText(("<a:" + std::string(10000, 'q') + ">z").c_str());
   ml->forceReflow();
   EXPECT_EQ(shown(ml), "z");
   ASSERT_FALSE(ml->getLines().empty() || ml->getLines().front().atoms.empty());
   ASSERT_TRUE(ml->getLines().front().atoms.front().link);
   EXPECT_EQ(ml->getLines().front().atoms.front().link->targetLength, 10000u);
   // Many unclosed tags: each stays text.
   std::string unclosed;
   for (int i = 0; i < 2000; i++)
      unclosed += "<a:" + std::string(50, 'q');
   ml->resize(Point2I(0, 0), Point2I(100000, 10));
   ml->setText(unclosed.c_str());
   ml->forceReflow();
   std::string unclosedShown = shown(ml);
   unclosedShown.erase(std::remove(unclosedShown.begin(), unclosedShown.end(), '|'), unclosedShown.end());
   EXPECT_EQ(unclosedShown, unclosed);
   ml->resize(Point2I(0, 0), Point2I(300, 10));
   // Two hundred tab stops make one tag.
   std::string manyStops = "0";
   for (int i = 1; i < 200; i++)
      manyStops += "," + std::to_string(i);
   ml->setText(("<tab:" + manyStops + ">s").c_str());
   ml->forceReflow();
   EXPECT_EQ(shown(ml), "s");
   // A tag id past the coordinates' bound is found as written.
   {
      PrintedLines printed;
      ml->setText("<tag:2000000001>z");
      ml->forceReflow();
      ml->scrollToTag(2000000001);
      EXPECT_FALSE(printed.containsText("not found"));
   }

   // A control narrower than any character drops the text instead of looping.
   ml->resize(Point2I(0, 0), Point2I(1, 10));
   ml->setText("wide text that fits nowhere");
   ml->forceReflow();
   EXPECT_EQ(shown(ml).find_first_not_of('|'), std::string::npos) << shown(ml);
}

TEST_F(MLTextTest, StripMLControlChars)
{
   struct Case
   {
      const char* input;
      const char* output;
   };
   // A link target of any length is one tag.
   const std::string longLink = "<a:" + std::string(300, 'q') + ">l</a>";
   const Case cases[] = {
      { "<color:ff0000>red<spush>x<spop>", "redx" },
      { "<font:Arial:12>f<tag:3>t<a:url>l</a>", "ftl" },
      { "tab\there\nnew", "tabherenew" },
      { "<br>keep<bitmapk:b>", "<br>keep<bitmapk:b>" },
      { "<color:ff000080>eight", "<color:ff000080>eight" },
      { "<shadow:1:1><shadowcolor:000000>s", "<shadow:1:1><shadowcolor:000000>s" },
      { "<just:center><lmargin%:10><clip:5>c</clip><div:1><tab:1,2>", "c" },
      { "<a:unclosed", "<a:unclosed" },
      { longLink.c_str(), "l" },
      { "\xC3\xA9<spop>\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC" },
   };
   for (const Case& c : cases)
      EXPECT_EQ(GuiMLTextCtrl::stripControlChars(c.input), std::string(c.output)) << c.input;
   // The script function returns at most 63 bytes: the first 63 characters of a 100-character text.
   const std::string longText(100, 'x');
   EXPECT_EQ(eval("return StripMLControlChars(\"" + longText + "\");"), std::string(63, 'x'));
   // Tags dropped before the cut leave room for more of the text.
   EXPECT_EQ(eval("return StripMLControlChars(\"<spush>" + longText + "\");"), std::string(63, 'x'));
   // A character is never cut in half: 62 letters and a two-byte one keep the 62 letters.
   EXPECT_EQ(eval("return StripMLControlChars(\"" + std::string(62, 'x') + "\xC3\xA9\");"), std::string(62, 'x'));
}

TEST_F(MLTextTest, EditorCutsTypesAndPastesWithinMaxChars)
{
   GuiMLTextCtrl* ml = make(300, "abcdef", "GuiMLTextEditCtrl");
   eval("ML.makeFirstResponder(true);");
   ml->setSelection(2, 4);
   typeKey(KEY_X, ModLeftCtrl);
   EXPECT_EQ(eval("return ML.getText();"), "abf");
   EXPECT_EQ(ml->getCursorPos(), 2);
   // Typing over a selection replaces it.
   ml->setText("abcdef");
   ml->setCursorPosition(0);
   ml->setSelection(2, 4);
   typeKey(KEY_A, 0, 'Z');
   EXPECT_EQ(eval("return ML.getText();"), "abZf");

   // maxChars 10 with 7 units: the paste takes what fits.
   eval("datablock AudioProfile(MLDenied) { preload = false; }; ML.maxChars = 10; ML.deniedSound = MLDenied;");
   ml->setText("1234567");
   ml->setCursorPosition(7);
   Platform::setClipboard("abcde");
   if (std::string(Platform::getClipboard()) == "abcde") // the clipboard needs a window system
   {
      typeKey(KEY_V, ModLeftCtrl);
      EXPECT_EQ(eval("return ML.getText();"), "1234567ab");
      EXPECT_EQ(ml->getCursorPos(), 9);
      typeKey(KEY_V, ModLeftCtrl);
      EXPECT_EQ(eval("return ML.getText();"), "1234567ab");
      EXPECT_EQ(gMLSounds, 1u);
   }

   // Shift with an arrow reaches the parent and changes nothing.
   ml->setText("hello");
   ml->setCursorPosition(2);
   typeKey(KEY_LEFT, ModLeftShift);
   EXPECT_EQ(ml->getCursorPos(), 2);
   typeKey(KEY_RETURN);
   typeKey(KEY_BACKSPACE);
   typeKey(KEY_DELETE);
   EXPECT_EQ(eval("return ML.getText();"), "helo");
}

TEST_F(MLTextTest, EditorUpAndDownKeepTheColumn)
{
   GuiMLTextCtrl* ml = make(400, "long line of text here\nab\nanother long line here", "GuiMLTextEditCtrl");
   eval("ML.makeFirstResponder(true);");
   ml->setCursorPosition(10);
   typeKey(KEY_DOWN);
   EXPECT_EQ(ml->getCursorPos(), 25) << "the short line's end";
   typeKey(KEY_DOWN);
   const S32 third = ml->getCursorPos();
   EXPECT_GT(third, 26 + 5) << "back in the column, not at the short line's end";
   typeKey(KEY_DOWN);
   EXPECT_EQ(ml->getCursorPos(), third) << "nothing below the last line";
   typeKey(KEY_UP);
   typeKey(KEY_UP);
   EXPECT_EQ(ml->getCursorPos(), 10);
   typeKey(KEY_END);
   EXPECT_EQ(ml->getCursorPos(), 22);
   typeKey(KEY_HOME);
   EXPECT_EQ(ml->getCursorPos(), 0);
   // A typed tag changes the look of what follows, and the raw text keeps it.
   for (char c : std::string("<color:ff0000>"))
      typeKey(KEY_A, 0, U16(c));
   ml->forceReflow();
   EXPECT_EQ(eval("return ML.getText();").substr(0, 16), "<color:ff0000>lo");
   EXPECT_EQ(ml->getLines()[0].atoms[0].style->color, ColorI(255, 0, 0, 255));
}

TEST_F(MLTextDrawnTest, StylesLinksBitmapsAndSelection)
{
   ASSERT_TRUE(run("/usr/bin/convert -size 16x16 xc:green -fill yellow -draw 'rectangle 4,4 11,11' mlSquare.png"));
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "255 255 255 255"; };
      Screen.profile = BackProfile;
      Canvas.cursorOff();
   )");
   GuiMLTextCtrl* ml =
      make(200, "<bitmap:mlSquare.png>Plain <color:c00000>red <font:DejaVu Sans:20>big\n"
                "<spush><shadow:1:1><shadowcolor:a0a0a0>shadow<spop> <a:x>link</a> <a:gamelink>game</a>\n"
                "<just:center>middle\n<just:left><font:DejaVu Sans:14><tab:60,130>one\ttwo\tthree\n"
                "<just:right><div:1>right");
   ml->setSelection(22, 24); // "lai" of "Plain"
   EXPECT_TRUE(canvasMatches("guiMLTextStyles", 200, 100));
}
