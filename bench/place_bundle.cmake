me_bench(place_bundle_bench jnibridge testsupport_jni JNI::JVM)
target_compile_definitions(place_bundle_bench PRIVATE ME_HOST_CLASSES="${ME_HOST_CLASSES}")
target_include_directories(place_bundle_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/jni)
add_dependencies(place_bundle_bench host_classes)
