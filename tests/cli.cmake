# The command line's sheets: the real program run as a child process.
kumi_add_test(tst_sheetcommand SOURCES tst_sheetcommand.cpp LIBS kumi TIMEOUT 600)
if(TARGET tst_sheetcommand)
  target_compile_definitions(tst_sheetcommand PRIVATE KUMI_PROGRAM="$<TARGET_FILE:kumishashin>")
  add_dependencies(tst_sheetcommand kumishashin)
endif()
