# The simplifier is measured against GEOS's C API on the same line (benchmark only).
pkg_check_modules(GEOS QUIET IMPORTED_TARGET geos)
if(GEOS_FOUND)
  me_bench(geo_bench vi PkgConfig::GEOS)
else()
  message(STATUS "GEOS not found: geo_bench is not built")
endif()
