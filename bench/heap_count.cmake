me_bench(heap_count_bench vi)
