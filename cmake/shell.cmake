# The desktop program: the embedded front end, the GTK + WebKitGTK shell
# library and the `larkpen` executable. The shell's own test program
# (tests/e2e) is built from the same library.
if(NOT LARKPEN_BUILD_SHELL)
  return()
endif()

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

# Build step: ui/dist -> Brotli streams in one blob plus the table that names them.
add_executable(embed-assets ${CMAKE_SOURCE_DIR}/tools/embed-assets/main.cpp)
target_link_libraries(embed-assets PRIVATE PkgConfig::BROTLI PkgConfig::GDK_PIXBUF)

set(LARKPEN_DIST_DIR ${CMAKE_SOURCE_DIR}/ui/dist)
if(NOT EXISTS ${LARKPEN_DIST_DIR}/index.html)
  message(FATAL_ERROR "ui/dist is missing: build the front end first (scripts/build does: npm --prefix ui run build)")
endif()
# Re-globbed on every build, so a new front-end build (new hashed names) re-runs the step.
file(GLOB_RECURSE LARKPEN_DIST_FILES CONFIGURE_DEPENDS ${LARKPEN_DIST_DIR}/*)
set(LARKPEN_WINDOW_ICON ${CMAKE_SOURCE_DIR}/icons/icon.ico)
set(LARKPEN_EMBED_DIR ${CMAKE_BINARY_DIR}/embedded)
add_custom_command(
  OUTPUT ${LARKPEN_EMBED_DIR}/embedded_assets.cpp ${LARKPEN_EMBED_DIR}/embedded_assets.bin
  COMMAND embed-assets ${LARKPEN_DIST_DIR} ${LARKPEN_WINDOW_ICON} ${LARKPEN_EMBED_DIR}
  DEPENDS embed-assets ${LARKPEN_DIST_FILES} ${LARKPEN_WINDOW_ICON}
  COMMENT "Embedding the front end"
  VERBATIM)
add_library(larkpen_assets STATIC ${LARKPEN_EMBED_DIR}/embedded_assets.cpp)
target_include_directories(larkpen_assets PUBLIC ${CMAKE_SOURCE_DIR}/tools/embed-assets)
target_link_libraries(larkpen_assets PUBLIC larkpen_core)
set_source_files_properties(${LARKPEN_EMBED_DIR}/embedded_assets.cpp PROPERTIES
  OBJECT_DEPENDS ${LARKPEN_EMBED_DIR}/embedded_assets.bin)

file(GLOB LARKPEN_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/linux/shell/*.cpp)
add_library(larkpen_shell STATIC ${LARKPEN_SHELL_SOURCES})
target_link_libraries(larkpen_shell PUBLIC larkpen_core larkpen_platform PkgConfig::GTK3 PkgConfig::WEBKIT)

add_executable(larkpen ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(larkpen PRIVATE larkpen_shell larkpen_assets)
set_target_properties(larkpen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(LARKPEN_BUILD_TESTS)
  enable_testing()
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_BINARY_DIR}/tests/e2e)
endif()
