# The sample installation generator: a library (used by the tests too) and
# the command-line tool.
file(GLOB SIRTA_SAMPLE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/sample/*.cpp)
if(NOT SIRTA_SAMPLE_SOURCES)
  message(FATAL_ERROR "tools/sample holds no source file for sirta_sample")
endif()
add_library(sirta_sample STATIC ${SIRTA_SAMPLE_SOURCES})
target_include_directories(sirta_sample PUBLIC ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(sirta_sample PUBLIC sirta_tables sirta_settings sirta_common)
add_executable(make-installation ${PROJECT_SOURCE_DIR}/tools/make_installation.cpp)
target_link_libraries(make-installation PRIVATE sirta_sample)
