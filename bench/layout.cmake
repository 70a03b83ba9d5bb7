add_executable(bench_layout bench_layout.cpp)
target_link_libraries(bench_layout PRIVATE kumi PkgConfig::TURBOJPEG)
target_compile_definitions(bench_layout PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
# The JPEG segments cameras write, as the tests make them.
target_include_directories(bench_layout PRIVATE ${CMAKE_SOURCE_DIR}/tests)
