kumi_add_test(tst_keeping SOURCES tst_keeping.cpp tst_styling_common.h LIBS kumi)
