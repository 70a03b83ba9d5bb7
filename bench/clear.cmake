add_executable(bench_clear bench_clear.cpp)
target_link_libraries(bench_clear PRIVATE kumi PkgConfig::TURBOJPEG)
target_compile_definitions(bench_clear PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
