# The pointer surface under a viewport: its input goes to the owner's callables.
list(APPEND QORV_GUI_SOURCES InputSurface.cpp)
