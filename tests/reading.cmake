find_package(ZLIB REQUIRED)
kumi_add_test(tst_reading SOURCES tst_reading.cpp fixtures/nonregularfiles.cpp fixtures/nonregularfiles.h
                                  fixtures/pngfixtures.cpp fixtures/pngfixtures.h
                                  fixtures/formatfixtures.cpp fixtures/formatfixtures.h
  LIBS kumi PkgConfig::LIBPNG ZLIB::ZLIB PkgConfig::LIBHEIF PkgConfig::LIBTIFF)
