# Every bench/*_bench.cpp is one benchmark program (Google Benchmark or a
# timed tool run with its own main when it defines SIRTA_BENCH_OWN_MAIN).
find_package(benchmark REQUIRED)
file(GLOB SIRTA_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*_bench.cpp)
foreach(bench_source ${SIRTA_BENCH_SOURCES})
  get_filename_component(bench_name ${bench_source} NAME_WE)
  add_executable(${bench_name} ${bench_source})
  target_include_directories(${bench_name} PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${bench_name} PRIVATE sirta_test_support)
  target_link_libraries(${bench_name} PRIVATE sirta_main sirta_sample benchmark::benchmark)
  if(SIRTA_WITH_QT)
    target_link_libraries(${bench_name} PRIVATE sirta_ui_qt)
  endif()
  target_compile_definitions(${bench_name} PRIVATE SIRTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             SIRTA_BANK_EXE="$<TARGET_FILE:sirta-bank>")
endforeach()
