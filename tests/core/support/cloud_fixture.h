// A test with the stand-in cloud on a free loopback port and a TestApp whose
// cloud base address points at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "standin.h"
#include "support/call.h"
#include "support/test_app.h"

namespace larkpen::testing {

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef LARKPEN_DEV_OVERRIDES
    GTEST_SKIP() << "needs a development build (the cloud base address override)";
#endif
    ASSERT_GT(m_server.start(), 0);
    setenv("LARKPEN_CLOUD_API_BASE", m_server.api_base().c_str(), 1);
  }
  void TearDown() override { unsetenv("LARKPEN_CLOUD_API_BASE"); }

  App& app() { return m_app.app(); }
  std::filesystem::path session_path() { return app().app_data_dir().value() / "skyfolio-session.json"; }
  std::string session_text() {
    std::ifstream in(session_path(), std::ios::binary);
    if (!in) return "<none>";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write_session_text(const std::string& text) {
    std::filesystem::create_directories(session_path().parent_path());
    std::ofstream(session_path(), std::ios::binary) << text;
  }
  void write_session(const std::string& token) {
    write_session_text(R"({"version":1,"token":")" + token + "\"}");
  }
  bool session_exists() { return std::filesystem::exists(session_path()); }

  void script(const std::string& method, const std::string& path, int status, std::string body) {
    standin::ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    m_server.script(method, "/api" + path, std::move(reply));
  }
  void script(const std::string& method, const std::string& path, standin::ScriptedReply reply) {
    m_server.script(method, "/api" + path, std::move(reply));
  }
  // Answers the request with status and body after running action while the
  // request is under way (a sign-in or a cancel that overlaps it).
  void during(const std::string& method, const std::string& path, int status, std::string body,
              std::function<void()> action) {
    m_server.route(method, "/api" + path, [status, body, action](const standin::ReceivedRequest&) {
      action();
      return standin::LocalReply{status, body};
    });
  }
  // The requests received below /api, in order.
  std::vector<standin::ReceivedRequest> received() { return m_server.requests(); }

  Answer invoke(const std::string& name, const std::string& arguments = "{}") { return call(app(), name, arguments); }

  TestApp m_app;
  standin::Server m_server;
};

// Tokens of the session form.
inline std::string token_of(char c) { return std::string(64, c); }

}  // namespace larkpen::testing
