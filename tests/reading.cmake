kumi_add_test(tst_reading SOURCES tst_reading.cpp fixtures/specialfiles.cpp fixtures/specialfiles.h
  fixtures/formatfixtures.cpp fixtures/formatfixtures.h
  LIBS kumi PkgConfig::LIBHEIF PkgConfig::LIBTIFF)
