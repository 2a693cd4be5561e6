# Read by ctest once every test is defined (see the end of tests/CMakeLists.txt). ctest starts the
# costliest tests first; without this a fresh build folder starts them in the order they are
# defined, and a run on two cores ends with one long test running alone. A test (one ctest entry)
# that takes 40 s or more belongs here, with its seconds in the sanitizer build running 24 tests at
# once on 8 busy cores; only the order matters, and a name that no longer exists is ignored. A build
# folder that has run its tests once also has ctest's own measurements, which order every other test.
set(kavrelTestCosts
  optionsDialog 354
  skirmishJournal 345
  journalReplay 120
  joinDialog 220
  joinDialogLan 100
  blasterBots 300
  program 289
  startMenu 287
  demoFlight_0 200
  demoFlight_1 200
  gameTwoProcesses_1 171
  skirmish 159
  botDifficulty 150
  joinProtection 150
  gameTwoProcesses_0 159
  skirmishRound 130
  consoleMemory 123
  missionSaveAs 118
  CompiledMutationTest 115
  vehicleDemo 110
  demoPlayback 100
  shot 120
  lakeAndStorm 100
  demoSights 90
  MemoryTest 109
  fuzz_lightMapCache 108
  BitmapTest 108
  TerrainRenderPixelTest 93
  worldEditorDemo 91
  demoTools 88
  terrainModeDemo 87
  gameTwoProcesses_3 87
  gameTwoProcesses_2 86
  terrainEditorDemo 83
  GuiPixelTest 82
  missionToolsDemo 81
  ZipTest 72
  EveryColourType/PngMatrixTest 69
  toolUsage 68
  SceneLightingPixelTest 66
  OpenGLDeviceTest 57
  MemoryHeapTest 57
  guiEditorTools 53
  botDemo 47
  ShapeFileTest 47
  ScenePersist 44
  MeshPassesPixelTest 42
)
list(LENGTH kavrelTestCosts count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET kavrelTestCosts ${i} name)
  list(GET kavrelTestCosts ${j} cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
