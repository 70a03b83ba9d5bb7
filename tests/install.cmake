# The per-user program folder, typing through an input method, and the installed program.
kumi_add_test(tst_userfolder SOURCES tst_userfolder.cpp LIBS kumi_platform)
kumi_add_test(tst_inputmethod SOURCES tst_inputmethod.cpp LIBS kumi)
kumi_add_test(tst_language SOURCES tst_language.cpp LIBS kumi_platform)

# The install tree laid out by `cmake --install` into a temporary root, checked file by file, and
# the program started from there under a virtual X server. CI runs the same script on the Debian
# package.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME e2e_installed
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset"
                   ${CMAKE_CURRENT_SOURCE_DIR}/e2e/installed.sh build ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_installed PROPERTIES TIMEOUT 240 RESOURCE_LOCK xvfb ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
