# The journey bench drives the demo through minutes of use on an engine library built from the very
# same objects as the shipped one plus JourneyHeap.cpp, which lets the driver read the engine's heap.
if(TARGET mapengine)
  get_target_property(engine_dir mapengine SOURCE_DIR)
  get_target_property(engine_sources mapengine SOURCES)
  set(journey_sources)
  foreach(s ${engine_sources})
    list(APPEND journey_sources ${engine_dir}/${s})
  endforeach()
  add_library(mapengine_journey SHARED ${journey_sources} ${CMAKE_CURRENT_SOURCE_DIR}/JourneyHeap.cpp)
  target_link_libraries(mapengine_journey PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,jnibridge>" app)
  target_link_options(mapengine_journey PRIVATE -Wl,--version-script=${engine_dir}/mapengine.map -Wl,--no-undefined)

  me_bench(journey_bench)
  target_compile_definitions(journey_bench PRIVATE ME_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             ME_BUILD_DIR="${PROJECT_BINARY_DIR}" ME_JOURNEY_LIB="$<TARGET_FILE:mapengine_journey>")
  add_dependencies(journey_bench mapengine_journey mapengine zorqahost host_classes codepage_tables)
endif()
