# slowfs (bench/slowfs/), the slow file system that the benchmark and the slow-share test mount,
# built wherever libfuse3 is found; zt_slowfs_mount mounts it, or says why it cannot.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(FUSE3 QUIET IMPORTED_TARGET fuse3>=3.12)
endif()
set(ZT_SLOWFS_DIR ${CMAKE_SOURCE_DIR}/bench/slowfs)
if(FUSE3_FOUND)
  find_package(Threads REQUIRED)
  add_executable(slowfs ${ZT_SLOWFS_DIR}/slowfs.cpp ${ZT_SLOWFS_DIR}/operations.cpp
    ${ZT_SLOWFS_DIR}/nodes.cpp ${ZT_SLOWFS_DIR}/attr_cache.cpp ${ZT_SLOWFS_DIR}/counters.cpp)
  target_link_libraries(slowfs PRIVATE PkgConfig::FUSE3 Threads::Threads zt_warnings)
  # libfuse 3.12 and later: the loop configuration object.
  target_compile_definitions(slowfs PRIVATE FUSE_USE_VERSION=312)
  # A tool the tests stand on, not code under test: built plainly, whatever sanitizer the
  # project's code gets.
  target_compile_options(slowfs PRIVATE -O2 -fno-sanitize=all)
  target_link_options(slowfs PRIVATE -fno-sanitize=all)
  set(ZT_SLOWFS_PATH $<TARGET_FILE:slowfs>)
else()
  message(STATUS "slowfs not built (no libfuse3): the slow-storage benchmark and test will say "
                 "so and pass over it")
  set(ZT_SLOWFS_PATH "")
endif()

add_library(zt_slowfs_mount STATIC ${ZT_SLOWFS_DIR}/slowfs_mount.cpp
  ${ZT_SLOWFS_DIR}/fuse_server.cpp)
target_include_directories(zt_slowfs_mount PUBLIC ${ZT_SLOWFS_DIR})
target_link_libraries(zt_slowfs_mount PRIVATE zt_warnings)
target_compile_definitions(zt_slowfs_mount PRIVATE ZT_SLOWFS_PATH="${ZT_SLOWFS_PATH}")
if(TARGET slowfs)
  add_dependencies(zt_slowfs_mount slowfs)
endif()
