me_bench(codepage_bench vi)
