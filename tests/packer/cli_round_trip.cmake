# packer compress then decompress through the real command; the file must
# come back byte for byte and both commands must exit 0.
foreach(step "compress;sample.txt;sample.huf" "decompress;sample.huf;back.txt")
  list(GET step 0 cmd)
  list(GET step 1 in)
  list(GET step 2 out)
  execute_process(COMMAND ${EMULATOR} ${PACKER} ${cmd} ${in} ${out}
                  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "packer ${cmd} failed (${rc}): ${err}")
  endif()
endforeach()
file(READ ${DIR}/sample.txt a HEX)
file(READ ${DIR}/back.txt b HEX)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "round trip changed the file: ${a} vs ${b}")
endif()
