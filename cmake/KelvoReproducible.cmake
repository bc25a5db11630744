# The same sources give the same bytes, whatever folder they are checked out
# and built in and whenever: no link time stamp in the PE header and no
# build path in the objects (file names in assertions, debug information).
include_guard(GLOBAL)

add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Where a date is wanted (the signatures' signing time), this one: the same
# sources give the same signed bytes on any day.
set(KELVO_SOURCE_DATE_EPOCH 1781049600 CACHE STRING "Signing time of the built executables (seconds since 1970)")
