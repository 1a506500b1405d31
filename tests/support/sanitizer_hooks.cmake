# player_sanitizer_hooks(NAME): an object library NAME that gives a program the suppressions of
# lsan.supp and tsan.supp beside this file, built in (sanitizer_hooks.cpp.in). Linked as objects, not
# from an archive: nothing in a program calls the hooks, the sanitizers' runtimes look them up.
# A change to either file configures the build again, which writes the source anew.
set(PLAYER_SANITIZER_HOOKS_DIR ${CMAKE_CURRENT_LIST_DIR})
function(player_sanitizer_hooks name)
  set(dir ${PLAYER_SANITIZER_HOOKS_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/lsan.supp ${dir}/tsan.supp)
  file(READ ${dir}/lsan.supp LSAN_SUPPRESSIONS)
  file(READ ${dir}/tsan.supp TSAN_SUPPRESSIONS)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  configure_file(${dir}/sanitizer_hooks.cpp.in ${source} @ONLY)
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()
