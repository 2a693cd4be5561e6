// The main loop's frame: the global frame counter rises before every frame, drawn or only
// pre-rendered, and "frameSkip" N draws one frame in N.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/stringTable.h"
#include "game/shapeBase.h"
#include "gui/core/guiCanvas.h"
#include "main/demoGame.h"

namespace
{
   /// Records each frame's pass and the counter the frame's objects read.
   class CountingCanvas : public GuiCanvas
   {
   public:
      void renderFrame(bool preRenderOnly, bool) override
      {
         frames.emplace_back(preRenderOnly, ShapeBase::currentRenderFrame);
      }
      std::vector<std::pair<bool, U32>> frames;
   };
}

TEST(MainLoop, TheFrameCounterRisesBeforeEveryFrameAndFrameSkipDrawsOneInN)
{
   const struct
   {
      S32 frameSkip;
      U32 firstCount;
      std::vector<bool> preRenderOnly;
   } cases[] = {
      { 3, 0, { false, true, true, false, true, true, false } },
      { 0, 0, { false, false, false } },
      { 1, 0, { false, false } },
      // The unsigned count mod -3 taken as unsigned 2^32 - 3: drawn at 0 and at 2^32 - 3 only.
      { -3, 0, { false, true, true, true } },
      { -3, 0xFFFFFFFDu, { false, true, true, false, true } },
   };
   const bool ownStrings = !gStringTable;
   if (ownStrings)
      StringTable::create();
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.frameSkip);
      CountingCanvas canvas;
      U32 frameCount = c.firstCount;
      const U32 start = ShapeBase::currentRenderFrame;
      for (size_t i = 0; i < c.preRenderOnly.size(); i++)
         renderCanvasFrame(&canvas, c.frameSkip, frameCount);
      ASSERT_EQ(canvas.frames.size(), c.preRenderOnly.size());
      for (size_t i = 0; i < canvas.frames.size(); i++)
      {
         EXPECT_EQ(canvas.frames[i].first, c.preRenderOnly[i]) << i;
         EXPECT_EQ(canvas.frames[i].second, start + U32(i) + 1) << i;
      }
      EXPECT_EQ(frameCount, c.firstCount + U32(c.preRenderOnly.size()));
   }
   if (ownStrings)
      StringTable::destroy();
}
