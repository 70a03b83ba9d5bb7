find_package(ZLIB REQUIRED)
kumi_add_test(tst_png
  SOURCES tst_png.cpp fixtures/pngfixtures.cpp fixtures/pngfixtures.h
          fixtures/picturefixtures.cpp fixtures/picturefixtures.h
          fixtures/profilefixtures.cpp fixtures/profilefixtures.h fixtures/exiffixtures.h
  LIBS kumi PkgConfig::LIBPNG ZLIB::ZLIB PkgConfig::LCMS2 PkgConfig::LIBJPEG)
