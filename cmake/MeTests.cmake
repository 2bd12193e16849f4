# Test conventions:
#  tests/<folder>/*_test.cpp      one GoogleTest executable each, labelled <folder>
#  tests/<folder>/*_mt_test.cpp   also labelled "threaded" (run again under ThreadSanitizer)
#  tests/<folder>/*_jvm_test.cpp  also labelled "jvm" (create a JVM; sanitizer options adjusted)
#  other tests/<folder>/*.cpp     compiled into a support library linked to every test of the folder
#  tests/common/                  header-only helpers on every test's include path (TestTempDir.h)
# me_folder_tests(<folder> <libs...>) is called from tests/<folder>/CMakeLists.txt.
# me_test_shards(<target> <N>), called before it, runs that executable as N ctest entries.

add_custom_target(threaded_tests)

# The time-out of one test: a generous bound on a shared machine, twice that under a sanitizer,
# which runs the heaviest tests (a JVM drawing the city, the software GL rasteriser under TSan's
# checks) three to four times slower and has seen them pass 300 s at a load of 50 on 15 cores.
if(ME_SANITIZE STREQUAL "")
  set(ME_TEST_TIMEOUT 300)
else()
  set(ME_TEST_TIMEOUT 600)
endif()

# Test code is built for debugging (-Og) whatever the engine's own optimisation: with the
# sanitizers' instrumentation, GoogleTest's expanded assertions took a minute to compile at -O2
# for the longest test files (a fifth of that at -Og, half in the plain tree), most of a phase's
# build; the engine's code under test keeps its optimisation. (-Og's flow analysis warns of
# maybe-uninitialised members inside the standard library's own headers.)
set(ME_TEST_COMPILE_OPTIONS -Og -Wno-maybe-uninitialized)

function(me_folder_tests folder)
  # The engine's own libraries come from the one shared copy for tests (tests/CMakeLists.txt).
  set(libs)
  foreach(lib ${ARGN})
    if(TARGET me_test_engine AND lib IN_LIST ME_ENGINE_LIBS)
      set(lib me_test_engine)
    endif()
    list(APPEND libs ${lib})
  endforeach()
  list(REMOVE_DUPLICATES libs)
  file(GLOB all_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(support_srcs ${all_srcs})
  if(test_srcs)
    list(REMOVE_ITEM support_srcs ${test_srcs})
  endif()
  string(REPLACE "/" "_" tag ${folder})
  if(support_srcs)
    add_library(testsupport_${tag} STATIC ${support_srcs})
    target_compile_options(testsupport_${tag} PRIVATE ${ME_TEST_COMPILE_OPTIONS})
    target_include_directories(testsupport_${tag} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/common)
    target_link_libraries(testsupport_${tag} PUBLIC ${libs} GTest::gtest)
    set(libs testsupport_${tag} ${libs})
  endif()
  foreach(src ${test_srcs})
    get_filename_component(name ${src} NAME_WE)
    set(target ${tag}_${name})
    add_executable(${target} ${src})
    target_compile_options(${target} PRIVATE ${ME_TEST_COMPILE_OPTIONS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    target_link_libraries(${target} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    set(labels ${folder})
    set(env "ME_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "ME_BINARY_DIR=${PROJECT_BINARY_DIR}")
    if(name MATCHES "_mt_test$")
      list(APPEND labels threaded)
      add_dependencies(threaded_tests ${target})
    endif()
    if(name MATCHES "_jvm_test$")
      list(APPEND labels jvm)
      # The JVM uses SIGSEGV for its own purposes and keeps memory alive until exit.
      list(APPEND env "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"
                      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
    endif()
    get_property(shards GLOBAL PROPERTY ME_TEST_SHARDS_${target})
    if(shards)
      math(EXPR last "${shards} - 1")
      foreach(i RANGE ${last})
        add_test(NAME ${target}_shard${i} COMMAND ${target})
        set_tests_properties(${target}_shard${i} PROPERTIES LABELS "${labels}" TIMEOUT ${ME_TEST_TIMEOUT}
                             ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
      endforeach()
    else()
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${ME_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()

# me_test_shards(<target> <N>): the test executable <target> (of a later me_folder_tests) runs as N
# ctest entries <target>_shard0 .. <target>_shard<N-1>, each with the test's labels, environment and
# time-out and a 1/N share of its cases (GoogleTest's own sharding: GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX), so that a long executable's cases run side by side instead of bounding the
# run's wall time. Worth it where the cases are of similar size and the per-process set-up is small
# beside them; each shard pays that set-up once.
function(me_test_shards target count)
  set_property(GLOBAL PROPERTY ME_TEST_SHARDS_${target} ${count})
endfunction()

# me_folder_library(<target> <subdirs...> LIBS <libs...>): a static library of every .cpp in the
# current folder and the named subfolders, with those folders on the include path.
function(me_folder_library target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub ${ARG_UNPARSED_ARGUMENTS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  set(srcs)
  foreach(d ${dirs})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${dirs})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${dirs})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# me_jvm_tests(<folder> [INCLUDE <dirs...>]): the folder's *_jvm_test.cpp start a JVM of their own;
# they link the JVM and get the stand-in Java classes' folder as ME_HOST_CLASSES.
function(me_jvm_tests folder)
  cmake_parse_arguments(ARG "" "" "INCLUDE" ${ARGN})
  string(REPLACE "/" "_" tag ${folder})
  file(GLOB jvm_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_jvm_test.cpp)
  foreach(src ${jvm_tests})
    get_filename_component(name ${src} NAME_WE)
    target_link_libraries(${tag}_${name} PRIVATE JNI::JVM)
    target_compile_definitions(${tag}_${name} PRIVATE ME_HOST_CLASSES="${ME_HOST_CLASSES}")
    if(ARG_INCLUDE)
      target_include_directories(${tag}_${name} PRIVATE ${ARG_INCLUDE})
    endif()
    add_dependencies(${tag}_${name} host_classes)
  endforeach()
endfunction()
