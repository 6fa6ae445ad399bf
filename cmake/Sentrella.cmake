# Helpers shared by every folder of the build.

# Adds every immediate sub-folder of DIR that holds a CMakeLists.txt (build trees and
# hidden folders excluded), in a stable order.
function(sentrella_add_subdirectories dir)
  file(GLOB children RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child MATCHES "^(build.*|out|\\..*|cmake|scripts)$")
      continue()
    endif()
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# sentrella_sources(VAR dir...) collects the C++ sources under the given folders.
function(sentrella_sources var)
  set(all)
  foreach(d IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# sentrella_test(NAME n SOURCES ... [LIBS ...] [SEES ...] [TIMEOUT s] [ENV k=v ...] [LABELS ...] [NO_MAIN])
# One GoogleTest executable, run by ctest as one test. Tests run in their own build
# folder with the headless display backend.
# GoogleTest's headers are parsed once for all tests: every test reuses this precompiled header.
if(NOT TARGET sentrella_gtest_pch)
  # An executable, so the header is compiled with the same code-model flags as the tests.
  file(WRITE ${CMAKE_BINARY_DIR}/gtest_pch.cpp "int main() { return 0; }\n")
  add_executable(sentrella_gtest_pch ${CMAKE_BINARY_DIR}/gtest_pch.cpp)
  target_link_libraries(sentrella_gtest_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(sentrella_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>
    <map> <memory> <functional> <thread> <mutex> <atomic> <chrono> <filesystem>)
endif()

function(sentrella_test)
  cmake_parse_arguments(T "NO_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;SEES;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_SEES)
    sentrella_sees(${T_NAME} ${T_SEES})
  endif()
  target_precompile_headers(${T_NAME} REUSE_FROM sentrella_gtest_pch)
  if(T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "SENTRELLA_DISPLAY=headless;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# sentrella_fuzzer(NAME n SOURCES ... LIBS ... CORPUS dir)
# Every fuzz target defines LLVMFuzzerTestOneInput. With clang and SENTRELLA_FUZZ=ON it is
# built as a libFuzzer program; in every build a replay program runs the checked-in corpus
# through it as a ctest test, so the corpus guards against regressions under gcc too.
option(SENTRELLA_FUZZ "Build libFuzzer targets (clang only)" OFF)
if(SENTRELLA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The libraries a fuzz target calls are instrumented too, or the fuzzer sees no coverage
  # beyond the target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
function(sentrella_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  # scripts/fuzz finds a target by its corpus folder's name.
  get_filename_component(corpus_name "${F_CORPUS}" NAME)
  if(NOT corpus_name STREQUAL F_NAME)
    message(FATAL_ERROR "fuzz target ${F_NAME}: its corpus folder must be tests/fuzz/${F_NAME}")
  endif()
  add_executable(${F_NAME}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/testing/fuzz_replay_main.cpp)
  target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS} Threads::Threads)
  add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME}_replay ${F_CORPUS})
  set_tests_properties(${F_NAME}_replay PROPERTIES TIMEOUT 120)
  if(SENTRELLA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  endif()
endfunction()

# sentrella_shared_library(name sources...): a deliverable shared library; only symbols
# marked with default visibility are exported.
function(sentrella_shared_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# sentrella_no_undefined(target): the shared library must resolve every symbol when it is
# linked. Clang links its sanitizer runtimes into executables only, so a sanitized shared
# library leaves the runtime's symbols to the program that loads it (clang's AddressSanitizer
# documentation: no -z defs with it); there the check is left out. GCC puts its runtimes in
# shared libraries, so its sanitized builds keep the check.
function(sentrella_no_undefined target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (SENTRELLA_FUZZ OR SENTRELLA_SANITIZE))
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# sentrella_sees(target other...): TARGET reads the headers of OTHER without linking it (a
# library it loads at run time and binds by name). Include folders follow links otherwise
# (cmake/Boundaries.cmake); this adds OTHER's folder, under the same layer rule as a link.
function(sentrella_sees target)
  set_property(TARGET ${target} APPEND PROPERTY SENTRELLA_SEES ${ARGN})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Exports.cmake)
