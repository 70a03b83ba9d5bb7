kumi_add_test(tst_cells SOURCES tst_cells.cpp LIBS kumi)
