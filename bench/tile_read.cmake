me_bench(tile_read_bench mapdata)
target_compile_definitions(tile_read_bench PRIVATE ME_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
