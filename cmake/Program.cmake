# How a program folder builds, so that each folder's CMakeLists.txt states only what differs:
#   qv_program_library(<prog>)  every .cpp of the folder but main.cpp, as <prog>_lib on qv_common
#   qv_program_tests(<prog>)    tests/*_test.cpp (GoogleTest), tests/test_*.py (black-box),
#                               bench/ and fuzz/ targets
#   qv_program(<prog>)          both, and the executable from main.cpp in build/bin
function(qv_program_library prog)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${prog}_lib STATIC ${sources})
  target_include_directories(${prog}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${prog}_lib PUBLIC qv_common)
  qv_warnings(${prog}_lib)
endfunction()

function(qv_program_tests prog)
  if(QV_BUILD_TESTS)
    file(GLOB unit_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(unit_tests)
      qv_add_gtest(${prog}_tests ${unit_tests})
      target_link_libraries(${prog}_tests PRIVATE ${prog}_lib)
    endif()
    file(GLOB py_tests RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.py)
    qv_add_python_tests(${prog} ${py_tests})
  endif()
  qv_add_extras(${prog}_lib)
endfunction()

function(qv_program prog)
  qv_program_library(${prog})
  add_executable(${prog} main.cpp)
  target_link_libraries(${prog} PRIVATE ${prog}_lib)
  qv_warnings(${prog})
  install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  qv_program_tests(${prog})
endfunction()
