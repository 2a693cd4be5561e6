# Read by ctest (through each test program's include file, see kavrel_discover_suites in
# tests/CMakeLists.txt): one ctest entry per gtest suite, not per test. A test process costs the
# sanitizer build about half a CPU-second to start, most of a small test's cost. A suite's failures
# still carry the test's name: gtest prints "[  FAILED  ] Suite.Name" in the output ctest shows.
#
# In: program (the test program), listedBy (the include file that sets these), suiteTimeout
# (seconds), ownProcess (tests, Suite.Name, that fail when run after others in one process: each gets
# an entry of its own, so named).
if(NOT EXISTS "${program}")
  get_filename_component(name "${program}" NAME)
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
  return()
endif()

set(listed "${program}_suites.cmake")
if(NOT EXISTS "${listed}" OR NOT "${listed}" IS_NEWER_THAN "${program}"
   OR NOT "${listed}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}" OR NOT "${listed}" IS_NEWER_THAN "${listedBy}")
  get_filename_component(folder "${program}" DIRECTORY)
  execute_process(COMMAND "${program}" --gtest_list_tests WORKING_DIRECTORY "${folder}" TIMEOUT 60
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${program} failed (${result}):\n${output}")
  endif()
  # "Suite." (a parameterized or typed one followed by "  # TypeParam = ..."), then "  Name" lines
  # (a parameterized one followed by "  # GetParam() = ..."). No gtest name holds ';' or brackets.
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(alone_${suite} "")
    elseif(line MATCHES "^  +([^ ]+)$")
      list(FIND ownProcess "${suite}.${CMAKE_MATCH_1}" alone)
      if(alone GREATER -1)
        list(APPEND alone_${suite} "${suite}.${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    set(filter "${suite}.*")
    if(alone_${suite})
      list(JOIN alone_${suite} ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    string(APPEND script "add_test([==[${suite}]==] \"${program}\" [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY \"${folder}\" TIMEOUT ${suiteTimeout})\n")
    foreach(test IN LISTS alone_${suite})
      string(APPEND script "add_test([==[${test}]==] \"${program}\" [==[--gtest_filter=${test}]==])\n"
             "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY \"${folder}\" TIMEOUT 300)\n")
    endforeach()
  endforeach()
  file(WRITE "${listed}" "${script}")
endif()
include("${listed}")
