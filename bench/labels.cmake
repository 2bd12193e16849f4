me_bench(labels_bench render testsupport_render glbench ${CMAKE_DL_LIBS})
