# tests/ mirrors src/: every tests/<area>/*_test.cpp is one test program,
# named <area>_<file> ("/" of the area made "_"), linked with the library of
# its area (and what that library uses), the shared test support
# (tests/support) and the sample data generator.
find_package(GTest REQUIRED)

set(SIRTA_TEST_LIBS_common sirta_common)
set(SIRTA_TEST_LIBS_settings sirta_settings)
set(SIRTA_TEST_LIBS_tables sirta_tables)
# the printed forms are tested with the look-ups the program hands them
set(SIRTA_TEST_LIBS_reports sirta_reports sirta_lookups)
set(SIRTA_TEST_LIBS_lookups sirta_lookups)
set(SIRTA_TEST_LIBS_dialog sirta_dialog)
set(SIRTA_TEST_LIBS_exchange sirta_exchange)
set(SIRTA_TEST_LIBS_prepare sirta_prepare)
set(SIRTA_TEST_LIBS_main sirta_main)
set(SIRTA_TEST_LIBS_program sirta_main)
set(SIRTA_TEST_LIBS_ui_model sirta_ui_model)
set(SIRTA_TEST_LIBS_ui_qt sirta_ui_qt sirta_main)
set(SIRTA_TEST_LIBS_e2e sirta_main)
if(SIRTA_WITH_QT)
  list(APPEND SIRTA_TEST_LIBS_e2e sirta_ui_qt)
endif()
set(SIRTA_TEST_LIBS_tools sirta_sample sirta_tables)
# Areas whose tests run the built program.
set(SIRTA_TEST_RUNS_PROGRAM main program ui_qt e2e)
# Leak detection (LeakSanitizer) is on for every test but those that start
# Qt: Qt keeps objects of its own (the platform plug-in, the fonts, the
# application a test never destroys) to the end of the process, and reports
# of those would bury ours. The programs a test runs inherit the setting.
set(SIRTA_TESTS_STARTING_QT e2e_qt_run_test)
# A *_screen_test stands for a person: it runs on the real window system
# (Xvfb through xvfb-run, the xcb platform) on a 1024 x 768 screen, once at
# 100 % and once at 150 % (QT_FONT_DPI=144), and leaves its screenshots in
# <build>/screenshots. One Xvfb at a time: xvfb-run -a picks a free display,
# two starting together may pick the same.
find_program(SIRTA_XVFB_RUN xvfb-run)
function(sirta_add_screen_test target)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(${target} PRIVATE Qt6::Test)
  foreach(scale 100 150)
    math(EXPR dpi "96 * ${scale} / 100")
    if(SIRTA_XVFB_RUN)
      set(command ${SIRTA_XVFB_RUN} -a -s "-screen 0 1024x768x24 -dpi 96" $<TARGET_FILE:${target}>)
    else()
      set(command ${target})  # skips without a display
    endif()
    add_test(NAME ${target}_${scale} COMMAND ${command})
    set_tests_properties(${target}_${scale} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_FONT_DPI=${dpi};SIRTA_SCALE=${scale};SIRTA_SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots;ASAN_OPTIONS=detect_leaks=0"  # starts Qt
      RESOURCE_LOCK xvfb
      TIMEOUT 600)
  endforeach()
endfunction()


foreach(area common settings tables reports lookups dialog exchange prepare main program ui/model ui/qt e2e tools)
  string(REPLACE "/" "_" area_id ${area})
  if(area STREQUAL "ui/qt" AND NOT SIRTA_WITH_QT)
    continue()
  endif()
  file(GLOB area_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${area}/*_test.cpp)
  file(GLOB area_support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${area}/support/*.cpp)
  foreach(test_source ${area_tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    set(target ${area_id}_${test_name})
    add_executable(${target} ${test_source} ${area_support})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(${target} PRIVATE ${SIRTA_TEST_LIBS_${area_id}} sirta_test_support sirta_sample
                          GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      SIRTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      SIRTA_BINARY_DIR="${PROJECT_BINARY_DIR}"
      SIRTA_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
    if(area_id IN_LIST SIRTA_TEST_RUNS_PROGRAM)
      add_dependencies(${target} sirta-bank)
      target_compile_definitions(${target} PRIVATE SIRTA_BANK_EXE="$<TARGET_FILE:sirta-bank>")
    endif()
    if(test_name MATCHES "_screen_test$")
      sirta_add_screen_test(${target})
      continue()
    endif()
    if(area_id STREQUAL "ui_qt" OR target IN_LIST SIRTA_TESTS_STARTING_QT)
      set(detect_leaks 0)
    else()
      set(detect_leaks 1)
    endif()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=${detect_leaks}"
      TIMEOUT 600)
  endforeach()
endforeach()

# Where no Windows program can run, the Windows comparison shows as skipped
# rather than passed (scripts/wine-route says why).
# The window test program starts its own Xvfb: never beside the screen
# tests'. The two Windows tests never run wine at the same time.
if(TEST e2e_win32_windows_test)
  set_tests_properties(e2e_win32_windows_test PROPERTIES RESOURCE_LOCK "xvfb;wine")
endif()
foreach(wine_test e2e_windows_run_test e2e_release_test)
  if(TEST ${wine_test})
    set_tests_properties(${wine_test} PROPERTIES RESOURCE_LOCK wine)
  endif()
endforeach()
foreach(windows_test e2e_windows_run_test e2e_win32_windows_test e2e_release_test)
  if(TEST ${windows_test})
    set_tests_properties(${windows_test} PROPERTIES SKIP_REGULAR_EXPRESSION "no Windows program can run here")
  endif()
endforeach()
