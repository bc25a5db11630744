# kelvo_sign(TARGET): signs a shipped Windows executable with Authenticode
# right after it is linked, in the same build step, so that nothing staged,
# packed or tested from it ever sees the unsigned file.
#
# KELVO_SIGNING_CERT names a PKCS#12 file; its password is read from the
# environment (KELVO_SIGNING_PASSWORD) by the signing step itself, so it
# never reaches the cache or the build files. Without a certificate the
# build is unsigned.
include_guard(GLOBAL)

set(KELVO_SIGNING_CERT "" CACHE FILEPATH
    "PKCS#12 file to sign the shipped executables with (password from the environment: KELVO_SIGNING_PASSWORD); empty: unsigned")

if(WIN32)
  if(KELVO_SIGNING_CERT)
    if(NOT EXISTS "${KELVO_SIGNING_CERT}")
      message(FATAL_ERROR "KELVO_SIGNING_CERT: no such file: ${KELVO_SIGNING_CERT}")
    endif()
    find_program(KELVO_OSSLSIGNCODE osslsigncode REQUIRED)
    message(STATUS "Signing the shipped executables with ${KELVO_SIGNING_CERT}")
  else()
    message(STATUS "Signing: off (no KELVO_SIGNING_CERT); the shipped executables are unsigned")
  endif()
endif()

function(kelvo_sign target)
  if(NOT WIN32 OR NOT KELVO_SIGNING_CERT)
    return()
  endif()
  set(_script ${PROJECT_SOURCE_DIR}/cmake/kelvo_sign.sh)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh ${_script} ${KELVO_OSSLSIGNCODE} ${KELVO_SIGNING_CERT} "Kelvo" "${KELVO_PRODUCT_URL}"
            ${KELVO_SOURCE_DATE_EPOCH} $<TARGET_FILE:${target}>
    VERBATIM)
  # Signing belongs to the link step: a new certificate or signing script
  # relinks, and so re-signs.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KELVO_SIGNING_CERT} ${_script})
endfunction()
