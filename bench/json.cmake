me_bench(json_bench vi)
# The reference reader is a header-only library (Debian's rapidjson-dev); without it the bench still
# builds but refuses to print figures.
find_path(ME_REFERENCE_JSON_INCLUDE rapidjson/document.h)
if(ME_REFERENCE_JSON_INCLUDE)
  target_include_directories(json_bench SYSTEM PRIVATE ${ME_REFERENCE_JSON_INCLUDE})
  target_compile_definitions(json_bench PRIVATE ME_HAVE_REFERENCE_JSON=1)
endif()
