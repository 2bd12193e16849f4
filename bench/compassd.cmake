me_bench(compassd_bench compassd_sim)
