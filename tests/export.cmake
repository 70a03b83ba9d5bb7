kumi_add_test(tst_export_target SOURCES tst_export_target.cpp tst_export_common.h LIBS kumi)
kumi_add_test(tst_export_sheet SOURCES tst_export_sheet.cpp tst_export_common.h LIBS kumi)
kumi_add_test(tst_export_picture SOURCES tst_export_picture.cpp tst_export_common.h LIBS kumi)
