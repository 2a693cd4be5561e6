// Fuzz target of the terrain editor driven by script: byte-coded brush types, sizes and positions
// (any integers), settings (any floats), actions on the brush or the selection, mirrors, undo and
// redo; undoing everything then gives back the terrain's heights, flags, base map and alphas bit for bit.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "editor/terrainEditor.h"
#include "fuzzSupport.h"
#include "gui/core/guiCursor.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace
{
   struct EditorScriptReader
   {
      const uint8_t* data;
      size_t size, at = 0;

      U8 byte() { return at < size ? data[at++] : 0; }
      S32 int32()
      {
         U32 v = 0;
         for (U32 i = 0; i < 4; i++)
            v |= U32(byte()) << (8 * i);
         return S32(v);
      }
      /// Mostly near the block, sometimes any integer.
      S32 coord() { return byte() < 240 ? S32(byte()) - 8 : int32(); }
      std::string real()
      {
         const U8 kind = byte();
         if (kind < 200)
            return std::to_string(F32(S32(kind) - 50) / 4.0f);
         static const char* const Special[] = { "nan", "inf", "-inf", "1e30", "-1e30", "3000", "0", "1" };
         return Special[kind % 8];
      }
   };

   std::vector<U8> snapshot(const TerrainFile* file)
   {
      std::vector<U8> out;
      auto put = [&](const void* p, size_t n)
      { out.insert(out.end(), static_cast<const U8*>(p), static_cast<const U8*>(p) + n); };
      put(file->heightMap, sizeof(file->heightMap));
      put(file->squareFlags, sizeof(file->squareFlags));
      put(file->baseMaterialMap, sizeof(file->baseMaterialMap));
      for (U32 m = 0; m < TerrainFile::MaxMaterials; m++)
         if (file->alphaMaps[m])
            put(file->alphaMaps[m], TerrainFile::SquareCount);
      return out;
   }

   /// Beyond this the selection hash's buckets thin out (its float's fraction loses its bits), and
   /// the most points a far selection keeps between steps.
   constexpr S32 FarGrid = 1 << 16;
   constexpr U32 FarSelectionPoints = 256;

   bool farOut(const Point2I& p)
   {
      return p.x > FarGrid || p.x < -FarGrid || p.y > FarGrid || p.y < -FarGrid;
   }

   const char* const Actions[] = { "select",           "softSelect",  "outlineSelect", "paintMaterial",
                                   "raiseHeight",      "lowerHeight", "setHeight",     "setEmpty",
                                   "clearEmpty",       "scaleHeight", "flattenHeight", "smoothHeight",
                                   "setMaterialGroup", "setModified", "clearModified", "noSuchAction" };
   const char* const Settings[] = { "adjustHeightVal", "setHeightVal",     "scaleVal",          "smoothFactor",
                                    "materialGroup",   "softSelectRadius", "enableSoftBrushes", "processUsesBrush" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static bool started = false;
   if (!started)
   {
      FuzzSupport::initScriptRuns();
      Sim::installObjectSystem();
      installTerrainResource();
      TerrainFile* file = new TerrainFile;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file->heightMap[TerrainFile::index(x, y)] = U16(((x * 7 + y * 13) % 400) * 32);
      file->buildGridMap();
      if (!file->save("fuzz/editor.ter"))
         FuzzSupport::fail("no terrain file");
      delete file;
      started = true;
   }
   if (size > 2048)
      return 0;

   TerrainBlock* block = new TerrainBlock;
   block->setFileName("fuzz/editor.ter");
   if (!block->registerObjectWithName("Terrain"))
      FuzzSupport::fail("the terrain was not added");
   TerrainFile* file = block->getFile();
   file->materialNames[0] = gStringTable->insert("grass", true);
   file->materialNames[1] = gStringTable->insert("rock", true);
   std::memset(file->ensureAlphaMap(0), 200, TerrainFile::SquareCount);
   std::memset(file->ensureAlphaMap(1), 55, TerrainFile::SquareCount);
   SimGroup* missionGroup = new SimGroup;
   if (!missionGroup->registerObjectWithName("MissionGroup"))
      FuzzSupport::fail("no mission group");
   missionGroup->addObject(block);
   if (!(new GuiCursor)->registerObjectWithName("EditorArrowCursor"))
      FuzzSupport::fail("no cursor");
   TerrainEditor* editor = new TerrainEditor;
   if (!editor->registerObjectWithName("FuzzEditor"))
      FuzzSupport::fail("no editor");
   const std::string self = std::to_string(editor->getId()) + ".";
   Con::evaluate((self + "attachTerrain();").c_str(), false);
   if (editor->getTerrainBlock() != block)
      FuzzSupport::fail("not attached");
   // Every record kept, so that the whole run can be undone.
   editor->mUndoLimit = 1 << 20;
   const std::vector<U8> start = snapshot(file);

   EditorScriptReader in{ data, size };
   for (U32 step = 0; step < 48 && in.at < size; step++)
   {
      std::string line;
      switch (in.byte() % 10)
      {
         case 0:
         {
            static const char* const Types[] = { "box", "ELLIPSE", "selection", "disc" };
            line = (self + "setBrushType(") + Types[in.byte() % 4] + ");";
            break;
         }
         case 1:
            line = self + "setBrushSize(" + std::to_string(S32(in.byte() % 44) - 1) + ", " +
                   std::to_string(S32(in.byte() % 44) - 1) + ");";
            break;
         case 2:
            line = self + "setBrushPos(" + std::to_string(in.coord()) + ", " + std::to_string(in.coord()) + ");";
            break;
         case 3:
            line = (self + "setAction(") + Actions[in.byte() % 16] + "); " + self + "processAction();";
            break;
         case 4:
            line = (self + "processAction(") + Actions[in.byte() % 16] + ");";
            break;
         case 5:
            line = (self + "") + Settings[in.byte() % 8] + " = \"" + in.real() + "\";";
            break;
         case 6:
            line = self + "mirrorTerrain(" + std::to_string(in.coord()) + ");";
            break;
         case 7:
            line = in.byte() & 1 ? self + "undo();" : self + "redo();";
            break;
         case 8:
            line = in.byte() & 1 ? self + "clearSelection();" : self + "resetSelWeights(true);";
            break;
         default:
            line = (self + "paintMaterial = ") + (in.byte() & 1 ? "grass;" : "rock;");
            break;
      }
      // Soft selection over a wide radius is slow, not wrong: keep runs short.
      Con::evaluate(line.c_str(), false);
      if (editor->mSoftSelectRadius > 40.0f || editor->mSoftSelectRadius < -40.0f)
         editor->mSoftSelectRadius = 40.0f;
      // Far out in the grid the selection hash's float keeps no fraction, so the points share a
      // bucket and every lookup walks the whole selection: slow, not wrong. Out there a soft select
      // reaches one square and the selection is cleared past a few hundred points.
      const Selection* sel = editor->getCurrentSel();
      const bool farSelection =
         std::any_of(sel->begin(), sel->end(), [](const GridInfo& p) { return farOut(p.gridPos); });
      if (farSelection && sel->size() > FarSelectionPoints)
         Con::evaluate((self + "clearSelection();").c_str(), false);
      const F32 oneSquare = block->getSquareSize() * 0.5f;
      if ((farSelection || farOut(editor->getBrush()->getPosition())) &&
          (editor->mSoftSelectRadius > oneSquare || editor->mSoftSelectRadius < -oneSquare))
         editor->mSoftSelectRadius = oneSquare;
   }
   while (editor->undoAction())
      ;
   const std::vector<U8> end = snapshot(file);
   if (end != start)
   {
      // Which map differs: heights, square flags, base map, then the alpha maps.
      size_t at = 0;
      while (end[at] == start[at])
         at++;
      const size_t sections[] = { sizeof(file->heightMap), sizeof(file->squareFlags), sizeof(file->baseMaterialMap) };
      const char* const names[] = { "heights", "square flags", "base map" };
      const char* which = "alphas";
      for (size_t i = 0, offset = 0; i < 3; offset += sections[i], i++)
         if (at < offset + sections[i])
         {
            which = names[i];
            break;
         }
      FuzzSupport::fail((std::string("undoing everything did not restore the ") + which).c_str());
   }

   editor->deleteObject();
   missionGroup->removeObject(block);
   block->deleteObject();
   missionGroup->deleteObject();
   FuzzSupport::endScriptRun();
   return 0;
}
