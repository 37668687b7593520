list(APPEND QORV_CORE_SOURCES Job.cpp JobQueue.cpp)
lantrix_add_test(core_jobs_test SOURCES Job_test.cpp JobQueue_test.cpp LIBS qorv_core)
