# ICU: Unicode case mapping, character properties and IDNA for the core.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
target_link_libraries(larkpen_core PUBLIC PkgConfig::ICU)
