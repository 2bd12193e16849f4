me_bench(containers_bench vi)
