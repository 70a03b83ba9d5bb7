# Hostile inputs answered within bounds (special files, crafted metafiles, hostile files of today's
# formats), beside a normal photo.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(bench_hostile bench_hostile.cpp hostilecell.cpp hostilecell.h
               ${CMAKE_SOURCE_DIR}/tests/fixtures/picturefixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/fixtures/nonregularfiles.cpp
               ${CMAKE_SOURCE_DIR}/tests/fixtures/formatfixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/fixtures/pngfixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/picturehelper.cpp)
target_include_directories(bench_hostile PRIVATE ${CMAKE_SOURCE_DIR}/tests)
find_package(ZLIB REQUIRED)
target_link_libraries(bench_hostile PRIVATE kumi PkgConfig::TURBOJPEG PkgConfig::LIBJPEG
                      PkgConfig::LIBPNG ZLIB::ZLIB PkgConfig::LIBHEIF PkgConfig::LIBTIFF Qt6::Test)
target_compile_definitions(bench_hostile PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources"
                           KUMI_PICTURE_HELPER="$<TARGET_FILE:kumishashin-helper>")
# The helper whose decoder loops is the tests' stand-in.
if(TARGET kumishashin-standin)
  target_compile_definitions(bench_hostile PRIVATE
                             KUMI_STANDIN_HELPER="$<TARGET_FILE:kumishashin-standin>")
  add_dependencies(bench_hostile kumishashin-standin)
endif()
