# One folder per area: every *.cpp that is not a test or a benchmark builds the
# area's static library drive_<area>; every *_test.cpp joins the area's test
# program; every *_bench.cpp becomes its own benchmark program.
#
#   drive_area(<area> [PREFIX name] [INCLUDES dirs...] [DEPS targets...] [TEST_DEPS targets...])
#
# PREFIX (default drive) names the library <prefix>_<area>, its test program
# and its test label; INCLUDES are further public include folders. A
# CMAKE_CROSSCOMPILING_EMULATOR set in the calling folder runs the tests
# through that launcher.
function(drive_area area)
  cmake_parse_arguments(A "" "PREFIX" "DEPS;TEST_DEPS;INCLUDES" ${ARGN})
  if(NOT A_PREFIX)
    set(A_PREFIX drive)
  endif()
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  set(bench_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  set(lib ${A_PREFIX}_${area})
  set(includes ${PROJECT_SOURCE_DIR}/drive-core/include ${A_INCLUDES})
  if(lib_sources)
    add_library(${lib} STATIC ${lib_sources})
    target_include_directories(${lib} PUBLIC ${includes})
    target_link_libraries(${lib} PUBLIC ${A_DEPS} PRIVATE drive_warnings)
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${includes})
    target_link_libraries(${lib} INTERFACE ${A_DEPS})
  endif()
  string(TOUPPER ${A_PREFIX} upper)
  set_property(GLOBAL APPEND PROPERTY ${upper}_AREA_LIBS ${lib})

  if(test_sources AND BUILD_TESTING)
    set(tests ${A_PREFIX}_${area}_tests)
    set(label ${area})
    if(NOT A_PREFIX STREQUAL "drive")
      set(label ${A_PREFIX}-${area})
    endif()
    add_executable(${tests} ${test_sources})
    target_link_libraries(${tests} PRIVATE ${lib} ${A_TEST_DEPS} drive_testing GTest::gtest_main drive_warnings)
    gtest_discover_tests(${tests} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
  endif()

  foreach(src IN LISTS bench_sources)
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE ${lib} ${A_TEST_DEPS} drive_testing benchmark::benchmark drive_warnings)
    set_property(GLOBAL APPEND PROPERTY DRIVE_BENCHES ${stem})
  endforeach()
endfunction()
