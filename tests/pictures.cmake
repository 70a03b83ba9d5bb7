kumi_add_test(tst_pictures
  SOURCES tst_pictures.cpp fixtures/picturefixtures.cpp fixtures/picturefixtures.h
  LIBS kumi_platform PkgConfig::LIBJPEG
  TIMEOUT 600)
