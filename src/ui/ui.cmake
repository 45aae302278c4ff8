# The window layers: toolkit-free window models (src/ui/model) and, over
# them, one layer per toolkit (src/ui/qt: Qt 6 Widgets; src/ui/win32: the
# Win32 API), each with its build in <toolkit>/<toolkit>.cmake.
if(SIRTA_WITH_QT OR SIRTA_WITH_WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/icon/icon.cmake)
endif()
sirta_library(sirta_ui_model ui/model DEPENDS sirta_main)
foreach(toolkit qt win32)
  include(${CMAKE_CURRENT_LIST_DIR}/${toolkit}/${toolkit}.cmake)
endforeach()
