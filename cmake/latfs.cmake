# latfs, the slow file system that the benchmark and the slow-share test mount, built where
# libfuse3 and the tool's source are at hand; zt_latfs_mount mounts it, or says why it cannot.
set(ZT_LATFS_SOURCE ${CMAKE_SOURCE_DIR}/../shared/tools/latfs.c)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(FUSE3 QUIET IMPORTED_TARGET fuse3)
endif()
if(FUSE3_FOUND AND EXISTS ${ZT_LATFS_SOURCE})
  enable_language(C)
  find_package(Threads REQUIRED)
  add_executable(latfs ${ZT_LATFS_SOURCE})
  target_link_libraries(latfs PRIVATE PkgConfig::FUSE3 Threads::Threads)
  # A tool beside the project: built plainly, whatever sanitizer the project's code gets.
  target_compile_options(latfs PRIVATE -O2 -fno-sanitize=all)
  target_link_options(latfs PRIVATE -fno-sanitize=all)
  set(ZT_LATFS_PATH $<TARGET_FILE:latfs>)
else()
  message(STATUS "latfs not built (no libfuse3, or no ${ZT_LATFS_SOURCE}): the slow-storage "
                 "benchmark and test will say so and pass over it")
  set(ZT_LATFS_PATH "")
endif()

add_library(zt_latfs_mount STATIC ${CMAKE_SOURCE_DIR}/bench/latfs_mount.cpp)
target_link_libraries(zt_latfs_mount PRIVATE zt_warnings)
target_compile_definitions(zt_latfs_mount PRIVATE ZT_LATFS_PATH="${ZT_LATFS_PATH}")
if(TARGET latfs)
  add_dependencies(zt_latfs_mount latfs)
endif()
