# libsecret: the credential store that holds the AI API keys.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(larkpen_platform PRIVATE PkgConfig::LIBSECRET)
