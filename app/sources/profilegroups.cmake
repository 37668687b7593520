# The device layer's profile groups timed as profiler sections.
list(APPEND QORV_APP_SOURCES RenderProfileSections.cpp)
lantrix_add_test(app_profile_groups_test SOURCES RenderProfileSections_test.cpp LIBS qorv_app qorv_rux)
