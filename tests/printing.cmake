kumi_add_test(tst_printing SOURCES tst_printing.cpp LIBS kumi TIMEOUT 600)
