# The front end: ui/ type-checked and bundled into ui/dist by its own build
# (npm run build). It runs again only when a file that build reads has
# changed, so a start with nothing changed costs no bundling. scripts/setup
# installs its packages; a change of them changes package-lock.json.
find_program(LARKPEN_NPM npm REQUIRED)
set(ui ${CMAKE_SOURCE_DIR}/ui)
file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS ${ui}/src/* ${ui}/bench/* ${ui}/public/*)
list(APPEND ui_inputs ${ui}/index.html ${ui}/package.json ${ui}/package-lock.json ${ui}/tsconfig.json ${ui}/vite.config.ts)
# Written after a build that succeeded: a failed one leaves it older than its inputs.
set(LARKPEN_UI_BUILT ${CMAKE_BINARY_DIR}/ui-dist.stamp)
add_custom_command(
  OUTPUT ${LARKPEN_UI_BUILT}
  BYPRODUCTS ${ui}/dist/index.html
  COMMAND ${LARKPEN_NPM} --prefix ${ui} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${LARKPEN_UI_BUILT}
  DEPENDS ${ui_inputs}
  COMMENT "Building the front end (ui/dist)"
  USES_TERMINAL
  VERBATIM)
