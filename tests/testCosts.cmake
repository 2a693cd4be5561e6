# Included at the end of tests/CMakeLists.txt and tests/fuzz/CMakeLists.txt, once every test there is
# defined. ctest starts the costliest tests first; without this a fresh build folder starts them in
# the order they are defined, and a run on two cores ends with one long test running alone. A test
# (one ctest entry) that takes 40 s or more belongs here, with its seconds in the sanitizer build
# running 24 tests at once on 8 busy cores; only the order matters, and a name that no longer exists
# is ignored. A build folder that has run its tests once also has ctest's own measurements, which
# order every other test.
#
# The game tests (the label game) run in the optimized build alone, where they are the longest and the
# others take a fraction of their costs here: a long game test's cost is its seconds there, two tests to
# a processor, times four (what the sanitizer build took of the game tests), so that the longest of that
# build start first. Their shards are dealt out by their cases' seconds to end about together.
# The game tests' seconds are those of a cold two-processor run, four tests at once; a test changed
# since has them scaled by what the change took off its time alone.
set(kavrelTestCosts
  gameTwoProcesses_0 420
  dropOntoHouse 60
  costlyMapJoin_0 150
  costlyMapJoin_1 80
  everyFieldJoin_far 400
  everyFieldJoin_plain 240
  pushedBodies_0 26
  pushedBodies_1 55
  pushedBodies_2 66
  bannedClient_0 100
  bannedClient_1 75
  gameTwoProcesses_1 400
  gameTwoProcesses_2 400
  gameTwoProcesses_3 400
  gameTwoProcesses_4 400
  gameTwoProcesses_5 400
  joinProtection 370
  journalReplay 268
  demoPlayback_0 228
  demoPlayback_1 180
  shot_0 140
  shot_1 60
  optionsDialog 354
  skirmishJournal 336
  joinDialog 220
  joinDialogLan 100
  blasterBots 204
  program 289
  startMenu_0 174
  startMenu_1 223
  joinedTerrainEdit_0 166
  joinedTerrainEdit_1 205
  terrainBrush_0 77
  terrainBrush_1 244
  firstPersonView 166
  demoFlight_0 200
  demoFlight_1 200
  skirmish 159
  botDifficulty 150
  skirmishRound 130
  consoleMemory 123
  missionSaveAs 118
  CompiledMutationTest 115
  vehicleDemo 110
  lakeAndStorm 173
  demoSights 222
  MemoryTest 109
  fuzz_lightMapCache 108
  BitmapTest 108
  TerrainRenderPixelTest 93
  worldEditorDemo 91
  demoTools 88
  terrainModeDemo 87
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
# A test defined here gets its cost now. A gtest suite is listed only when ctest starts (its program's
# include file): its cost goes in a file ctest reads after those. ctest reads its include files before
# the tests defined here, where a cost set for one of these was lost and it started in definition order.
set(discovered "")
list(LENGTH kavrelTestCosts count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET kavrelTestCosts ${i} name)
  list(GET kavrelTestCosts ${j} cost)
  if(TEST "${name}")
    set_tests_properties("${name}" PROPERTIES COST ${cost})
  else()
    string(APPEND discovered "set_tests_properties(\"${name}\" PROPERTIES COST ${cost})\n")
  endif()
endforeach()
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/discoveredTestCosts.cmake" "${discovered}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/discoveredTestCosts.cmake")
