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

# larkpen_embed(TARGET DIST_DIR [BUILT_BY OUTPUT]): a static library with
# DIST_DIR's files as the compiled-in asset table and icons/icon.ico's first
# image as the window icon. A folder that a build step writes names that
# step's output, after which the embedding runs again; a folder kept in the
# source tree is watched file by file.
function(larkpen_embed target dist_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BUILT_BY" "")
  if(arg_BUILT_BY)
    set(dist_files ${arg_BUILT_BY})
  else()
    file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS ${dist_dir}/*)
  endif()
  set(icon ${CMAKE_SOURCE_DIR}/icons/icon.ico)
  set(out ${CMAKE_BINARY_DIR}/embedded/${target})
  add_custom_command(
    OUTPUT ${out}/embedded_assets.cpp ${out}/embedded_assets.bin
    COMMAND embed-assets ${dist_dir} ${icon} ${out}
    DEPENDS embed-assets ${dist_files} ${icon}
    COMMENT "Embedding ${dist_dir}"
    VERBATIM)
  add_library(${target} STATIC ${out}/embedded_assets.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/tools/embed-assets)
  target_link_libraries(${target} PUBLIC larkpen_app)
  # The blob comes in through .incbin, which the compiler's dependency scan does not see.
  set_source_files_properties(${out}/embedded_assets.cpp PROPERTIES OBJECT_DEPENDS ${out}/embedded_assets.bin)
endfunction()

include(${CMAKE_SOURCE_DIR}/cmake/frontend.cmake)
larkpen_embed(larkpen_assets ${CMAKE_SOURCE_DIR}/ui/dist BUILT_BY ${LARKPEN_UI_BUILT})

larkpen_library(larkpen_shell ${CMAKE_SOURCE_DIR}/src/platform/linux/shell INCLUDE_AS platform/linux/shell
  PUBLIC larkpen_commands PRIVATE larkpen_platform PkgConfig::GTK3 PkgConfig::WEBKIT)

# The page scripts live as .js files, which the front end's tests load too;
# each becomes a string in the shell.
set(page_scripts ${CMAKE_SOURCE_DIR}/src/platform/linux/shell/page_scripts)
foreach(script IN ITEMS "bridge.js;kBridgeScript" "relay.js;kRelaySource" "link_click.js;kLinkClickScript"
                        "desktop.js;kDesktopScript" "key_mark.js;kKeyMarkScript")
  list(GET script 0 file)
  list(GET script 1 name)
  set(out ${CMAKE_BINARY_DIR}/generated/page_scripts/${file}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${page_scripts}/${file} -DNAME=${name} -DOUTPUT=${out}
            -P ${CMAKE_SOURCE_DIR}/tools/embed-assets/page_script.cmake
    DEPENDS ${page_scripts}/${file} ${CMAKE_SOURCE_DIR}/tools/embed-assets/page_script.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(larkpen_shell PRIVATE ${out})
endforeach()

add_executable(larkpen ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(larkpen PRIVATE larkpen_shell larkpen_assembly larkpen_platform larkpen_assets)
set_target_properties(larkpen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(LARKPEN_BUILD_TESTS)
  enable_testing()
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_BINARY_DIR}/tests/e2e)
endif()
