# Builds a fuzz target (TARGET, json_fuzz when not set) with clang and libFuzzer under
# AddressSanitizer in a build folder of its own and
# runs it for SECONDS over the seeds in CORPUS (new inputs go to a scratch folder, never the sources).
if(NOT DEFINED TARGET)
  set(TARGET json_fuzz)
endif()
foreach(var SOURCE BUILD CC CXX SECONDS CORPUS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_libfuzzer.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DME_SANITIZE=address -DME_LIBFUZZER=ON
  OUTPUT_FILE ${BUILD}.configure.log ERROR_FILE ${BUILD}.configure.log
  RESULT_VARIABLE rc)
if(rc)
  file(READ ${BUILD}.configure.log log)
  message(FATAL_ERROR "configuring the libFuzzer build failed:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET} -j 4 RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building ${TARGET} with libFuzzer failed")
endif()

set(scratch ${BUILD}/${TARGET}_found)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
execute_process(
  COMMAND ${BUILD}/tests/fuzz/${TARGET} -max_total_time=${SECONDS} -max_len=65536 -rss_limit_mb=2048
          -print_final_stats=1 ${scratch} ${CORPUS}
  WORKING_DIRECTORY ${BUILD}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "${TARGET} found a failure (the crashing input is in ${BUILD})")
endif()
