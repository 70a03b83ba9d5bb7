kumi_add_test(tst_previews
  SOURCES tst_previews.cpp fixtures/picturefixtures.cpp fixtures/picturefixtures.h
          fixtures/profilefixtures.cpp fixtures/profilefixtures.h fixtures/jpegsegments.h
  LIBS kumi PkgConfig::LIBJPEG PkgConfig::LCMS2)
