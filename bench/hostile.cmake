# Hostile inputs answered within bounds (special files, crafted metafiles), beside a normal photo.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(bench_hostile bench_hostile.cpp hostilecell.cpp hostilecell.h
               ${CMAKE_SOURCE_DIR}/tests/fixtures/picturefixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/fixtures/specialfiles.cpp
               ${CMAKE_SOURCE_DIR}/tests/fixtures/pngfixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/metafilehelper.cpp)
target_include_directories(bench_hostile PRIVATE ${CMAKE_SOURCE_DIR}/tests)
find_package(ZLIB REQUIRED)
target_link_libraries(bench_hostile PRIVATE kumi PkgConfig::TURBOJPEG PkgConfig::LIBJPEG
                      PkgConfig::LIBPNG ZLIB::ZLIB Qt6::Test)
target_compile_definitions(bench_hostile PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources"
                           KUMI_METAFILE_HELPER="$<TARGET_FILE:kumishashin-metafile>")
