kumi_add_test(tst_viewerpreviews
  SOURCES tst_viewerpreviews.cpp viewersheet.h tst_export_common.h fixtures/picturefixtures.cpp
          fixtures/picturefixtures.h fixtures/jpegsegments.h fixtures/formatfixtures.cpp
          fixtures/formatfixtures.h
  LIBS kumi PkgConfig::LIBJPEG PkgConfig::LIBHEIF PkgConfig::LIBTIFF
  TIMEOUT 300)
