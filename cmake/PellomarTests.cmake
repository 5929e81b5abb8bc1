# One test executable per source file; its gtest cases become separate CTest
# tests, listed when CTest runs (not at build time). The test mains give every
# run a temporary home of its own (tests/kit/TempHome.h); only a single
# variable survives test discovery's property passing.
set(PELLOMAR_TEST_ENV "QT_QPA_PLATFORM=offscreen")

include(GoogleTest)

# A target that starts the gateway executable finds it through
# GATEWAY_EXECUTABLE, built before it.
function(pellomar_runs_gateway target)
  target_compile_definitions(${target} PRIVATE GATEWAY_EXECUTABLE="$<TARGET_FILE:corvalen-gateway>")
  add_dependencies(${target} corvalen-gateway)
endfunction()

# GCC 12 takes the state copies inside libstdc++'s std::regex for
# uninitialised (a false positive in the library's own code); only tests and
# benchmarks use std::regex, so only they are spared the warning.
function(pellomar_quiet_std_regex target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# pellomar_add_test(<source> LIBS <libs...> [QT] [GATEWAY])
# QT: the test links the common main that creates the application object.
# GATEWAY: the test may run the gateway executable.
function(pellomar_add_test src)
  cmake_parse_arguments(T "QT;GATEWAY" "" "LIBS" ${ARGN})
  get_filename_component(name "${src}" NAME_WE)
  add_executable(${name} "${src}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads pellomar_base)
  pellomar_quiet_std_regex(${name})
  if(T_QT)
    target_link_libraries(${name} PRIVATE pellomar_testmain pellomar_testkit)
    # The test main points the program at the built viewer module.
    add_dependencies(${name} pellomar_result_viewer)
  else()
    target_link_libraries(${name} PRIVATE pellomar_plainmain)
  endif()
  if(T_GATEWAY)
    pellomar_runs_gateway(${name})
  endif()
  if(PELLOMAR_SANITIZE)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/sanitize/ThirdPartyLeaks.cpp)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${PELLOMAR_TEST_ENV}" TIMEOUT 300)
endfunction()
