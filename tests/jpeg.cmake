kumi_add_test(tst_jpeg SOURCES tst_jpeg.cpp LIBS kumi_pictures PkgConfig::TURBOJPEG)
