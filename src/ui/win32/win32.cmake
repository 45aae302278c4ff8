# The Win32 layer: the screen implementation of UserInterface on Windows,
# and the viewer ShowFR.exe. Only system libraries of Windows are used.
if(SIRTA_WITH_WIN32)
  enable_language(RC)
  set(SIRTA_WIN32_DIR ${PROJECT_SOURCE_DIR}/src/ui/win32)
  file(GLOB SIRTA_WIN32_SOURCES CONFIGURE_DEPENDS ${SIRTA_WIN32_DIR}/*.cpp)
  list(REMOVE_ITEM SIRTA_WIN32_SOURCES ${SIRTA_WIN32_DIR}/show_fr_main.cpp)
  add_library(sirta_ui_win32 STATIC ${SIRTA_WIN32_SOURCES})
  target_include_directories(sirta_ui_win32 PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(sirta_ui_win32 PUBLIC SIRTA_WITH_WIN32=1 UNICODE _UNICODE WINVER=0x0A00 _WIN32_WINNT=0x0A00)
  # ole32: the folder browser needs COM on its thread.
  target_link_libraries(sirta_ui_win32 PUBLIC sirta_ui_model user32 gdi32 comctl32 comdlg32 winspool
                        shell32 ole32)
  # The manifest (common controls 6, per-monitor DPI) for every windowed program.
  set(SIRTA_WIN32_RESOURCES ${SIRTA_WIN32_DIR}/resources/sirta.rc)
  set_source_files_properties(${SIRTA_WIN32_RESOURCES} PROPERTIES
    OBJECT_DEPENDS ${SIRTA_WIN32_DIR}/resources/sirta.manifest)

  add_executable(ShowFR WIN32 ${SIRTA_WIN32_DIR}/show_fr_main.cpp ${SIRTA_WIN32_RESOURCES})
  target_link_libraries(ShowFR PRIVATE sirta_ui_win32)
  # wWinMain: the Unicode entry point.
  target_link_options(ShowFR PRIVATE -municode)
endif()
