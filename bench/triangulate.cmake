me_bench(triangulate_bench graphics PkgConfig::GLU)
