me_bench(json_bench vi)
target_compile_definitions(json_bench PRIVATE ME_CODEPAGE_DIR="${ME_CODEPAGE_DIR}")
