# The one support library of the tests and the benchmarks: the temporary
# folder, the recording and quick stand-ins of the screen and the payroll
# library, the run context over a sample installation and the installation
# fixture with the run's tables open.
find_package(GTest REQUIRED)
file(GLOB SIRTA_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
add_library(sirta_test_support STATIC ${SIRTA_TEST_SUPPORT_SOURCES})
target_include_directories(sirta_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(sirta_test_support PUBLIC sirta_reports sirta_tables sirta_sample GTest::gtest)
