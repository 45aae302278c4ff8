# Every tests/<area>/*_test.cpp is one test program, linked with the library
# of its area (and what that library uses) and the sample data generator.
find_package(GTest REQUIRED)

set(SIRTA_TEST_LIBS_common sirta_common)
set(SIRTA_TEST_LIBS_tables sirta_tables)
set(SIRTA_TEST_LIBS_reports sirta_reports)
set(SIRTA_TEST_LIBS_dialog sirta_dialog)
set(SIRTA_TEST_LIBS_prepare sirta_prepare)
set(SIRTA_TEST_LIBS_exchange sirta_exchange)
set(SIRTA_TEST_LIBS_main sirta_entry)
set(SIRTA_TEST_LIBS_ui sirta_ui sirta_entry)
set(SIRTA_TEST_LIBS_e2e sirta_entry)
if(SIRTA_WITH_QT)
  list(APPEND SIRTA_TEST_LIBS_e2e sirta_ui)
endif()
set(SIRTA_TEST_LIBS_tools sirta_sample sirta_tables)

foreach(area common tables reports dialog prepare exchange main ui e2e tools)
  if(area STREQUAL "ui" AND NOT SIRTA_WITH_QT)
    continue()
  endif()
  file(GLOB area_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${area}/*_test.cpp)
  file(GLOB area_support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${area}/support/*.cpp)
  foreach(test_source ${area_tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    set(target ${area}_${test_name})
    add_executable(${target} ${test_source} ${area_support})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(${target} PRIVATE ${SIRTA_TEST_LIBS_${area}} sirta_sample GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      SIRTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      SIRTA_BINARY_DIR="${PROJECT_BINARY_DIR}"
      SIRTA_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
    if(area STREQUAL "main" OR area STREQUAL "e2e" OR area STREQUAL "ui")
      add_dependencies(${target} sirta-bank)
      target_compile_definitions(${target} PRIVATE SIRTA_BANK_EXE="$<TARGET_FILE:sirta-bank>")
    endif()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
      TIMEOUT 600)
  endforeach()
endforeach()
