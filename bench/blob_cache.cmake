me_bench(blob_cache_bench mapdata)
