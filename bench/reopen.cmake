add_executable(bench_reopen bench_reopen.cpp)
target_link_libraries(bench_reopen PRIVATE kumi PkgConfig::TURBOJPEG)
target_compile_definitions(bench_reopen PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
