kumi_add_test(tst_pictures
  SOURCES tst_pictures.cpp fixtures/picturefixtures.cpp fixtures/picturefixtures.h
  LIBS kumi_pictures PkgConfig::LIBJPEG
  TIMEOUT 600)
