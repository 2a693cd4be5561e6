# Read by ctest once every test is defined (see the end of tests/CMakeLists.txt). ctest starts the
# costliest tests first; without this a fresh build folder starts them in the order they are
# defined, and a run on two cores ends with one long test running alone. A test suite (one ctest
# entry) that takes far longer than the others (40 s or more in the sanitizer build on a loaded
# machine) belongs here, with those seconds; only the order matters, and a name that no longer exists is ignored. The tests that
# tests/CMakeLists.txt adds itself have their COST there. A build folder that has run its tests once
# also has ctest's own measurements, which order every other test.
set(kavrelTestCosts
  CompiledMutationTest 250
  MemoryTest 207
  GuiPixelTest 160
  BitmapTest 147
  MemoryHeapTest 131
  TerrainRenderPixelTest 126
  EveryColourType/PngMatrixTest 107
  ZipTest 86
  fuzz_lightMapCache 66
  GuiTest 53
  TerrainTest 49
  OpenGLDeviceTest 48
  ShapeFileTest 48
  LongChainRunTest 44
  Objects/ScriptRunnerTest 44
)
list(LENGTH kavrelTestCosts count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET kavrelTestCosts ${i} name)
  list(GET kavrelTestCosts ${j} cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
