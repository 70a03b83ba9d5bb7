kumi_add_test(tst_thumbnails SOURCES tst_thumbnails.cpp LIBS kumi)
