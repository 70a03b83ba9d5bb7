# Where the program meets the rest of the desktop: pictures handed over, system reasons.
kumi_add_test(tst_handed SOURCES tst_handed.cpp LIBS kumi)
kumi_add_test(tst_reasons SOURCES tst_reasons.cpp LIBS kumi_platform)
kumi_add_test(tst_printdefaults SOURCES tst_printdefaults.cpp LIBS kumi TIMEOUT 600)
# The main window at the fractional scales laptops use: one run of the test for each.
kumi_add_test(tst_scaling SOURCES tst_scaling.cpp LIBS kumi)
if(TARGET tst_scaling)
  foreach(factor 1.25 1.5 2)
    add_test(NAME tst_scaling_${factor} COMMAND tst_scaling)
    set_tests_properties(tst_scaling_${factor} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=${factor};XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/cache/tst_scaling")
  endforeach()
  # At scale 1 it has nothing to look at.
  set_tests_properties(tst_scaling PROPERTIES DISABLED TRUE)
endif()
