add_executable(bench_print bench_print.cpp)
target_link_libraries(bench_print PRIVATE kumi PkgConfig::TURBOJPEG)
target_compile_definitions(bench_print PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
