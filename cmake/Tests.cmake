# Test registration. Black-box tests are Python unittest files that start the real programs from build/bin.
# Debian's own python3 is used: it carries the smtplib, poplib and aiosmtpd the tests talk with.
find_program(QV_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# qv_add_python_tests(<label> <file>...): one ctest entry per file.
function(qv_add_python_tests label)
  foreach(file IN LISTS ARGN)
    get_filename_component(stem ${file} NAME_WE)
    set(name "${label}.${stem}")
    add_test(NAME ${name}
             COMMAND ${QV_PYTHON3} -m unittest -v ${CMAKE_CURRENT_SOURCE_DIR}/${file}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES
      LABELS "blackbox;${label}"
      TIMEOUT 600
      ENVIRONMENT "QV_BIN=${CMAKE_BINARY_DIR}/bin;QV_BUILD=${CMAKE_BINARY_DIR};PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/lib;QV_SANITIZE=${QV_SANITIZE}")
  endforeach()
endfunction()

# qv_add_gtest(<target> <source>...): one GoogleTest program, its cases registered with ctest.
function(qv_add_gtest target)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  qv_warnings(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/tests)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${target} ENVIRONMENT "QV_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()
