# kelvo_sample_data(OUT SIZE SEED): a build rule for a deterministic
# text-like file of SIZE bytes (the sample product's data, test samples).
function(kelvo_sample_data out size seed)
  set(_script ${PROJECT_SOURCE_DIR}/cmake/make_sample_data.cmake)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DSIZE=${size} -DSEED=${seed} -P ${_script}
    DEPENDS ${_script})
endfunction()
