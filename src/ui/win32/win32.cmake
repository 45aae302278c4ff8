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
  # The resources of every windowed program: manifest, icon and version,
  # the version resource naming the program's own file.
  function(sirta_windows_resources target description)
    set(SIRTA_MANIFEST ${SIRTA_WIN32_DIR}/resources/sirta.manifest)
    set(SIRTA_RC_NAME ${target})
    set(SIRTA_RC_DESCRIPTION "${description}")
    string(TIMESTAMP SIRTA_RC_YEAR "%Y")
    set(rc ${PROJECT_BINARY_DIR}/resources/${target}.rc)
    configure_file(${SIRTA_WIN32_DIR}/resources/program.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${SIRTA_MANIFEST};${SIRTA_ICON_ICO}")
    # the icon listed too, so that the target makes it before the resources
    target_sources(${target} PRIVATE ${rc} ${SIRTA_ICON_ICO})
  endfunction()

  add_executable(ShowFR WIN32 ${SIRTA_WIN32_DIR}/show_fr_main.cpp)
  sirta_windows_resources(ShowFR "Сирта XML: просмотр и печать отчетов")
  target_link_libraries(ShowFR PRIVATE sirta_ui_win32)
  # wWinMain: the Unicode entry point.
  target_link_options(ShowFR PRIVATE -municode)
endif()

# The window test program (cross-built GoogleTest, run under wine by the
# Linux test e2e_win32_windows_test). GoogleTest comes from the sources
# Debian's libgtest-dev installs.
option(SIRTA_WIN32_TESTS "Build the Win32 window tests (needs GoogleTest sources)" OFF)
if(SIRTA_WITH_WIN32 AND SIRTA_WIN32_TESTS)
  set(SIRTA_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SIRTA_GTEST_SOURCES} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # with the shared test support its fixtures stand on (the recording screen and library),
  # and the copies from views of files as this system makes them
  add_executable(sirta_win32_windows_test ${PROJECT_SOURCE_DIR}/tests/ui/win32/windows_test.cpp
                 ${PROJECT_SOURCE_DIR}/tests/common/read_only_file_test.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/recording_library.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/recording_ui.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/temp_dir.cpp)
  sirta_windows_resources(sirta_win32_windows_test "Сирта XML: проверка окон")
  target_include_directories(sirta_win32_windows_test PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  # version: the test reads the program file's version back
  target_link_libraries(sirta_win32_windows_test PRIVATE sirta_ui_win32 sirta_sample gtest gtest_main version)
  target_compile_definitions(sirta_win32_windows_test PRIVATE SIRTA_TEST_OUTPUT_DIR="test-output")
endif()
