# The Qt 6 Widgets layer: the screen implementation of UserInterface.
if(SIRTA_WITH_QT)
  file(GLOB SIRTA_UI_QT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/qt/*.cpp ${PROJECT_SOURCE_DIR}/src/ui/qt/*.h)
  add_library(sirta_ui_qt STATIC ${SIRTA_UI_QT_SOURCES})
  target_compile_definitions(sirta_ui_qt PUBLIC SIRTA_WITH_QT=1)
  target_include_directories(sirta_ui_qt PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sirta_ui_qt PUBLIC sirta_ui_model Qt6::Widgets Qt6::PrintSupport)
  # The program's icon, drawn at build time, built into the layer.
  set(icon_source ${PROJECT_BINARY_DIR}/generated/program_icon_images.cpp)
  add_custom_command(OUTPUT ${icon_source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${icon_source} "-DINPUTS=${SIRTA_ICON_PNGS}"
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_images.cmake
    DEPENDS ${SIRTA_ICON_PNGS} ${PROJECT_SOURCE_DIR}/cmake/embed_images.cmake VERBATIM)
  target_sources(sirta_ui_qt PRIVATE ${icon_source})
endif()
include(${PROJECT_SOURCE_DIR}/src/ui/qt/viewer/viewer.cmake)
