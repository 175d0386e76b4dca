# libsecret: the credential store that holds the AI API keys. Its headers
# alone: the store loads the library when it is first used
# (src/platform/linux/secret_library.h).
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
target_include_directories(larkpen_platform PRIVATE ${LIBSECRET_INCLUDE_DIRS})
target_compile_options(larkpen_platform PRIVATE ${LIBSECRET_CFLAGS_OTHER})
