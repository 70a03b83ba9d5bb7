# Photos of today's formats are made with Debian's tools and, for a raw file, with libtiff.
kumi_add_test(tst_thumbnails SOURCES tst_thumbnails.cpp fixtures/formatfixtures.cpp
                                     fixtures/formatfixtures.h
              LIBS kumi PkgConfig::LIBHEIF PkgConfig::LIBTIFF)
