# kelvo_version_resource(TARGET DESCRIPTION [NAME]): gives a shipped
# executable the product's version resource: the version of project(), the
# file name (NAME, else the target's) and the description shown in its
# properties. A stub is named for the program kelvo-build makes of it, which
# also writes the release's version over this one.
include_guard(GLOBAL)

function(kelvo_version_resource target description)
  get_target_property(_name ${target} OUTPUT_NAME)
  if(ARGC GREATER 2)
    set(_name ${ARGV2})
  elseif(NOT _name)
    set(_name ${target})
  endif()
  set(KELVO_FILE_DESCRIPTION "${description}")
  set(KELVO_INTERNAL_NAME ${_name})
  set(KELVO_ORIGINAL_FILENAME ${_name}${CMAKE_EXECUTABLE_SUFFIX})
  # The numeric form has four parts; the ones project() leaves out are 0.
  set(_numbers)
  foreach(_part MAJOR MINOR PATCH TWEAK)
    set(_n "${PROJECT_VERSION_${_part}}")
    if(_n STREQUAL "")
      set(_n 0)
    endif()
    list(APPEND _numbers ${_n})
  endforeach()
  list(JOIN _numbers "," KELVO_VERSION_NUMBERS)

  set(_utf8 ${CMAKE_CURRENT_BINARY_DIR}/version/${target}.utf8.rc)
  set(_gbk ${CMAKE_CURRENT_BINARY_DIR}/version/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${_utf8} @ONLY)
  add_custom_command(OUTPUT ${_gbk}
    COMMAND iconv -f UTF-8 -t GBK ${_utf8} -o ${_gbk}
    DEPENDS ${_utf8}
    COMMENT "Version resource of ${target} in GBK")
  target_sources(${target} PRIVATE ${_gbk})
endfunction()
