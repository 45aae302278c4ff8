# The Qt 6 Widgets layer: the screen implementation of UserInterface.
if(SIRTA_WITH_QT)
  file(GLOB SIRTA_UI_QT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/qt/*.cpp ${PROJECT_SOURCE_DIR}/src/ui/qt/*.h)
  add_library(sirta_ui_qt STATIC ${SIRTA_UI_QT_SOURCES})
  target_compile_definitions(sirta_ui_qt PUBLIC SIRTA_WITH_QT=1)
  target_include_directories(sirta_ui_qt PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sirta_ui_qt PUBLIC sirta_ui_model Qt6::Widgets Qt6::PrintSupport)
endif()
include(${PROJECT_SOURCE_DIR}/src/ui/qt/viewer/viewer.cmake OPTIONAL)
