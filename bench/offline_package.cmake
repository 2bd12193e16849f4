me_bench(offline_package_bench mapdata testsupport_mapdata ZLIB::ZLIB)
