# nlohmann/json is header-only. The cross build must not see the whole host include directory (its
# C headers would shadow mingw's), so it gets a build-tree folder that holds only the nlohmann link.
if(CMAKE_CROSSCOMPILING)
  set(HARROW_JSON_ROOT ${CMAKE_BINARY_DIR}/third_party/json-include)
  file(MAKE_DIRECTORY ${HARROW_JSON_ROOT})
  if(NOT EXISTS ${HARROW_JSON_ROOT}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${HARROW_JSON_ROOT}/nlohmann SYMBOLIC)
  endif()
  add_library(harrow_json INTERFACE)
  target_include_directories(harrow_json SYSTEM INTERFACE ${HARROW_JSON_ROOT})
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(harrow_json INTERFACE)
  target_link_libraries(harrow_json INTERFACE nlohmann_json::nlohmann_json)
endif()

if(HARROW_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # Debian ships GoogleTest as source for exactly this: build it with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
    # googletest's own CMake already names its targets GTest::gmock_main and so on.
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(HARROW_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
