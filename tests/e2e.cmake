# End-to-end: the real binary under a virtual X server.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME e2e_startup
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   ${CMAKE_CURRENT_SOURCE_DIR}/e2e/startup.sh $<TARGET_FILE:kumishashin> ${KUMI_PROGRAM_DIR})
  set_tests_properties(e2e_startup PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
