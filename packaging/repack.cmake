# Run by cpack once it has written the packages (CPACK_POST_BUILD_SCRIPTS).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/repack.sh" "${package}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${package} again reproducibly")
  endif()
endforeach()
