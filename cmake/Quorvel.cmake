# quorvel_library(NAME [LINKS lib...] [PRIVATE_LINKS lib...])
# One static library per folder: every .cpp of the calling folder. Include paths are rooted at src/,
# so code says #include "tables/TableStore.h". LINKS are what the folder's headers include, so users get
# them too; PRIVATE_LINKS what only its sources use.
function(quorvel_library name)
  cmake_parse_arguments(ARG "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  else()
    # Header-only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# quorvel_test(NAME [QT] [SHARDS n] [LINKS lib...] [LINUX_ONLY file...])
# One GoogleTest executable from every .cpp of the calling test folder, registered with CTest.
# LINUX_ONLY names the folder's files that exercise what only Linux has (fork, signals, flock, file
# modes) and are left out of the Windows build; a suite left with no file is not built there.
# QT tests run on the offscreen platform so they need no display. SHARDS registers it as n tests that
# each run a share of its cases (GoogleTest's sharding), so a long suite runs in parallel and each share
# stays well inside the timeout, also in the sanitizer build.
function(quorvel_test name)
  cmake_parse_arguments(ARG "QT" "SHARDS" "LINKS;LINUX_ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(TRANSFORM ARG_LINUX_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM sources ${ARG_LINUX_ONLY})
  endif()
  if(NOT sources)
    return()  # a test folder still being written
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  # A configuration folder of the tests' own, never created: the user's own rules file stays out of them.
  set(env "QUORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "QUORVEL_BINARY_DIR=${PROJECT_BINARY_DIR}"
          "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/no-user-config")
  if(ARG_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(QUORVEL_SANITIZE)
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-suppressions.txt")
  endif()
  if(NOT ARG_SHARDS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_${shard} COMMAND ${name})
    set_tests_properties(${name}_${shard} PROPERTIES
                         ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}" TIMEOUT 900)
  endforeach()
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt, in name order.
function(quorvel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
