# qv_library(NAME folder SOURCES ... DEPS ...): the library target qv_<folder>.
function(qv_library folder)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(qv_${folder} STATIC ${A_SOURCES})
  target_include_directories(qv_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(qv_${folder} PUBLIC ${A_DEPS})
  endif()
endfunction()

# The game and the tool as the tests start them. A cross build runs them under its emulator:
# run/ holds one script per program that starts it there (the kernel cannot start a foreign
# program by itself), and the long whole-program runs use this tree's release binaries.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " QV_EMULATOR_LINE)
  foreach(program quorvan quorvan-content)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/run/${program}
         CONTENT "#!/bin/sh\nexec ${QV_EMULATOR_LINE} \"${CMAKE_BINARY_DIR}/bin/${program}\" \"$@\"\n")
    file(CHMOD ${CMAKE_BINARY_DIR}/run/${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  set(QV_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/run)
  set(QV_TEST_RELEASE_BIN_DIR ${CMAKE_BINARY_DIR}/run)
else()
  set(QV_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
  set(QV_TEST_RELEASE_BIN_DIR ${CMAKE_SOURCE_DIR}/build/bin)
endif()

# qv_test(name [SERIAL] SOURCES ... DEPS ...): a GoogleTest program registered with CTest;
# SERIAL tests run alone (timing against a real-time device).
function(qv_test name)
  cmake_parse_arguments(A "SERIAL" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # QV_BIN_DIR: this tree's binaries; QV_RELEASE_BIN_DIR: the release build (scripts/test builds
  # it first), for long whole-program runs that would crawl under the sanitizers.
  target_compile_definitions(${name} PRIVATE QV_BIN_DIR="${QV_TEST_BIN_DIR}"
                             QV_RELEASE_BIN_DIR="${QV_TEST_RELEASE_BIN_DIR}")
  include(GoogleTest)
  # Each test is labelled with its program's name (ctest -L, the tsan test preset).
  set(serial FALSE)
  if(A_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 LABELS ${name} RUN_SERIAL ${serial})
endfunction()

# qv_bench(name SOURCES ... DEPS ...): a Google Benchmark program in bin/bench.
function(qv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# qv_backends(VAR): keeps the sources of this build's target in the list VAR. A file
# X.web.cpp is the browser's backend of X.cpp: the web build takes it in place of X.cpp,
# every other build leaves it out.
function(qv_backends var)
  set(kept)
  foreach(src ${${var}})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(src MATCHES "\\.web\\.cpp$")
      if(EMSCRIPTEN)
        list(APPEND kept ${src})
      endif()
    else()
      string(REGEX REPLACE "\\.cpp$" ".web.cpp" web ${src})
      if(EMSCRIPTEN AND EXISTS ${web})
        list(APPEND kept ${web})
      else()
        list(APPEND kept ${src})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES kept)
  set(${var} ${kept} PARENT_SCOPE)
endfunction()
