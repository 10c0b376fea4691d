# talmire_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#                  [GL] [TIMEOUT <seconds>] [LABELS <labels...>] [ARGS <args...>])
#
# Builds a QtTest program and registers it with ctest. Every run gets its own
# temporary HOME and XDG folders (see run-test.sh). Tests marked GL run under
# Xvfb with Mesa's software OpenGL; all others use the offscreen platform.
# The runner is written into the build tree with the path of its reaper
# (cmake/testreaper.c, built with the tests), which ends whatever a test
# program leaves running.
set(TALMIRE_TEST_REAPER "${CMAKE_BINARY_DIR}/cmake/talmire_testreaper")
set(TALMIRE_TEST_RUNNER "${CMAKE_BINARY_DIR}/cmake/run-test.sh")
configure_file("${CMAKE_CURRENT_LIST_DIR}/run-test.sh" "${TALMIRE_TEST_RUNNER}" @ONLY)

# Programs built with a sanitizer run several times slower: every test's time
# limit grows by this factor, and tests that wait for other programs scale
# their waits by it (tests/support/testslowdown.h).
if(TALMIRE_SANITIZE)
    set(TALMIRE_TEST_SLOWDOWN 3)
else()
    set(TALMIRE_TEST_SLOWDOWN 1)
endif()

function(talmire_add_test)
    cmake_parse_arguments(T "GL" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
    if(NOT T_NAME)
        message(FATAL_ERROR "talmire_add_test: NAME is required")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    add_dependencies(${T_NAME} talmire_testreaper)
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    # Read through tests/support/testslowdown.h.
    target_compile_definitions(${T_NAME} PRIVATE TALMIRE_TEST_SLOWDOWN=${TALMIRE_TEST_SLOWDOWN})
    set(runner_args)
    set(labels ${T_LABELS})
    if(T_GL)
        list(APPEND runner_args --gl)
        list(APPEND labels gl)
    endif()
    add_test(NAME ${T_NAME}
        COMMAND sh "${TALMIRE_TEST_RUNNER}" ${runner_args} $<TARGET_FILE:${T_NAME}> ${T_ARGS})
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${TALMIRE_TEST_SLOWDOWN}")
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(labels)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}")
    endif()
endfunction()
