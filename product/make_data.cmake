# Deterministic data files of the sample product:
#   cmake -DOUT=file -DSIZE=bytes -DSEED=n -P make_data.cmake
string(RANDOM LENGTH ${SIZE} RANDOM_SEED ${SEED}
       ALPHABET "abcdefghijklmnopqrstuvwxyz     ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n.,;:!?-+=*/<>()[]{}\"'#$%&@^_|~" text)
file(WRITE ${OUT} "${text}")
