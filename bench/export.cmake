add_executable(bench_export bench_export.cpp)
target_link_libraries(bench_export PRIVATE kumi)
target_compile_definitions(bench_export PRIVATE KUMI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
