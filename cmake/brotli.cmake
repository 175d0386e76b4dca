# Brotli: the embedded front-end files are stored compressed and decoded when
# the page asks for them.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
target_link_libraries(larkpen_core PUBLIC PkgConfig::BROTLI)
