# Helpers shared by every folder's CMakeLists.txt.

# Warnings are errors in our own code.
# GCC 12 at -O3 warns of overlapping or overflowing copies inside the
# standard library's own string concatenation and vector insertion, for
# lengths no string can have (9223372036854775810 bytes); GCC 13 mends it.
set(_gcc_before_13 "$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>")
function(tillholm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    $<${_gcc_before_13}:-Wno-restrict> $<${_gcc_before_13}:-Wno-stringop-overflow>)
endfunction()

# tillholm_library(<name> [DEPS <targets>...])
# A static library of every .cpp in the calling folder (not below it).
function(tillholm_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tillholm_warnings(${name})
endfunction()

# tillholm_test(<name> [LIBS <targets>...] [TIMEOUT <seconds>])
# One GoogleTest binary of every .cpp in the calling folder; each test runs
# in a process of its own, so global managers start fresh. Their temporary
# folders go under the build folder (TMPDIR), so a test that dies leaves
# nothing in the system's. A TIMEOUT replaces the preset's for each of them
# (tests that run the program itself).
function(tillholm_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tillholm_test_support)
  tillholm_warnings(${name})
  set(_tmp ${PROJECT_BINARY_DIR}/test-tmp)
  file(MAKE_DIRECTORY ${_tmp})
  set(_timeout)
  if(ARG_TIMEOUT)
    set(_timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "TILLHOLM_SOURCE_DIR=${PROJECT_SOURCE_DIR};TILLHOLM_BINARY_DIR=${PROJECT_BINARY_DIR};TMPDIR=${_tmp}"
               ${_timeout})
endfunction()

# What the leak checker leaves out: leaks of the libraries we call (the
# test binaries say it themselves, tests/support/test_main.cpp).
set(TILLHOLM_TEST_LSAN "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")

# tillholm_benchmark(<name> SOURCES <files>... [LIBS <targets>...])
# Each benchmark program also joins the "benchmarks" target; its main is the
# shared one of bench/support (exit status 1 when a premise failed).
function(tillholm_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tillholm_bench_support)
  tillholm_warnings(${name})
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# tillholm_fuzz(<name> SOURCES <files>... [LIBS <targets>...] [SEEDS <globs>...])
# A libFuzzer target (the "fuzz" preset builds them with clang). Its seed
# corpus, <build>/fuzz-seeds/<name>/, gets the files of the folder's seeds/
# and those the SEEDS globs (relative to the source tree) find.
function(tillholm_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tillholm_fuzz_support)
  tillholm_warnings(${name})
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/seeds/*)
  foreach(glob ${ARG_SEEDS})
    list(APPEND _globs ${PROJECT_SOURCE_DIR}/${glob})
  endforeach()
  file(GLOB _seeds CONFIGURE_DEPENDS ${_globs})
  if(_seeds)
    set(_dir ${PROJECT_BINARY_DIR}/fuzz-seeds/${name})
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_seeds} ${_dir}
      VERBATIM)
  endif()
  add_dependencies(${name} fuzz_seeds)
endfunction()
