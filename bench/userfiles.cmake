me_bench(userfiles_bench userdata)
