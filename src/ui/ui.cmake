# The Qt 6 Widgets layer: the screen implementation of UserInterface.
if(SIRTA_WITH_QT)
  file(GLOB SIRTA_UI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/*.cpp ${PROJECT_SOURCE_DIR}/src/ui/*.h)
  add_library(sirta_ui STATIC ${SIRTA_UI_SOURCES})
  target_compile_definitions(sirta_ui PUBLIC SIRTA_WITH_QT=1)
  target_include_directories(sirta_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sirta_ui PUBLIC sirta_entry Qt6::Widgets Qt6::PrintSupport)
endif()
include(${PROJECT_SOURCE_DIR}/src/ui/viewer/viewer.cmake OPTIONAL)
