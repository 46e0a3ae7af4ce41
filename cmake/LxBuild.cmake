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

# Where the system's files go under the install prefix (GNUInstallDirs): programs in BINDIR,
# shared libraries, plug-ins and in-process objects together in LIBDIR, the systemd units in
# LIBDIR/systemd/system. Installed files find the libraries relative to themselves ($ORIGIN), so
# an install tree runs wherever it is put, with no library path set.
file(RELATIVE_PATH LX_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH LX_BIN_TO_PREFIX /prefix/${CMAKE_INSTALL_BINDIR} /prefix)
set(LX_BIN_TO_LIB ${LX_BIN_TO_LIB} CACHE INTERNAL "")
set(LX_BIN_TO_PREFIX ${LX_BIN_TO_PREFIX} CACHE INTERNAL "")

# Installs `target` (a program, or a library of the given destination) with a library path
# relative to where it lands, and records it among the system's files.
function(_lx_install target destination)
  if(destination STREQUAL "${CMAKE_INSTALL_BINDIR}")
    set(rpath "$ORIGIN/${LX_BIN_TO_LIB}")
  else()
    set(rpath "$ORIGIN")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
  set_property(GLOBAL APPEND PROPERTY LX_INSTALLED_TARGETS ${target})
endfunction()

# lx_add_program(<name> SOURCES <files...> [LIBS <targets...>])
# A program of the system, installed in the program folder.
function(lx_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  _lx_install(${name} ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY LX_INSTALLED_PROGRAMS ${name})
endfunction()

# lx_add_shared_library(<name> <sources...>)
# A library of the platform or the shared utilities: one copy, and so one state, per process,
# whatever the program and its plug-ins link. Installed beside the plug-ins.
function(lx_add_shared_library name)
  add_library(${name} SHARED ${ARGN})
  _lx_install(${name} ${CMAKE_INSTALL_LIBDIR})
endfunction()

# What a module loaded into another process is built with: only its entry points leave it
# (hidden symbols), its copies of static libraries stay its own, and it is named as its target
# (no "lib" prefix). The shared libraries it links are its host's. For the test plug-ins too.
function(lx_set_module_rules target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden PREFIX "")
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()

# lx_add_plugin(<name> SOURCES <files...> [LIBS <targets...>])
# lx_add_inproc_object(<name> SOURCES <files...> [LIBS <targets...>])
# A router protocol plug-in or an in-process object: a module with the rules above, installed in
# the library folder and listed among the modules that the system registers (the generated
# "Registration/SystemModules.def", see lx_finish_registration_tables). A test
# "<name>.RegistersAndUnregisters" registers it in a temporary registry and checks that its
# classes name it as their InprocServer32, and that its unregistration removes them.
function(_lx_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  lx_set_module_rules(${name})
  _lx_install(${name} ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY LX_SYSTEM_MODULES ${name})
  add_test(NAME ${name}.RegistersAndUnregisters COMMAND LxRegistrationCheck module $<TARGET_FILE:${name}>)
  set_tests_properties(${name}.RegistersAndUnregisters PROPERTIES LABELS integration TIMEOUT 60)
endfunction()

function(lx_add_plugin name)
  _lx_add_module(${name} ${ARGN})
endfunction()

function(lx_add_inproc_object name)
  _lx_add_module(${name} ${ARGN})
endfunction()

# lx_add_help_pages(<folder> <pages...>): a tool's help pages, installed in the data folder
# under <folder> and copied into the build tree's data folder, where the build's programs find
# them as installed ones do (Platform/Paths HelpPagePath).
function(lx_add_help_pages folder)
  foreach(page ${ARGN})
    get_filename_component(name ${page} NAME)
    configure_file(${page} "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_DATADIR}/${folder}/${name}" COPYONLY)
  endforeach()
  install(FILES ${ARGN} DESTINATION "${CMAKE_INSTALL_DATADIR}/${folder}")
endfunction()

# lx_loaded_at_run_time(<library files...>): host libraries a program opens by name at run time
# (dlopen), which the package's computed library dependencies cannot see; the package depends
# on the Debian packages that hold them (packaging/CMakeLists.txt).
function(lx_loaded_at_run_time)
  set_property(GLOBAL APPEND PROPERTY LX_RUNTIME_LOADED_LIBRARIES ${ARGN})
endfunction()

# lx_program_capabilities(<program> <CAP_...>...): the Linux capabilities <program> needs to do its
# work, named here only, whoever starts it: its unit gives them (lx_install_unit), and the system
# bus starts it through the launcher LxWithCapabilities, to which the setup program gives every
# listed capability (permitted only), making it runnable by root and the services' group alone
# (a program file of its own with capabilities would lose the $ORIGIN library path). They are
# listed in the generated "Registration/ProgramCapabilities.def" (lx_finish_registration_tables).
# SEES_CAPABLE_PROGRAMS: <program> reads which program file the other programs run and the
# environment they were started with (/proc/<pid>/exe and environ), which the kernel shows a reader
# of the same account only when it holds every capability the process read holds; it also gets
# every capability declared for the other programs (their union, taken when all are declared).
function(lx_program_capabilities program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SEES_CAPABLE_PROGRAMS" "" "")
  foreach(capability IN LISTS arg_UNPARSED_ARGUMENTS)
    if(NOT capability MATCHES "^CAP_[A-Z_]+$")
      message(FATAL_ERROR "lx_program_capabilities(${program}): ${capability} is not a capability's name")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY LX_CAPABILITIES_${program} ${arg_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY LX_CAPABLE_PROGRAMS ${program})
  if(arg_SEES_CAPABLE_PROGRAMS)
    set_property(GLOBAL APPEND PROPERTY LX_PROGRAMS_SEEING_CAPABLE_PROGRAMS ${program})
  endif()
endfunction()

# Gives each program declared SEES_CAPABLE_PROGRAMS every capability of the others as well.
function(lx_add_capabilities_of_seen_programs)
  get_property(capable GLOBAL PROPERTY LX_CAPABLE_PROGRAMS)
  set(union "")
  foreach(program IN LISTS capable)
    get_property(capabilities GLOBAL PROPERTY LX_CAPABILITIES_${program})
    list(APPEND union ${capabilities})
  endforeach()
  list(REMOVE_DUPLICATES union)
  list(SORT union)
  get_property(seeing GLOBAL PROPERTY LX_PROGRAMS_SEEING_CAPABLE_PROGRAMS)
  foreach(program IN LISTS seeing)
    set_property(GLOBAL PROPERTY LX_CAPABILITIES_${program} ${union})
  endforeach()
endfunction()

# lx_install_unit(<template>): the systemd unit <template> without its ".in", installed in
# LIBDIR/systemd/system and written at install time, so that it names the programs where
# `cmake --install --prefix` puts them: @LX_PREFIX@ (the install root), @LX_PROGRAM_FOLDER@ and
# @LX_SERVICE_USER@ and @LX_SERVICES_RUNTIME_DIRECTORY@ in the template. The unit's service and the program its ExecStart runs are
# listed among the system's services (the generated "Registration/SystemServices.def").
# The unit gives its program the capabilities lx_program_capabilities declared for it, as
# AmbientCapabilities and CapabilityBoundingSet: the template has both as "=@LX_CAPABILITIES@" and
# names no capability itself. The unit is written by lx_finish_registration_tables, once every
# program's capabilities are known.
function(lx_install_unit template)
  get_filename_component(template ${template} ABSOLUTE)
  get_filename_component(unit ${template} NAME_WLE)
  file(STRINGS ${template} exec REGEX "^ExecStart=")
  if(NOT exec MATCHES "^ExecStart=@LX_PROGRAM_FOLDER@/([A-Za-z0-9_]+)$")
    message(FATAL_ERROR "${template}: ExecStart must run one program of the program folder, without arguments")
  endif()
  set(program ${CMAKE_MATCH_1})
  file(STRINGS ${template} capabilityLines REGEX "Capabilit")
  if(NOT capabilityLines STREQUAL "AmbientCapabilities=@LX_CAPABILITIES@;CapabilityBoundingSet=@LX_CAPABILITIES@")
    message(FATAL_ERROR "${template}: the capabilities are lx_program_capabilities' (AmbientCapabilities= and "
                        "CapabilityBoundingSet= both @LX_CAPABILITIES@, and no other capability line)")
  endif()
  get_filename_component(service ${unit} NAME_WLE)
  set_property(GLOBAL APPEND PROPERTY LX_SYSTEM_SERVICES "LX_SYSTEM_SERVICE(\"${service}\", \"${program}\")")
  set_property(GLOBAL APPEND PROPERTY LX_UNIT_TEMPLATES "${template}|${program}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
endfunction()

# Installs the unit of `template` (without its ".in"), giving `program` its capabilities.
function(lx_install_unit_file template program)
  get_filename_component(unit ${template} NAME_WLE)
  get_property(capabilities GLOBAL PROPERTY LX_CAPABILITIES_${program})
  list(JOIN capabilities " " capabilities)
  install(CODE "
    set(LX_CAPABILITIES \"${capabilities}\")
    set(LX_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(LX_PROGRAM_FOLDER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(LX_SERVICE_USER \"${LX_SERVICE_USER}\")
    set(LX_SERVICES_RUNTIME_DIRECTORY \"${LX_SERVICES_RUNTIME_DIRECTORY}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/systemd/system/${unit}\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${template}\" \"\${unit}\" @ONLY)")
endfunction()

# lx_system_program(<program> WHAT <text> REGISTRATION <switch> [LOG <file>] [ECHO_PORT <port>]
#                   [STARTED_BY_MASTER] [APP_TYPE <App_Type>] [OPTIONAL] [MARKS_SERVING])
# <program> (a program or local server the build installs) is one of the programs a controller
# runs: what it is, the switch that registers it (NONE: a plain service of the service control,
# with nothing to register), its own log file in the logs folder (none: it
# logs only into the system log), its telnet echo port (none: 0) and whether the master starts
# it. With APP_TYPE (and APP_NAME) it runs only for a site whose App table configures an
# application of that type (or name, in any case): the master starts it only then, and a plain
# service without one ends at once. A LOG holding "{app}" is one log per application, named by its
# App_ID. OPTIONAL: an
# interface the controller runs without (its service is started again until it serves); the
# start-up watch reports it, but neither waits for it nor stops the controller without it.
# MARKS_SERVING: a server of peers that marks itself serving once it answers them
# (Platform/Service/ServingMark.h), listing the applications it serves when it runs for App rows;
# the run's "Ready." waits a while for each of this host's applications to be listed, and names
# every one that is not.
# The run command, the registration of a host and the start-up watch take them from the
# generated "Registration/SystemPrograms.def".
function(lx_system_program program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STARTED_BY_MASTER;OPTIONAL;MARKS_SERVING" "WHAT;REGISTRATION;LOG;ECHO_PORT;APP_TYPE;APP_NAME" "")
  if(NOT arg_WHAT OR NOT arg_REGISTRATION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lx_system_program(${program}): WHAT and REGISTRATION are needed, and nothing else is known")
  endif()
  if(NOT arg_ECHO_PORT)
    set(arg_ECHO_PORT 0)
  endif()
  if(arg_REGISTRATION STREQUAL "NONE")
    set(arg_REGISTRATION "")
  endif()
  set(byMaster false)
  if(arg_STARTED_BY_MASTER)
    set(byMaster true)
  endif()
  if(NOT DEFINED arg_APP_TYPE)
    set(arg_APP_TYPE -1)
  endif()
  if(NOT DEFINED arg_APP_NAME)
    set(arg_APP_NAME "")
  endif()
  set(optional false)
  if(arg_OPTIONAL)
    set(optional true)
  endif()
  set(marksServing false)
  if(arg_MARKS_SERVING)
    set(marksServing true)
  endif()
  set_property(GLOBAL APPEND PROPERTY LX_SYSTEM_PROGRAM_NAMES ${program})
  set_property(GLOBAL APPEND PROPERTY LX_SYSTEM_PROGRAMS
    "LX_SYSTEM_PROGRAM(\"${program}\", \"${arg_WHAT}\", \"${arg_REGISTRATION}\", \"${arg_LOG}\", ${arg_ECHO_PORT}, ${byMaster}, ${arg_APP_TYPE}, \"${arg_APP_NAME}\", ${optional}, ${marksServing})")
endfunction()

# Called once at the end of the top-level CMakeLists, when every target is known:
# - "Registration/SystemModules.def" (in the build folder's generated/ include folder): one
#   LX_SYSTEM_MODULE("<file name>") per plug-in and in-process object, the modules that the
#   registration of a host registers;
# - "Registration/SystemServices.def" (there too): one LX_SYSTEM_SERVICE("<service>", "<program>")
#   per systemd unit the build installs, the only services the host agent controls;
# - "Registration/InstalledPrograms.def" (there too): one LX_INSTALLED_PROGRAM("<program>") per
#   program of the program folder (lx_add_program), for the test that runs each with --help;
# - LX_INSTALLED_TARGETS: everything the install puts in place, for what must be built before it
#   (the run command, the install test);
# - "Registration/SystemPrograms.def" (there too): the lx_system_program declarations, each of a
#   program the build installs; the programs of the master's component types (ComponentTypes.def)
#   must be installed too;
# - the units of lx_install_unit, each giving its program its capabilities, those of the programs
#   declared SEES_CAPABLE_PROGRAMS completed first.
function(lx_finish_registration_tables)
  get_property(modules GLOBAL PROPERTY LX_SYSTEM_MODULES)
  set(lines "")
  foreach(module IN LISTS modules)
    string(APPEND lines "LX_SYSTEM_MODULE(\"$<TARGET_FILE_NAME:${module}>\")\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/Registration/SystemModules.def
       CONTENT "// The plug-ins and in-process objects the build installs.\n${lines}")
  get_property(services GLOBAL PROPERTY LX_SYSTEM_SERVICES)
  list(JOIN services "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/Registration/SystemServices.def
       CONTENT "// The system's services (the units the build installs) and their programs.\n${lines}\n")
  get_property(installed GLOBAL PROPERTY LX_INSTALLED_TARGETS)
  get_property(programs GLOBAL PROPERTY LX_SYSTEM_PROGRAM_NAMES)
  foreach(program IN LISTS programs)
    if(NOT program IN_LIST installed)
      message(FATAL_ERROR "lx_system_program(${program}): no lx_add_program or lx_add_local_server installs it")
    endif()
  endforeach()
  file(STRINGS ${PROJECT_SOURCE_DIR}/CtrlSys/Server/LxMasterCO/ComponentTypes.def types REGEX "^LX_COMPONENT_TYPE\\(")
  foreach(type IN LISTS types)
    string(REGEX REPLACE "^LX_COMPONENT_TYPE\\([^\"]*\"[^\"]*\", \"([^\"]*)\".*" "\\1" program "${type}")
    if(program AND NOT program IN_LIST installed)
      message(FATAL_ERROR "ComponentTypes.def names ${program}, which the build does not install")
    endif()
  endforeach()
  get_property(entries GLOBAL PROPERTY LX_SYSTEM_PROGRAMS)
  list(JOIN entries "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/Registration/SystemPrograms.def
       CONTENT "// The programs a controller runs: LX_SYSTEM_PROGRAM(program, what it is, registration switch\n// (empty: a plain service), log file, telnet echo port or 0, started by the master, App_Type that configures it or -1, App_Name that configures it or empty, optional, marks itself serving), from\n// each program's lx_system_program.\n${lines}\n")
  get_property(programs GLOBAL PROPERTY LX_INSTALLED_PROGRAMS)
  set(lines "")
  foreach(program IN LISTS programs)
    string(APPEND lines "LX_INSTALLED_PROGRAM(\"${program}\")\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/Registration/InstalledPrograms.def
       CONTENT "// Every program the build installs in the program folder (lx_add_program).\n${lines}")
  lx_add_capabilities_of_seen_programs()
  get_property(units GLOBAL PROPERTY LX_UNIT_TEMPLATES)
  foreach(entry IN LISTS units)
    string(REPLACE "|" ";" entry "${entry}")
    lx_install_unit_file(${entry})
  endforeach()
  get_property(capable GLOBAL PROPERTY LX_CAPABLE_PROGRAMS)
  set(lines "")
  foreach(program IN LISTS capable)
    if(NOT program IN_LIST installed)
      message(FATAL_ERROR "lx_program_capabilities(${program}): the build does not install it")
    endif()
    get_property(capabilities GLOBAL PROPERTY LX_CAPABILITIES_${program})
    list(JOIN capabilities ", " numbers)
    string(TOLOWER "${capabilities}" capabilities)
    list(JOIN capabilities "," capabilities)
    string(APPEND lines "LX_PROGRAM_CAPABILITIES(\"${program}\", \"${capabilities}\", ${numbers})\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/Registration/ProgramCapabilities.def
       CONTENT "// The capabilities each program needs (lx_program_capabilities): LX_PROGRAM_CAPABILITIES(program,\n// as setcap names them, each as <linux/capability.h> names it...).\n${lines}")
  get_property(dependents GLOBAL PROPERTY LX_TARGETS_NEEDING_INSTALLED)
  foreach(target IN LISTS dependents)
    set(others ${installed})
    list(REMOVE_ITEM others ${target})
    add_dependencies(${target} ${others})
  endforeach()
endfunction()

# lx_depends_on_installed(<target>): <target> is built after everything the install puts in place.
function(lx_depends_on_installed target)
  set_property(GLOBAL APPEND PROPERTY LX_TARGETS_NEEDING_INSTALLED ${target})
endfunction()

# lx_link_sanitizer_suppressions(): in a sanitizer build (LX_SANITIZE), every program made after
# the call has the suppressions of third-party reports (cmake/sanitizers/tsan.supp or lsan.supp)
# compiled in. A leak that a suppression matched is not a report, so LeakSanitizer is also told
# not to list the suppressions it used: the list would land in the launcher's report folder and
# fail the test.
function(lx_link_sanitizer_suppressions)
  set(LX_DEFAULT_OPTIONS_DEFINITION "")
  if(LX_SANITIZE STREQUAL "thread")
    set(LX_SUPPRESSIONS_FILE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers/tsan.supp)
    set(LX_SUPPRESSIONS_FUNCTION __tsan_default_suppressions)
  elseif(LX_SANITIZE STREQUAL "address")
    set(LX_SUPPRESSIONS_FILE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers/lsan.supp)
    set(LX_SUPPRESSIONS_FUNCTION __lsan_default_suppressions)
    set(LX_DEFAULT_OPTIONS_DEFINITION
        "extern \"C\" __attribute__((visibility(\"default\"), used)) const char* __lsan_default_options() {\n  return \"print_suppressions=0\";\n}")
  else()
    return()
  endif()
  file(READ ${LX_SUPPRESSIONS_FILE} LX_SUPPRESSIONS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LX_SUPPRESSIONS_FILE})
  set(source ${CMAKE_BINARY_DIR}/generated/SanitizerSuppressions.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers/Suppressions.cpp.in ${source} @ONLY)
  add_library(LxSanitizerSuppressions OBJECT ${source})
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LxSanitizerSuppressions>")
endfunction()

# A test program of several sources is compiled as one unit (LX_UNITY_BUILD): each of its sources
# instantiates the same GoogleTest, GoogleMock and standard-library templates, and most of a test
# source's compile time goes on compiling them again. Names at file scope (in anonymous
# namespaces too) must then differ between the sources of one test program. A test program of
# one source is compiled as it is, so that it keeps its compiler-cache entries.
function(_lx_set_test_unity_build target)
  set(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  if(LX_UNITY_BUILD AND count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()

# lx_add_test_headers(): the GoogleTest and GoogleMock headers, which every test source includes
# and which take seconds to parse, compiled once into a precompiled header that each test program
# (lx_add_test) reuses. Called once, before the first test. A test program whose flags make that
# header unusable for it (the compiler says so with -Winvalid-pch) reads the headers as text.
function(lx_add_test_headers)
  set(source ${CMAKE_BINARY_DIR}/generated/TestHeaders.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled test headers' own unit.\n")
  add_library(LxTestHeaders OBJECT ${source})
  target_link_libraries(LxTestHeaders PRIVATE GTest::gmock GTest::gtest Threads::Threads)
  target_precompile_headers(LxTestHeaders PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  _lx_set_test_optimisation(LxTestHeaders)
endfunction()

# In a sanitizer build the test programs' own code is compiled without optimisation (-O0), which
# takes half the compile time of -O1. The system's code they test keeps the build's level; the
# sanitizers check every access of unoptimised code as well. The precompiled test headers are
# made alike, since a precompiled header serves only units of its own optimisation level.
function(_lx_set_test_optimisation target)
  if(NOT LX_SANITIZE STREQUAL "")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# lx_test_uses(<target> [PRIVATE] [PROGRAMS <entries...>] [PLUGINS <entries...>] [PEERS <entries...>])
# What a test, a test library or a benchmark runs besides itself: the system's programs, the
# plug-ins it loads, and the peers that play the other side (test programs, scripts). An entry
# is a target, built before <target>; <MACRO>=<target> also hands the code the path of the
# target's file as the string macro <MACRO>; <MACRO>=<path> hands it a file of the source tree
# (which must exist). A library passes its macros on to whatever links it, unless PRIVATE.
function(lx_test_uses target)
  cmake_parse_arguments(U "PRIVATE" "" "PROGRAMS;PLUGINS;PEERS" ${ARGN})
  if(U_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lx_test_uses(${target}): unknown arguments ${U_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR U_PRIVATE)
    set(scope PRIVATE)
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  foreach(entry IN LISTS U_PROGRAMS U_PLUGINS U_PEERS)
    set(macro "")
    set(used ${entry})
    if(entry MATCHES "^([A-Z][A-Z0-9_]*)=(.+)$")
      set(macro ${CMAKE_MATCH_1})
      set(used ${CMAKE_MATCH_2})
    endif()
    if(used MATCHES "/")
      if(NOT macro OR NOT EXISTS ${used})
        message(FATAL_ERROR "lx_test_uses(${target}): ${entry} names no file of the source tree to a macro")
      endif()
      target_compile_definitions(${target} ${scope} ${macro}="${used}")
    else()
      add_dependencies(${target} ${used})
      if(macro)
        target_compile_definitions(${target} ${scope} ${macro}="$<TARGET_FILE:${used}>")
      endif()
    endif()
  endforeach()
endfunction()

# The test programs of the code that hands work between threads (clients and their hand-overs
# to a user-interface thread, the panels, the interfaces, notification delivery): a folder sets
# LX_TESTS_HAND_OVER_THREADS, and every test program of it and of its subfolders is labelled
# "unit-threads" or "integration-threads" and built by the target lx_thread_tests, with what it
# runs. CI runs these under ThreadSanitizer (scripts/test); scripts/test-tsan runs every test there.
function(lx_finish_thread_tests)
  get_property(targets GLOBAL PROPERTY LX_THREAD_TEST_TARGETS)
  add_custom_target(lx_thread_tests)
  if(targets)
    add_dependencies(lx_thread_tests ${targets})
  endif()
endfunction()

# lx_add_test(<name> SOURCES <files...> [LIBS <targets...>] [INTEGRATION] [TIMEOUT <s>]
#             [PREFIX <text>] [PROGRAMS|PLUGINS|PEERS <entries...>])
# One GoogleTest program; its cases are discovered into CTest. INTEGRATION labels them
# "integration" (tests that start processes, buses or servers); such a case counts as two of
# CTest's parallel slots, since its bus daemon, servers and scripted peers run beside the test
# program, so that a run at one case per processor does not overload the host. RESOURCE_LOCK names a resource
# of the host (a fixed port) that its cases take: CTest runs no two cases holding it at once.
# PROGRAMS, PLUGINS and PEERS are what it runs, as for lx_test_uses. PREFIX goes before the
# names of its cases in CTest (a program that runs the cases of another under other conditions).
function(lx_add_test name)
  cmake_parse_arguments(T "INTEGRATION" "TIMEOUT;RESOURCE_LOCK;PREFIX" "SOURCES;LIBS;PROGRAMS;PLUGINS;PEERS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  lx_test_uses(${name} PROGRAMS ${T_PROGRAMS} PLUGINS ${T_PLUGINS} PEERS ${T_PEERS})
  set_property(GLOBAL APPEND PROPERTY LX_TEST_TARGETS ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  _lx_set_test_unity_build(${name} ${T_SOURCES})
  # The precompiled headers are position-independent code, as any library's (and as Qt asks of
  # the programs that use it): a unit compiled as a position-independent executable could not use
  # them.
  target_compile_options(${name} PRIVATE -fPIC)
  _lx_set_test_optimisation(${name})
  target_precompile_headers(${name} REUSE_FROM LxTestHeaders)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(labels unit)
  set(processors 1)
  if(T_INTEGRATION)
    set(labels integration)
    set(processors 2)
  endif()
  if(LX_TESTS_HAND_OVER_THREADS)
    # One label, for gtest_discover_tests writes a list's items as separate words; ctest's label
    # options are expressions, so "-L integration" and "-L threads" both select it.
    string(APPEND labels "-threads")
    set_property(GLOBAL APPEND PROPERTY LX_THREAD_TEST_TARGETS ${name})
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
  set(prefix "")
  if(T_PREFIX)
    set(prefix TEST_PREFIX ${T_PREFIX})
  endif()
  gtest_discover_tests(${name}
    ${prefix}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${labels}" PROCESSORS ${processors} TIMEOUT ${T_TIMEOUT} ${resource_lock}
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

# lx_add_bench(<name> SOURCES <files...> [LIBS <targets...>] [PROGRAMS|PLUGINS|PEERS <entries...>])
# PROGRAMS, PLUGINS and PEERS are what it runs, as for lx_test_uses.
function(lx_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;PROGRAMS;PLUGINS;PEERS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  lx_test_uses(${name} PROGRAMS ${B_PROGRAMS} PLUGINS ${B_PLUGINS} PEERS ${B_PEERS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  # A benchmark that registers itself as a server is started by the bus: run by root, through the
  # capability launcher beside it, as every program there. The benchmarks' folder has its own.
  if(NOT TARGET lx_bench_capability_launcher)
    set(launcher ${CMAKE_BINARY_DIR}/benchmarks/LxWithCapabilities)
    add_custom_command(OUTPUT ${launcher}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/benchmarks
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:LxWithCapabilities> ${launcher}
      DEPENDS LxWithCapabilities
      COMMENT "The capability launcher beside the benchmarks")
    add_custom_target(lx_bench_capability_launcher DEPENDS ${launcher})
  endif()
  add_dependencies(${name} lx_bench_capability_launcher)
endfunction()
