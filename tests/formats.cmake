# The stand-in helper's misdeeds are the real helper's gone wrong (support/standinhelper.cpp).
add_executable(kumishashin-standin support/standinhelper.cpp
               ${CMAKE_SOURCE_DIR}/src/pictures/pictureprotocol.cpp)
target_include_directories(kumishashin-standin PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kumishashin-standin PRIVATE Qt6::Gui)
# The fixtures are made with Debian's tools, and with libheif and libtiff where the tools cannot.
kumi_add_test(tst_formats
  SOURCES tst_formats.cpp fixtures/formatfixtures.cpp fixtures/formatfixtures.h
          fixtures/picturefixtures.cpp fixtures/picturefixtures.h
          fixtures/profilefixtures.cpp fixtures/profilefixtures.h
  LIBS kumi kumi_pictures Qt6::Concurrent PkgConfig::LIBJPEG PkgConfig::LCMS2 PkgConfig::LIBHEIF
       PkgConfig::LIBTIFF)
if(TARGET tst_formats)
  add_dependencies(tst_formats kumishashin-standin kumishashin)
  target_compile_definitions(tst_formats PRIVATE
    KUMI_STANDIN_HELPER="$<TARGET_FILE:kumishashin-standin>"
    KUMI_PROGRAM="$<TARGET_FILE:kumishashin>")
endif()
