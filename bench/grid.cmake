me_bench(grid_bench render testsupport_mapdata glbench ${CMAKE_DL_LIBS})
target_compile_definitions(grid_bench PRIVATE ME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
