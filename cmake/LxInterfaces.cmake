# How definition files become code: lx_add_interface_library (the library of one definition file)
# and lx_add_local_server (a local-server program from its definition and its implementation).
# The generator is CtrlSys/Share/Platform/Bus/lxidl.py; CtrlSys/Share/Interfaces/README.md
# describes the definitions.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LX_IDL_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(LX_IDL_GENERATOR ${PROJECT_SOURCE_DIR}/CtrlSys/Share/Platform/Bus/lxidl.py
    ${PROJECT_SOURCE_DIR}/CtrlSys/Share/Platform/Bus/lxidl_bus.py CACHE INTERNAL "")
set(LX_IDL_FOLDER ${PROJECT_SOURCE_DIR}/CtrlSys/Share/Interfaces CACHE INTERNAL "")
# Named once here: the bus layer (Platform/Bus/BusPrefix.h) and the system bus's policy take it.
set(LX_BUS_PREFIX "com.quorvex" CACHE STRING "The prefix of the system's bus names and D-Bus interfaces")
# The account the system's services run as: the system bus's policy, the units, the service files.
set(LX_SERVICE_USER "ArdoServices" CACHE STRING "The account the system's services run as")
# The services' folder in /run (their units' RuntimeDirectory=, kept while the host runs): the
# sockets of the direct links of the servers the system bus starts lie there.
set(LX_SERVICES_RUNTIME_DIRECTORY "lx4000")
# Where the install puts the system bus's policy file: by default under the prefix (an install
# into a prefix writes nothing outside it; LX4000Se /r links it where the system bus reads it);
# the Debian package gives /usr/share/dbus-1/system.d.
set(LX_SYSTEM_BUS_POLICY_DIR ${CMAKE_INSTALL_DATADIR}/dbus-1/system.d CACHE PATH "Where the install puts the system bus's policy")

# lx_add_interface_library(<definition file> [SEARCH <folder of imported files>])
# The library LxItf<File> of one definition file; usable by tests with definitions of their own.
# When the file declares interfaces, "Interfaces/<File>Doubles.h" holds their test doubles
# (lx::testing::<Interface>NotImpl, and lx::testing::Recording<Interface> for notifications).
# The libraries of the system's own definitions (in CtrlSys/Share/Interfaces) are installed.
function(lx_add_interface_library idl)
  cmake_parse_arguments(I "" "SEARCH" "" ${ARGN})
  if(NOT I_SEARCH)
    set(I_SEARCH ${LX_IDL_FOLDER})
  endif()
  get_filename_component(lib ${idl} NAME_WE)
  get_filename_component(idl ${idl} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(header ${out}/Interfaces/${lib}.h)
  set(marshal ${out}/Interfaces/${lib}Marshal.h)
  set(source ${out}/${lib}Bus.cpp)
  set(doubles ${out}/Interfaces/${lib}Doubles.h)
  file(GLOB searched ${I_SEARCH}/*.idl)
  file(STRINGS ${idl} interfaces REGEX "^interface[ \t]")
  set(outputs ${header} ${marshal})
  set(args --header ${header} --marshal-header ${marshal})
  if(interfaces)
    list(APPEND outputs ${source} ${doubles})
    list(APPEND args --bus-source ${source} --doubles-header ${doubles})
  endif()
  list(GET LX_IDL_GENERATOR 0 generator)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${LX_IDL_PYTHON} ${generator} ${idl} --search ${I_SEARCH} ${args}
    DEPENDS ${LX_IDL_GENERATOR} ${idl} ${searched}
    COMMENT "Generating the interfaces of ${lib}.idl"
    VERBATIM)
  get_filename_component(folder ${idl} DIRECTORY)
  if(interfaces AND folder STREQUAL LX_IDL_FOLDER)
    lx_add_shared_library(LxItf${lib} ${outputs})
    set(scope PUBLIC)
  elseif(interfaces)
    add_library(LxItf${lib} SHARED ${outputs})
    set(scope PUBLIC)
  else()
    add_library(LxItf${lib} INTERFACE ${outputs})
    set(scope INTERFACE)
  endif()
  target_include_directories(LxItf${lib} ${scope} ${out} ${PROJECT_SOURCE_DIR}/CtrlSys/Share)
  target_link_libraries(LxItf${lib} ${scope} LxPlatformCom)
  # The proxies and stubs stand on the bus layer; users of the interfaces see only COM.
  if(interfaces)
    target_link_libraries(LxItf${lib} PRIVATE LxPlatformBus)
  endif()
  # The imports decide what the library links: a changed definition file configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl})
  file(STRINGS ${idl} imports REGEX "^import[ \t]+[A-Za-z0-9_]+")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "^import[ \t]+([A-Za-z0-9_]+).*" "\\1" imported "${line}")
    target_link_libraries(LxItf${lib} ${scope} LxItf${imported})
  endforeach()
endfunction()

# lx_add_local_server(<program> DEFINITION <definition file name> SOURCES <files...> [LIBS <targets...>])
# The local server <program>: the classes whose `server <program>` line is in the definition
# (CtrlSys/Share/Interfaces/<name>.idl) make its class table, the generated header
# "LocalServer/<program>.h" (lx::local_server::<program>::Classes(), and one
# Create<Class>(outer, riid, ppv) per class that the program defines). The program's main hands
# the table to lx::bus::RunLocalServer or lx::bus::LocalServer. A test
# "<program>.RegistersAndUnregisters" runs its /RegServer and /UnregServer in a temporary install
# root and checks the class registration and the service file. The program is installed with the
# system's programs.
function(lx_add_local_server program)
  cmake_parse_arguments(S "" "DEFINITION" "SOURCES;LIBS" ${ARGN})
  set(idl ${LX_IDL_FOLDER}/${S_DEFINITION}.idl)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(header ${out}/LocalServer/${program}.h)
  file(GLOB searched ${LX_IDL_FOLDER}/*.idl)
  list(GET LX_IDL_GENERATOR 0 generator)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${LX_IDL_PYTHON} ${generator} ${idl} --search ${LX_IDL_FOLDER} --server ${program} --server-header ${header}
    DEPENDS ${LX_IDL_GENERATOR} ${idl} ${searched}
    COMMENT "Generating the class table of ${program}"
    VERBATIM)
  lx_add_program(${program} SOURCES ${S_SOURCES} ${header} LIBS LxItf${S_DEFINITION} LxPlatformBus ${S_LIBS})
  target_include_directories(${program} PRIVATE ${out})
  add_test(NAME ${program}.RegistersAndUnregisters
    COMMAND LxRegistrationCheck server $<TARGET_FILE:${program}>)
  set_tests_properties(${program}.RegistersAndUnregisters PROPERTIES LABELS integration TIMEOUT 60)
endfunction()
