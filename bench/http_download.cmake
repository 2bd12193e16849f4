# Download of a large file from nginx on loopback: the engine's HTTP client against libcurl.
find_package(CURL QUIET)
if(CURL_FOUND)
  me_bench(http_download_bench net CURL::libcurl)
else()
  message(STATUS "libcurl not found: http_download_bench is not built")
endif()
