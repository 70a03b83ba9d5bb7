kumi_add_test(tst_viewerpreviews
  SOURCES tst_viewerpreviews.cpp viewersheet.h tst_export_common.h fixtures/picturefixtures.cpp
          fixtures/picturefixtures.h fixtures/jpegsegments.h
  LIBS kumi PkgConfig::LIBJPEG
  TIMEOUT 300)
