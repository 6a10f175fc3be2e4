# Helpers for registering tests, fuzz targets and subfolders.

set(VEMO_SANDBOX "${PROJECT_SOURCE_DIR}/testkit/sandbox.sh")

# How many times longer than on a quiet machine the tests may take, for busy
# or shared machines: multiplies every test's time limit, and every wait in
# the tests (the tests get it as VEMO_TEST_TIME_SCALE, see testkit.h).
set(VEMO_TEST_TIME_SCALE 1 CACHE STRING "Time scale of the tests' waits and time limits (a whole number, 1 or more)")
if(NOT VEMO_TEST_TIME_SCALE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VEMO_TEST_TIME_SCALE must be a whole number of 1 or more, not '${VEMO_TEST_TIME_SCALE}'")
endif()

# vemo_test_timeout(<test> <seconds>): the test's time limit, scaled.
function(vemo_test_timeout test seconds)
  math(EXPR scaled "${seconds} * ${VEMO_TEST_TIME_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${scaled})
endfunction()

# OMP_THREAD_LIMIT: the OCR program's worker threads spin while they wait for
# each other, which on a busy machine turns seconds into minutes.
set(VEMO_TEST_ENV
  "VEMO_TEST_TIME_SCALE=${VEMO_TEST_TIME_SCALE}"
  "OMP_THREAD_LIMIT=1"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testkit/lsan.supp:print_suppressions=0"
  "QT_QPA_PLATFORM=offscreen"
  "VEMO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "VEMO_BUILD_DIR=${PROJECT_BINARY_DIR}")

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(vemo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vemo_add_gtest(<name> SOURCES ... [LIBS ...] [QTMAIN] [SANDBOX] [NET] [PID]
#                [TIMEOUT s] [LABELS ...] [ENV VAR=value ...] [ARGS ...]
#                [FONT_DPI dpi ...])
# TIMEOUT: the time limit on a quiet machine (default 300), scaled.
# QTMAIN:  main() creates a QApplication (offscreen) before running the tests.
# SANDBOX: the test runs in a private mount namespace with a fresh install root.
# NET:     like SANDBOX, plus a private network namespace with loopback only.
# PID:     like SANDBOX (with NET, as NET), plus a PID namespace with its own
#          /proc, so that the process list holds only the test's processes.
# FONT_DPI: the test runs once more for each dpi given, as <name>_<dpi>dpi,
#          with QT_FONT_DPI=<dpi>: on a desktop whose font resolution is not 96.
function(vemo_add_gtest name)
  cmake_parse_arguments(T "QTMAIN;SANDBOX;NET;PID" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ARGS;FONT_DPI" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vemo_testkit GTest::gmock)
  if(T_QTMAIN)
    target_link_libraries(${name} PRIVATE vemo_testkit_qtmain)
  else()
    target_link_libraries(${name} PRIVATE vemo_testkit_main)
  endif()
  set(sandbox "")
  if(T_NET)
    list(APPEND sandbox --net)
  endif()
  if(T_PID)
    list(APPEND sandbox --pid)
  endif()
  set(cmd $<TARGET_FILE:${name}>)
  if(sandbox OR T_SANDBOX)
    set(cmd ${VEMO_SANDBOX} ${sandbox} -- ${cmd})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The plain run, then one run for each font resolution asked for.
  set(runs "${name}|")
  foreach(dpi ${T_FONT_DPI})
    list(APPEND runs "${name}_${dpi}dpi|QT_FONT_DPI=${dpi}")
  endforeach()
  foreach(run ${runs})
    string(REPLACE "|" ";" run "${run}")
    list(GET run 0 test)
    list(LENGTH run fields)
    set(extra_env "")
    if(fields GREATER 1)
      list(GET run 1 extra_env)
    endif()
    add_test(NAME ${test} COMMAND ${cmd} ${T_ARGS})
    # A program whose cases passed but for some skipped ends with 77
    # (testkit's kSkippedExitStatus): CTest then reports it as skipped.
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "${VEMO_TEST_ENV};${T_ENV};${extra_env}" LABELS "${T_LABELS}"
      SKIP_RETURN_CODE 77)
    vemo_test_timeout(${test} ${T_TIMEOUT})
  endforeach()
endfunction()

# vemo_add_window_program_test(<name> PROGRAM <target> VARIABLE <var> SOURCES ...)
# A whole-program test of a printer tool (testkit's WindowProgramTest): the
# program itself, named to the test by the environment variable <var>, under
# a private X server, in the sandbox, with the USB stand-in in place of
# libusb. The tests that run X servers and drive them run one at a time.
function(vemo_add_window_program_test name)
  cmake_parse_arguments(W "" "PROGRAM;VARIABLE" "SOURCES" ${ARGN})
  vemo_add_gtest(${name}
    SOURCES ${W_SOURCES}
    LIBS vemo_testkit_x Qt5::Core
    QTMAIN NET TIMEOUT 180
    ENV ${W_VARIABLE}=$<TARGET_FILE:${W_PROGRAM}>)
  target_compile_definitions(${name} PRIVATE VEMO_PRINTER_USB_VID=${VEMO_PRINTER_USB_VID})
  add_dependencies(${name} ${W_PROGRAM} fakeusb)
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xserver)
endfunction()

# vemo_fuzz_coverage(<library>... [SOURCES file...])
# Gives a program's library (or, with SOURCES, only those of its files) the
# fuzzer's coverage instrumentation in test builds with clang and the
# sanitizers (whose runtime serves the hooks), so that fuzz targets link the
# library instead of compiling its sources again.
function(vemo_fuzz_coverage)
  cmake_parse_arguments(C "" "" "SOURCES" ${ARGN})
  if(VEMO_BUILD_TESTS AND VEMO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    if(C_SOURCES)
      set_source_files_properties(${C_SOURCES} PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
    else()
      foreach(lib ${C_UNPARSED_ARGUMENTS})
        target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
      endforeach()
    endif()
  endif()
endfunction()

# vemo_add_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS dir] [SECONDS n] [NET])
# With clang: a libFuzzer target, run by the tests for SECONDS (default 10).
# Otherwise: a plain driver that replays the corpus and a fixed number of
# pseudo-random mutations of it. SOURCES hold the target itself; the code
# under test comes from LIBS (see vemo_fuzz_coverage). NET: runs in the
# sandbox with a private install root and a loopback-only network.
function(vemo_add_fuzzer name)
  cmake_parse_arguments(F "NET" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testkit/fuzz_driver.cpp)
  endif()
  if(VEMO_BUILD_TESTS)
    set(corpus "")
    if(F_CORPUS)
      set(corpus ${F_CORPUS})
    endif()
    set(cmd ${PROJECT_SOURCE_DIR}/testkit/run_fuzzer.sh)
    if(F_NET)
      set(cmd ${VEMO_SANDBOX} --net -- ${cmd})
    endif()
    add_test(NAME ${name} COMMAND ${cmd} $<TARGET_FILE:${name}> ${F_SECONDS} ${corpus})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VEMO_TEST_ENV}" LABELS fuzz)
    vemo_test_timeout(${name} 600)
  endif()
endfunction()
