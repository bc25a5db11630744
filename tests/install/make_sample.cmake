# Deterministic text-like sample data: cmake -DOUT=file -DSIZE=bytes -DSEED=n -P
if(SIZE EQUAL 0)
  file(WRITE ${OUT} "")
  return()
endif()
string(RANDOM LENGTH ${SIZE} RANDOM_SEED ${SEED}
       ALPHABET "abcdefghijklmnopqrstuvwxyz     ABCDEFGHIJ0123456789\n.,;:!?-+=*/<>()[]{}" text)
file(WRITE ${OUT} "${text}")
