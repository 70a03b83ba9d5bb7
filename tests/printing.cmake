kumi_add_test(tst_printing
  SOURCES tst_printing.cpp fixtures/picturefixtures.cpp fixtures/picturefixtures.h
  LIBS kumi PkgConfig::LIBJPEG
  TIMEOUT 600)
