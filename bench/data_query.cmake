me_bench(data_query_bench mapdata)
