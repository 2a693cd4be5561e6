// The GL function table: stubs before binding, the name list, and the outline and metrics modes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/core/console.h"
#include "dgl/glBinding.h"

namespace
{
   // Filled by `capture` and emptied in `SetUp`, so a test sees only the console lines printed
   // since it began.
   std::vector<std::string> gLines;
   void capture(U32, const char* text)
   {
      gLines.push_back(text);
   }

   // A recording of what the outline wrapper sent down.
   std::vector<GLint> gElements;
   // Modes are logged as decimal GL constants: "begin 1" is `glBegin(GL_LINES)`, and "draw 4 0 3"
   // is `GL_TRIANGLES` from vertex 0 with 3 vertices.
   std::vector<std::string> gGlCalls;
   void fakeBegin(GLenum mode)
   {
      gGlCalls.push_back("begin " + std::to_string(mode));
   }
   void fakeEnd()
   {
      gGlCalls.push_back("end");
   }
   void fakeElement(GLint i)
   {
      gElements.push_back(i);
   }
   void fakeDrawArrays(GLenum mode, GLint first, GLsizei count)
   {
      gGlCalls.push_back("draw " + std::to_string(mode) + " " + std::to_string(first) + " " + std::to_string(count));
   }
   // The index type and pointer are ignored, so a test may pass null indices as long as the call
   // goes straight to this fake.
   void fakeDrawElements(GLenum mode, GLsizei count, GLenum, const GLvoid*)
   {
      gGlCalls.push_back("elements " + std::to_string(mode) + " " + std::to_string(count));
   }

   // The function table and the modes are global, so both are reset around each test. `TearDown`
   // also runs after a failed ASSERT, which keeps a mode left on from reaching the next test.
   class GLBindingTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         OpenGL::unload();
         gLines.clear();
         gElements.clear();
         gGlCalls.clear();
         // Console output reaches consumers through the console's hooks.
         Con::installHooks();
         Con::addConsumer(capture);
      }
      void TearDown() override
      {
         Con::removeConsumer(capture);
         Con::removeHooks();
         OpenGL::enableOutline(false);
         OpenGL::enableMetrics(false);
         OpenGL::unload();
      }

      // Calls go through `active`, while `library` holds the real target that a mode's wrapper
      // forwards to. Install the fakes before enabling a mode: writing `active` afterwards would
      // replace the wrapper and bypass it.
      static void installFakes()
      {
         OpenGL::gTable.fn_glBegin.active = fakeBegin;
         OpenGL::gTable.fn_glEnd.active = fakeEnd;
         OpenGL::gTable.fn_glArrayElement.library = fakeElement;
         OpenGL::gTable.fn_glDrawArrays = { fakeDrawArrays, fakeDrawArrays };
         OpenGL::gTable.fn_glDrawElements = { fakeDrawElements, fakeDrawElements };
      }

      static std::vector<std::pair<GLint, GLint>> edges()
      {
         std::vector<std::pair<GLint, GLint>> out;
         // Testing `i + 1 < size` keeps an empty recording from underflowing the unsigned size,
         // and drops an unpaired last element.
         for (size_t i = 0; i + 1 < gElements.size(); i += 2)
            out.emplace_back(gElements[i], gElements[i + 1]);
         return out;
      }
   };
}

TEST_F(GLBindingTest, CallsBeforeBindingReachStubs)
{
   glClear(GL_COLOR_BUFFER_BIT);
   EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
   EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), 0);
   ASSERT_EQ(gLines.size(), 3u);
   EXPECT_EQ(gLines[0], "Could not load this GL function: glClear");
   EXPECT_EQ(gLines[1], "Could not load this GL function: glGetString");
   EXPECT_EQ(gLines[2], "Could not load this GL function: gluBuild2DMipmaps");
}

// `#x` turns its argument into text unexpanded, so a second macro is needed to expand the name
// first: `glClear` becomes "OpenGL::gTable.fn_glClear.active" rather than "glClear".
#define GL_NAME_TEXT(x) #x
#define GL_EXPANDED_TEXT(x) GL_NAME_TEXT(x)

TEST_F(GLBindingTest, EveryListedNameCallsThroughTheTable)
{
   U32 count = 0;
// With nothing bound and no mode on, both pointers of an entry must be the same.
#define CHECK_ENTRY(expandedText, nameText, entry)                                           \
   EXPECT_STREQ(expandedText, "OpenGL::gTable.fn_" nameText ".active");                      \
   EXPECT_EQ(reinterpret_cast<void*>(entry.active), reinterpret_cast<void*>(entry.library)); \
   count++;
// The list header is included below with these macros defined, so each listed function turns into
// one block of checks and one count.
#define GL_CORE(result, name, parameters) CHECK_ENTRY(GL_EXPANDED_TEXT(name), #name, OpenGL::gTable.fn_##name)
#define GL_EXTENSION(result, name, parameters, flag) \
   CHECK_ENTRY(GL_EXPANDED_TEXT(name), #name, OpenGL::gTable.fn_##name)
#define GL_GLU(result, name, parameters) CHECK_ENTRY(GL_EXPANDED_TEXT(name), #name, OpenGL::gTable.fn_##name)
#include "dgl/glFunctions.h"
#undef GL_CORE
#undef GL_EXTENSION
#undef GL_GLU
   // 336 GL 1.1, 26 extension and 9 GLU entry points.
   EXPECT_EQ(count, 371u);
}

TEST_F(GLBindingTest, OutlineDrawsEdges)
{
   installFakes();
   ASSERT_TRUE(OpenGL::enableOutline(true));

   // After the first edge, each new strip vertex joins the two before it: vertex 2 adds 0-2 and
   // 1-2, vertex 3 adds 1-3 and 2-3. Shared edges are therefore drawn once.
   glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
   using Edges = std::vector<std::pair<GLint, GLint>>;
   EXPECT_EQ(edges(), (Edges{ { 0, 1 }, { 0, 2 }, { 1, 2 }, { 1, 3 }, { 2, 3 } }));
   EXPECT_EQ(gGlCalls, (std::vector<std::string>{ "begin 1", "end" }));

   struct Case
   {
      GLenum mode;
      GLsizei count;
      Edges expected;
   };
   // Incomplete primitives add no edges: three vertices make no quad in a strip, and the seventh
   // vertex of `GL_TRIANGLES` is dropped. Even the empty case still issues its begin and end,
   // hence two calls each time.
   const Case cases[] = {
      { GL_QUAD_STRIP, 3, {} },
      { GL_TRIANGLES, 7, { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 3, 4 }, { 4, 5 }, { 3, 5 } } },
      { GL_TRIANGLE_FAN, 4, { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 2, 3 }, { 0, 3 } } },
      { GL_QUADS, 4, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 0, 3 } } },
      { GL_QUAD_STRIP, 6, { { 0, 1 }, { 0, 2 }, { 1, 3 }, { 2, 3 }, { 2, 4 }, { 3, 5 }, { 4, 5 } } },
   };
   for (const Case& c : cases)
   {
      gElements.clear();
      gGlCalls.clear();
      glDrawArrays(c.mode, 0, c.count);
      EXPECT_EQ(edges(), c.expected) << "mode " << c.mode;
      EXPECT_EQ(gGlCalls.size(), 2u) << "mode " << c.mode;
   }

   // Indexed: the vertices are the indices; lines pass through, a polygon becomes a line loop.
   gElements.clear();
   // The element type has to agree with `GL_UNSIGNED_SHORT` below, because the outline wrapper
   // reads the indices itself.
   const GLushort indices[] = { 7, 9, 11 };
   glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
   EXPECT_EQ(edges(), (Edges{ { 7, 9 }, { 9, 11 }, { 7, 11 } }));
   gGlCalls.clear();
   // Mode 1 is `GL_LINES` and mode 2 is `GL_LINE_LOOP`; first and count arrive unchanged.
   glDrawArrays(GL_LINES, 2, 4);
   glDrawArrays(GL_POLYGON, 0, 5);
   EXPECT_EQ(gGlCalls, (std::vector<std::string>{ "draw 1 2 4", "draw 2 0 5" }));

   ASSERT_TRUE(OpenGL::enableOutline(false));
   gGlCalls.clear();
   glDrawArrays(GL_TRIANGLES, 0, 3);
   EXPECT_EQ(gGlCalls, (std::vector<std::string>{ "draw 4 0 3" }));
}

TEST_F(GLBindingTest, MetricsCountPerSlotAndExcludeOutline)
{
   installFakes();
   ASSERT_TRUE(OpenGL::enableOutline(true));
   // The modes exclude each other in both directions: a refused switch returns false, and the
   // running mode has to be turned off first.
   EXPECT_FALSE(OpenGL::enableMetrics(true));
   EXPECT_FALSE(OpenGL::isMetricsMode());
   ASSERT_TRUE(OpenGL::enableOutline(false));
   ASSERT_TRUE(OpenGL::enableMetrics(true));
   EXPECT_FALSE(OpenGL::enableOutline(true));

   gGLState.metricsSlot = 2;
   // The counters are global and may already hold totals, so the checks compare differences from
   // these starting values.
   S32 tris = gGLState.triCount[2], prims = gGLState.primCount[2];
   // A strip of n vertices holds n - 2 triangles, here 10 - 2 = 8, and counts as one primitive.
   glDrawArrays(GL_TRIANGLE_STRIP, 0, 10);
   EXPECT_EQ(gGLState.triCount[2] - tris, 8);
   EXPECT_EQ(gGLState.primCount[2] - prims, 1);
   // Seven vertices make 7 / 3 = 2 whole triangles, bringing the total to 10. The lines that
   // follow add a primitive but no triangles.
   glDrawElements(GL_TRIANGLES, 7, GL_UNSIGNED_BYTE, nullptr);
   glDrawArrays(GL_LINES, 0, 6);
   EXPECT_EQ(gGLState.triCount[2] - tris, 10);
   EXPECT_EQ(gGLState.primCount[2] - prims, 3);
   EXPECT_EQ(Con::getIntVariable("OpenGL::primCount2"), gGLState.primCount[2]);
   EXPECT_EQ(gGlCalls.size(), 3u); // every call still reached the library
   gGLState.metricsSlot = 0;
}

TEST_F(GLBindingTest, ScriptFunctionsToggleTheModes)
{
   // The first argument is the function's own name, so the count of 2 covers the name and one
   // value.
   const char* on[] = { "GLEnableOutline", "true" };
   Con::executeFunction(2, on);
   EXPECT_TRUE(OpenGL::isOutlineMode());
   const char* off[] = { "GLEnableOutline", "0" };
   Con::executeFunction(2, off);
   EXPECT_FALSE(OpenGL::isOutlineMode());
}

TEST_F(GLBindingTest, RendererPreferencesStartAsDocumented)
{
   OpenGL::bindPreferences();
   EXPECT_STREQ(Con::getVariable("$pref::OpenGL::gammaCorrection"), "0.5");
   // The fallback is true, so a false result shows that the preference exists and is off.
   EXPECT_FALSE(Con::getBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", true));
   Con::setBoolVariable("$pref::OpenGL::noEnvColor", true);
   EXPECT_TRUE(gRendererPrefs.noEnvColor);
   // `gRendererPrefs` outlives the test, so the changed preference is put back.
   Con::setBoolVariable("$pref::OpenGL::noEnvColor", false);
}
