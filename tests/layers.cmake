# The layers of src/ include only downwards (README, Architecture).
add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -P
                             ${CMAKE_CURRENT_SOURCE_DIR}/layers/check.cmake)
