kumi_add_test(tst_editing SOURCES tst_editing.cpp LIBS kumi)
