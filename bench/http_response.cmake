me_bench(http_response_bench net)
# The reference is the http_parser library; without it the bench builds but refuses to print figures.
find_library(ME_HTTP_PARSER_LIB http_parser)
find_path(ME_HTTP_PARSER_INCLUDE http_parser.h)
if(ME_HTTP_PARSER_LIB AND ME_HTTP_PARSER_INCLUDE)
  target_link_libraries(http_response_bench PRIVATE ${ME_HTTP_PARSER_LIB})
  target_include_directories(http_response_bench PRIVATE ${ME_HTTP_PARSER_INCLUDE})
  target_compile_definitions(http_response_bench PRIVATE ME_HAVE_HTTP_PARSER=1)
endif()
