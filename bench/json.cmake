me_bench(json_bench vi)
