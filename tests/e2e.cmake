# End-to-end: the real binary under a virtual X server.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME e2e_startup
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset"
                   ${CMAKE_CURRENT_SOURCE_DIR}/e2e/startup.sh $<TARGET_FILE:kumishashin> ${KUMI_PROGRAM_DIR})
  # The real program on the X server xvfb-run starts, whatever platform the caller exported
  # (offscreen, as on many headless machines, would open no window at all).
  # -noreset: the server does not reset when its last client leaves, which for a moment refuses
  # the next program started at once ("could not connect to display").
  # xvfb-run -a picks a free display number by looking, not by reserving it: two of them started at
  # once can pick the same one, so the tests on a virtual X server never run side by side.
  set_tests_properties(e2e_startup PROPERTIES TIMEOUT 120 RESOURCE_LOCK xvfb
                       ENVIRONMENT "LC_ALL=C.UTF-8;QT_QPA_PLATFORM=xcb;XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/cache/e2e_startup;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/data/e2e_startup")
endif()
