# Run as a script after a test program is built (suites.cmake): lists the program's tests and writes a
# CTest file with one test per suite, named "<program>:<suite>", or with PER_TEST one per test, named
# "<suite>.<test>".
#
# The suites of a source that starts a virtual display are labelled "window" in place of LABELS, and
# their environment says so (PLAYER_WINDOW_STEP=1, without which the display refuses to start: see
# tests/support/xdisplay.h). Such a source is one that includes support/xdisplay.h, or a header of
# tests/ that includes it (at any depth), or that names Xvfb. The rule follows the sources as built, so
# a new test that starts a display is labelled by the headers it needs for it. A suite of such a source
# whose name begins with "Headless" keeps LABELS: its tests share the fixture of the source's window
# tests but start no display (one that did would fail, outside the window steps), and run with the
# other headless tests.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                WORKING_DIRECTORY ${WORKDIR} TIMEOUT 60
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# The headers of tests/ that bring in the virtual display, by their include names.
set(display_headers support/xdisplay.h)
file(GLOB_RECURSE headers RELATIVE ${TESTS_ROOT} ${TESTS_ROOT}/*.h)
set(grew TRUE)
while(grew)
  set(grew FALSE)
  foreach(header ${headers})
    if(header IN_LIST display_headers)
      continue()
    endif()
    file(STRINGS ${TESTS_ROOT}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      if(included IN_LIST display_headers)
        list(APPEND display_headers ${header})
        set(grew TRUE)
        break()
      endif()
    endforeach()
  endforeach()
endwhile()
# The suites that the program's display sources define.
set(window_suites "")
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp)
foreach(source ${sources})
  file(READ ${source} text)
  set(display FALSE)
  if(text MATCHES "Xvfb")
    set(display TRUE)
  endif()
  foreach(header ${display_headers})
    string(FIND "${text}" "#include \"${header}\"" at)
    if(NOT at EQUAL -1)
      set(display TRUE)
    endif()
  endforeach()
  if(display)
    string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\n]*[A-Za-z_][A-Za-z0-9_]*[ \t\n]*,"
           heads "${text}")
    foreach(head ${heads})
      string(REGEX REPLACE "^[A-Z_]+\\([ \t\n]*([A-Za-z0-9_]+).*$" "\\1" suite "${head}")
      if(NOT suite MATCHES "^Headless")
        list(APPEND window_suites ${suite})
      endif()
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES window_suites)

# add_one(NAME FILTER SUITE): a test that runs the program with the filter.
set(script "")
set(count 0)
macro(add_one name filter suite)
  # A parameterised suite is listed as "Prefix/Suite".
  string(REGEX REPLACE "^.*/" "" base "${suite}")
  set(labels "${LABELS}")
  set(environment "")
  if(base IN_LIST window_suites)
    set(labels window)
    set(environment PLAYER_WINDOW_STEP=1)
  endif()
  set(cost "")
  if(COST)
    set(cost " COST ${COST}")
  endif()
  string(APPEND script
    "add_test([=[${name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=]"
    " TIMEOUT ${TIMEOUT}${cost} LABELS [=[${labels}]=] ENVIRONMENT [=[${environment}]=])\n")
  math(EXPR count "${count} + 1")
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(listed "")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin: "Suite." or "Prefix/Suite." with a comment on its parameter;
  # its tests follow, indented, each perhaps with a comment on its parameter.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    if(NOT PER_TEST)
      add_one("${NAME}:${suite}" "${suite}.*" "${suite}")
    endif()
  elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( .*)?$")
    list(APPEND listed "${suite}.${CMAKE_MATCH_1}")
    if(PER_TEST)
      add_one("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}" "${suite}")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test:\n${listing}")
endif()

# BY_HAND "Suite.Test": that test once more as a person runs it by hand, "<program>:by_hand:Suite.Test":
# the program alone, through env(1) without the sanitizers' option variables of whoever runs CTest,
# PLAYER_WINDOW_STEP=1 on its command line for a window test. Whatever a run needs, the program
# carries.
if(BY_HAND)
  if(NOT BY_HAND IN_LIST listed)
    message(FATAL_ERROR "${PROGRAM} has no test ${BY_HAND} to run by hand")
  endif()
  string(REGEX REPLACE "\\.[^.]*$" "" suite "${BY_HAND}")
  string(REGEX REPLACE "^.*/" "" base "${suite}")
  set(labels "${LABELS}")
  set(step "")
  if(base IN_LIST window_suites)
    set(labels window)
    set(step " PLAYER_WINDOW_STEP=1")
  endif()
  string(APPEND script
    "add_test([=[${NAME}:by_hand:${BY_HAND}]=] env -u ASAN_OPTIONS -u LSAN_OPTIONS -u UBSAN_OPTIONS -u TSAN_OPTIONS"
    "${step} [=[${PROGRAM}]=] [=[--gtest_filter=${BY_HAND}]=])\n"
    "set_tests_properties([=[${NAME}:by_hand:${BY_HAND}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=]"
    " TIMEOUT ${TIMEOUT} LABELS [=[${labels}]=])\n")
endif()
file(WRITE ${OUT} "${script}")
