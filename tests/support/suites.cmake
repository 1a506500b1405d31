# Registers a test program's tests with CTest a suite at a time: each suite runs in one process of its
# own (--gtest_filter=Suite.*). Starting a sanitizer build of a test program costs more than most of
# its tests (its shared libraries and the sanitizer's start and leak check), so one process per test
# would spend most of a run starting processes (a program whose tests each take long registers them
# one by one). The tests are listed after each build, from the program itself, as GoogleTest's own
# discovery does for single tests; the listing labels the tests that start a virtual display.
set(PLAYER_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/list_suites.cmake)

# player_add_suites(TARGET SOURCE_DIR folder [PER_TEST] TIMEOUT seconds [COST cost] LABELS label...
#                   [BY_HAND Suite.Test])
# PER_TEST: a test of CTest's for each test, named "Suite.Test", for a program whose tests each take
# long. The suites of the sources in SOURCE_DIR that start a virtual display are labelled "window" in
# place of LABELS (list_suites.cmake). BY_HAND: that test once more, run as a person runs it by hand.
function(player_add_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 S "PER_TEST" "TIMEOUT;COST;SOURCE_DIR;BY_HAND" "LABELS")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  string(REPLACE ";" "\\;" labels "${S_LABELS}")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D NAME=${target} -D OUT=${ctest_file}
            -D WORKDIR=${CMAKE_BINARY_DIR} -D TIMEOUT=${S_TIMEOUT} -D LABELS=${labels}
            -D PER_TEST=${S_PER_TEST} -D COST=${S_COST} -D BY_HAND=${S_BY_HAND}
            -D SOURCE_DIR=${S_SOURCE_DIR} -D TESTS_ROOT=${CMAKE_SOURCE_DIR}/tests
            -P ${PLAYER_LIST_SUITES_SCRIPT}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
