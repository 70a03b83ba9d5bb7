add_executable(bench_batch bench_batch.cpp)
target_link_libraries(bench_batch PRIVATE kumi PkgConfig::TURBOJPEG)
target_compile_definitions(bench_batch PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources"
                                                KUMI_PROGRAM="$<TARGET_FILE:kumishashin>")
add_dependencies(bench_batch kumishashin)
