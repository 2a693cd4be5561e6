# Read by ctest once every test is defined (see the end of tests/CMakeLists.txt). ctest starts the
# costliest tests first; without this a fresh build folder starts them in the order they are
# defined, and a run on two cores ends with one long test running alone. A unit test that takes far
# longer than the others (40 s or more in the sanitizer build on a loaded machine) belongs here, with
# those seconds; only the order matters, and a name that no longer exists is ignored. The tests that
# tests/CMakeLists.txt adds itself have their COST there. A build folder that has run its tests once
# also has ctest's own measurements, which order every other test.
set(kavrelTestCosts
  CompiledMutationTest.DamagedCompiledScriptsAreRefusedOrRunSafely 250
  MemoryTest.ThreadsReleaseEachOthersBlocks 207
  ZipTest.LevelsNestingCommentsAndLargeMembersReadByteExact 86
  MemoryHeapTest.GrowingALargeBlockGivesOldPagesBack 71
  MemoryHeapTest.RandomOperationsKeepContentsAndStructure 60
  TerrainTest.ShadowsAreAveragedPerTexel 49
  ShapeFileTest.DamagedWordsInTheBufferNeverCrashAndFailWithAMessage 48
  LongChainRunTest.TwentyThousandCasesAndBranchesRun 44
  Objects/ScriptRunnerTest.PrintsItsExpectedOutput/manyNames 44
)
list(LENGTH kavrelTestCosts count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET kavrelTestCosts ${i} name)
  list(GET kavrelTestCosts ${j} cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
