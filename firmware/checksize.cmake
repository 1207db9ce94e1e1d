# Fails the build when a firmware image is not exactly SIZE bytes long.
file(SIZE ${FILE} actual)
if(NOT actual EQUAL SIZE)
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE}: ${actual} bytes, expected ${SIZE}")
endif()
