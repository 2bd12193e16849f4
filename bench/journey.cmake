if(TARGET mapengine AND TARGET zorqahost)
  me_bench(journey_bench vi JNI::JVM)
  target_compile_definitions(journey_bench PRIVATE ME_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ME_BUILD_DIR="${PROJECT_BINARY_DIR}"
                             ME_HOST_CLASSES="${ME_HOST_CLASSES}" ME_ENGINE_LIB="$<TARGET_FILE:mapengine>"
                             ME_HOST_LIB="$<TARGET_FILE:zorqahost>")
  add_dependencies(journey_bench host_classes mapengine zorqahost codepage_tables)
endif()
