# Helpers shared by every CMakeLists.txt of the tree.

include(LxVersionInfo)  # lx_add_version_info: a module's version strings

# Adds every immediate sub-folder of the current source folder that holds a CMakeLists.txt,
# so that a new library or program needs no edit of its parent.
function(lx_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt
       AND NOT child STREQUAL "tests" AND NOT child STREQUAL "fuzz")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lx_add_test(<name> SOURCES <files...> [LIBS <targets...>] [INTEGRATION] [TIMEOUT <s>])
# One GoogleTest program; its cases are discovered into CTest. INTEGRATION labels them
# "integration" (tests that start processes, buses or servers). RESOURCE_LOCK names a resource
# of the host (a fixed port) that its cases take: CTest runs no two cases holding it at once.
function(lx_add_test name)
  cmake_parse_arguments(T "INTEGRATION" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(labels unit)
  if(T_INTEGRATION)
    set(labels integration)
  endif()
  # A sanitizer build adds the suppressions of third-party reports to the options already set
  # (before ENVIRONMENT: test discovery passes the properties on as a flat list).
  set(sanitizer_env "")
  if(LX_SANITIZE STREQUAL "thread")
    set(sanitizer_env ENVIRONMENT_MODIFICATION
        "TSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers/tsan.supp")
  elseif(LX_SANITIZE STREQUAL "address")
    # A leak that a suppression matched is not a report: LeakSanitizer would still write the
    # suppressions it used into the report folder, which fails the test under the launcher.
    set(sanitizer_env ENVIRONMENT_MODIFICATION
        "LSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers/lsan.supp:print_suppressions=0")
  endif()
  # Every case runs under the test launcher (gtest_discover_tests puts a target's emulator before
  # each of its commands): sanitizer reports and failing processes among the processes the test
  # starts fail it (CtrlSys/Share/Platform/TestSupport).
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR $<TARGET_FILE:LxTestLauncher>)
  add_dependencies(${name} LxTestLauncher)
  set(resource_lock "")
  if(T_RESOURCE_LOCK)
    set(resource_lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ${sanitizer_env} ${resource_lock}
               ENVIRONMENT "LX_BUILD_BIN=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 60)
endfunction()

# lx_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] [CORPUS <seed folder>])
# A libFuzzer target, built only with -DLX_FUZZ=ON (clang). scripts/run-fuzzers runs them all.
function(lx_add_fuzzer name)
  if(NOT LX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(F_CORPUS)
    get_filename_component(F_CORPUS ${F_CORPUS} ABSOLUTE)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY LX_FUZZERS ${name})
  set_property(GLOBAL APPEND PROPERTY LX_FUZZER_LINES "$<TARGET_FILE:${name}>\t${F_CORPUS}")
endfunction()

# Called once at the end of the top-level CMakeLists: the list of fuzz targets for
# scripts/run-fuzzers (one "<binary>\t<seed folder>" line each) and a target building them all.
function(lx_finish_fuzzers)
  if(NOT LX_FUZZ)
    return()
  endif()
  get_property(names GLOBAL PROPERTY LX_FUZZERS)
  get_property(lines GLOBAL PROPERTY LX_FUZZER_LINES)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${content}\n")
  add_custom_target(lx_fuzzers)
  if(names)
    add_dependencies(lx_fuzzers ${names})
  endif()
endfunction()

# lx_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
function(lx_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()
