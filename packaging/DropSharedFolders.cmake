# After CPack made the package: the entries of /opt and /var/opt taken out of its data (see
# drop-shared-folders.py), so that purging it leaves them to the system.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/drop-shared-folders.py ${package} opt var/opt
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot take the shared folders out of ${package}")
  endif()
endforeach()
