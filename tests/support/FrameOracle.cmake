# The frame oracle (FrameOracle.h): the loop's 723 frames as colour indices,
# 174 MB, made once a build by frame_oracle, and shared by every process of
# the end-to-end tests and the benchmarks that find frames on a screen.
# Link tarnwave_frame_oracle to use it.
include_guard(GLOBAL)
add_executable(frame_oracle ${CMAKE_CURRENT_LIST_DIR}/FrameOracleMain.cpp)
target_include_directories(frame_oracle PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(frame_oracle PRIVATE tarnwave_engine tarnwave_options)
set(frame_oracle_file ${PROJECT_BINARY_DIR}/tests/frames-601x400.indices)
add_custom_command(OUTPUT ${frame_oracle_file} COMMAND frame_oracle ${frame_oracle_file} DEPENDS frame_oracle
                   COMMENT "The frame oracle: 723 frames as colour indices")
add_custom_target(frame_oracle_file DEPENDS ${frame_oracle_file})
add_library(tarnwave_frame_oracle INTERFACE)
target_include_directories(tarnwave_frame_oracle INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(tarnwave_frame_oracle INTERFACE TARNWAVE_FRAME_ORACLE="${frame_oracle_file}")
add_dependencies(tarnwave_frame_oracle frame_oracle_file)
