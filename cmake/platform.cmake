# Platform services that need no window: the app-data folder, the opener and
# the other system facilities behind the interfaces in src/platform.
file(GLOB LARKPEN_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/linux/*.cpp)
add_library(larkpen_platform STATIC ${LARKPEN_PLATFORM_SOURCES})
target_link_libraries(larkpen_platform PUBLIC larkpen_core)
