add_executable(bench_viewer bench_viewer.cpp)
target_link_libraries(bench_viewer PRIVATE kumi PkgConfig::TURBOJPEG)
target_compile_definitions(bench_viewer PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
# The JPEG segments cameras write, as the tests make them.
target_include_directories(bench_viewer PRIVATE ${CMAKE_SOURCE_DIR}/tests)
