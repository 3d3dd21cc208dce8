# Build functions shared by every part of Corvane.

# Adds each folder matching GLOB (relative to the source root) that has a CMakeLists.txt.
function(corvane_add_subdirectories glob)
  file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${glob})
  list(SORT dirs)
  foreach(dir IN LISTS dirs)
    get_property(done GLOBAL PROPERTY CORVANE_SUBDIR_${dir})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt AND NOT done)
      set_property(GLOBAL PROPERTY CORVANE_SUBDIR_${dir} TRUE)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
    endif()
  endforeach()
endfunction()

# corvane_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV VAR=value ...])
# One GoogleTest program; each test runs with its own temporary settings store
# and the offscreen Qt platform.
function(corvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANE_SETTINGS=${CMAKE_BINARY_DIR}/test-settings/${name}.reg;CORVANE_COMPONENT_DIR=${CORVANE_COMPONENT_DIR};${T_ENV}"
    TIMEOUT 600)
endfunction()

# corvane_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program (not a test).
function(corvane_bench name)
  if(NOT CORVANE_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# corvane_component(<Deliverable> SOURCES ... [LIBS ...] [OUTPUT_DIR dir])
# One component library, lib<Deliverable>.so. Only the five module entry points
# are exported; everything else stays hidden.
function(corvane_component name)
  cmake_parse_arguments(C "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT C_OUTPUT_DIR)
    set(C_OUTPUT_DIR ${CORVANE_COMPONENT_DIR})
  endif()
  add_library(${name} SHARED ${C_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${C_OUTPUT_DIR}
    PREFIX "lib")
  if(TARGET corvane_framework)
    target_link_libraries(${name} PRIVATE corvane_framework)
  endif()
  target_link_libraries(${name} PRIVATE ${C_LIBS})
  target_link_options(${name} PRIVATE
    "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/component.map" -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY CORVANE_COMPONENTS ${name})
endfunction()
