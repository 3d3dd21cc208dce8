# Build functions shared by every part of Corvane.

# Adds each folder matching GLOB (relative to the source root) that has a CMakeLists.txt.
function(corvane_add_subdirectories glob)
  file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${glob})
  list(SORT dirs)
  foreach(dir IN LISTS dirs)
    get_property(done GLOBAL PROPERTY CORVANE_SUBDIR_${dir})
    list(FIND CORVANE_SKIP "${dir}" skipped)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt AND NOT done
       AND skipped EQUAL -1)
      set_property(GLOBAL PROPERTY CORVANE_SUBDIR_${dir} TRUE)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
    endif()
  endforeach()
endfunction()

# corvane_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV VAR=value ...] [SHARDS n])
# One GoogleTest program; each test runs with its own temporary settings store
# and the offscreen Qt platform. With SHARDS, ctest runs the program as n tests
# (<name>_0 …), each taking its share of the program's tests, side by side.
# The program's sources are compiled in batches (CORVANE_UNITY_BATCH a batch),
# unoptimised in the Check build.
# The shared main() of test programs that need Qt's application object.
set(CORVANE_QT_TEST_MAIN ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp)
# Every benchmark's pointer to the build's component folder.
set(CORVANE_BENCH_COMPONENT_DIR_SOURCE ${CMAKE_CURRENT_LIST_DIR}/bench_component_dir.cpp)

# The batches are our own small sources that include the test files by a path relative to
# the build folder, so a build of the same tree in another clone reuses the cached objects.
function(corvane_unity_batches out name)
  set(sources)
  set(others)
  foreach(source IN LISTS ARGN)
    get_filename_component(abs ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(abs MATCHES "\\.(cpp|cxx|cc)$")
      list(APPEND sources ${abs})
    else()
      list(APPEND others ${abs})
    endif()
  endforeach()
  list(LENGTH sources count)
  set(size ${CORVANE_UNITY_BATCH})
  if(size LESS_EQUAL 0)
    set(size ${count})
  endif()
  set(batches)
  set(index 0)
  set(content "")
  set(in_batch 0)
  foreach(abs IN LISTS sources)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${abs})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL size)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
      list(APPEND batches ${batch})
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
    list(APPEND batches ${batch})
  endif()
  set(${out} ${batches} ${others} PARENT_SCOPE)
endfunction()

function(corvane_test name)
  cmake_parse_arguments(T "" "SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(CORVANE_UNITY_TESTS)
    corvane_unity_batches(T_SOURCES ${name} ${T_SOURCES})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads Qt6::Widgets)
  # Tests that drive real component libraries skip themselves in builds without them.
  if(CORVANE_COMPONENTS)
    target_compile_definitions(${name} PRIVATE CORVANE_COMPONENTS_BUILT=1)
  else()
    target_compile_definitions(${name} PRIVATE CORVANE_COMPONENTS_BUILT=0)
  endif()
  target_compile_options(${name} PRIVATE $<$<CONFIG:Check>:-O0>)
  set(env "QT_QPA_PLATFORM=offscreen;CORVANE_COMPONENT_DIR=${CORVANE_COMPONENT_DIR};${T_ENV}")
  if(NOT T_SHARDS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600
      ENVIRONMENT "CORVANE_SETTINGS=${CMAKE_BINARY_DIR}/test-settings/${name}.reg;${env}")
    return()
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_${shard} COMMAND ${name})
    set_tests_properties(${name}_${shard} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600
      ENVIRONMENT "CORVANE_SETTINGS=${CMAKE_BINARY_DIR}/test-settings/${name}_${shard}.reg;GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard};${env}")
  endforeach()
endfunction()

# corvane_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program (not a test).
function(corvane_bench name)
  if(NOT CORVANE_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${CORVANE_BENCH_COMPONENT_DIR_SOURCE})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads Qt6::Widgets)
  # The Check build only proves a benchmark still compiles; it is never run there.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Check>:-O0>)
  set_source_files_properties(${CORVANE_BENCH_COMPONENT_DIR_SOURCE} TARGET_DIRECTORY ${name}
    PROPERTIES COMPILE_DEFINITIONS "CORVANE_BENCH_COMPONENT_DIR=\"${CORVANE_COMPONENT_DIR}\"")
endfunction()

# corvane_component(<Deliverable> SOURCES ... [LIBS ...] [OUTPUT_DIR dir] [CATALOGUE file] [ICON file] [OUTSIDE_FRAMEWORK])
# One component library, lib<Deliverable>.so. Its identity (ProgID, CLSID, type
# library, version, status bits, GetCompInfo answers, property page) is its row
# of the component catalogue (framework/glue/catalogue.tsv unless CATALOGUE names
# another, as tests do); the module glue and the five entry points are generated
# from it. Only the five module entry points are exported; everything else stays hidden.
# OUTSIDE_FRAMEWORK marks a library whose class is not built on the component
# framework (an outside program's stand-in): the conformance test leaves it out.
# The library carries its icon (components/icons/<Deliverable>.svg unless ICON
# names another) in a section of its own, ".corvane.icon", which is not loaded
# and exports nothing; the host reads it from the file (platform/com/library_icon.h).
function(corvane_component name)
  cmake_parse_arguments(C "OUTSIDE_FRAMEWORK" "OUTPUT_DIR;CATALOGUE;ICON" "SOURCES;LIBS" ${ARGN})
  if(NOT C_OUTPUT_DIR)
    set(C_OUTPUT_DIR ${CORVANE_COMPONENT_DIR})
  endif()
  if(NOT C_CATALOGUE)
    set(C_CATALOGUE ${CMAKE_SOURCE_DIR}/framework/glue/catalogue.tsv)
    # A component of the product (not a test's): the conformance test checks it.
    set_property(GLOBAL APPEND PROPERTY CORVANE_CATALOGUE_COMPONENTS ${name})
    if(NOT C_OUTSIDE_FRAMEWORK)
      set_property(GLOBAL APPEND PROPERTY CORVANE_PRODUCT_COMPONENTS ${name})
    endif()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${C_CATALOGUE})

  # The catalogue row: deliverable progid clsid typelib version misc flag1 flag2 name page_clsid
  file(READ ${C_CATALOGUE} catalogue)
  string(FIND "\n${catalogue}" "\n${name}\t" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "corvane_component(${name}): \"${name}\" has no row in the component catalogue "
      "${C_CATALOGUE}; add its row (ProgID, CLSID, version, flags, display name) there first.")
  endif()
  string(SUBSTRING "${catalogue}" ${at} -1 row)
  string(FIND "${row}" "\n" eol)
  string(SUBSTRING "${row}" 0 ${eol} row)
  string(REPLACE ";" "\\;" row "${row}")
  string(REPLACE "\t" ";" fields "${row}")
  list(LENGTH fields count)
  if(NOT count EQUAL 10)
    message(FATAL_ERROR "corvane_component(${name}): its catalogue row has ${count} fields, not 10: ${row}")
  endif()
  list(GET fields 1 GLUE_PROGID)
  list(GET fields 2 GLUE_CLSID)
  list(GET fields 3 GLUE_TYPELIB)
  list(GET fields 4 version)
  list(GET fields 5 GLUE_MISC)
  list(GET fields 6 flag1)
  list(GET fields 7 flag2)
  list(GET fields 8 GLUE_NAME)
  list(GET fields 9 page)
  set(guid_re "^{[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+}$")
  foreach(g IN ITEMS "${GLUE_CLSID}" "${GLUE_TYPELIB}")
    string(LENGTH "${g}" glen)
    if(NOT g MATCHES "${guid_re}" OR NOT glen EQUAL 38)
      message(FATAL_ERROR "corvane_component(${name}): \"${g}\" is not a GUID in registry form")
    endif()
  endforeach()
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "corvane_component(${name}): version \"${version}\" is not major.minor")
  endif()
  set(GLUE_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(GLUE_VERSION_MINOR ${CMAKE_MATCH_2})
  if(NOT GLUE_MISC MATCHES "^0x[0-9A-Fa-f]+$")
    message(FATAL_ERROR "corvane_component(${name}): status bits \"${GLUE_MISC}\" are not a hex number")
  endif()
  if(flag1 STREQUAL "-")
    set(GLUE_HAS_COMPINFO 0)
    set(GLUE_FLAG1 0)
  else()
    set(GLUE_HAS_COMPINFO 1)
    set(GLUE_FLAG1 ${flag1})
  endif()
  if(flag2 STREQUAL "-")
    set(GLUE_SETS_FLAG2 false)
    set(GLUE_FLAG2 0)
  else()
    set(GLUE_SETS_FLAG2 true)
    set(GLUE_FLAG2 ${flag2})
  endif()
  if(GLUE_NAME STREQUAL "-")
    set(GLUE_NAME "")
  endif()
  if(page STREQUAL "-")
    set(GLUE_PAGE_OR_NULL "nullptr")
  else()
    set(GLUE_PAGE_OR_NULL "\"${page}\"")
  endif()
  foreach(v GLUE_PROGID GLUE_NAME)
    string(REPLACE "\\" "\\\\" ${v} "${${v}}")
    string(REPLACE "\"" "\\\"" ${v} "${${v}}")
  endforeach()
  set(GLUE_DELIVERABLE ${name})
  set(identity ${CMAKE_CURRENT_BINARY_DIR}/${name}_identity.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/framework/glue/identity.cpp.in ${identity} @ONLY)
  # The identity source reads one small header: it needs no precompiled one.
  set_source_files_properties(${identity} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

  add_library(${name} SHARED ${C_SOURCES} ${identity})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${C_OUTPUT_DIR}
    PREFIX "lib")
  if(TARGET corvane_framework)
    target_link_libraries(${name} PRIVATE corvane_framework)
  endif()
  target_link_libraries(${name} PRIVATE corvane_glue corvane_com ${C_LIBS})
  if(TARGET corvane_component_pch)
    target_precompile_headers(${name} REUSE_FROM corvane_component_pch)
  endif()
  target_link_options(${name} PRIVATE
    "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/component.map" -Wl,--no-undefined)
  if(NOT C_ICON)
    set(C_ICON ${CMAKE_SOURCE_DIR}/components/icons/${name}.svg)
  endif()
  if(EXISTS ${C_ICON})
    if(NOT CMAKE_OBJCOPY)
      message(FATAL_ERROR "corvane_component(${name}): objcopy (binutils) is needed to put the icon into the library")
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --add-section .corvane.icon=${C_ICON}
              --set-section-flags .corvane.icon=contents,readonly $<TARGET_FILE:${name}>
      VERBATIM)
    # A new picture links the library again, which puts it in.
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${C_ICON})
  endif()
  # The palette's description of the build's libraries takes a library that
  # answers no GetCompInfo from its row.
  set_target_properties(${name} PROPERTIES CORVANE_PROGID "${GLUE_PROGID}" CORVANE_NAME "${GLUE_NAME}")
  set_property(GLOBAL APPEND PROPERTY CORVANE_COMPONENTS ${name})
endfunction()

# corvane_stand_in(<Library> SOURCES ... [LIBS ...]): the plugin of a platform
# stand-in for an outside control (the Server, Unit, path, log and grid
# controls): a shared library exporting only the module entry points. The
# tests that drive components register every stand-in.
function(corvane_stand_in name)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${S_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${S_LIBS} ${CMAKE_DL_LIBS})
  target_link_options(${name} PRIVATE
    "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/component.map" -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY CORVANE_STAND_INS ${name})
endfunction()
