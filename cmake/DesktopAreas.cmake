# One folder per area of the desktop application, as for the engine: every
# *.cpp that is not a test or a benchmark builds the static library
# desktop_<area>; every *_test.cpp joins the area's test program, whose tests
# each run under the desktop test launcher (a private session bus, fresh HOME
# and XDG folders); every *_bench.cpp becomes its own benchmark program.
#
#   desktop_area(<area> [DEPS targets...] [TEST_DEPS targets...])
function(desktop_area area)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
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

  set(lib desktop_${area})
  set(includes ${PROJECT_SOURCE_DIR}/apps/desktop/include ${PROJECT_SOURCE_DIR}/drive-core/include)
  if(lib_sources)
    add_library(${lib} STATIC ${lib_sources})
    target_include_directories(${lib} PUBLIC ${includes})
    target_link_libraries(${lib} PUBLIC ${A_DEPS} PRIVATE drive_warnings)
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${includes})
    target_link_libraries(${lib} INTERFACE ${A_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY DESKTOP_AREA_LIBS ${lib})

  if(test_sources AND BUILD_TESTING)
    set(tests desktop_${area}_tests)
    add_executable(${tests} ${test_sources})
    target_link_libraries(${tests} PRIVATE ${lib} ${A_TEST_DEPS} desktop_testing GTest::gtest_main drive_warnings)
    # Listing and running both go through the launcher.
    set_target_properties(${tests} PROPERTIES CROSSCOMPILING_EMULATOR ${DESKTOP_TEST_LAUNCHER})
    gtest_discover_tests(${tests} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS desktop-${area})
  endif()

  foreach(src IN LISTS bench_sources)
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE ${lib} ${A_TEST_DEPS} desktop_testing benchmark::benchmark drive_warnings)
    set_property(GLOBAL APPEND PROPERTY DRIVE_BENCHES ${stem})
  endforeach()
endfunction()
