# libcurl: the HTTP client of the cloud account client and the AI service.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(larkpen_core PUBLIC PkgConfig::CURL)
