add_executable(bench_loaders bench_loaders.cpp ${CMAKE_SOURCE_DIR}/tests/fixtures/picturefixtures.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/picturehelper.cpp)
target_include_directories(bench_loaders PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_loaders PRIVATE kumi_pictures PkgConfig::LIBJPEG)
# Metafiles are drawn as the program draws them, by its helper.
target_compile_definitions(bench_loaders PRIVATE
                           KUMI_PICTURE_HELPER="$<TARGET_FILE:kumishashin-helper>")
