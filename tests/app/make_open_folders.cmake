# Folders for the preflight whose rights Wine makes up from their Unix mode
# (it keeps no descriptor on files): a folder everyone may write (0777) is
# everyone's to change there as well. Made from outside Wine, mapped as two
# drives of the build's prefix:
#   R: DIR/open-root: a root whose folders anyone may delete or rename;
#   S: DIR/closed-root: a root only its owner changes, holding earlier
#      product folders: listed (its Bin anyone's), product (the product folder
#      anyone's) and kept (nobody else's).
# The prefix is made first when it is not there yet: Wine sets up drive C:
# only when it makes dosdevices itself.
foreach(var DIR PREFIX WINE_RUN)
  if(NOT ${var})
    message(FATAL_ERROR "make_open_folders.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS ${PREFIX}/.ready)
  execute_process(COMMAND ${WINE_RUN} ${PREFIX} cmd /c exit RESULT_VARIABLE made)
  if(NOT made EQUAL 0 OR NOT EXISTS ${PREFIX}/dosdevices)
    message(FATAL_ERROR "make_open_folders.cmake: the prefix ${PREFIX} could not be made")
  endif()
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/open-root ${DIR}/closed-root/listed/Obelin/Bin ${DIR}/closed-root/product/Obelin
     ${DIR}/closed-root/kept/Obelin/Bin)
set(owner OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(GLOB_RECURSE made LIST_DIRECTORIES true ${DIR}/*)
file(CHMOD ${DIR} ${made} DIRECTORY_PERMISSIONS ${owner})
file(CHMOD ${DIR}/open-root ${DIR}/closed-root/listed/Obelin/Bin ${DIR}/closed-root/product/Obelin
     DIRECTORY_PERMISSIONS ${owner} GROUP_WRITE WORLD_WRITE)
file(CREATE_LINK ${DIR}/open-root ${PREFIX}/dosdevices/r: SYMBOLIC)
file(CREATE_LINK ${DIR}/closed-root ${PREFIX}/dosdevices/s: SYMBOLIC)
