# Helpers shared by the engine's libraries and tests.

# The engine's libraries as unity builds: a source's fixed cost (the standard and engine headers it
# includes) is much of its compile time, so each library's sources are compiled in batches. Through no
# cache, the optimized build's engine libraries took 340 CPU-s in batches of 8, 299 in 16 and 257 in
# 32; the sanitizer build's 649 in 8 and 552 in 16 (all at -O1), and with its less used libraries
# unoptimized 352 in 16 and 316 in 32. A source keeps its file-local helpers' names distinct from
# those of its library's other sources.
option(KAVREL_UNITY "Build the engine's libraries in batches of sources (unity build)" ON)
set(KAVREL_UNITY_BATCH 32 CACHE STRING "Engine sources per unity batch")

# kavrel_library(name DEPS a b ...): a static library of every source in the
# calling folder; headers are included as "platform/types.h", "core/stringTable.h".
function(kavrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  if(KAVREL_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KAVREL_UNITY_BATCH})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(KAVREL_SYSTEM_ALLOCATOR)
    target_compile_definitions(${name} PUBLIC KAVREL_SYSTEM_ALLOCATOR=1)
  endif()
  if(KAVREL_SANITIZE AND name IN_LIST KAVREL_SANITIZE_UNOPTIMIZED)
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()

# Every engine library, top down. Programs link them whole: a file that holds only static
# registrations (script functions, classes) is referenced by nothing and would otherwise be dropped.
# The plain link that follows supplies the libraries' own dependencies and changes nothing else.
set(KAVREL_ENGINE_LIBS ai editor guiEditor vehicles player fx game lighting interior water sky terrain ts sceneGraph collision guiShiny guiGame guiUtility guiControls guiContainers guiCore audio sim i18n dgl consoleRemote consoleBuiltins consoleObjects consoleScript consoleCore
    math core platform platformLinux)

function(kavrel_link_engine target)
  # The optimized libraries first: the linker keeps the first copy it meets of an inline function a
  # source did not inline, and an unoptimized library's copy made the optimized callers' loops slow.
  set(first "")
  set(last "")
  foreach(lib ${KAVREL_ENGINE_LIBS})
    if(KAVREL_SANITIZE AND lib IN_LIST KAVREL_SANITIZE_UNOPTIMIZED)
      list(APPEND last "$<TARGET_FILE:${lib}>")
    else()
      list(APPEND first "$<TARGET_FILE:${lib}>")
    endif()
  endforeach()
  set(archives ${first} ${last})
  list(JOIN archives "," archiveList)
  target_link_options(${target} PRIVATE "LINKER:--whole-archive,${archiveList},--no-whole-archive")
  target_link_libraries(${target} PRIVATE ${KAVREL_ENGINE_LIBS})
endfunction()
