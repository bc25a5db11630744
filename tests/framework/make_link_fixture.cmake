# A fresh folder of links for the file-system tests, made from outside Wine
# (Wine cannot make a link itself): DIR/victim holds someone's files,
# DIR/place is where the installer works and has links into victim;
# OTHER, when given, an empty folder on another volume.
if(NOT DIR)
  message(FATAL_ERROR "make_link_fixture.cmake: DIR is not set")
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/victim/sub ${DIR}/victim/empty ${DIR}/place/real)
file(WRITE ${DIR}/victim/keep.txt "the victim's own")
file(WRITE ${DIR}/victim/sub/deep.txt "deeper")
file(WRITE ${DIR}/victim/shared.txt "one file, two names")
file(WRITE ${DIR}/place/real/own.txt "ours")
file(CREATE_LINK ${DIR}/victim ${DIR}/place/Bin SYMBOLIC)
file(CREATE_LINK ${DIR}/victim/empty ${DIR}/place/EmptyLink SYMBOLIC)
file(CREATE_LINK ${DIR}/victim/keep.txt ${DIR}/place/file.lnk SYMBOLIC)
file(CREATE_LINK ${DIR}/victim/shared.txt ${DIR}/place/shared.txt)
# A folder on another file system, where a rename cannot go.
if(OTHER)
  file(REMOVE_RECURSE ${OTHER})
  file(MAKE_DIRECTORY ${OTHER})
endif()
