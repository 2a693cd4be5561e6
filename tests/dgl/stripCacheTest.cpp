// StripCache: which strips share a batch, what a flush draws, strips too long to cache, and batches drawn on a real context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/stripCache.h"

namespace
{
   // The log the recording functions share: plain function pointers carry no state, so it has to
   // be global. SetUp empties it, and tests clear it again between steps.
   std::vector<std::string> gCalls;

   void recordColor(const GLubyte* c)
   {
      gCalls.push_back("color " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " +
                       std::to_string(c[3]));
   }
   // Logs only the first and last index and the count, so 5, 6, 7, 8, 9 becomes "strip 5..9 of 5".
   // The indices are read during the call from client memory, and count must be at least 1.
   void recordElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
   {
      EXPECT_EQ(mode, GLenum(GL_TRIANGLE_STRIP));
      EXPECT_EQ(type, GLenum(GL_UNSIGNED_INT));
      const GLuint* i = static_cast<const GLuint*>(indices);
      gCalls.push_back("strip " + std::to_string(i[0]) + ".." + std::to_string(i[count - 1]) + " of " +
                       std::to_string(count));
   }
   void recordArrays(GLenum mode, GLint first, GLsizei count)
   {
      EXPECT_EQ(mode, GLenum(GL_TRIANGLE_STRIP));
      gCalls.push_back("arrays " + std::to_string(first) + " of " + std::to_string(count));
   }
   void recordLock(GLint first, GLsizei count)
   {
      gCalls.push_back("lock " + std::to_string(first) + " of " + std::to_string(count));
   }
   void recordUnlock()
   {
      gCalls.push_back("unlock");
   }

   /// The GL entries the cache calls record what they are given; the previous ones come back.
   class StripCacheTest : public ::testing::Test
   {
   protected:
      // The table, the extension state and the preferences are globals, copied whole before
      // anything changes so that TearDown can put them back. Without that, later tests on a real
      // context would record calls instead of drawing.
      void SetUp() override
      {
         mSaved = OpenGL::gTable;
         mSavedState = gGLState;
         mSavedPrefs = gRendererPrefs;
         OpenGL::gTable.fn_glColor4ubv.active = recordColor;
         OpenGL::gTable.fn_glDrawElements.active = recordElements;
         OpenGL::gTable.fn_glDrawArrays.active = recordArrays;
         OpenGL::gTable.fn_glLockArraysEXT.active = recordLock;
         OpenGL::gTable.fn_glUnlockArraysEXT.active = recordUnlock;
         // Locking is off by default, so tests that don't ask for it see only colour and draw
         // calls.
         gGLState.compiledVertexArray = false;
         gCalls.clear();
      }
      void TearDown() override
      {
         OpenGL::gTable = mSaved;
         gGLState = mSavedState;
         gRendererPrefs = mSavedPrefs;
      }

      // GoogleTest builds a new fixture object for each test, so every test starts with an empty
      // cache.
      StripCache cache;

   private:
      OpenGL::FunctionTable mSaved;
      GLExtensionState mSavedState;
      RendererPreferences mSavedPrefs;
   };

   const ColorI red(255, 0, 0, 255);
   // An alpha other than 255 shows that the strip's own alpha reaches GL.
   const ColorI green(0, 255, 0, 128);
}

// A triangle needs three vertices, so strips of 2 and 0 leave no trace. An empty flush must not
// even set a colour.
TEST_F(StripCacheTest, ShortStripsAreIgnoredAndAnEmptyFlushDrawsNothing)
{
   cache.addStrip(0, 2, red);
   cache.addStrip(5, 0, red);
   EXPECT_EQ(cache.getIndexCount(), 0u);
   cache.flush();
   EXPECT_TRUE(gCalls.empty());
}

// A strip follows when it starts where the last one ended: 5 + 5 = 10 joins, but 10 + 5 = 15 is
// not 20. A change of colour does not split a batch, since each strip's colour is set just before
// it is drawn.
TEST_F(StripCacheTest, FollowingStripsShareABatchAndAGapFlushesFirst)
{
   cache.addStrip(5, 5, red);    // 5..9
   cache.addStrip(10, 5, green); // 10..14 follows
   EXPECT_TRUE(gCalls.empty());
   EXPECT_EQ(cache.getStripCount(), 2u);
   cache.addStrip(20, 3, red); // a gap: the batch is drawn first
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "color 255 0 0 255", "strip 5..9 of 5", "color 0 255 0 128",
                                                "strip 10..14 of 5" }));
   gCalls.clear();
   cache.flush();
   // The strip that caused the flush was not drawn with the old batch; it began a new one.
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "color 255 0 0 255", "strip 20..22 of 3" }));
   EXPECT_EQ(cache.getIndexCount(), 0u);
   EXPECT_EQ(cache.getStripCount(), 0u);
}

TEST_F(StripCacheTest, TheRangeIsLockedOnlyWhenCompiledArraysAreUsable)
{
   struct Case
   {
      bool extension;
      bool disabled;
      bool locks;
   };
   // Locking needs the extension present and the preference not disabling it. One cache serves all
   // three cases because each ends with a flush.
   for (const Case& c : { Case{ true, false, true }, Case{ true, true, false }, Case{ false, false, false } })
   {
      gGLState.compiledVertexArray = c.extension;
      gRendererPrefs.disableEXTCompiledVertexArray = c.disabled;
      gCalls.clear();
      cache.addStrip(3, 4, red);
      cache.addStrip(7, 3, red);
      cache.flush();
      // The colour is sent again for the second strip although it is the same.
      const std::vector<std::string> drawn = { "color 255 0 0 255", "strip 3..6 of 4", "color 255 0 0 255",
                                               "strip 7..9 of 3" };
      std::vector<std::string> expected = drawn;
      if (c.locks)
      {
         // One lock covers the whole batch, vertices 3 to 9, hence 4 + 3 = 7. It comes before the
         // first colour, and the unlock after the last draw.
         expected.insert(expected.begin(), "lock 3 of 7");
         expected.push_back("unlock");
      }
      EXPECT_EQ(gCalls, expected) << c.extension << c.disabled;
   }
}

TEST_F(StripCacheTest, AFullCacheFlushesAndAnOversizedStripIsDrawnAtOnce)
{
   // 1020 indices cached; 4 more would reach 1024.
   cache.addStrip(0, 1020, red);
   cache.addStrip(1020, 3, red);
   EXPECT_EQ(cache.getIndexCount(), 1023u);
   // This strip follows on from vertex 1022, so only lack of room can cause the flush: 1023 + 3 =
   // 1026. It is then cached alone.
   cache.addStrip(1023, 3, green);
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "color 255 0 0 255", "strip 0..1019 of 1020", "color 255 0 0 255",
                                                "strip 1020..1022 of 3" }));
   EXPECT_EQ(cache.getIndexCount(), 3u);

   // A strip of 1024 or more vertices never fits: what is cached goes first, then the strip.
   gCalls.clear();
   // The cached green strip must be drawn first to keep the order of submission. The long one is
   // then drawn straight from the arrays, without indices, and leaves nothing cached.
   cache.addStrip(1026, 5000, red);
   EXPECT_EQ(gCalls, (std::vector<std::string>{ "color 0 255 0 128", "strip 1023..1025 of 3", "color 255 0 0 255",
                                                "arrays 1026 of 5000" }));
   EXPECT_EQ(cache.getIndexCount(), 0u);

   // Many small strips never overrun the strip table.
   gCalls.clear();
   // These strips follow one another and need 1200 indices, more than a batch holds, so the cache
   // must flush inside the loop. A colour and a draw for each strip, 800 calls, shows that none is
   // lost or repeated.
   for (U32 i = 0; i < 400; i++)
      cache.addStrip(3 * i, 3, green);
   cache.flush();
   EXPECT_EQ(gCalls.size(), 2u * 400);
}

//--- on a real context ----------------------------------------------------------------------------

namespace
{
   // Derives from PixelTest and not from the recording fixture, so the real GL entries are called.
   class StripCachePixelTest : public PixelTest
   {
   };
}

TEST_F(StripCachePixelTest, BatchedStripsAreDrawnEachInItsColour)
{
   // Three quads as four-vertex strips, one after another in the array: one batch.
   std::vector<F32> vertices;
   for (S32 quad = 0; quad < 3; quad++)
   {
      const F32 x0 = F32(quad * 20 + 2), x1 = x0 + 16;
      // Left top, left bottom, right top, right bottom: the zigzag order in which four strip
      // vertices make two triangles filling the quad.
      for (F32 v : { x0, 4.0f, x0, 60.0f, x1, 4.0f, x1, 60.0f })
         vertices.push_back(v);
   }
   beginFrame();
   glEnableClientState(GL_VERTEX_ARRAY);
   // GL keeps only the pointer and reads the vertices when the batch is drawn, so the vector must
   // not change or go away before the flush.
   glVertexPointer(2, GL_FLOAT, 0, vertices.data());
   StripCache cache;
   cache.addStrip(0, 4, ColorI(255, 0, 0));
   cache.addStrip(4, 4, ColorI(0, 255, 0));
   cache.addStrip(8, 4, ColorI(0, 0, 255));
   // Vertices 0 to 11 are contiguous, so all three strips are still waiting here.
   EXPECT_EQ(cache.getStripCount(), 3u);
   cache.flush();
   glDisableClientState(GL_VERTEX_ARRAY);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

   const std::unique_ptr<GBitmap> frame = readFrame();
   const ColorI expected[] = { ColorI(255, 0, 0), ColorI(0, 255, 0), ColorI(0, 0, 255) };
   for (S32 quad = 0; quad < 3; quad++)
   {
      ColorI c;
      // The quads cover x 2 to 18, 22 to 38 and 42 to 58. Samples at 10, 30 and 50 fall inside
      // them, those at 19, 39 and 59 just past their right edges.
      ASSERT_TRUE(frame->getColor(U32(quad * 20 + 10), 32, c));
      // Alpha is set to a fixed value so that the comparison is about colour alone.
      c.alpha = 255;
      EXPECT_EQ(c, expected[quad]) << quad;
      // Nothing between the quads.
      ASSERT_TRUE(frame->getColor(U32(quad * 20 + 19), 32, c));
      EXPECT_EQ(c.red + c.green + c.blue, 0) << quad;
   }
}
