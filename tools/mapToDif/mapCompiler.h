// MapCompiler: turns the brushes of a ".map" into one interior detail level (a solid BSP, zones
// split by portal brushes, collision hulls with their bins and strings, flat light maps) and
// writes it as a ".dif".
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class Interior;
class InteriorMapResource;
class InteriorTriggerRecord;

namespace MapCompiler
{
   struct Options
   {
      /// Texture size in pixels assumed for every material (the map gives texture axes in pixels).
      F32 textureSize = 64.0f;
      /// Side of each light map in texels.
      U32 lightMapSize = 256;
      /// When set, compileFile writes a stand-in texture of textureSize pixels for every drawn
      /// material that has no file there yet (names of letters, digits, '_' and '-' only).
      const char* textureDirectory = nullptr;
      /// The building stands in a mission whose lighting adds its sun and ambient to the light
      /// maps, and the renderer doubles them: outside faces then keep only a sky light (a
      /// sun baked in as well lit them twice, washing sunlit walls out to white), and the painted
      /// materials are written at three quarters of their brightness. Unset, the sun is baked in,
      /// for a building drawn without a mission's lighting.
      bool missionLit = false;
   };

   /// Bounds on what one map may make; a map past one is refused.
   constexpr U32 MaxBrushes = 4096;
   constexpr U32 MaxNodes = 65535;
   constexpr U32 MaxDepth = 512;

   /// The detail level of a map's built brushes, checked by the loader's own validator; null
   /// with a console error when the map holds no solid brush or more than the bounds allow.
   Interior* compile(const InteriorMapResource& map, const Options& options = Options());

   /// A trigger record per built brush of a "trigger" entity: the entity's "name" and
   /// "datablock" keys, its other pairs as the dictionary, the brush as the volume.
   void compileTriggers(const InteriorMapResource& map, Vector<InteriorTriggerRecord*>& triggers);

   /// Reads a ".map", compiles it and writes a ".dif" of that one detail level (and the stand-in
   /// textures when asked), then reads the file back through the loader; false with a console
   /// error at the first failure.
   bool compileFile(const char* mapPath, const char* difPath, const Options& options = Options());
}
