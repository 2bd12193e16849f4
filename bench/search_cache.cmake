me_bench(search_cache_bench services)
