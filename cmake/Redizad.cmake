# Adds every direct child folder of DIR that holds a CMakeLists.txt (DIR itself first, if it has one).
function(rz_add_child_dirs dir)
  set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${base})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${base}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# rz_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS l ...]): one GoogleTest executable, one CTest
# entry. Tests run from the build tree; RZ_SOURCE_DIR and RZ_BINARY_DIR point at the tree roots.
function(rz_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    RZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" RZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
  rz_sanitizer_environment(${T_NAME})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Sanitizer builds: leak reports of system libraries that are not ours are suppressed.
function(rz_sanitizer_environment test)
  if(REDIZAD_SANITIZE)
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
  endif()
endfunction()
