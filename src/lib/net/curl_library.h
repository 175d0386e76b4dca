// libcurl, loaded when the first HTTP client is made rather than when the
// program starts: loading it and the thirty-odd libraries it needs costs
// every start of the app and of the console tens of milliseconds of
// processor time, and most runs of the console send no request at all.
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace larkpen::net {

struct CurlLibrary {
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// The library, loaded and initialised on the first call; the reason when it
// cannot be, on this and every later call.
const Result<const CurlLibrary*>& load_curl();

// The loaded library, once load_curl() succeeded.
const CurlLibrary& curl();

}  // namespace larkpen::net
