// The terrain editor's actions on one 256 x 256 block against a plain loop of TerrainBlock::setHeight
// over the same points plus one updateGrid: a 40 x 40 soft raise tick should stay within twice the
// loop (and far under the 30 ms tick), a whole-block smooth and its undo each within three times it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "benchCheck.h"

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "editor/terrainActions.h"
#include "editor/terrainEditor.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiCursor.h"
#include "terrain/terrainBlock.h"

namespace
{
   constexpr S32 Size = 256;
   constexpr S32 Brush = 40;

   F32 hills(U32 x, U32 y)
   {
      return 60.0f + 40.0f * std::sin(F32(x) * 0.15f) * std::cos(F32(y) * 0.11f) + F32((x * 7 + y * 13) % 5) * 1.5f;
   }

   [[noreturn]] void fail(const char* what)
   {
      std::fprintf(stderr, "terrainEditBench: %s\n", what);
      std::abort();
   }

   /// The block, an editor attached to it in a canvas, its soft 40 x 40 box brush at the centre.
   struct Scene
   {
      Scene()
      {
         char directory[] = "/tmp/kavrelTerrainEditBenchXXXXXX";
         if (!mkdtemp(directory) || chdir(directory) != 0)
            fail("no scratch folder");
         StringTable::create();
         Con::init();
         Con::installHooks();
         Sim::installObjectSystem();
         Sim::init();
         ResourceManager::create();
         installTerrainResource();
         TerrainFile* file = new TerrainFile;
         for (U32 y = 0; y < U32(Size); y++)
            for (U32 x = 0; x < U32(Size); x++)
               file->heightMap[TerrainFile::index(x, y)] = U16(hills(x, y) * 32.0f);
         file->buildGridMap();
         file->save("bench/hills.ter");
         delete file;
         block = new TerrainBlock;
         block->setFileName("bench/hills.ter");
         if (!block->registerObject())
            fail("the block did not register");
         block->assignName("Terrain");
         GuiCursor* cursor = new GuiCursor;
         if (!cursor->registerObject())
            fail("the cursor did not register");
         cursor->assignName("EditorArrowCursor");
         canvas = new GuiCanvas;
         editor = new TerrainEditor;
         if (!canvas->registerObject() || !editor->registerObject())
            fail("the canvas or the editor did not register");
         canvas->addObject(editor);
         editor->attachTerrain(block);
         editor->mEnableSoftBrushes = true;
         editor->setBrushType("box");
         editor->setBrushSize(Brush, Brush);
         editor->setBrushPos(Point2I(Size / 2, Size / 2));
         editor->setAction("raiseHeight");
      }
      TerrainBlock* block = nullptr;
      GuiCanvas* canvas = nullptr;
      TerrainEditor* editor = nullptr;
   };

   Scene& scene()
   {
      static Scene* s = new Scene;
      return *s;
   }

   /// The block's heights, in the file's units (32 a metre).
   std::vector<U16> heights(TerrainBlock* block)
   {
      std::vector<U16> all;
      for (U32 y = 0; y < U32(Size); y++)
         for (U32 x = 0; x < U32(Size); x++)
            all.push_back(block->getFile()->height(x, y));
      return all;
   }

   /// After `steps` alternate raises and lowerings of 0.3125 m (10 units) over [min, max], the heights
   /// there are the first ones, raised once when the count is odd; the rest are untouched.
   void requireStepped(TerrainBlock* block, const std::vector<U16>& first, Point2I min, Point2I max, S64 steps)
   {
      const std::vector<U16> now = heights(block);
      for (S32 y = 0; y < Size; y++)
         for (S32 x = 0; x < Size; x++)
         {
            const bool inside = x >= min.x && x <= max.x && y >= min.y && y <= max.y;
            const size_t i = size_t(y) * Size + x;
            Bench::require(now[i] == first[i] + (inside && steps % 2 ? 10 : 0), "the loop did not set the heights");
         }
   }

   /// What the editor's work is measured against: each point set, then the grid brought up to date once.
   void plainLoop(TerrainBlock* block, Point2I min, Point2I max, F32 step)
   {
      for (S32 y = min.y; y <= max.y; y++)
         for (S32 x = min.x; x <= max.x; x++)
         {
            const Point2I p(x, y);
            const F32 h = F32(block->getFile()->height(U32(x), U32(y))) / 32.0f;
            block->setHeight(p, h + step);
         }
      block->updateGrid(min, max);
   }

   void BM_PlainLoopBrush(benchmark::State& state)
   {
      Scene& s = scene();
      const Point2I min(Size / 2 - Brush / 2, Size / 2 - Brush / 2), max = min + Point2I(Brush - 1, Brush - 1);
      F32 step = 0.3125f;
      const std::vector<U16> first = heights(s.block);
      for (auto _ : state)
      {
         plainLoop(s.block, min, max, step);
         step = -step;
      }
      state.SetItemsProcessed(S64(state.iterations()) * Brush * Brush);
      requireStepped(s.block, first, min, max, state.iterations());
      if (state.iterations() % 2)
         plainLoop(s.block, min, max, step);
   }
   BENCHMARK(BM_PlainLoopBrush)->Unit(benchmark::kMicrosecond);

   /// One tick of a held press: what TerrainEditor::processActionTick runs, without posting the next.
   void BM_SoftRaiseTick(benchmark::State& state)
   {
      Scene& s = scene();
      state.counters["points"] = F64(s.editor->getBrush()->size());
      GuiMouseRayEvent event;
      s.editor->setAction("raiseHeight");
      const std::vector<U16> first = heights(s.block);
      s.editor->onMouseDown3D(event);
      S32 ticks = 0;
      const size_t centre = size_t(Size / 2) * Size + Size / 2;
      for (auto _ : state)
      {
         // Raising stops at the brush centre plus the amount: the press starts again before then.
         if (++ticks == 64)
         {
            state.PauseTiming();
            s.editor->onMouseUp3D(event);
            s.editor->undoAction();
            s.editor->onMouseDown3D(event);
            ticks = 0;
            state.ResumeTiming();
         }
         s.editor->getCurrentAction()->process(s.editor->getBrush(), event, false, TerrainAction::Update);
      }
      // The press raised the brush's centre, and its undo put every height back.
      Bench::require(heights(s.block)[centre] > first[centre], "the raise did not raise the centre");
      s.editor->onMouseUp3D(event);
      s.editor->undoAction();
      Bench::require(heights(s.block) == first, "the undo did not restore the block");
      state.SetItemsProcessed(S64(state.iterations()) * S64(s.editor->getBrush()->size()));
   }
   BENCHMARK(BM_SoftRaiseTick)->Unit(benchmark::kMicrosecond);

   void BM_PlainLoopBlock(benchmark::State& state)
   {
      Scene& s = scene();
      F32 step = 0.3125f;
      const std::vector<U16> first = heights(s.block);
      for (auto _ : state)
      {
         plainLoop(s.block, Point2I(0, 0), Point2I(Size - 1, Size - 1), step);
         step = -step;
      }
      state.SetItemsProcessed(S64(state.iterations()) * Size * Size);
      requireStepped(s.block, first, Point2I(0, 0), Point2I(Size - 1, Size - 1), state.iterations());
      if (state.iterations() % 2)
         plainLoop(s.block, Point2I(0, 0), Point2I(Size - 1, Size - 1), step);
   }
   BENCHMARK(BM_PlainLoopBlock)->Unit(benchmark::kMillisecond);

   void selectWholeBlock(TerrainEditor* editor)
   {
      Selection* sel = editor->getCurrentSel();
      if (sel->size() == U32(Size * Size))
         return;
      sel->reset();
      for (S32 y = 0; y < Size; y++)
         for (S32 x = 0; x < Size; x++)
         {
            GridInfo info;
            editor->getGridInfo(Point2I(x, y), info);
            sel->add(info);
         }
      editor->mProcessUsesBrush = false;
   }

   /// `undo`: times the undo of each smooth, else the smooth.
   void smoothBlock(benchmark::State& state, bool undo)
   {
      Scene& s = scene();
      selectWholeBlock(s.editor);
      const std::vector<U16> first = heights(s.block);
      for (auto _ : state)
      {
         if (undo)
            state.PauseTiming();
         s.editor->processAction("smoothHeight");
         if (undo)
            state.ResumeTiming();
         else
            state.PauseTiming();
         s.editor->undoAction();
         if (!undo)
            state.ResumeTiming();
      }
      state.SetItemsProcessed(S64(state.iterations()) * Size * Size);
      // A smooth changes the rough hills; its undo gives them back.
      s.editor->processAction("smoothHeight");
      Bench::require(heights(s.block) != first, "the smooth changed nothing");
      s.editor->undoAction();
      Bench::require(heights(s.block) == first, "the undo did not restore the block");
   }
   void BM_SmoothBlock(benchmark::State& state)
   {
      smoothBlock(state, false);
   }
   void BM_SmoothBlockUndo(benchmark::State& state)
   {
      smoothBlock(state, true);
   }
   BENCHMARK(BM_SmoothBlock)->Unit(benchmark::kMillisecond);
   BENCHMARK(BM_SmoothBlockUndo)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
