kumi_add_test(tst_keeping SOURCES tst_keeping.cpp tst_styling_common.h LIBS kumi)
# The program killed in the middle of its work, for the recovery test.
add_executable(keeping_child keeping_child.cpp)
target_link_libraries(keeping_child PRIVATE kumi Qt6::Test)
if(TARGET tst_keeping)
  add_dependencies(tst_keeping keeping_child)
  target_compile_definitions(tst_keeping PRIVATE KEEPING_CHILD="$<TARGET_FILE:keeping_child>")
endif()
