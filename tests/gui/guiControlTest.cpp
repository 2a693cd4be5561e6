// The control base: sizing rules, resize, hit testing, the namespace chain, wake and sleep with profiles, script methods.
#include "gui/guiTestSupport.h"

#include "gui/core/guiControl.h"
#include "support/printedLines.h"

namespace
{
   /// A control whose parent notices are counted.
   class CountingControl : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(CountingControl);
      // Replaces the base handler without calling it, so a notice changes nothing but the count
      // and the resize test sees exactly how many arrived.
      void childResized(GuiControl* child) override { childResizes++; }
      S32 childResizes = 0;
   };
   // Registers the class with the console, which is what lets the test scripts write new
   // CountingControl(...).
   IMPLEMENT_CONOBJECT(CountingControl);

   // One horizontal sizing rule with the parent's width before and after, the child's starting x
   // and width, and the x and width it must end with.
   struct SizingCase
   {
      const char* horiz;
      S32 oldParentWidth, newParentWidth;
      S32 x, width;
      S32 expectX, expectWidth;
   };
}

// Calls parentResized directly on a child without a parent, so the rule sees just the two sizes
// passed in. The parent's height stays 50 in both, so y 5 and height 10 must come through
// unchanged in every case.
TEST_F(GuiTest, SizingRulesFollowTheParent)
{
   // The parent grows by 100 in the first four cases. "width" adds that to the width (20 + 100 =
   // 120), "left" adds it to x (10 + 100 = 110), and "center" ignores the old x: (200 - 20) / 2 =
   // 90. In the last case 51 - 60 = -9, which shifts right to -5, where a plain division by 2
   // would give -4.
   const SizingCase cases[] = {
      { "right", 100, 200, 10, 20, 10, 20 },
      { "width", 100, 200, 10, 20, 10, 120 },
      { "left", 100, 200, 10, 20, 110, 20 },
      { "center", 100, 200, 10, 20, 90, 20 },
      // The far edge scales: 10..30 of 100 becomes 20..60 of 200.
      { "relative", 100, 200, 10, 20, 20, 40 },
      // A zero old width leaves relative sizing alone.
      { "relative", 0, 200, 10, 20, 10, 20 },
      // A child wider than the parent centres to a negative offset (arithmetic shift).
      { "center", 100, 51, 0, 60, -5, 60 },
   };
   for (const SizingCase& c : cases)
   {
      SCOPED_TRACE(std::string(c.horiz) + " " + std::to_string(c.oldParentWidth));
      eval("new GuiControl(SizeChild) { HorizSizing = \"" + std::string(c.horiz) + "\"; position = \"" +
           std::to_string(c.x) + " 5\"; extent = \"" + std::to_string(c.width) + " 10\"; };");
      GuiControl* child = find<GuiControl>("SizeChild");
      ASSERT_NE(child, nullptr);
      child->parentResized(Point2I(c.oldParentWidth, 50), Point2I(c.newParentWidth, 50));
      EXPECT_EQ(child->getPosition(), Point2I(c.expectX, 5));
      EXPECT_EQ(child->getExtent(), Point2I(c.expectWidth, 10));
      // The next pass creates another SizeChild, so this one has to go first or the lookup by name
      // could find the wrong control.
      child->deleteObject();
   }
}

// A parent hears of a child's resize when the extent changes, not when the child merely moves. The
// two resize calls separate these cases by keeping first the extent and then the position fixed.
TEST_F(GuiTest, ResizeClampsToMinExtentAndMovesWithoutNotices)
{
   eval("new GuiControl(Outer) { extent = \"200 200\"; new CountingControl(Inner) { extent = \"50 50\"; }; };");
   eval("new CountingControl(Parent) { extent = \"300 300\"; };");
   CountingControl* parent = find<CountingControl>("Parent");
   GuiControl* outer = find<GuiControl>("Outer");
   // Outer needs a parent that counts, since childResized is called on the parent and not on the
   // control being resized.
   parent->addObject(outer);

   // Outer already measures 200 by 200, so this is a pure move and the count must stay at 0.
   outer->resize(Point2I(7, 9), Point2I(200, 200));
   EXPECT_EQ(outer->getPosition(), Point2I(7, 9));
   EXPECT_EQ(parent->childResizes, 0);

   // Both numbers lie below the minimum extent of 8 by 2, so each axis is raised to its own
   // minimum. The extent still changes from 200 by 200, hence one notice.
   outer->resize(Point2I(7, 9), Point2I(3, 1));
   EXPECT_EQ(outer->getExtent(), Point2I(8, 2));
   EXPECT_EQ(parent->childResizes, 1);
   EXPECT_EQ(eval("Outer.getMinExtent();"), "8 2");
}

// Children are tried from the top down, and one whose profile is not modal lets the point through.
// When no child takes the point, the control that was asked returns itself, which is why Root is
// the answer in the failing lookups.
TEST_F(GuiTest, HitTestingStopsAtModalProfiles)
{
   eval(R"(
      new GuiControlProfile(ModalProfile) { modal = true; };
      new GuiControlProfile(ClearProfile) { modal = false; };
      new GuiControl(Root) {
         extent = "100 100";
         new GuiControl(Low) { profile = ModalProfile; position = "0 0"; extent = "50 50"; };
         new GuiControl(High) { profile = ClearProfile; position = "0 0"; extent = "50 50"; };
         new GuiControl(Hidden) { profile = ModalProfile; position = "60 60"; extent = "20 20"; visible = false; };
         new GuiControl(Upper) { profile = ModalProfile; position = "60 0"; extent = "20 20"; };
      };
   )");
   GuiControl* root = find<GuiControl>("Root");
   find<GuiControl>("Upper")->setLayer(3);
   // The clear control on top passes the point to the modal one below.
   EXPECT_EQ(root->findHitControl(Point2I(10, 10)), find<GuiControl>("Low"));
   // The point lies inside Hidden, which covers 60 to 80 on both axes and has a modal profile, but
   // an invisible control takes no hits.
   EXPECT_EQ(root->findHitControl(Point2I(65, 65)), root);
   EXPECT_EQ(root->findHitControl(Point2I(65, 5)), find<GuiControl>("Upper"));
   // The second argument is the highest layer searched: 2 leaves out Upper on layer 3, while -1
   // sets no limit and finds it again.
   EXPECT_EQ(root->findHitControl(Point2I(65, 5), 2), root);
   EXPECT_EQ(root->findHitControl(Point2I(65, 5), -1), find<GuiControl>("Upper"));
}

TEST_F(GuiTest, MethodsResolveByNameThenClassThenRegisteredClass)
{
   // Foo is both an object name and a namespace. The function who exists at all three levels, so
   // its result shows which level wins; onlyClass exists just in Bar, so finding it shows that the
   // lookup goes on past the name.
   eval(R"(
      function GuiControl::who(%this) { return "base"; }
      function Bar::who(%this) { return "class"; }
      function Foo::who(%this) { return "name"; }
      function Bar::onlyClass(%this) { return "class"; }
      new GuiControl(Foo) { class = Bar; };
      new GuiControl(Plain);
   )");
   EXPECT_EQ(eval("return Foo.who();"), "name");
   EXPECT_EQ(eval("return Foo.onlyClass();"), "class");
   EXPECT_EQ(eval("return Plain.who();"), "base");
}

// A profile is counted once for each awake control that uses it, and its font lives from the first
// reference to the last. Assigning a profile to a sleeping control must therefore leave the count
// at 0 and the font unloaded.
TEST_F(GuiTest, WakeAndSleepReferenceTheProfileOnce)
{
   eval(R"(
      new GuiControlProfile(SharedProfile) { fontType = "DejaVu Sans"; fontSize = 12; };
      new GuiControl(Screen) { extent = "640 480"; };
      new GuiControl(A);
      new GuiControl(B);
      function A::onWake(%this) { $woke = $woke @ "A"; }
      function A::onSleep(%this) { $slept = $slept @ "A"; }
   )");
   GuiControlProfile* shared = find<GuiControlProfile>("SharedProfile");
   find<GuiControl>("A")->setControlProfile(shared);
   find<GuiControl>("B")->setControlProfile(shared);
   EXPECT_EQ(shared->getRefCount(), 0);
   EXPECT_TRUE(shared->mFont.isNull());

   // Both controls join Screen while it is still asleep, so it is setContent that wakes the whole
   // tree.
   eval("Screen.addGuiControl(A); Screen.addGuiControl(B); Canvas.setContent(Screen);");
   EXPECT_EQ(eval("return A.isAwake();"), "1");
   // The script callback appends to $woke, so a second onWake call would show up as "AA".
   EXPECT_EQ(eval("return $woke;"), "A");
   EXPECT_EQ(shared->getRefCount(), 2);
   EXPECT_FALSE(shared->mFont.isNull());

   // B goes to sleep when it is removed, but A still holds the profile, so the font must stay
   // loaded until A leaves too.
   eval("Screen.remove(B);");
   EXPECT_EQ(shared->getRefCount(), 1);
   EXPECT_FALSE(shared->mFont.isNull());
   eval("Screen.remove(A);");
   EXPECT_EQ(shared->getRefCount(), 0);
   EXPECT_TRUE(shared->mFont.isNull());
   EXPECT_EQ(eval("return $slept;"), "A");
}

// Child names no profile of its own, so waking has to pick one, and the profile named after the
// class must already exist by then.
TEST_F(GuiTest, ProfileChosenByClassNameThenDefault)
{
   eval(R"(
      new GuiControlProfile(GuiControlProfile);
      new GuiControl(Screen) { extent = "640 480"; new GuiControl(Child); };
      Canvas.setContent(Screen);
   )");
   // "GuiControl" holds no "Ctrl": its whole name gives GuiControlProfile.
   EXPECT_EQ(find<GuiControl>("Child")->getControlProfile(), find<GuiControlProfile>("GuiControlProfile"));
   EXPECT_EQ(eval("return Child.profile;"), "GuiControlProfile");
}

TEST_F(GuiTest, PositionMethodsFromScript)
{
   eval(R"(
      new GuiControl(Outer) { position = "10 20"; extent = "200 200";
         new GuiControl(Inner) { position = "5 5"; extent = "40 20"; }; };
   )");
   // Local positions add up along the parents: 10 + 5 and 20 + 5. The centre adds half of the 40
   // by 20 extent to that, giving 25 15 within Outer and 35 35 on the canvas.
   EXPECT_EQ(eval("return Inner.getGlobalPosition();"), "15 25");
   EXPECT_EQ(eval("return Inner.getCenter();"), "25 15");
   EXPECT_EQ(eval("return Inner.getGlobalCenter();"), "35 35");
   // Centring on 50 50 subtracts half the extent: 50 - 20 = 30 and 50 - 10 = 40.
   eval("Inner.setCenter(50, 50);");
   EXPECT_EQ(eval("return Inner.getPosition();"), "30 40");
   // A global position is turned into a local one by subtracting Outer's position: 100 - 10 = 90
   // and 100 - 20 = 80.
   eval("Inner.setPositionGlobal(100, 100);");
   EXPECT_EQ(eval("return Inner.getPosition();"), "90 80");
   EXPECT_EQ(eval("return Inner.getParent();"), idOf(find<GuiControl>("Outer")));
   EXPECT_EQ(eval("return Outer.getParent();"), "0");
   // The point is in the parent's coordinates, where Inner now covers x from 90 up to 130 and y
   // from 80 up to 100. The right edge is exclusive, so x = 130 in the next check is already
   // outside.
   EXPECT_EQ(eval("return Inner.pointInControl(95, 85);"), "1");
   EXPECT_EQ(eval("return Inner.pointInControl(130, 85);"), "0");
}

namespace
{
   /// A control that refuses to wake.
   class RefusingControl : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(RefusingControl);
      // Does not call the base onWake, so the refusal comes before the control has been marked
      // awake.
      bool onWake() override { return false; }
   };
   IMPLEMENT_CONOBJECT(RefusingControl);

   /// A control that refuses once the base onWake has marked it awake.
   class LateRefusingControl : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(LateRefusingControl);
      // The base call must stand on the left of &&. With false first it would be skipped, and this
      // class would behave just like RefusingControl.
      bool onWake() override { return Parent::onWake() && false; }
   };
   IMPLEMENT_CONOBJECT(LateRefusingControl);

   /// A control that wakes until told to refuse.
   class FickleControl : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(FickleControl);
      // The base onWake runs whatever the flag says, so a refusal here comes from a control
      // already marked awake.
      bool onWake() override { return Parent::onWake() && !refuse; }
      // Starts false so that the control wakes normally with its screen; the inspector test sets
      // it before the second wake.
      bool refuse = false;
   };
   IMPLEMENT_CONOBJECT(FickleControl);
}

TEST_F(GuiTest, AControlThatRefusesToWakeIsDeleted)
{
   // Wherever the onWake refuses, before or after the base one, the control is deleted with its
   // children once it has released its profile; the sibling after it still wakes.
   const char* const classes[] = { "RefusingControl", "LateRefusingControl", "GuiTreeViewCtrl", "GuiWindowCtrl",
                                   "GuiBitmapBorderCtrl" };
   for (const char* className : classes)
   {
      PrintedLines printed;
      // PlainProfile is made once and shared by all passes, while the Screen left by the previous
      // pass is deleted so that the names inside it are free again.
      eval(std::string(R"(
         if (!isObject(PlainProfile)) new GuiControlProfile(PlainProfile) { modal = true; };
         if (isObject(Screen)) Screen.delete();
         new GuiControl(Screen) { extent = "640 480"; profile = PlainProfile;
            new )") +
           className + R"((Stubborn) { extent = "100 100"; profile = PlainProfile;
               new GuiControl(Inside) { profile = PlainProfile; }; };
            new GuiControl(After) { position = "200 0"; profile = PlainProfile; };
         };
      )");
      // Taken before the new Screen wakes, so the later check measures just the references this
      // wake leaves behind, whatever was held before.
      const S32 references = find<GuiControlProfile>("PlainProfile")->getRefCount();
      eval("Canvas.setContent(Screen);");
      EXPECT_EQ(find<GuiControl>("Stubborn"), nullptr) << className;
      EXPECT_EQ(find<GuiControl>("Inside"), nullptr) << className;
      ASSERT_NE(find<GuiControl>("After"), nullptr) << className;
      EXPECT_TRUE(find<GuiControl>("After")->isAwake()) << className;
      EXPECT_EQ(find<GuiControl>("Screen")->size(), 1u) << className;
      // Stubborn and Inside must have given back whatever they took. A leak from either would make
      // the difference larger than 2.
      EXPECT_EQ(find<GuiControlProfile>("PlainProfile")->getRefCount(), references + 2)
         << className << ": only Screen and After hold it awake";
      // The point lies where Stubborn was, and After starts at x = 200, so Screen itself must
      // answer.
      EXPECT_EQ(gCanvas->findHitControl(Point2I(10, 10)), find<GuiControl>("Screen")) << className;
      EXPECT_TRUE(printed.containsText("GuiControl::awaken: failed onWake for obj: Stubborn", Con::Error)) << className;
      // A skinned control short of pieces says nothing of its own beyond the wake protocol's line.
      EXPECT_FALSE(printed.containsText(std::string(className) + "::onWake")) << className;
   }
   // Added to an awake control, a refusing one is gone as soon as the add returns.
   eval("new RefusingControl(Late); Screen.addGuiControl(Late);");
   EXPECT_EQ(find<GuiControl>("Late"), nullptr);
   EXPECT_EQ(find<GuiControl>("Screen")->size(), 1u);
}

TEST_F(GuiTest, AControlThatRefusesToWakeAfterAnInspectorEditEndsAsleep)
{
   eval(R"(
      new GuiControlProfile(PlainProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480"; profile = PlainProfile;
         new FickleControl(Fickle) { extent = "100 100"; profile = PlainProfile;
            new GuiControl(Inside) { profile = PlainProfile; }; };
      };
      Canvas.setContent(Screen);
   )");
   FickleControl* fickle = find<FickleControl>("Fickle");
   ASSERT_TRUE(fickle->isAwake());
   // Counted while Screen, Fickle and Inside are all awake, so the check after the edit expects
   // two references fewer.
   const S32 references = find<GuiControlProfile>("PlainProfile")->getRefCount();
   fickle->refuse = true;
   // The two calls form a pair around an edit: the control sleeps before it and is woken again
   // after it. With refuse set, that second wake fails. Unlike a refusal during setContent, this
   // one leaves the control in place, so the pointer can still be used below.
   fickle->beforeInspectorApply();
   fickle->afterInspectorApply();
   EXPECT_FALSE(fickle->isAwake());
   EXPECT_FALSE(find<GuiControl>("Inside")->isAwake());
   EXPECT_EQ(find<GuiControlProfile>("PlainProfile")->getRefCount(), references - 2) << "Fickle's and Inside's";
   // Fickle still covers this point and its profile is modal, but a sleeping control takes no
   // hits.
   EXPECT_EQ(gCanvas->findHitControl(Point2I(10, 10)), find<GuiControl>("Screen"));
}

TEST_F(GuiTest, SetContentWithADialogKeepsItADialog)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480"; };
      new GuiControl(Dialog) { extent = "640 480"; };
      Canvas.setContent(Screen);
      Canvas.pushDialog(Dialog, 2);
      Canvas.setContent(Dialog);
   )");
   // The old content goes back to "GuiGroup" asleep; the dialog, not added again, keeps its
   // layer and moves in front of the others.
   ASSERT_EQ(gCanvas->size(), 1u);
   // The content control is the canvas's first child, whatever its layer, so a dialog on layer 2
   // can hold that place.
   EXPECT_EQ(gCanvas->getContentControl(), find<GuiControl>("Dialog"));
   EXPECT_EQ(find<GuiControl>("Dialog")->getLayer(), 2);
   EXPECT_TRUE(find<GuiControl>("Dialog")->isAwake());
   EXPECT_FALSE(find<GuiControl>("Screen")->isAwake());
   EXPECT_EQ(find<GuiControl>("Screen")->getGroup(), Sim::getGuiGroup());
   // The dialog stays when a new content replaces every other layer-0 child.
   eval(R"(
      new GuiControl(Other) { extent = "640 480"; };
      new GuiControl(Panel) { extent = "640 480"; };
      Canvas.pushDialog(Panel);
      Canvas.setContent(Other);
   )");
   ASSERT_EQ(gCanvas->size(), 2u);
   EXPECT_EQ(gCanvas->getContentControl(), find<GuiControl>("Other"));
   // Other was put in front as the new content, so Dialog moved from index 0 to index 1.
   EXPECT_EQ(gCanvas->at(1), find<GuiControl>("Dialog"));
   EXPECT_EQ(find<GuiControl>("Panel")->getGroup(), Sim::getGuiGroup());
}

// Setting the content gives the focus to Field, whose profile allows tabbing and key focus. Each
// later step then changes one thing and checks whether the canvas still points at Field.
TEST_F(GuiTest, HidingDropsTheChildrensFocusAndDeactivatingTheControlsOwn)
{
   eval(R"(
      new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiControl(Box) { new GuiControl(Field) { profile = FieldProfile; }; };
      };
      Canvas.setContent(Screen);
   )");
   GuiControl* field = find<GuiControl>("Field");
   ASSERT_EQ(gCanvas->getFirstResponder(), field);
   EXPECT_TRUE(field->isFirstResponder());
   eval("Box.setVisible(false);");
   EXPECT_EQ(gCanvas->getFirstResponder(), nullptr);
   // The order matters: setVisible on Box clears its children's focus even when it shows them, so
   // Field has to take the focus afterwards.
   eval("Box.setVisible(true); Field.makeFirstResponder(true);");
   EXPECT_EQ(gCanvas->getFirstResponder(), field);
   // Showing an already visible parent drops its children's focus too.
   eval("Box.setVisible(true);");
   EXPECT_EQ(gCanvas->getFirstResponder(), nullptr);
   eval("Field.makeFirstResponder(true);");
   EXPECT_EQ(gCanvas->getFirstResponder(), field);
   // Hiding clears only the children's focus: the field itself keeps it.
   eval("Field.setVisible(false);");
   EXPECT_EQ(gCanvas->getFirstResponder(), field);
   eval("Field.setVisible(true);");
   EXPECT_EQ(gCanvas->getFirstResponder(), field);
   // Deactivating differs from hiding in that it drops the control's own focus.
   eval("Field.setActive(false);");
   EXPECT_EQ(gCanvas->getFirstResponder(), nullptr);
}

TEST_F(GuiTest, HidingAGrandparentLeavesTheFocusOfAGrandchild)
{
   // Only the hidden control's own children are cleared from their ancestors' focus; Outer and the
   // canvas point at Field, not at Box, so Field keeps its focus.
   eval(R"(
      new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiControl(Outer) { new GuiControl(Box) { new GuiControl(Field) { profile = FieldProfile; }; }; };
      };
      Canvas.setContent(Screen);
   )");
   GuiControl* field = find<GuiControl>("Field");
   ASSERT_EQ(gCanvas->getFirstResponder(), field);
   eval("Outer.setVisible(false);");
   EXPECT_EQ(gCanvas->getFirstResponder(), field);
   // The focus is recorded in each ancestor as well as in the canvas, so both levels between
   // Screen and Field are checked for a pointer cleared by mistake.
   EXPECT_EQ(find<GuiControl>("Outer")->getFirstResponder(), field);
   EXPECT_EQ(find<GuiControl>("Box")->getFirstResponder(), field);
}
