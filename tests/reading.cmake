kumi_add_test(tst_reading SOURCES tst_reading.cpp LIBS kumi)
