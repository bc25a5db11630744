# Warnings are errors in our own code; third-party code is not built here.
function(kelvo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Werror)
endfunction()

# Sources are UTF-8; the texts a Windows program shows are GBK bytes.
function(kelvo_gbk_texts target)
  if(WIN32)
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
  endif()
endfunction()
