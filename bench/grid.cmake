me_bench(grid_bench render testsupport_mapdata glbench ${CMAKE_DL_LIBS})
