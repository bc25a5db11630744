# A payload cut to its first half: a stream without its end code.
#   cmake -DIN=payload -DOUT=file -P truncate_payload.cmake
file(SIZE ${IN} size)
math(EXPR half "${size} / 2")
execute_process(COMMAND head -c ${half} ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot cut ${IN}")
endif()
