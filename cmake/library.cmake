# larkpen_library(NAME FOLDER INCLUDE_AS PREFIX [PUBLIC deps...] [PRIVATE deps...])
#
# One library per source folder: the folder's own .cpp files (a subfolder is
# a library of its own) and its headers, which other code includes as
# "PREFIX/header.h". The headers are reached through a folder of links in the
# build tree that holds this folder's headers only, and that folder is on the
# include path of this library and of what links it (PUBLIC dependencies pass
# it on, PRIVATE ones do not). So an include of a library one does not link,
# such as the core reaching into the window or a subsystem into the command
# table, fails to compile. Compiler messages name a header by its link
# (build/include/NAME/PREFIX/header.h), which points at the source file.
function(larkpen_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "INCLUDE_AS" "PUBLIC;PRIVATE")
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
  set(include_root ${CMAKE_BINARY_DIR}/include/${name})
  # Rebuilt on every configure, so a removed header leaves no link behind.
  file(REMOVE_RECURSE ${include_root})
  file(MAKE_DIRECTORY ${include_root}/${arg_INCLUDE_AS})
  foreach(header IN LISTS headers)
    get_filename_component(file_name ${header} NAME)
    file(CREATE_LINK ${header} ${include_root}/${arg_INCLUDE_AS}/${file_name} SYMBOLIC)
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    if(LARKPEN_FUZZ)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${arg_PUBLIC})
  endif()
endfunction()
