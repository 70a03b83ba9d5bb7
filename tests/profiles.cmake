kumi_add_test(tst_profiles
  SOURCES tst_profiles.cpp fixtures/picturefixtures.cpp fixtures/picturefixtures.h
          fixtures/profilefixtures.cpp fixtures/profilefixtures.h fixtures/jpegsegments.h
  LIBS kumi PkgConfig::LIBJPEG PkgConfig::TURBOJPEG PkgConfig::LCMS2)
