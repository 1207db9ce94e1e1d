# Stands in for CMake's FindGTest when GoogleTest is built from its sources
# in this tree (A2_GTEST_SOURCE, used by cross builds): the targets the
# tests link exist already, built for the target machine.
if(NOT TARGET gtest OR NOT TARGET gtest_main)
  set(GTest_FOUND FALSE)
  if(GTest_FIND_REQUIRED)
    message(FATAL_ERROR "GoogleTest sources were not added: set A2_GTEST_SOURCE")
  endif()
  return()
endif()
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
set(GTest_FOUND TRUE)
set(GTEST_FOUND TRUE)
