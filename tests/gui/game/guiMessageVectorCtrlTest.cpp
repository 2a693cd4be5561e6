// The message vector view: specials, wrapping, elements, the view kept at the bottom, url clicks, and the drawn chat.
#include "gui/guiTestSupport.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/game/guiMessageVectorCtrl.h"
#include "support/printedLines.h"

namespace
{
   // The position of an entry in allowedMatches is the specialType reported for a match: 0 for
   // "http", 2 for "irc". "FTP" is in capitals on purpose. The callback appends each url in
   // brackets to $url, so a test sees both the number and the order of the calls.
   const char* const ChatScreen = R"(
      new GuiControlProfile(GuiMessageVectorProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true;
         fontColor = "0 0 0 255"; fontColors[2] = "0 140 0 255"; };
      new GuiControlProfile(ScrollProfile) { modal = true; opaque = true; fillColor = "255 255 255 255"; };
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
      new GuiScrollCtrl(Scroll) { profile = ScrollProfile; position = "0 0"; extent = "220 80";
         hScrollBar = "alwaysOff"; vScrollBar = "alwaysOn"; };
      Screen.addGuiControl(Scroll);
      new GuiMessageVectorCtrl(Chat) { position = "0 0"; extent = "180 16"; allowedMatches[0] = "http";
         allowedMatches[1] = "FTP"; allowedMatches[2] = "irc"; matchColor = "0 0 255 255"; lineContinuedIndex = 10; };
      Scroll.addGuiControl(Chat);
      new MessageVector(Lines);
      function Chat::urlClickCallback(%this, %url) { $url = $url @ "[" @ %url @ "]"; }
      $url = "";
   )";

   // One fixture for both bases, the plain and the pixel-comparing one. Names inherited from a
   // template parameter are not found unqualified, which is why the helpers are called through
   // GuiSession.
   template <class Base> class ChatFixture : public Base
   {
   protected:
      void SetUp() override
      {
         Base::SetUp();
         GuiSession::eval(ChatScreen);
         chat = GuiSession::find<GuiMessageVectorCtrl>("Chat");
         lines = GuiSession::find<MessageVector>("Lines");
         // Attached while the vector is still empty, so the lines a test pushes reach the control
         // one by one as changes.
         ASSERT_EQ(GuiSession::eval("return Chat.attach(Lines);"), "1");
      }
      /// The text of a message's wrapped lines, split by '|'.
      std::string wrapped(U32 message)
      {
         const std::string& text = lines->getLine(message).message;
         std::string all;
         // Ranges include both ends, hence the + 1 in the length. An empty line has its end before
         // its start, such as an end of -1, and adds no text.
         for (const GuiMessageVectorCtrl::Range& range : chat->getMessageData()[message].wraps)
            all += (all.empty() ? "" : "|") +
                   (range.start > range.end ? "" : text.substr(U32(range.start), U32(range.end - range.start + 1)));
         return all;
      }
      /// Canvas point of a byte of a message's first wrapped line.
      Point2I pointOf(U32 message, S32 offset, S32 wrap = 0)
      {
         // The offset counts from the start of the whole message and must not lie before the
         // chosen wrapped line, or the unsigned length below becomes huge. Pass wrap to reach a
         // later line.
         const auto& data = chat->getMessageData()[message];
         GFont* font = GuiSession::find<GuiControlProfile>("GuiMessageVectorProfile")->mFont;
         const std::string& text = lines->getLine(message).message;
         const S32 start = data.wraps[U32(wrap)].start;
         // Continued lines begin at the indent of 10 set by lineContinuedIndex. The extra 2 pixels
         // land inside the character instead of on its edge.
         const S32 x =
            (wrap ? 10 : 0) +
            S32(font->getTextWidthN(reinterpret_cast<const UTF8*>(text.c_str() + start), U32(offset - start))) + 2;
         // Half a font height aims at the middle of the row. Line spacing is not counted, so the
         // point is right only while lineSpacing is 0.
         const S32 y = (data.firstRenderLine + wrap) * font->getHeight() + font->getHeight() / 2;
         return chat->localToGlobalCoord(Point2I(x, y));
      }
      GuiMessageVectorCtrl* chat = nullptr;
      MessageVector* lines = nullptr;
   };
   typedef ChatFixture<GuiTest> ChatTest;
   typedef ChatFixture<GuiPixelTest> ChatDrawnTest;
}

TEST_F(ChatTest, SpecialsAreFoundInLowerCaseAndClickedAsWritten)
{
   lines->pushBackLine("go HTTP://Host/Path now", 0);
   const auto& specials = chat->getMessageData()[0].specials;
   ASSERT_EQ(specials.size(), 1u);
   EXPECT_EQ(specials[0].start, 3);
   EXPECT_EQ(specials[0].end, 18);
   lines->pushBackLine("ftp://never irc://a http://b", 0);
   const auto& more = chat->getMessageData()[1].specials;
   ASSERT_EQ(more.size(), 2u) << "an upper-case entry never matches";
   EXPECT_EQ(more[0].specialType, 2);
   EXPECT_EQ(more[1].specialType, 0);
   const auto& elements = chat->getMessageData()[0].elements[0];
   // The elements are the text before the url, the url and the text after it; the middle one
   // refers to special 0.
   ASSERT_EQ(elements.size(), 3u);
   EXPECT_EQ(elements[1].specialReference, 0);

   click(pointOf(0, 6).x, pointOf(0, 6).y);
   EXPECT_EQ(eval("return $url;"), "[HTTP://Host/Path]");
   // Pressing on one special and releasing on another calls nothing; plain text calls nothing.
   moveMouse(pointOf(1, 14).x, pointOf(1, 14).y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(pointOf(1, 22).x, pointOf(1, 22).y);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   click(pointOf(0, 1).x, pointOf(0, 1).y);
   EXPECT_EQ(eval("return $url;"), "[HTTP://Host/Path]");
}

TEST_F(ChatTest, WrappingIndentsAndCutsLongWords)
{
   lines->pushBackLine("first line\nsecond", 0);
   EXPECT_EQ(wrapped(0), "first line|second");
   lines->pushBackLine("one two three four five six seven eight nine", 0);
   const std::string words = wrapped(1);
   ASSERT_NE(words.find('|'), std::string::npos);
   EXPECT_EQ(words[words.find('|') - 1], ' ') << "the break blank stays on the upper line";
   // With no blank to break at, the word has to be cut to fit the 180 pixel width.
   lines->pushBackLine(std::string(60, 'w').c_str(), 0);
   const auto& wraps = chat->getMessageData()[2].wraps;
   ASSERT_GE(wraps.size(), 2u);
   lines->pushBackLine("", 0);
   // An empty message still takes up one line, with an empty range.
   EXPECT_EQ(chat->getMessageData()[3].wraps[0].end, -1);
   lines->pushBackLine("ends in a newline\n", 0);
   // A newline at the very end does not open another line.
   EXPECT_EQ(chat->getMessageData()[4].wraps.size(), 1u);

   // The second physical line starts at the indent: left of it finds nothing.
   S32 message = 0, special = 0;
   const S32 height = find<GuiControlProfile>("GuiMessageVectorProfile")->mFont->getHeight();
   // Both results start at 0, so the -1 checked next must have been written by the call. The y
   // lies in the second row, "second" of message 0.
   chat->findSpecialFromCoord(Point2I(5, height + 2), &message, &special);
   EXPECT_EQ(message, -1);
   chat->findSpecialFromCoord(Point2I(15, height + 2), &message, &special);
   EXPECT_EQ(message, 0);
   EXPECT_EQ(special, -1);

   // A special wrapped onto two lines reports its whole text from both parts.
   lines->clear();
   lines->pushBackLine(("http://" + std::string(40, 'x') + "/end").c_str(), 0);
   ASSERT_GE(chat->getMessageData()[0].wraps.size(), 2u);
   click(pointOf(0, 2).x, pointOf(0, 2).y);
   // The line count asserted above makes wraps[1] valid here.
   const Point2I second = pointOf(0, chat->getMessageData()[0].wraps[1].start + 1, 1);
   // Puts a full second between the clicks so that each counts on its own.
   GuiTestClock::virtualMs += 1000;
   click(second.x, second.y);
   const std::string url = "http://" + std::string(40, 'x') + "/end";
   EXPECT_EQ(eval("return $url;"), "[" + url + "][" + url + "]");
}

TEST_F(ChatTest, ViewStaysAtTheBottomAndFollowsTheVector)
{
   auto* scroll = find<GuiScrollCtrl>("Scroll");
   eval("Chat.lineSpacing = 3;");
   for (int i = 0; i < 20; i++)
      lines->pushBackLine(("line " + std::to_string(i)).c_str(), i);
   EXPECT_TRUE(scroll->isScrolledToBottom());
   // Each wrapped line takes the font's height and the spacing; nothing more, whatever the view.
   const S32 height = find<GuiControlProfile>("GuiMessageVectorProfile")->mFont->getHeight() + 3;
   const S32 view = scroll->getChildRect().extent.y;
   EXPECT_EQ(chat->getExtent().y, 20 * height);
   // Scroll offset plus visible height equals the content height exactly when the last line
   // touches the bottom edge.
   EXPECT_EQ(scroll->getScrollOffset().y + view, 20 * height) << "the view ends on the last line";
   scroll->scrollTo(0, 0);
   lines->pushBackLine("while scrolled up", 0);
   // Following new lines depends on where the view was: it stays put once the user has scrolled
   // away from the bottom.
   EXPECT_EQ(scroll->getScrollOffset().y, 0) << "the view stays";
   lines->popFrontLine();
   EXPECT_EQ(chat->getMessageData().size(), 20u);

   PrintedLines printed;
   // A failed attach keeps the old vector, which is why the next attach reports an override.
   EXPECT_EQ(eval("return Chat.attach(Nothing);"), "0");
   EXPECT_TRUE(printed.containsText("Could not find MessageVector: Nothing"));
   eval("Chat.attach(Lines);");
   EXPECT_TRUE(printed.containsText("GuiMessageVectorCtrl::attach: overriding attachment"));
   // Attaching the same vector again rebuilds the messages; adding to them would give 40.
   EXPECT_EQ(chat->getMessageData().size(), 20u);

   // Deleting the vector detaches the control by itself and leaves it one line high, so the
   // explicit detach below is reported as a second one. The lines pointer must not be used after
   // this.
   lines->deleteObject();
   EXPECT_FALSE(chat->isAttached());
   EXPECT_EQ(chat->getExtent().y, height);
   eval("Chat.detach();");
   EXPECT_TRUE(printed.containsText("GuiMessageVectorCtrl: double detach"));
}

TEST_F(ChatDrawnTest, ChatLinesWithColoursSpecialsAndIndent)
{
   eval("Canvas.cursorOff();");
   // The hex escapes end at the "g" and at the blank. A digit or a letter from a to f right after
   // one would become part of it.
   lines->pushBackLine("plain \x03green\x0F back", 0);
   lines->pushBackLine("visit http://kavrel/x today", 0);
   lines->pushBackLine("a long message that wraps onto a second line", 0);
   // The size is that of the whole Scroll control, so its scroll bar is compared as well.
   EXPECT_TRUE(canvasMatches("guiMessageVector", 220, 80));
}
