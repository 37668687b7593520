# The profiler: nested CPU and GPU sections per frame, averaged, logged and exported.
list(APPEND QORV_APP_SOURCES Profiler.cpp ProfilerReport.cpp)
list(APPEND QORV_APP_LIBS qorv_rux)
lantrix_add_test(app_profiler_test
  SOURCES Profiler_test.cpp ProfilerReport_test.cpp ProfilerGpu_test.cpp
  LIBS qorv_app qorv_rux)

# The device halves of the frame timer and profiler tests once more under the validation
# layer with synchronisation validation: the fixture fails a test the layer complains about,
# and a message anywhere in the output (the device's release at the end too) fails the run.
foreach(group app_profiler_test app_frametimer_test)
  lantrix_add_validation_run(${group}_gpu_validation ${group} TIMEOUT 600 ARGS --gtest_filter=*Gpu*)
endforeach()
