me_bench(demo_startup_bench)
target_compile_definitions(demo_startup_bench PRIVATE ME_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ME_BUILD_DIR="${PROJECT_BINARY_DIR}")
