add_executable(bench_loaders bench_loaders.cpp ${CMAKE_SOURCE_DIR}/tests/fixtures/picturefixtures.cpp)
target_include_directories(bench_loaders PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_loaders PRIVATE kumi_platform PkgConfig::LIBJPEG)
