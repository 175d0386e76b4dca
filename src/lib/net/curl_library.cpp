/*
 * Opens the shared library once, fills a table of function pointers by symbol name and initialises
 * libcurl. load_curl() keeps the outcome, success or failure, and curl() hands out the table, so
 * load_curl() must have succeeded before curl() is used.
 */
#include "net/curl_library.h"

#include "base/shared_library.h"

namespace larkpen::net {

namespace {

Result<const CurlLibrary*> load() {
  // The name libcurl's ABI has had since 2006.
  auto shared = TRY(SharedLibrary::open("libcurl.so.4"));
  // Static, because the returned pointer outlives this call.
  static CurlLibrary library;
  decltype(&::curl_global_init) global_init = nullptr;
  shared.find("curl_global_init", global_init);
  shared.find("curl_version_info", library.version_info);
  shared.find("curl_easy_init", library.easy_init);
  shared.find("curl_easy_setopt", library.easy_setopt);
  shared.find("curl_easy_strerror", library.easy_strerror);
  shared.find("curl_easy_cleanup", library.easy_cleanup);
  shared.find("curl_multi_init", library.multi_init);
  shared.find("curl_multi_add_handle", library.multi_add_handle);
  shared.find("curl_multi_remove_handle", library.multi_remove_handle);
  shared.find("curl_multi_perform", library.multi_perform);
  shared.find("curl_multi_info_read", library.multi_info_read);
  shared.find("curl_multi_poll", library.multi_poll);
  shared.find("curl_multi_wakeup", library.multi_wakeup);
  shared.find("curl_multi_cleanup", library.multi_cleanup);
  shared.find("curl_slist_append", library.slist_append);
  shared.find("curl_slist_free_all", library.slist_free_all);
  // The lookups are checked before global_init is called through its pointer.
  TRY_VOID(shared.check());
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return make_error("cannot initialise libcurl");
  return &library;
}

}  // namespace

const Result<const CurlLibrary*>& load_curl() {
  // The language runs this initialiser once, even when several threads arrive together.
  static const Result<const CurlLibrary*> loaded = load();
  return loaded;
}

const CurlLibrary& curl() { return **load_curl(); }

}  // namespace larkpen::net
