// A URL parsed and written back by the WHATWG URL Standard's rules (absolute
// URLs, no base): special schemes, IPv4 numbers and IPv6 compression in hosts,
// IDNA for domains, default ports dropped, dot segments removed, and a query
// or fragment that is absent kept apart from one that is empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace larkpen::net {

class Url {
 public:
  // Parses an absolute URL. The error text is a short English reason; callers
  // answer with their own words.
  static Result<Url> parse(std::string_view input);

  // The serialization ("href"), fragment included.
  std::string href() const;

  // Components as the parser keeps them.
  const std::string& scheme() const { return m_scheme; }
  const std::string& username() const { return m_username; }
  const std::string& password() const { return m_password; }
  // The serialized host ("example.com", "127.0.0.1", "[::1]"); none for a URL
  // without one (such as "mailto:x"), empty for "file:///x".
  const std::optional<std::string>& host() const { return m_host; }
  // None when absent or equal to the scheme's default port.
  std::optional<uint16_t> port() const { return m_port; }
  const std::optional<std::string>& query() const { return m_query; }
  const std::optional<std::string>& fragment() const { return m_fragment; }
  bool has_opaque_path() const { return m_opaque_path.has_value(); }
  bool is_special() const;
  bool has_credentials() const { return !m_username.empty() || !m_password.empty(); }

  // The same views the URL API of browsers offers.
  std::string protocol() const { return m_scheme + ":"; }
  std::string hostname() const { return m_host.value_or(""); }
  std::string host_and_port() const;
  std::string port_text() const { return m_port ? std::to_string(*m_port) : ""; }
  std::string pathname() const;
  std::string search() const;  // "" for an absent or empty query, else "?" + query
  std::string hash() const;    // "" for an absent or empty fragment, else "#" + fragment

  // Replaces the path as the URL API's pathname setter does (the text is
  // parsed as a path: encoded, dot segments removed). Ignored for a URL with
  // an opaque path.
  void set_pathname(std::string_view path);

  bool operator==(const Url&) const = default;

 private:
  friend class UrlParser;
  std::string m_scheme;
  std::string m_username;
  std::string m_password;
  std::optional<std::string> m_host;
  std::optional<uint16_t> m_port;
  std::vector<std::string> m_path;
  std::optional<std::string> m_opaque_path;
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
};

// Whether the serialized host names this machine's loopback interface.
bool is_loopback_host(std::string_view serialized_host);

}  // namespace larkpen::net
