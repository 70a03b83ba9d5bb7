kumi_add_test(tst_sheet SOURCES tst_sheet.cpp LIBS kumi)
kumi_add_test(tst_sheetwindow SOURCES tst_sheetwindow.cpp LIBS kumi)
# The sheet engine alone, on QGuiApplication: no widget can be made there.
kumi_add_test(tst_engine SOURCES tst_engine.cpp LIBS kumi)
