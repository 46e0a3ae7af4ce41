# lx_check_program_links(): fails the configure step on a sideways link, a library of one
# program folder linked by a target of another. A program folder is a folder directly under
# CtrlSys/Server, CtrlSys/ExternalItf, CtrlSys/Client, CtrlSys/Tools or CtrlSys/SNMP/agent (a
# program, or a family of them such as the router plug-ins or the panel models). Allowed, beside
# links within a folder and links down to CtrlSys/Share and CtrlSys/Database:
# - a family's shared folder (ExternalItf/share, SNMP/agent/Frame) to the programs beside it;
# - another folder's test support (a library named *TestUtils, *TestSupport or *TestTools, or
#   built from testutils/ or tests/ sources) to anyone;
# - anything to a test or to test support, which start or play other programs;
# - OmniConfig's stand-alone tool framework (LxOmniConfigCore) to the other service tools under
#   Tools, which are built on it;
# - the links listed as still to be moved.
# What several program folders link belongs in CtrlSys/Share/Utilities.

set(_LX_PROGRAM_ROOTS Server ExternalItf Client Tools SNMP/agent)
# Libraries that one tool folder builds as the framework of the service tools beside it.
set(_LX_TOOL_FRAMEWORKS LxOmniConfigCore)
# The folders a family of programs shares among its members.
set(_LX_FAMILY_SHARED ExternalItf/share SNMP/agent/Frame)
# Sideways links still to be moved down (user, then the library it links); an entry goes once its
# link does.
set(_LX_SIDEWAYS_PENDING
  "LxCommandLineInterpreter LxRtrEmulator"
  "LxStatusDeck LxClientUiHandOver"
  "LxStatusDeck LxClientMessageBoxes"
  "LxStatusDeck LxClientShell"
  "LxMasterControl LxMrCtlLink"
  "LxMasterControl LxRouterFrames"
  "LxSetupSteps LxRunSupport")

# The program folder of a source folder (relative to CtrlSys, e.g. "Server/Panels"), with the
# root it is under; empty when the folder is not in one.
function(_lx_program_folder source_dir out_folder out_root)
  set(${out_folder} "" PARENT_SCOPE)
  set(${out_root} "" PARENT_SCOPE)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/CtrlSys ${source_dir})
  foreach(root IN LISTS _LX_PROGRAM_ROOTS)
    if(relative MATCHES "^${root}/([^/]+)")
      set(${out_folder} "${root}/${CMAKE_MATCH_1}" PARENT_SCOPE)
      set(${out_root} "${root}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(_lx_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _lx_collect_targets(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Test support: a library named so, or one whose sources are in a testutils/ or tests/ folder.
function(_lx_is_test_support target out)
  set(${out} FALSE PARENT_SCOPE)
  if(target MATCHES "(TestUtils|TestSupport|TestTools)$")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    return()
  endif()
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "(^|/)(testutils|tests)/")
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(_lx_link_allowed user user_folder user_is_test used used_folder used_root out)
  set(${out} TRUE PARENT_SCOPE)
  if(used_folder STREQUAL "" OR used_folder STREQUAL user_folder OR user_is_test)
    return()
  endif()
  foreach(shared IN LISTS _LX_FAMILY_SHARED)
    if(used_folder STREQUAL shared AND user_folder MATCHES "^${used_root}/")
      return()
    endif()
  endforeach()
  if(used IN_LIST _LX_TOOL_FRAMEWORKS AND user_folder MATCHES "^Tools/")
    return()
  endif()
  _lx_is_test_support(${used} used_is_test_support)
  if(used_is_test_support OR "${user} ${used}" IN_LIST _LX_SIDEWAYS_PENDING)
    return()
  endif()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(lx_check_program_links)
  _lx_collect_targets(${PROJECT_SOURCE_DIR}/CtrlSys targets)
  get_property(tests GLOBAL PROPERTY LX_TEST_TARGETS)
  set(sideways "")
  foreach(target IN LISTS targets)
    get_target_property(source_dir ${target} SOURCE_DIR)
    _lx_program_folder(${source_dir} user_folder user_root)
    if(user_folder STREQUAL "")
      continue()
    endif()
    # A test, or test support, may link any program folder's libraries: it starts or plays them.
    _lx_is_test_support(${target} user_is_test)
    if(target IN_LIST tests)
      set(user_is_test TRUE)
    endif()
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(used IN LISTS links interface_links)
      if(NOT TARGET "${used}")
        continue()
      endif()
      get_target_property(imported ${used} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(used_dir ${used} SOURCE_DIR)
      _lx_program_folder(${used_dir} used_folder used_root)
      _lx_link_allowed(${target} "${user_folder}" ${user_is_test} ${used} "${used_folder}" "${used_root}" allowed)
      if(NOT allowed)
        list(APPEND sideways "  ${target} (${user_folder}) links ${used} (${used_folder})")
      endif()
    endforeach()
  endforeach()
  if(sideways)
    list(REMOVE_DUPLICATES sideways)
    list(JOIN sideways "\n" text)
    message(FATAL_ERROR "Sideways links between program folders (move what both use to CtrlSys/Share/Utilities):\n${text}")
  endif()
endfunction()
