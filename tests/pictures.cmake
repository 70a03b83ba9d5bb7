find_package(ZLIB REQUIRED)
kumi_add_test(tst_pictures
  SOURCES tst_pictures.cpp fixtures/picturefixtures.cpp fixtures/picturefixtures.h
          fixtures/pngfixtures.cpp fixtures/pngfixtures.h
  LIBS kumi_pictures PkgConfig::LIBJPEG PkgConfig::LIBPNG ZLIB::ZLIB
  TIMEOUT 600)
