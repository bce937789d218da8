# Google Benchmark over the rules: no window, no SDL.
find_package(benchmark REQUIRED)
add_executable(rules_bench ${CMAKE_CURRENT_LIST_DIR}/rules_bench.cpp)
target_link_libraries(rules_bench PRIVATE pelinvort_game benchmark::benchmark)
