// The program's own start-up (the functions `kavrel` runs) fills every seam through which a lower
// library reaches a higher one; the seams of subsystems not built yet stay empty, and shutdown
// empties them again. docs/seams.md lists the same seams. A start-up after a shutdown still finds
// every name the first one set up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleObject.h"
#include "console/core/namespace.h"
#include "console/script/codeBlock.h"
#include "core/stringTable.h"
#include "dgl/dynamicTexture.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/audioEmitter.h"
#include "game/gameFunctions.h"
#include "game/gameProcess.h"
#include "game/shapeBase.h"
#include "game/vgLightObject.h"
#include "gui/containers/guiEditorHooks.h"
#include "gui/core/guiControlProfile.h"
#include "gui/core/guiHooks.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "lighting/lightManager.h"
#include "lighting/sceneLighting.h"
#include "lighting/vgObjectShadows.h"
#include "main/demoGame.h"
#include "platform/conOutput.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "sky/sky.h"
#include "sim/container.h"
#include "sim/netStringTable.h"
#include "sim/sceneObject.h"
#include "sim/worldObjectHooks.h"
#include "support/scratchDirectory.h"
#include "terrain/terrainBlock.h"
#include "ts/tsMesh.h"

namespace
{
   /// The console's built-in stand-ins, which answer until the object system and the
   /// interpreter install themselves.
   ConsoleObjectSystem* gNoObjectSystem = nullptr;
   ConsoleScriptEngine* gNoScriptEngine = nullptr;

   // One row of the table that programSeams() builds. The name goes only into failure messages.
   struct Seam
   {
      const char* name;
      // A snapshot taken when the row was built, not a live view. Checking the seams again after a
      // shutdown takes a new call to programSeams().
      bool filled;
   };

   /// Every seam with whether it holds an installer now. "Filled" asks for the members the
   /// program's subsystems provide; members for subsystems not built yet are checked apart.
   std::vector<Seam> programSeams()
   {
      // The references only shorten the table below; nothing is kept between calls. A row that
      // joins several members with && is true only when all of them are set, so one missing member
      // fails the start-up check, while after shutdown a false row says that at least one of them
      // is empty. A table of hooks may feed more than one row, as `environment`, `world`,
      // `render`, `lightObjects` and `shapeEffects` do, so that a failure names the part
      // concerned.
      const Platform::ConsoleHooks& console = Platform::getConsoleHooks();
      const Platform::VideoHooks& video = Platform::getVideoHooks();
      const ContainerCollisionHooks& collision = Container::getCollisionHooks();
      const SceneGraphHooks& scene = SceneObject::getSceneGraphHooks();
      const SceneLightingHooks& sceneLighting = SceneObject::getLightingHooks();
      const WorldObjectHooks& world = WorldObjects::hooks();
      const SceneEnvironmentHooks& environment = SceneGraph::getEnvironmentHooks();
      const LightManagerHooks& lights = getLightManagerHooks();
      const TerrainRenderHooks& terrain = TerrainBlock::getRenderHooks();
      const InteriorRenderHooks& interiorRender = InteriorInstance::getRenderHooks();
      const LightManagerObjectHooks& lightObjects = LightManager::getObjectHooks();
      const ObjectShadowHooks& shadows = vgObjectShadows::getHooks();
      const SceneRelightHooks& relight = SceneLighting::getHooks();
      const GameRenderHooks& render = getGameRenderHooks();
      const GameAudioHooks& gameAudio = getGameAudioHooks();
      const GuiHooks& gui = Gui::getHooks();
      const DynamicTextureHooks& capture = getDynamicTextureHooks();
      // This table is read straight from a static member, where its neighbours go through a
      // getter.
      const TSLightingHooks& shapes = TSMesh::smLightingHooks;
      const ShapeBaseHooks& shapeEffects = ShapeBase::getHooks();
      const GuiEditorHooks& guiEditor = Gui::getEditorHooks();
      return {
         { "event sink", Platform::hasEventSink() },
         { "console output", console.output && console.getVariable && console.registerConsumer },
         { "console object system", Con::getObjectSystem() != gNoObjectSystem },
         { "console script engine", Con::getScriptEngine() != gNoScriptEngine },
         { "tagged strings", CodeBlock::getTaggedStringHandler() == NetStringTable::addGlobal },
         { "script debugger", CodeBlock::getDebugger() != nullptr },
         { "video", video.startup && video.deactivate && video.reactivate },
         { "container collision", collision.isPolyListEmpty && collision.beginSweep && collision.beginBoxEmptyList },
         { "scene graph", scene.getSceneGraph && scene.addObjectToScene && scene.zoneInsert && scene.scopeScene },
         { "scene lighting",
           sceneLighting.getInteriorSurface && sceneLighting.getTerrainLightMap && sceneLighting.isLightObject },
         { "world objects", world.isObjectRendered && world.insertRenderImage && world.renderMarker &&
                               world.renderDecals && world.loadTexture },
         { "scene environment", environment.isSky && environment.getEnvironmentTexture &&
                                   environment.getTerrainHeight && environment.registerLights },
         { "light manager", lights.addLight && lights.setSpecialLight && lights.filterLightColor &&
                               lights.getRegisteredLights && lights.getSpecialLight &&
                               lights.allowBlendedTerrainDynamicLighting && lights.setupLightsInRadius &&
                               lights.resetGLLights },
         { "terrain render", terrain.flushCache && terrain.invalidateRect && terrain.renderBlock },
         { "interior render",
           interiorRender.setupGLLights && interiorRender.chooseDynamicLights && interiorRender.createDetailMapping },
         { "interior light-map file", InteriorLMManager::getInstanceFileQuery() != nullptr },
         { "interior relight", InteriorLMManager::getRelightHook() != nullptr },
         { "light objects", lightObjects.getLightGroupLight && lightObjects.resolveServerGhost },
         { "editor camera for the relight filter", lightObjects.getEditorCameraPosition != nullptr },
         { "object shadows", shadows.drawCarriedParts && shadows.isWheeledVehicle },
         { "scene relight",
           relight.getGameConnection && relight.getMissionCRC && relight.repaint && relight.isStaticShape },
         { "game render", render.lightScene != nullptr },
         { "game audio", gameAudio.isProfile && gameAudio.playProfile && gameAudio.maxDistance && gameAudio.hasCone },
         { "gui", gui.inputBeforeCanvas && gui.inputAfterCanvas && gui.parseKeyDescription && gui.playSound &&
                     gui.findLanguageTable && gui.getLanguageString && gui.isSceneLighting },
         { "dynamic texture capture", capture.getControlBounds && capture.renderControl },
         { "shape lighting",
           shapes.enableTexEnvScale2 && shapes.disableTexEnvScale2 && shapes.selfIlluminationOverride },
         { "particle pool", ParticleEngine::get() != nullptr },
         { "shape particle emitters", shapeEffects.makeParticleEmitter && shapeEffects.emitParticles &&
                                         shapeEffects.emitParticlesAtPoint && shapeEffects.deleteEmitterWhenEmpty &&
                                         shapeEffects.isEmitterData },
         { "shape explosions, debris and splashes", shapeEffects.makeProjectileExplosion && shapeEffects.makeSplash &&
                                                       shapeEffects.isExplosionData && shapeEffects.isDebrisData &&
                                                       shapeEffects.makeExplosion && shapeEffects.makeDebris &&
                                                       shapeEffects.ejectCasing },
         { "underwater overlay", render.renderLavaOverlay != nullptr },
         { "sky wind", Sky::effectsHooks().setGlobalWindVelocity != nullptr },
         { "shapes' first-frame fog skip", environment.setShapesSkipFog != nullptr },
         { "light emitter nodes", vgLightObject::getEmitterHooks().isEmitterNode &&
                                     vgLightObject::getEmitterHooks().getAverageParticleColour },
         { "mission editor flag", world.isMissionEditorActive && AudioEmitter::smEditorActive },
         { "shape viewer thread controls", getGameProcessHooks().showUpdateThreadControls != nullptr },
         { "terrain edits passed on to joined players", TerrainBlock::getEditHooks().edited != nullptr },
         { "gui editor", guiEditor.isEditorActive && guiEditor.currentAddSet && guiEditor.selectControl },
         { "inspector field editors",
           !Str::compare(ConsoleBaseType::getType(TypeBool)->getInspectorRowClass(), "GuiInspectorTypeCheckBox") &&
              !Str::compare(ConsoleBaseType::getType(TypeGuiProfile)->getInspectorRowClass(),
                            "GuiInspectorTypeGuiProfile") },
      };
   }
}

TEST(ProgramStartUp, FillsEverySeamTheProgramNeeds)
{
   ScratchDirectory scratch;
   // The script is written, and later passed to the program, under the bare name startup.cs, so
   // the current directory has to be settled before either happens.
   ASSERT_TRUE(scratch.createAndEnter("kavrelStartup"));
   {
      FILE* script = std::fopen("startup.cs", "w");
      ASSERT_NE(script, nullptr);
      // Setting this variable is all the script does, so reading 1 back after initGame() shows
      // that the script named on the command line was really run.
      std::fputs("$startupRan = 1;\n", script);
      // Closing flushes the buffered text, so the script is complete on disk before the start-up
      // reads it.
      std::fclose(script);
   }
   // The count passed with this array must stay at 2: unlike the argv that main receives, it has
   // no null pointer after the last entry.
   const char* argv[] = { "kavrel", "startup.cs" };
   // This must come before initLibraries(). Taken later, the pointers could already be the
   // installed systems, and the two console rows would then read as empty although they are
   // filled.
   gNoObjectSystem = Con::getObjectSystem();
   gNoScriptEngine = Con::getScriptEngine();
   ASSERT_TRUE(initLibraries());
   ASSERT_TRUE(initGame(2, argv));
   EXPECT_EQ(Con::getIntVariable("$startupRan"), 1);

   // EXPECT rather than ASSERT lets the loop go on after a failure, so one run names each seam
   // that is empty.
   for (const Seam& seam : programSeams())
      EXPECT_TRUE(seam.filled) << seam.name << " is not installed at start-up";

   // No GUI editor is awake.
   EXPECT_FALSE(Gui::isEditorActive());

   // The shutdown runs in the reverse order of the start: the game first, then the libraries it
   // was started on.
   shutdownGame();
   shutdownLibraries();
   // The table is built again with everything shut down, so what it calls must still answer then;
   // the inspector row, for one, still needs type objects from ConsoleBaseType::getType(). The two
   // console rows turn false only if the very pointers recorded before the start are back; a
   // different pointer would still count as installed.
   for (const Seam& seam : programSeams())
      EXPECT_FALSE(seam.filled) << seam.name << " is still installed after shutdown";
}

namespace
{
   /// The names the console sets up once per process (class fields, namespaces, their functions)
   /// that are not the current string table's entry for their text; names compare by pointer.
   std::vector<std::string> namesOutsideTheTable()
   {
      // Holds one entry per offending name, giving the place and not the name itself. A class with
      // three such fields appears three times, so the size counts names, not classes.
      std::vector<std::string> outside;
      const auto check = [&](StringTableEntry name, const char* where)
      {
         // This compares addresses, not text. A name with the right spelling but stored elsewhere
         // is reported, and so is one for which lookup gives null. Null names are skipped, since a
         // namespace may have none.
         if (name && gStringTable->lookup(name, true) != name)
            outside.push_back(where);
      };
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
         for (const AbstractClassRep::Field& field : rep->getFieldList())
            check(field.pFieldname, rep->getClassName());
      for (Namespace* ns = Namespace::getFirst(); ns; ns = ns->mNext)
      {
         check(ns->mName, "a namespace");
         // The label becomes a std::string, which must not be built from a null pointer, hence the
         // substitute text for a namespace without a name.
         for (Namespace::Entry* entry = ns->mEntryList; entry; entry = entry->mNext)
            check(entry->mFunctionName, ns->mName ? ns->mName : "the global namespace");
      }
      return outside;
   }
}

// Round 0 starts the program and shuts it down; round 1 repeats the same checks on names that were
// set up once, in the earlier round. A name left pointing outside the new string table would show
// up only in round 1.
TEST(ProgramStartUp, AStartAfterAShutdownFindsEveryClassFieldAndFunctionByName)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelRestart"));
   // The script may be empty here, because this test looks at names and not at anything a script
   // does.
   ScratchDirectory::writeFile("startup.cs", "");
   const char* argv[] = { "kavrel", "startup.cs" };
   for (int start = 0; start < 2; start++)
   {
      // Adds the round number to failure messages, which tells a fault in the first start (0) from
      // one in the restart (1).
      SCOPED_TRACE(start);
      ASSERT_TRUE(initLibraries());
      ASSERT_TRUE(initGame(2, argv));
      // Gathered between start-up and shutdown, because the check goes through gStringTable.
      const std::vector<std::string> outside = namesOutsideTheTable();
      // The guard is there because front() must not be called on an empty vector.
      EXPECT_EQ(outside.size(), 0u) << "the first in " << (outside.empty() ? "" : outside.front());
      const AbstractClassRep* sceneObject = AbstractClassRep::findClassRep("SceneObject");
      ASSERT_NE(sceneObject, nullptr);
      // Looks the field up as a caller would, with the current table's pointer for "position".
      // Since names compare by pointer, a field still holding an older pointer would not be found
      // even though the text matches.
      EXPECT_NE(sceneObject->findField(gStringTable->insert("position")), nullptr);
      EXPECT_TRUE(Con::isFunction("echo"));
      // Shutting down inside the loop is what makes the next round a restart, and it leaves the
      // process shut down when the test ends.
      shutdownGame();
      shutdownLibraries();
   }
}
