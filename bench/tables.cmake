velmoran_add_bench(bench_tables LIBS velmoran_market Qt5::Test)
target_include_directories(bench_tables PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
