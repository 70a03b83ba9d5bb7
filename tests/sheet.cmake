kumi_add_test(tst_sheet SOURCES tst_sheet.cpp LIBS kumi)
kumi_add_test(tst_sheetwindow SOURCES tst_sheetwindow.cpp LIBS kumi)
