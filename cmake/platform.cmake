# Platform services that need no window: the app-data folder, the opener and
# the other system facilities behind the interfaces in src/lib/platform, and
# linux_services(), which builds them for the window and the console.
larkpen_library(larkpen_platform ${CMAKE_SOURCE_DIR}/src/platform/linux INCLUDE_AS platform/linux
  PUBLIC larkpen_app)
