cmake_minimum_required(VERSION 3.25)
# The setup executable runs from wherever it was downloaded to. Windows takes
# an imported DLL from its system folder only when it is a KnownDLL; any other
# is looked for beside the executable first, where a planted copy would be
# loaded. So it imports KnownDLLs alone; others (comctl32, msimg32, riched20,
# version, a runtime, zlib1.dll) are loaded from the system folder by name.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
if(NOT names)
  message(FATAL_ERROR "no imports found in ${EXE}: objdump's output not understood")
endif()
set(known_dlls advapi32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 psapi shell32 shlwapi user32)
set(planted "")
foreach(line ${names})
  string(REGEX REPLACE "DLL Name: ([^ \r]+).*" "\\1" dll "${line}")
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  if(NOT base IN_LIST known_dlls)
    string(APPEND planted "\n  ${dll}: not a KnownDLL, so Windows would search the application's "
                          "folder for it first; load it from the system folder by name instead")
  endif()
endforeach()
if(planted)
  message(FATAL_ERROR "${EXE} imports DLLs a planted copy could replace:${planted}")
endif()
message(STATUS "imports: ${names}")
