# The frame cap: plain C++ and POSIX, so the game and the benchmarks share it.
add_library(pelinvort_frame_cap STATIC ${CMAKE_CURRENT_LIST_DIR}/frame_cap.cpp)
target_include_directories(pelinvort_frame_cap PUBLIC ${PROJECT_SOURCE_DIR})
