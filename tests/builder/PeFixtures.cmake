# The installer builder's PE side, on small programs linked here the way the
# stubs are: mingw-w64 and windres, stripped, .reloc after .rsrc; x86_64
# with the setup's 4096-byte file alignment, i686 with the default 512.
foreach(_arch x86_64 i686)
  find_program(KELVO_${_arch}_GCC ${_arch}-w64-mingw32-gcc)
  find_program(KELVO_${_arch}_WINDRES ${_arch}-w64-mingw32-windres)
  find_program(KELVO_${_arch}_STRIP ${_arch}-w64-mingw32-strip)
  if(NOT KELVO_${_arch}_GCC OR NOT KELVO_${_arch}_WINDRES OR NOT KELVO_${_arch}_STRIP)
    message(WARNING "tests/builder needs ${_arch}-w64-mingw32-gcc, -windres and -strip (scripts/setup.sh); "
                    "the PE builder tests are left out")
    return()
  endif()
endforeach()

set(_fx ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
set(_src ${CMAKE_CURRENT_SOURCE_DIR}/fixture)
file(MAKE_DIRECTORY ${_fx})

# The version resource from the shipped template, made as the build makes
# it (resources/VersionResource.cmake): UTF-8 to GBK, then windres.
set(KELVO_BUILDER_FIXTURE_DESCRIPTION "Kelvo 测试程序")
function(kelvo_fixture_version_rc)
  set(KELVO_VERSION_NUMBERS "1,2,3,4")
  set(PROJECT_VERSION "1.2.3.4")
  set(KELVO_FILE_DESCRIPTION "${KELVO_BUILDER_FIXTURE_DESCRIPTION}")
  set(KELVO_INTERNAL_NAME "fixture")
  set(KELVO_ORIGINAL_FILENAME "fixture.exe")
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${_fx}/version.utf8.rc @ONLY)
endfunction()
kelvo_fixture_version_rc()
add_custom_command(OUTPUT ${_fx}/version.rc
  COMMAND iconv -f UTF-8 -t GBK ${_fx}/version.utf8.rc -o ${_fx}/version.rc
  DEPENDS ${_fx}/version.utf8.rc)

# kelvo_fixture_exe(NAME ARCH LINK_FLAGS...)
set(_fixtures)
function(kelvo_fixture_exe name arch)
  set(_res ${_fx}/${arch}-fixture.o ${_fx}/${arch}-version.o)
  if(NOT TARGET kelvo_fixture_res_${arch})
    add_custom_command(OUTPUT ${_fx}/${arch}-fixture.o
      COMMAND ${KELVO_${arch}_WINDRES} ${_src}/fixture.rc -O coff -o ${_fx}/${arch}-fixture.o
      DEPENDS ${_src}/fixture.rc)
    add_custom_command(OUTPUT ${_fx}/${arch}-version.o
      COMMAND ${KELVO_${arch}_WINDRES} ${_fx}/version.rc -O coff -o ${_fx}/${arch}-version.o
      DEPENDS ${_fx}/version.rc)
    add_custom_target(kelvo_fixture_res_${arch} DEPENDS ${_res})
  endif()
  add_custom_command(OUTPUT ${_fx}/${name}
    COMMAND ${KELVO_${arch}_GCC} -O2 ${_src}/tiny.c ${_res} -o ${_fx}/${name} ${ARGN}
    DEPENDS ${_src}/tiny.c ${_res})
  set(_fixtures ${_fixtures} ${_fx}/${name} PARENT_SCOPE)
endfunction()
kelvo_fixture_exe(pe64.exe x86_64 -s -Wl,--dynamicbase,--file-alignment,4096)
kelvo_fixture_exe(pe32.exe i686 -s -Wl,--dynamicbase)
# Debug sections and a symbol table after .rsrc: refused, with the way out.
kelvo_fixture_exe(pe64-unstripped.exe x86_64 -g -Wl,--dynamicbase)
# The same stripped afterwards: strip keeps the long name of .eh_frame ("/4")
# in a string table after the last section, which must move along.
kelvo_fixture_exe(pe32-unstripped.exe i686 -g -Wl,--dynamicbase)
add_custom_command(OUTPUT ${_fx}/pe32-stripped.exe
  COMMAND ${KELVO_i686_STRIP} -o ${_fx}/pe32-stripped.exe ${_fx}/pe32-unstripped.exe
  DEPENDS ${_fx}/pe32-unstripped.exe)
list(APPEND _fixtures ${_fx}/pe32-stripped.exe)

# Real images stripped as a stub is: every 20th of the PE corpus.
set(_corpus_dir ${_fx}/corpus)
file(MAKE_DIRECTORY ${_corpus_dir})
file(GLOB _corpus "${KELVO_PE_CORPUS}/*.dll")
if(NOT _corpus)
  # The corpus test then fails and says so; the rest still builds.
  message(WARNING "KELVO_PE_CORPUS (${KELVO_PE_CORPUS}) holds no .dll: builder_pe_test's corpus case will fail; "
                  "scripts/setup.sh installs Wine's DLLs there, then reconfigure")
else()
  list(SORT _corpus)
  list(LENGTH _corpus _count)
  set(_i 0)
  while(_i LESS _count)
    list(GET _corpus ${_i} _file)
    get_filename_component(_name ${_file} NAME)
    add_custom_command(OUTPUT ${_corpus_dir}/${_name}
      COMMAND ${KELVO_x86_64_STRIP} -o ${_corpus_dir}/${_name} ${_file}
      DEPENDS ${_file})
    list(APPEND _fixtures ${_corpus_dir}/${_name})
    math(EXPR _i "${_i} + 20")
  endwhile()
endif()
add_custom_target(builder_fixtures DEPENDS ${_fixtures})

kelvo_test(builder_pe_test PeImageTest.cpp PeImageRefusalTest.cpp VersionInfoTest.cpp Utf16Test.cpp
  PeFixtures.cpp)
target_link_libraries(builder_pe_test PRIVATE kelvo_builder_pe)
# Utf16Cases.h: the framework's text cases, which the builder's converter keeps too.
target_include_directories(builder_pe_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/codec)
target_compile_definitions(builder_pe_test PRIVATE
  KELVO_BUILDER_FIXTURES="${_fx}" KELVO_BUILDER_STRIPPED_CORPUS="${_corpus_dir}"
  KELVO_BUILDER_FIXTURE_DESCRIPTION="${KELVO_BUILDER_FIXTURE_DESCRIPTION}")
add_dependencies(builder_pe_test builder_fixtures)

# The same rewrite judged by another reader: pefile checks the tree, the
# bytes, the layout and the checksum of an image pe_edit wrote.
add_executable(pe_edit PeEdit.cpp)
target_link_libraries(pe_edit PRIVATE kelvo_builder_pe)
kelvo_warnings(pe_edit)
add_dependencies(pe_edit builder_fixtures)
foreach(_stub pe64 pe32 pe32-stripped)
  add_test(NAME builder_pefile_${_stub}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_resources.py edit
      --tool $<TARGET_FILE:pe_edit> --work ${CMAKE_CURRENT_BINARY_DIR}/pefile-${_stub} ${_fx}/${_stub}.exe)
  set_tests_properties(builder_pefile_${_stub} PROPERTIES LABELS builder)
endforeach()
set_tests_properties(builder_pe_test PROPERTIES LABELS builder)
