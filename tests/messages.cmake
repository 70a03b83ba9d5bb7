kumi_add_test(tst_messages SOURCES tst_messages.cpp LIBS kumi)
