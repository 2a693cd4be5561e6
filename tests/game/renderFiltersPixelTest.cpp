// The game's screen filters drawn by Mesa over the 3D view: the control object's invincibility
// tints the frame blue by its effect.
#include <gtest/gtest.h>

#include "dgl/gBitmap.h"
#include "dgl/pixelTestSupport.h"
#include "game/gameFunctions.h"
#include "game/shapeBase.h"
#include "gui/core/guiTSControl.h"

namespace
{
   class InvincibleShape : public ShapeBase
   {
   public:
      void setInvincibleEffect(F32 effect) { mInvincibleEffect = effect; }
   };

   class RenderFiltersPixelTest : public PixelTest
   {
   };
}

TEST_F(RenderFiltersPixelTest, InvincibilityTintsTheFrameBlue)
{
   InvincibleShape shape;
   CameraQuery query;
   query.object = &shape;
   const struct
   {
      F32 effect;
      U8 blue;
   } cases[] = { { 0.0f, 0 }, { 0.5f, 128 }, { 2.0f, 255 } }; // capped at 1
   for (const auto& c : cases)
   {
      beginFrame(ColorI(0, 0, 0, 255));
      shape.setInvincibleEffect(c.effect);
      GameRenderFilters(query);
      std::unique_ptr<GBitmap> frame = readFrame();
      const U8* p = frame->getAddress(FrameSize / 2, FrameSize / 2);
      EXPECT_EQ(p[0], 0) << c.effect;
      EXPECT_NEAR(p[2], c.blue, 2) << c.effect;
   }
}
