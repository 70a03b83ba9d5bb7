kumi_add_test(tst_viewer SOURCES tst_viewer.cpp viewersheet.h LIBS kumi)
kumi_add_test(tst_slideshow SOURCES tst_slideshow.cpp viewersheet.h LIBS kumi)
