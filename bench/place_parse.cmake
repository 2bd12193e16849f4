me_bench(place_parse_bench net)
target_compile_definitions(place_parse_bench PRIVATE ME_CODEPAGE_DIR="${ME_CODEPAGE_DIR}")
