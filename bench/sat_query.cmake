me_bench(sat_query_bench mapdata)
target_compile_definitions(sat_query_bench PRIVATE ME_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
