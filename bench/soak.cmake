# A long session of seeded random play in one process, no window (bench/soak.py runs the
# real game).
add_executable(soak_frames ${CMAKE_CURRENT_LIST_DIR}/soak_frames.cpp)
target_link_libraries(soak_frames PRIVATE pelinvort_game)
