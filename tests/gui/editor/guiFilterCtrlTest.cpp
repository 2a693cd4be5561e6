// The filter curve's values and the control that edits it: script forms, clicks and its look.
#include "gui/guiControlTestSupport.h"
#include "gui/guiTestSupport.h"

#include "gui/editor/guiFilterCtrl.h"

namespace
{
   Filter curveOf(const char* text)
   {
      Filter curve;
      curve.set(1, &text);
      return curve;
   }
}

TEST(Filter, CurveValues)
{
   Filter identity;
   identity.setSize(7);
   identity.identity();
   const struct
   {
      const char* curve; ///< null: the default identity of 7
      F32 x;
      F32 value;
   } cases[] = {
      { nullptr, 0.0f, 0.0f },
      { nullptr, 0.5f, 0.5f },
      { nullptr, 1.0f, 1.0f },
      { nullptr, 0.25f, 0.25f },
      // Two values: a straight line, the end neighbours extrapolated.
      { "1 0", 0.0f, 1.0f },
      { "1 0", 0.25f, 0.75f },
      { "1 0", 1.0f, 0.0f },
      // Outside 0..1: x is clamped, and so is the curve's value.
      { "0 1", -3.0f, 0.0f },
      { "0 1", 7.0f, 1.0f },
      { "2 2 2", 0.5f, 1.0f },
      { "-1 -1", 0.3f, 0.0f },
      // The last value at x = 1 exactly; fewer than two values give 0.
      { "0.2 0.4 0.9", 1.0f, 0.9f },
      { "0.2 0.4 1.5", 1.0f, 1.0f },
      { "0.7", 0.5f, 0.0f },
      { "", 0.5f, 0.0f },
      // Only spaces split the text: "1\t0" and "1\n0" are one value each.
      { "1\t0", 0.5f, 0.0f },
      { "1\n0", 0.5f, 0.0f },
   };
   for (const auto& test : cases)
   {
      const Filter curve = test.curve ? curveOf(test.curve) : identity;
      EXPECT_NEAR(curve.getValue(test.x), test.value, 1e-6f)
         << (test.curve ? test.curve : "identity") << " at " << test.x;
   }
   // Values outside 0..1 are kept in the curve.
   EXPECT_EQ(curveOf("2 -1")[0], 2.0f);
   EXPECT_EQ(curveOf("2 -1")[1], -1.0f);
}

TEST(Filter, SetFormsAndOneValueIdentity)
{
   const char* several[] = { "1", "0.5", "0" };
   Filter a, b = curveOf("  1 0.5  0 ");
   a.set(3, several);
   ASSERT_EQ(a.size(), 3u);
   ASSERT_EQ(b.size(), 3u);
   for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(a[i], b[i]);
   // A tab is part of a token: "0.5\t0" reads as 0.5.
   const Filter tabbed = curveOf("1 0.5\t0");
   ASSERT_EQ(tabbed.size(), 2u);
   EXPECT_EQ(tabbed[1], 0.5f);
   Filter one = curveOf("0.8");
   one.identity();
   EXPECT_EQ(one[0], 0.0f);
}

TEST_F(GuiTest, FilterControlScriptForms)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiFilterCtrl(Curve) { position = "10 10"; extent = "104 60"; };
      };
      Canvas.setContent(Screen);
   )");
   EXPECT_EQ(eval("return Curve.getValue();"), "0.00000 0.16667 0.33333 0.50000 0.66667 0.83333 1.00000 ");
   eval("Curve.setValue(1, 0.5, 0);");
   EXPECT_EQ(eval("return Curve.controlPoints;"), "3");
   EXPECT_EQ(eval("return Curve.getValue();"), "1.00000 0.50000 0.00000 ");
   eval("Curve.setValue(\"0 0.25 1\");");
   EXPECT_EQ(eval("return Curve.controlPoints;"), "3");
   EXPECT_EQ(eval("return Curve.getValue();"), "0.00000 0.25000 1.00000 ");
   eval("Curve.identity();");
   EXPECT_EQ(eval("return Curve.getValue();"), "0.00000 0.50000 1.00000 ");

   // A new count on a sleeping control: the next wake resets the curve to an identity of that count.
   eval("Screen.remove(Curve); Curve.controlPoints = 5; Screen.add(Curve);");
   EXPECT_EQ(eval("return Curve.getValue();"), "0.00000 0.25000 0.50000 0.75000 1.00000 ");
   // No values at all is a count like any other.
   eval("Screen.remove(Curve); Curve.controlPoints = 0; Screen.add(Curve);");
   EXPECT_EQ(eval("return Curve.controlPoints;"), "0");
   EXPECT_EQ(eval("return Curve.getValue();"), "");
}

TEST_F(GuiTest, FilterControlClicksSetTheNearestValueAndRunTheCommand)
{
   eval(R"(
      new GuiControlProfile(FilterProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiFilterCtrl(Curve) { profile = FilterProfile; position = "100 100"; extent = "104 101"; command = "$picked = $ThisControl;"; };
      };
      Canvas.setContent(Screen);
      $picked = "";
   )");
   GuiFilterCtrl* curve = find<GuiFilterCtrl>("Curve");
   ASSERT_TRUE(curve);
   // Spacing (104 - 4) / 6: a click at column 34 picks value 2; row 26 of 101 is 0.74257.
   click(100 + 34, 100 + 26);
   EXPECT_NEAR(curve->getFilter()[2], 1.0f - 26.0f / 101.0f, 1e-6f);
   EXPECT_EQ(eval("return $picked;"), idOf(curve));
   // Past the last value's column, on the bottom row: the last value.
   click(100 + 103, 100 + 100);
   EXPECT_NEAR(curve->getFilter()[6], 1.0f - 100.0f / 101.0f, 1e-6f);
   // On a control too narrow for its values the column picks past the end: still the last.
   eval("Curve.resize(100, 100, 10, 50); Curve.setValue(\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\");");
   click(100 + 9, 100);
   EXPECT_EQ(curve->getFilter()[19], 1.0f);
}

TEST_F(GuiPixelTest, FilterControlDrawsCurveAndValues)
{
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControl(Screen) { profile = BackProfile; extent = "640 480";
         new GuiFilterCtrl(Curve) { position = "10 10"; extent = "124 84"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      Curve.setValue("0 0.8 0.3 1");
   )");
   EXPECT_TRUE(canvasMatches("guiFilterCtrl", 144, 104));
}
