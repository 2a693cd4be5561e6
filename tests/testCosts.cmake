# Read by ctest once every test is defined (see the end of tests/CMakeLists.txt). ctest starts the
# costliest tests first; without this a fresh build folder starts them in the order they are
# defined, and a run on two cores ends with one long test running alone. A test that takes far
# longer than the others (a minute or more in the sanitizer build) belongs here, with its seconds
# there; only the order matters, and a name that no longer exists is ignored. A build folder that
# has run its tests once also has ctest's own measurements, which order every other test.
set(kavrelTestCosts
  CompiledMutationTest.DamagedCompiledScriptsAreRefusedOrRunSafely 250
  ZipTest.LevelsNestingCommentsAndLargeMembersReadByteExact 86
  LongChainRunTest.TwentyThousandCasesAndBranchesRun 44
  Objects/ScriptRunnerTest.PrintsItsExpectedOutput/manyNames 44
  GlxinfoTest.ExtensionReportMatchesGlxinfo 37
  BitmapTest.GifReadsWithImageMagicksPixels 32
  BitmapTest.GifTransparentIndexComesFromTheGraphicsControlExtension 32
  OpenGLDeviceTest.ModeSwitchAndFullScreenToggleKeepTheContext 31
  ScriptGrammarTest.CaseListsAndElseIfChainsAreNotNesting 30
  BitStream.GrowingStreams 29
  Objects/ScriptRunnerTest.PrintsItsExpectedOutput/datablocks 29
  CRC.AgreesWithPythonZlib 27
)
list(LENGTH kavrelTestCosts count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET kavrelTestCosts ${i} name)
  list(GET kavrelTestCosts ${j} cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
