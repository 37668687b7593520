# The support report (system, device, displays) and its e-mail.
list(APPEND QORV_APP_SOURCES UserReport.cpp)
list(APPEND QORV_APP_LIBS qorv_rux SDL2::SDL2)
lantrix_add_test(app_userreport_test SOURCES UserReport_test.cpp LIBS qorv_app)
