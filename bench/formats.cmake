# Today's photo formats decoded through the picture helper, against vipsthumbnail and heif-convert.
add_executable(bench_formats bench_formats.cpp
               ${CMAKE_SOURCE_DIR}/tests/fixtures/formatfixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/picturehelper.cpp)
target_include_directories(bench_formats PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_formats PRIVATE kumi PkgConfig::TURBOJPEG PkgConfig::LIBHEIF
                      PkgConfig::LIBTIFF)
target_compile_definitions(bench_formats PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources"
                           KUMI_PICTURE_HELPER="$<TARGET_FILE:kumishashin-helper>")
