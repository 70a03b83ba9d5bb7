kumi_add_test(tst_reading SOURCES tst_reading.cpp fixtures/specialfiles.cpp fixtures/specialfiles.h
  LIBS kumi)
