# Deterministic text-like data for the sample product and the install tests:
#   cmake -DOUT=file -DSIZE=bytes -DSEED=n -P make_sample_data.cmake
if(SIZE EQUAL 0)
  file(WRITE ${OUT} "")
  return()
endif()
string(RANDOM LENGTH ${SIZE} RANDOM_SEED ${SEED}
       ALPHABET "abcdefghijklmnopqrstuvwxyz     ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n.,;:!?-+=*/<>()[]{}\"'#$%&@^_|~" text)
file(WRITE ${OUT} "${text}")
