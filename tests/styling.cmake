kumi_add_test(tst_styling SOURCES tst_styling.cpp tst_styling_common.h LIBS kumi)
kumi_add_test(tst_colour SOURCES tst_colour.cpp tst_styling_common.h LIBS kumi)
kumi_add_test(tst_title SOURCES tst_title.cpp tst_styling_common.h LIBS kumi)
