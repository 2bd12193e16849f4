me_bench(place_parse_bench net)
