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
  # The main window on a 1920 x 1080 screen, at the scales where it would be taller than the
  # screen arranged as at scale 1.
  set(screen_1080 ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/screen-1920x1080.json)
  foreach(factor 1.75 2)
    add_test(NAME tst_scaling_1080_${factor} COMMAND tst_scaling mainWindowFitsTheScreen)
    set_tests_properties(tst_scaling_1080_${factor} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen:configfile=${screen_1080};QT_LOGGING_RULES=qt.qpa.*=false;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=${factor};XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/cache/tst_scaling")
  endforeach()
  # At scale 1 it has nothing to look at.
  set_tests_properties(tst_scaling PROPERTIES DISABLED TRUE)
  # The sheet laid out at each scale on the command line's screen of 1920 x 1080 pixels,
  # against the command line's.
  target_compile_definitions(tst_scaling PRIVATE KUMI_PROGRAM="$<TARGET_FILE:kumishashin>")
  add_dependencies(tst_scaling kumishashin)
  foreach(factor 1 1.25 1.5)
    add_test(NAME tst_scaling_sheet_${factor} COMMAND tst_scaling sameSheetAsTheCommand)
    set_tests_properties(tst_scaling_sheet_${factor} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen:configfile=${screen_1080};QT_LOGGING_RULES=qt.qpa.*=false;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=${factor};XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/cache/tst_scaling_sheet")
  endforeach()
endif()
