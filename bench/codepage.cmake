me_bench(codepage_bench vi)
target_compile_definitions(codepage_bench PRIVATE ME_CODEPAGE_DIR="${ME_CODEPAGE_DIR}")
