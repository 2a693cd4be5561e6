# Helpers shared by the engine's libraries and tests.

# kavrel_library(name DEPS a b ...): a static library of every source in the
# calling folder; headers are included as "platform/types.h", "core/stringTable.h".
function(kavrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(KAVREL_SYSTEM_ALLOCATOR)
    target_compile_definitions(${name} PUBLIC KAVREL_SYSTEM_ALLOCATOR=1)
  endif()
endfunction()
