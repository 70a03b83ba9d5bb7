find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(bench_hostile_cell bench_hostile_cell.cpp hostilecell.cpp hostilecell.h)
target_link_libraries(bench_hostile_cell PRIVATE kumi PkgConfig::TURBOJPEG Qt6::Test)
target_compile_definitions(bench_hostile_cell PRIVATE KUMI_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
