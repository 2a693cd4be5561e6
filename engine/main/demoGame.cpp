// The demo game: library and game start-up and shutdown, the main loop, the time and console handlers.
#include "main/demoGame.h"

#include <cmath>
#include <cstdio>

#include "audio/audio.h"
#include "audio/audioDataBlocks.h"
#include "audio/redbook.h"
#include "collision/containerCollision.h"
#include "console/script/codeBlock.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/remote/netConsoleFunctions.h"
#include "console/builtins/platformInputFunctions.h"
#include "console/objects/simBase.h"
#include "console/objects/simChunk.h"
#include "console/objects/simEvents.h"
#include "console/objects/simSet.h"
#include "console/remote/telnetConsole.h"
#include "console/remote/telnetDebugger.h"
#include "core/frameAllocator.h"
#include "core/iTickable.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/displayDevice.h"
#include "dgl/dgl.h"
#include "dgl/dynamicTexture.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/glBinding.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "dgl/mipFilters.h"
#include "dgl/textureManager.h"
#include "game/badWordFilter.h"
#include "game/collisionTest.h"
#include "game/gameConnection.h"
#include "game/showTSShape.h"
#include "game/gameSceneLighting.h"
#include "game/camera.h"
#include "game/gameFunctions.h"
#include "game/shapeBase.h"
#include "game/gameProcess.h"
#include "game/item.h"
#include "player/player.h"
#include "game/gameShadows.h"
#include "game/vgLightObject.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiHooks.h"
#include "gui/core/guiVideoSwitch.h"
#include "i18n/langTable.h"
#include "math/mathKernel.h"
#include "math/mRandomGenerator.h"
#include "platform/platform.h"
#include "platform/platformCPUInfo.h"
#include "platform/platformFile.h"
#include "platform/platformNet.h"
#include "platform/platformProcess.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "platform/platformWindow.h"
#include "platform/profiler.h"
#include "platform/winConsole.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/worldObjectRender.h"
#include "sim/actionMap.h"
#include "sim/decalManager.h"
#include "sim/netDownload.h"
#include "sim/netInterface.h"
#include "sim/netRemoteCommand.h"
#include "sim/netStringTable.h"
#include "sim/pathManager.h"
#include "sim/sceneObject.h"
#include "sim/serverQuery.h"
#include "sim/tcpObject.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorRes.h"
#include "editor/editorInstall.h"
#include "gui/editor/guiEditorInstall.h"
#include "gui/editor/guiInspectorTypes.h"
#include "fx/contentBudget.h"
#include "fx/fxInstall.h"
#include "lighting/lightManager.h"
#include "lighting/vgObjectShadows.h"
#include "sky/sky.h"
#include "terrain/terrainInstall.h"
#include "vehicles/wheeledVehicle.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Start-up and shutdown name only the subsystems that exist so far; each later subsystem adds
// its own steps here, in the place the start-up order gives it.

namespace
{
   DemoGame gDemoGame;
   // The game's net interface: the handshake and the server-query packets.
   DemoNetInterface gNetInterface;

   constexpr U32 FrameAllocatorSize = 3 * 1024 * 1024;
   constexpr U32 MaxElapsedMs = 1024;

   F32 gTimeScale = 1.0f;
   S32 gTimeAdvance = 0;
   S32 gFrameSkip = 0;
   U32 gFrameCount = 0; // only for "frameSkip"
   S32 gNumTexelsLoaded = 0;

   /// The sim time step of one time event: "timeAdvance" when set, else the elapsed time scaled by
   /// "timeScale". Negative settings step nothing (as unsigned they would leap sim time by about 2^32
   /// ms), and the scaled time is kept within U32 before it is converted.
   U32 simStep(U32 elapsed, F32 timeScale, S32 timeAdvance)
   {
      if (timeAdvance)
         return timeAdvance > 0 ? U32(timeAdvance) : 0;
      F32 scaled = F32(elapsed) * timeScale;
      if (!(scaled > 0.0f)) // not-a-number too
         return 0;
      return scaled >= 4294967296.0f ? U32_MAX : U32(scaled);
   }

   /// The longest wait of a loop without a window: well under the 1024 ms a time event may carry,
   /// and short enough for work that nothing announces (a finished host-name look-up).
   constexpr U32 MaxIdleWaitMs = 250;

   /// The shortest time between two passes of a loop without a window. Every pass reads all the
   /// datagrams that wait, and moves are used once a tick, so a server with many clients need not
   /// wake for each datagram (on a virtual machine each wake-up costs tens of microseconds); a
   /// datagram waits at most this long.
   constexpr U32 MinIdlePassMs = 8;

   /// How long the loop may wait for input, in real milliseconds, at most `longest`: until a tick
   /// with work or a scheduled event is due.
   U32 idleWaitMs(U32 longest)
   {
      // A fixed step per pass runs as fast as the passes come: nothing to wait for.
      if (gTimeAdvance)
         return 0;
      U32 simWait = gameTimeToNextTick(longest);
      SimTime next;
      if (Sim::getNextEventTime(&next))
      {
         const SimTime now = Sim::getCurrentTime();
         simWait = getMin(simWait, S32(next - now) > 0 ? next - now : 0);
      }
      // Paused (timeScale 0) the sim waits for nothing; the network still gets one tick's wait.
      if (!(gTimeScale > 0.0f))
         return ProcessList::TickMs;
      const F32 real = std::ceil(F32(simWait) / gTimeScale);
      return real >= F32(longest) ? longest : U32(real);
   }

   // On Linux the program is started from a shell: console lines go to standard output, unless
   // the text console is switched on and shows them itself.
   void stdoutConsumer(U32 level, const char* line)
   {
      WinConsole* console = WinConsole::get();
      if (console && console->isEnabled())
         return;
      std::fputs(line, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
   }

   struct FpsState
   {
      bool started = false;
      F64 lastReal = 0.0;
      F64 lastVirtual = 0.0;
      F64 averageReal = 0.0;
      F64 averageVirtual = 0.0;
      F64 frames = 0.0;
      F64 nextReport = 0.0;
   };
   FpsState gFps;
}

//------------------------------------------------------------------------------
// What the GUI asks of the libraries above it

namespace
{
   bool inputToGlobalMap(const InputEvent& event)
   {
      return ActionMap::handleEventGlobal(&event);
   }
   bool inputToActionMaps(const InputEvent& event)
   {
      return ActionMap::handleEvent(&event);
   }

   /// Accelerators are keys only.
   bool parseAcceleratorKey(const char* text, U32& keyCode, U32& modifiers)
   {
      EventDescriptor descriptor;
      if (!ActionMap::createEventDescriptor(text, &descriptor) || descriptor.eventType != InputObjKey)
         return false;
      keyCode = descriptor.eventCode;
      modifiers = descriptor.flags;
      return true;
   }

   SimObject* languageTable(const char* name)
   {
      return getLangTable(name);
   }

   const char* languageString(SimObject* table, S32 id)
   {
      LangTable* langTable = dynamic_cast<LangTable*>(table);
      return langTable ? langTable->getString(id) : nullptr;
   }

   /// GUI sounds (button presses, refused input) as 2D sounds; nothing while the driver is stopped.
   void playGuiSound(SimObject* audioProfile)
   {
      alxPlayProfile(dynamic_cast<AudioProfile*>(audioProfile));
   }

   /// The game's sound events play through the audio layer's profiles.
   AudioProfile* asProfile(SimObject* object)
   {
      return dynamic_cast<AudioProfile*>(object);
   }

   bool isAudioProfile(SimObject* object)
   {
      return asProfile(object) != nullptr;
   }

   void playAudioProfile(SimObject* profile, const MatrixF* transform)
   {
      alxPlayProfile(asProfile(profile), transform);
   }

   /// A profile without a description has no distance to cull by.
   F32 profileMaxDistance(SimObject* profile)
   {
      const AudioProfile* audio = asProfile(profile);
      return audio && audio->mDescriptionObject ? audio->mDescriptionObject->mDescription.maxDistance : F32_MAX;
   }

   bool profileHasCone(SimObject* profile)
   {
      const AudioProfile* audio = asProfile(profile);
      if (!audio || !audio->mDescriptionObject)
         return false;
      const AudioSourceDescription& description = audio->mDescriptionObject->mDescription;
      return description.coneInsideAngle != 0 || description.coneOutsideAngle != 0;
   }

   void installGameAudioHooks()
   {
      GameAudioHooks hooks;
      hooks.isProfile = isAudioProfile;
      hooks.playProfile = playAudioProfile;
      hooks.maxDistance = profileMaxDistance;
      hooks.hasCone = profileHasCone;
      setGameAudioHooks(hooks);
   }

   /// Light groups name ghosts of the client's connection.
   SimObject* resolveServerGhost(S32 index)
   {
      GameConnection* connection = GameConnection::getConnectionToServer();
      return connection ? connection->resolveGhost(index) : nullptr;
   }

   void installLightingHooks()
   {
      installLightManager();
      LightManagerObjectHooks hooks;
      hooks.resolveServerGhost = resolveServerGhost;
      hooks.getLightGroupLight = vgLightObject::getLightGroupLight;
      LightManager::setObjectHooks(&hooks);
      // Light groups name the game's light objects.
      SceneLightingHooks scene = SceneObject::getLightingHooks();
      scene.isLightObject = [](SimObject* object) { return dynamic_cast<vgLightObject*>(object) != nullptr; };
      SceneObject::setLightingHooks(&scene);
      installGameShadows();
      installVehicleShadows();
   }

   /// The scene render's first-frame fog skip reaches the shapes' render state.
   void installShapeFogSkip(bool on)
   {
      SceneEnvironmentHooks hooks = SceneGraph::getEnvironmentHooks();
      if (on)
         hooks.setShapesSkipFog = [](bool skip) { TSShapeInstance::smRenderState.skipFog = skip; };
      else
         hooks.setShapesSkipFog = nullptr;
      SceneGraph::setEnvironmentHooks(&hooks);
   }

   /// Dynamic textures capture a control's rectangle of the window, drawn clipped to it.
   RectI controlBounds(GuiControl* control)
   {
      return control->getBounds();
   }

   void renderControlInto(GuiControl* control, const RectI& bounds)
   {
      dgl::setClipRect(bounds);
      control->onRender(bounds.point, bounds);
   }

   void installGuiHooks()
   {
      GuiHooks hooks = Gui::getHooks();
      hooks.playSound = playGuiSound;
      hooks.inputBeforeCanvas = inputToGlobalMap;
      hooks.inputAfterCanvas = inputToActionMaps;
      hooks.parseKeyDescription = parseAcceleratorKey;
      hooks.findLanguageTable = languageTable;
      hooks.getLanguageString = languageString;
      Gui::setHooks(hooks);

      DynamicTextureHooks capture;
      capture.getControlBounds = controlBounds;
      capture.renderControl = renderControlInto;
      setDynamicTextureHooks(capture);
   }
}

//------------------------------------------------------------------------------

bool initLibraries()
{
   if (!Net::init())
   {
      Platform::messageBoxOk("Network Error", "Unable to initialize the network... aborting.");
      return false;
   }
   installGameEventSink();
   PlatformAssert::create();
   FrameAllocator::init(FrameAllocatorSize);
   StringTable::create();
   ResourceManager::create();
   installBitmapResources();
   installFontResources();
   installMaterialListResource();

   // The console and the libraries above it install their hooks into the ones below, in order.
   Con::init();
   // The texture manager binds its preferences, so it starts once the console can take them.
   TextureManager::create();
   // Shapes bind their preferences, so they register once the console exists.
   installShapeResources();
   TSShapeInstance::init();
   Con::installHooks();
   CodeBlock::installScriptEngine();
   Sim::installObjectSystem();
   Con::addConsumer(stdoutConsumer);
   initPlatformVariables();
   initNetConsoleVariables();
   NetStringTable::create();
   CodeBlock::setTaggedStringHandler(NetStringTable::addGlobal);
   NetDownload::install();

   TelnetConsole::create();
   TelnetDebugger::create();

   Processor::init();
   installBitmapMipExtruders();
   Math::init(0);
   Platform::init();
   RedBook::init();
   installRedBookDevices();
   Video::installVideo();
   installContainerCollision();
   installSceneGraph();
   installWorldObjectRender();
   installTerrain();
   installInteriorMapResource();
   installInteriorResource();
   installInteriorInstance();
   InteriorLMManager::init();
   Sky::install();
   installShapeFogSkip(true);
   installLightingHooks();
   installGuiHooks();
   installGameAudioHooks();
   installGameSceneLighting();
   installEffects();
   installEditor();
   installShowTool();
   registerShowToolVariables();
   installGuiEditor();
   installInspectorFieldEditors();

   Con::addVariable("pref::backgroundSleepTime", TypeS32, &Platform::gBackgroundSleepTime);
   Con::addVariable("pref::timeManagerProcessInterval", TypeS32, &TimeManager::smProcessInterval);
   return true;
}

void shutdownLibraries()
{
   if (gResourceManager)
      gResourceManager->purgeAll();
   TextureManager::preDestroy();
   TSShapeInstance::destroy();
   InteriorLMManager::destroy();
   removeGuiEditor();
   removeInspectorFieldEditors();
   removeShowTool();
   removeEditor();
   removeEffects();
   removeGameSceneLighting();
   Gui::setHooks(GuiHooks());
   setDynamicTextureHooks(DynamicTextureHooks());
   setGameAudioHooks(GameAudioHooks());
   // Sounds still playing let go of their buffers before the resource manager goes.
   OpenALShutdownDriver();
   removeVehicleShadows();
   removeGameShadows();
   LightManager::setObjectHooks(nullptr);
   SceneLightingHooks scene = SceneObject::getLightingHooks();
   scene.isLightObject = nullptr;
   SceneObject::setLightingHooks(&scene);
   removeLightManager();
   installShapeFogSkip(false);
   Sky::remove();
   removeInteriorInstance();
   removeTerrain();
   removeWorldObjectRender();
   removeSceneGraph();
   removeContainerCollision();
   Video::removeVideo();
   PlatformFont::shutdown();
   RedBook::destroy();
   Platform::shutdown();
   removeBitmapMipExtruders();
   TelnetDebugger::destroy();
   TelnetConsole::destroy();
   NetDownload::remove();
   CodeBlock::setTaggedStringHandler(nullptr);
   NetStringTable::destroy();
   Con::removeConsumer(stdoutConsumer);
   Sim::removeObjectSystem();
   CodeBlock::removeScriptEngine();
   Con::removeHooks();
   TextureManager::destroy();
   Con::shutdown();
   ResourceManager::destroy();
   // The string table stays for the process: the console's namespaces, functions and class fields,
   // set up once per process, keep its names across a restart.
   FrameAllocator::destroy();
   PlatformAssert::destroy();
   Net::shutdown();
   removeGameEventSink();
}

bool initGame(S32 argc, const char** argv)
{
   OpenGL::bindPreferences();
   Con::setFloatVariable("Video::texResidentPercentage", -1.0f);
   Con::setIntVariable("Video::textureCacheMisses", -1);
   Con::addVariable("timeScale", TypeF32, &gTimeScale);
   Con::addVariable("timeAdvance", TypeS32, &gTimeAdvance);
   Con::addVariable("frameSkip", TypeS32, &gFrameSkip);

   registerTypeMaskVariables();
   DecalManager::consoleInit();
   registerMasterServerAddress();
   gameConsoleInit();
   ShapeBase::consoleInit();
   Camera::consoleInit();
   Item::consoleInit();
   Player::consoleInit();
   ContentBudget::consoleInit();

   Con::addVariable("Video::numTexelsLoaded", TypeS32, &gNumTexelsLoaded);

   Sim::init();
   ActionMap::createGlobalMap();
   MaterialPropertyMap* materialMap = new MaterialPropertyMap;
   materialMap->registerObjectWithName("MaterialPropertyMap");
   Sim::getRootGroup()->addObject(materialMap);
   createSceneGraphs();
   PathManager::init();
   gDecalManager = new DecalManager;
   gDecalManager->registerObject();
   gClientContainer.addObject(gDecalManager);
   gClientSceneGraph->addObjectToScene(gDecalManager);
   gCollisionTest = new CollisionTest;
   BadWordFilter::create();
   SimChunk::initChunkMappings();

   // A save cut by a crash or a kill leaves its scratch file, which nothing else ever removes: those
   // of copies that no longer run go.
   Platform::removeStaleScratchFiles(".", true);

   return runEntryScript(argc, argv);
}

bool runEntryScript(S32 argc, const char** argv)
{
   const char* fileName = "main.cs";
   File script;
   if (argc > 1 && script.open(argv[1], File::Read) == File::Ok)
      fileName = argv[1];
   else if (script.open(fileName, File::Read) != File::Ok)
   {
      // The message names "main.cs" also when another entry script was asked for.
      char message[1024];
      Str::format(message, sizeof(message), "Failed to open \"%s\".", "main.cs");
      Con::errorf("%s", message);
      Platform::messageBoxOk("Error", message);
      return false;
   }

   // The size goes into a U32 buffer size: a file past the load limit would wrap it and overrun the buffer.
   if (script.getSize() > ResourceManager::smMaxLoadSize)
   {
      Con::errorf("%s is too large to load (%llu bytes).", fileName, (unsigned long long)script.getSize());
      return false;
   }
   U32 size = U32(script.getSize());
   char* text = static_cast<char*>(kvMalloc(size + 1));
   U32 bytesRead = 0;
   script.read(size, text, &bytesRead);
   text[bytesRead] = '\0';
   script.close();

   Con::evaluate(text, false, fileName);
   kvFree(text);
   return true;
}

void shutdownGame()
{
   Con::executef("onExit");
   // The GUI goes before the groups of the object system, while its profiles still exist.
   if (gCanvas)
      gCanvas->deleteObject();
   if (gDecalManager)
   {
      if (gClientSceneGraph)
         gClientSceneGraph->removeObjectFromScene(gDecalManager);
      gClientContainer.removeObject(gDecalManager);
      gDecalManager->deleteObject();
      gDecalManager = nullptr;
   }
   PathManager::destroy();
   Sim::shutdown();
   destroySceneGraphs();
   delete gCollisionTest;
   gCollisionTest = nullptr;
   BadWordFilter::destroy();
   ActionMap::clearBreakTable();
}

//------------------------------------------------------------------------------

S32 DemoGame::main(S32 argc, const char** argv)
{
   if (!initLibraries())
      return 0;

   Con::setIntVariable("Game::argc", argc);
   for (S32 i = 0; i < argc; i++)
      Con::setVariable(formatAssertText("Game::argv%d", i), argv[i]);

   if (!initGame(argc, argv))
   {
      Platform::messageBoxOk("Error", "Failed to initialize game, shutting down.");
      setRunning(false);
   }

   // Without a window (a dedicated server) the window system's queue holds only a signal's quit.
   Platform::setWindowlessMessages(false);
   U32 lastIdlePass = Platform::getRealMilliseconds();
   bool wokenByInput = false;
   while (isRunning())
   {
      PROFILE_START("MainLoop");
      PROFILE_START("JournalMain");
      playNextJournalEvent();
      PROFILE_END();
      PROFILE_START("NetProcessMain");
      Net::process();
      PROFILE_END();
      PROFILE_START("PlatformProcessMain");
      // A window behind another program's waits no longer than the next tick or scheduled event:
      // a hosted server must answer its clients.
      if (Platform::gBackgroundSleepTime > 0)
         Platform::limitBackgroundWait(idleWaitMs(U32(Platform::gBackgroundSleepTime)));
      Platform::process();
      PROFILE_END();
      PROFILE_START("TelconsoleProcessMain");
      if (TelConsole)
         TelConsole->process();
      PROFILE_END();
      PROFILE_START("TelDebuggerProcessMain");
      if (TelDebugger)
         TelDebugger->process();
      PROFILE_END();
      PROFILE_START("TimeManagerProcessMain");
      TimeManager::process();
      PROFILE_END();
      PROFILE_START("GameProcessEvents");
      processEvents();
      PROFILE_END();
      // The window's pass sleeps in Platform::process; without one (a dedicated server) the loop
      // would spin, so it waits for input until the next tick or scheduled event is due.
      if (isRunning() && !Platform::isWindowCreated() && getJournalMode() != JournalPlayback)
      {
         PROFILE_START("IdleWait");
         U32 wait = idleWaitMs(MaxIdleWaitMs);
         // Only after a wait that input cut short: a pass that waited its time out costs no extra wake-up.
         const U32 sincePass = Platform::getRealMilliseconds() - lastIdlePass;
         if (wokenByInput && wait > 0 && sincePass < MinIdlePassMs)
         {
            const U32 pause = getMin(wait, MinIdlePassMs - sincePass);
            Platform::sleep(pause);
            wait -= pause;
         }
         const U32 waitStart = Platform::getRealMilliseconds();
         Platform::waitForInput(wait);
         lastIdlePass = Platform::getRealMilliseconds();
         wokenByInput = lastIdlePass - waitStart < wait;
         PROFILE_END();
      }
      PROFILE_END();
   }

   shutdownGame();
   shutdownLibraries();
   // The status "quit" was given, 0 by default: a failed -shot or -playDemo must not end as a success.
   return Platform::getExitStatus();
}

void DemoGame::releaseTextures()
{
   TextureManager::killTextures();
}

void DemoGame::restoreTextures()
{
   TextureManager::resurrectTextures();
}

void DemoGame::suspendGameForVideoSwitch(bool clearRenderFlag)
{
   Gui::suspendForVideoSwitch(clearRenderFlag);
}

void DemoGame::resumeGameAfterVideoSwitch()
{
   Gui::resumeAfterVideoSwitch();
}

void DemoGame::processQuitEvent()
{
   setRunning(false);
}

void DemoGame::startJournalRun()
{
   restartRandomGenerators();
   gServerProcessList.moveToTickBoundary();
   gClientProcessList.moveToTickBoundary();
   ITickable::moveToTickBoundary();
   // The scripts end what runs on the real clock (the title screen's video), which no journal holds.
   if (Con::isFunction("onJournalStart"))
      Con::executef("onJournalStart");
}

void renderCanvasFrame(GuiCanvas* canvas, S32 frameSkip, U32& frameCount)
{
   // With "frameSkip" N only frames 0, N, 2N... are drawn; the others only pre-render. The count is
   // unsigned, so a negative N is taken as the unsigned divisor it converts to.
   const bool preRenderOnly = frameSkip != 0 && frameCount % U32(frameSkip) != 0;
   PROFILE_START("RenderFrame");
   ShapeBase::currentRenderFrame++;
   canvas->renderFrame(preRenderOnly, true);
   PROFILE_END();
   frameCount++;
}

void DemoGame::processTimeEvent(TimeEvent* event)
{
   PROFILE_START("ProcessTimeEvent");
   U32 elapsed = getMin(event->elapsedTime, MaxElapsedMs);
   U32 delta = simStep(elapsed, gTimeScale, gTimeAdvance);

   Platform::advanceTime(elapsed);

   PROFILE_START("ServerProcess");
   const bool serverTicked = gameServerProcess(delta);
   PROFILE_END();
   PROFILE_START("ServerNetProcess");
   if (serverTicked)
      GNet->processServer();
   PROFILE_END();

   PROFILE_START("SimAdvanceTime");
   Sim::advanceTime(delta);
   PROFILE_END();

   PROFILE_START("ClientProcess");
   const bool clientTicked = gameClientProcess(delta);
   PROFILE_END();
   PROFILE_START("ClientNetProcess");
   if (clientTicked)
      GNet->processClient();
   PROFILE_END();

   vgObjectShadows::updateTimeouts();

   if (gCanvas && TextureManager::glActive && Video::getCurrentDevice() && OpenGL::isLoaded())
      renderCanvasFrame(gCanvas, gFrameSkip, gFrameCount);

   GNet->processConnections();

   updateFps();
   PROFILE_END();

   Con::setFloatVariable("Sim::Time", F32(Platform::getVirtualMilliseconds()) * 0.001f);
}

// Input goes to the global action map, then the canvas, then the other action maps (the GUI's hooks).
void DemoGame::processInputEvent(InputEvent* event)
{
   PROFILE_START("ProcessInputEvent");
   Gui::routeInputEvent(*event);
   PROFILE_END();
}

void DemoGame::processMouseMoveEvent(MouseMoveEvent* event)
{
   Gui::routeMouseMoveEvent(*event);
}

void DemoGame::processConsoleEvent(ConsoleEvent* event)
{
   // Evaluated at the next advance of sim time, like every other scheduled call.
   const char* argv[2] = { "eval", event->data };
   SimConsoleEvent* evalEvent = new SimConsoleEvent(2, argv, false);
   Sim::postEvent(Sim::getRootGroup(), evalEvent, Sim::getCurrentTime());
}

// Datagrams go to the game's net interface, TCP events to the script TCP objects.
void DemoGame::processPacketEvent(PacketEvent* event)
{
   GNet->processPacketEvent(event);
}
void DemoGame::processTcpAcceptEvent(TcpAcceptEvent* event)
{
   TCPObject::processAcceptEvent(event);
}
void DemoGame::processTcpReceiveEvent(TcpReceiveEvent* event)
{
   TCPObject::processReceiveEvent(event);
}
void DemoGame::processTcpNotifyEvent(TcpNotifyEvent* event)
{
   TCPObject::processNotifyEvent(event);
}

void updateFps()
{
   F64 realSeconds = Platform::getRealMilliseconds() * 0.001;
   F64 virtualSeconds = Platform::getVirtualMilliseconds() * 0.001;

   if (!gFps.started)
   {
      gFps.started = true;
      gFps.lastReal = realSeconds;
      gFps.lastVirtual = virtualSeconds;
      gFps.averageReal = 0.0;
      gFps.averageVirtual = 0.0;
      gFps.frames = 0.0;
      gFps.nextReport = realSeconds + 0.25;
   }

   gFps.frames += 1.0;
   if (gFps.frames > 1.0)
   {
      gFps.averageReal = (realSeconds - gFps.lastReal) * 0.07 + gFps.averageReal * 0.93;
      gFps.averageVirtual = (virtualSeconds - gFps.lastVirtual) * 0.07 + gFps.averageVirtual * 0.93;
   }
   gFps.lastReal = realSeconds;
   gFps.lastVirtual = virtualSeconds;

   if (realSeconds > gFps.nextReport + 0.5)
   {
      char text[32];
      Str::format(text, sizeof(text), "%4.1f", gFps.averageReal > 0.0 ? 1.0 / gFps.averageReal : 0.0);
      Con::setVariable("fps::real", text);
      Str::format(text, sizeof(text), "%4.1f", gFps.averageVirtual > 0.0 ? 1.0 / gFps.averageVirtual : 0.0);
      Con::setVariable("fps::virtual", text);
      gFps.nextReport = realSeconds + 0.25;
   }
}

//------------------------------------------------------------------------------

ConsoleFunctionGroupBegin(Platform, "General platform functions.");

ConsoleFunction(lockMouse, void, 2, 2,
                "(bool isLocked)Lock the mouse (or not, depending on the argument's value) to the window.")
{
   Platform::setMouseLock(Str::toBool(argv[1]));
}

ConsoleFunction(setNetPort, bool, 2, 2, "(int port)Set the network port for the game to use.")
{
   return Net::openPort(Str::toInt(argv[1]));
}

ConsoleFunction(getSimTime, S32, 1, 1,
                "Return the current sim time in milliseconds.\n\nSim time is time since the game started.")
{
   return S32(Sim::getCurrentTime());
}

ConsoleFunction(getRealTime, S32, 1, 1,
                "Return the current real time in milliseconds.\n\nReal time is platform defined; typically "
                "time since the computer booted.")
{
   return S32(Platform::getRealMilliseconds());
}

ConsoleFunctionGroupEnd(Platform);

ConsoleFunctionGroupBegin(CompileInformation, "Functions to get version information about the current executable.");

ConsoleFunction(isDebugBuild, bool, 1, 1,
                "isDebugBuild() - Returns true if the script is running in a debug Kavrel executable")
{
   return false;
}

ConsoleFunction(getVersionNumber, S32, 1, 1, "Get the version of the build, as a string.")
{
   return 1520;
}

ConsoleFunction(getVersionString, const char*, 1, 1, "Get the version of the build, as a string.")
{
   return "Kavrel Demo 1.5.2 (KGE 1.5.2)";
}

ConsoleFunction(getCompileTimeString, const char*, 1, 1, "Get the time of compilation.")
{
   return __DATE__ " at " __TIME__;
}

ConsoleFunction(getBuildString, const char*, 1, 1, "Get the type of build, \"Debug\" or \"Release\".")
{
   return "Release";
}

ConsoleFunctionGroupEnd(CompileInformation);
