kumi_add_test(tst_jpeg SOURCES tst_jpeg.cpp LIBS kumi_platform PkgConfig::TURBOJPEG)
