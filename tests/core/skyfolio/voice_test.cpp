/*
 * Runs voice transcription from the media type helpers up to the uploaded form and the text the
 * user gets for each reply. The plain tests call pure functions or read the command table, while
 * VoiceTest talks to the scripted loopback server of its fixture. A VoiceTest case that needs a
 * signed-in user writes the session file first, then scripts the reply, then calls and compares
 * the answer. Calls go either straight to transcribe_voice or through invoke, which adds the JSON
 * arguments and the router.
 */
#include <gtest/gtest.h>

#include "assembly/command_table.h"
#include "skyfolio/cloud_commands.h"
#include "skyfolio/session_store.h"
#include "support/cloud_fixture.h"

namespace larkpen::skyfolio {
namespace {

using testing::token_of;

// The rows fix both the order of the tests and the fallback. "video/mp4;codecs=ogg" gives ogg, so
// "ogg" is looked for in the whole string and wins over mp4. "audio/OGG" matches nothing because
// of its capitals and ends at webm, as does the unknown "audio/wav".
TEST(VoiceMediaTypeTest, ChoosesTheExtensionByCaseSensitiveTests) {
  struct Case {
    const char* mime;
    const char* extension;
  };
  for (auto c : {Case{"audio/webm", "webm"}, Case{"audio/webm;codecs=opus", "webm"}, Case{"audio/ogg", "ogg"},
                 Case{"audio/mp4", "m4a"}, Case{"audio/OGG", "webm"}, Case{"audio/wav", "webm"},
                 Case{"video/mp4;codecs=ogg", "ogg"}}) {
    EXPECT_EQ(voice_file_extension(c.mime), c.extension) << c.mime;
  }
}

// Type, subtype and parameter names are lower-cased, but a parameter value keeps its case unless
// the parameter is charset: "Codecs=Opus" becomes "codecs=Opus", while "charset=UTF-8" becomes
// "charset=utf-8".
TEST(VoiceMediaTypeTest, ReadsMediaTypesByTheHttpGrammar) {
  struct Case {
    const char* mime;
    const char* normalised;  // nullptr: refused
  };
  for (auto c : {Case{"audio/OGG", "audio/ogg"}, Case{"Audio/WebM; Codecs=Opus", "audio/webm;codecs=Opus"},
                 Case{"text/plain; charset=UTF-8", "text/plain;charset=utf-8"},
                 Case{"text/plain;charset=\"UTF-8\"", "text/plain;charset=\"utf-8\""},
                 // Quoted values stay quoted, escapes and all.
                 Case{"audio/webm;codecs=\"opus\"", "audio/webm;codecs=\"opus\""},
                 Case{"audio/webm;codecs=\"opus, vp8\"", "audio/webm;codecs=\"opus, vp8\""},
                 Case{"audio/webm;codecs=\"a\\\"b\"", "audio/webm;codecs=\"a\\\"b\""},
                 Case{"audio/webm;codecs=\"\"", "audio/webm;codecs=\"\""},
                 // White space around ";" and empty parameters.
                 Case{"audio/webm ;codecs=opus", "audio/webm;codecs=opus"},
                 Case{"audio/webm\t; codecs=opus ; rate=48000", "audio/webm;codecs=opus;rate=48000"},
                 Case{"audio/webm;", "audio/webm"}, Case{"audio/webm; ;;codecs=opus;", "audio/webm;codecs=opus"},
                 Case{" audio/webm ", "audio/webm"},
                 // Not media types, or what would break the part's header.
                 Case{"audio", nullptr}, Case{"", nullptr}, Case{"audio/", nullptr}, Case{"/webm", nullptr},
                 Case{"audio /webm", nullptr}, Case{"audio/ webm", nullptr}, Case{"audio/we bm", nullptr},
                 Case{"audio/webm;codecs", nullptr}, Case{"audio/webm;codecs=", nullptr},
                 Case{"audio/webm;codecs =opus", nullptr}, Case{"audio/webm;codecs= opus", nullptr},
                 Case{"audio/webm;codecs=a b", nullptr}, Case{"audio/webm;codecs=\"opus", nullptr},
                 Case{"audio/webm;codecs=\"opus\"x", nullptr}, Case{"audio/webm;codecs=\"a\\", nullptr},
                 Case{"audio/webm\r\nX-Evil: 1", nullptr}, Case{"audio/webm;codecs=\"a\r\nX-Evil: 1\"", nullptr},
                 Case{"audio/webm;codecs=\"a\\\nb\"", nullptr}}) {
    auto normalised = normalise_media_type(c.mime);
    if (c.normalised == nullptr) {
      EXPECT_FALSE(normalised.has_value()) << c.mime << " gave " << normalised.value_or("");
    } else {
      // A refusal turns into "<refused>", which no row expects, so it fails with a readable
      // message instead of throwing on an empty optional.
      EXPECT_EQ(normalised.value_or("<refused>"), c.normalised) << c.mime;
    }
  }
}

class VoiceTest : public testing::CloudTest {
 protected:
  // Skips the JSON step of invoke, so a 20 MiB recording need not be spelled out as an array of
  // numbers.
  Result<std::string> transcribe(std::vector<uint8_t> audio, std::string mime = "audio/webm",
                                 std::string language = "zh") {
    return transcribe_voice(app(), std::move(audio), std::move(mime), std::move(language));
  }
  // Folds success and failure into one string. A test that uses it compares texts only and does
  // not see which of the two it got.
  std::string text_of(const Result<std::string>& r) { return r.ok() ? r.value() : r.error().message; }
};

// No session is written here, so the texts reveal the order of the checks: empty recording, size,
// session, media type. One byte over the limit, 20,971,521 bytes, is named as too large although
// nobody is signed in.
TEST_F(VoiceTest, TheSizeChecksComeBeforeTheSession) {
  EXPECT_EQ(invoke("transcribe_voice", R"({"audio":[],"mimeType":"audio/webm","language":"zh"})").text, "没有录到声音");
  EXPECT_EQ(text_of(transcribe(std::vector<uint8_t>(20 * 1024 * 1024 + 1, 1))), "录音超过 20 MB 限制");
  EXPECT_EQ(text_of(transcribe({1})), "请先登录");
  // "audio" is no valid media type, yet the answer still asks for a sign-in: the session check
  // outranks the format check.
  EXPECT_EQ(text_of(transcribe({1}, "audio")), "请先登录");
  EXPECT_TRUE(received().empty());
}

// The one-byte recording passes the size checks and the session exists, so the media type is the
// only thing left to refuse. The empty request list shows that the refusal comes before any
// upload.
TEST_F(VoiceTest, AnInvalidMediaTypeIsRefusedOnceSignedIn) {
  write_session(token_of('a'));
  EXPECT_EQ(text_of(transcribe({1}, "audio")), "录音格式无效");
  EXPECT_EQ(text_of(transcribe({1}, "audio/webm\r\nX: y")), "录音格式无效");
  EXPECT_TRUE(received().empty());
}

// The audio bytes are ones that text handling would damage: a zero byte, 255 (never valid in
// UTF-8), a CR LF pair like the one that ends a part, and a double quote.
TEST_F(VoiceTest, UploadsTheFormAsTheServiceReceivesIt) {
  write_session(token_of('a'));
  script("POST", "/stt/transcribe", 200, R"({"text":"  你好 世界\n","extra":1})");
  auto answer = invoke("transcribe_voice", R"({"audio":[0,255,13,10,34],"mimeType":"audio/OGG ;codecs=\"opus, vp8\"","language":""})");
  ASSERT_TRUE(answer.ok) << answer.text;
  // The answer is JSON text, hence the quotes. White space around the transcript is trimmed and
  // the blank inside it stays.
  EXPECT_EQ(answer.text, "\"你好 世界\"");
  auto requests = received();
  // This has to be an ASSERT, because the next line indexes the list.
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.path, "/api/stt/transcribe");
  EXPECT_EQ(r.header("authorization").value_or(""), "Bearer " + token_of('a'));
  EXPECT_FALSE(r.header("x-larkpen-client").has_value());
  std::string content_type = r.header("content-type").value_or("");
  // rfind with position 0 matches only at the start, so this is a prefix test. The next line then
  // fixes the boundary at 67 characters.
  ASSERT_EQ(content_type.rfind("multipart/form-data; boundary=", 0), 0u) << content_type;
  EXPECT_EQ(content_type.size(), std::string("multipart/form-data; boundary=").size() + 67);
  ASSERT_EQ(r.parts.size(), 3u);
  EXPECT_EQ(r.parts[0].name, "file");
  // The file name comes from the media type as the caller wrote it: "OGG" fails the case-sensitive
  // test and gives webm. The part's content type below is the normalised form, so the two differ
  // here.
  EXPECT_EQ(r.parts[0].file_name, "larkpen-voice.webm");
  EXPECT_EQ(r.parts[0].content_type, "audio/ogg;codecs=\"opus, vp8\"");
  // The length 5 is needed because the literal starts with a zero byte; without it the string
  // would be empty.
  EXPECT_EQ(r.parts[0].content, std::string("\x00\xff\r\n\"", 5));
  EXPECT_EQ(r.parts[1].name, "language");
  // An empty language is still sent as a part of its own, not left out.
  EXPECT_EQ(r.parts[1].content, "");
  EXPECT_EQ(r.parts[1].file_name, "");
  EXPECT_EQ(r.parts[2].name, "response_format");
  EXPECT_EQ(r.parts[2].content, "json");
}

// The limit is inclusive: 20,971,520 bytes go through, and one more is refused in
// TheSizeChecksComeBeforeTheSession.
TEST_F(VoiceTest, ARecordingOfExactlyTheLimitIsUploaded) {
  write_session(token_of('a'));
  script("POST", "/stt/transcribe", 200, R"({"text":"ok"})");
  EXPECT_EQ(text_of(transcribe(std::vector<uint8_t>(20 * 1024 * 1024, 7), "audio/mp4")), "ok");
  auto requests = received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].parts[0].content.size(), 20u * 1024 * 1024);
  EXPECT_EQ(requests[0].parts[0].file_name, "larkpen-voice.m4a");
}

TEST_F(VoiceTest, AnswersEachReply) {
  write_session(token_of('a'));
  struct Case {
    int status;
    std::string body;
    std::string answer;  // a trailing blank means "starts with"
  };
  // In the last row the four Chinese characters and the blank make 5, and 5 + 1995 = 2000. The cut
  // counts characters, since that prefix alone takes 13 bytes in UTF-8.
  for (const auto& c : std::vector<Case>{
           {200, R"({"text":" \n "})", "没有识别到文字"},
           {200, R"({"other":"x"})", "转写响应格式无效: missing field `text` "},
           {200, R"({"text":"a","text":"a"})", "转写响应格式无效: duplicate field `text` "},
           {413, R"({"error":"whatever"})", "录音文件过大"},
           {429, "", "语音请求过于频繁，请稍后再试"},
           {500, "", "语音服务返回 500 Internal Server Error"},
           {500, R"({"error":"引擎故障"})", "引擎故障"},
           {599, "", "语音服务返回 599 <unknown status code>"},
           // Over the 8 MiB cap: the first 2000 characters of the body.
           {500, "引擎故障 " + std::string(9 * 1024 * 1024, 'x'), "引擎故障 " + std::string(1995, 'x')},
       }) {
    script("POST", "/stt/transcribe", c.status, c.body);
    std::string got = text_of(transcribe({1}));
    // back() needs a non-empty string, so each row must have an answer. The prefix form leaves out
    // the position details that follow the parser's message.
    if (c.answer.back() == ' ') {
      EXPECT_EQ(got.rfind(c.answer, 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.answer) << c.status << " " << c.body;
    }
  }
  // None of the replies above, 413, 429 and the 5xx ones included, may sign the user out.
  EXPECT_TRUE(session_exists());
}

// The second half covers a new sign-in that overlaps the request. The 401 speaks about token a, so
// the session that now holds token b must survive, though the caller still gets the expired text.
TEST_F(VoiceTest, A401DeletesTheSessionOnlyWhileItHoldsTheTokenUsed) {
  write_session(token_of('a'));
  script("POST", "/stt/transcribe", 401, "");
  EXPECT_EQ(text_of(transcribe({1})), "Larkpen 登录已失效，请重新登录");
  EXPECT_FALSE(session_exists());

  // The first half deleted the session, so it has to be written again.
  write_session(token_of('a'));
  during("POST", "/stt/transcribe", 401, "", [&] { ASSERT_TRUE(store_session(session_path(), token_of('b')).ok()); });
  EXPECT_EQ(text_of(transcribe({1})), "Larkpen 登录已失效，请重新登录");
  EXPECT_EQ(load_session_token(session_path()).value().value_or(""), token_of('b'));
}

// Only the start of each text is compared, because the rest is the transport's own error. Stopping
// the server comes last: the first call needs it to send half a body, the second needs nobody
// listening.
TEST_F(VoiceTest, NoReplyAndABrokenBodyHaveTheirOwnTexts) {
  write_session(token_of('a'));
  standin::ScriptedReply cut;
  cut.body = R"({"text":)";
  cut.drop = standin::Drop::MidBody;
  script("POST", "/stt/transcribe", cut);
  EXPECT_EQ(text_of(transcribe({1})).rfind("无法读取转写结果: ", 0), 0u);
  m_server.stop();
  EXPECT_EQ(text_of(transcribe({1})).rfind("无法连接语音转写服务: ", 0), 0u);
}

// The unknown argument "any" does no harm, and a command without a result answers JSON null.
TEST_F(VoiceTest, OpensTheMicrophoneSettings) {
  auto answer = invoke("open_microphone_settings", R"({"any":1})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(m_app.settings().opened(), 1);
  m_app.settings().fail_with("No such file or directory (os error 2)");
  EXPECT_EQ(invoke("open_microphone_settings").text, "无法打开麦克风隐私设置: No such file or directory (os error 2)");
}

// The rows after cancel_ai_response must be exactly these eleven, so a row added at the end of the
// table has to be added here too.
TEST(CommandTableTest, KeepsTheCloudRowsInTheTablesOrder) {
  std::vector<std::string> names;
  for (const auto& row : command_table()) names.emplace_back(row.name);
  auto at = std::find(names.begin(), names.end(), "cancel_ai_response");
  ASSERT_NE(at, names.end());
  std::vector<std::string> after(at + 1, names.end());
  EXPECT_EQ(after, (std::vector<std::string>{
                       "transcribe_voice", "open_microphone_settings", "send_skyfolio_verification_code",
                       "register_skyfolio", "login_skyfolio", "logout_skyfolio", "restore_skyfolio_session",
                       "refresh_skyfolio_usage", "start_google_skyfolio_login", "poll_google_skyfolio_login",
                       "cancel_google_skyfolio_login"}));
  for (const auto& row : command_table()) {
    bool sync = row.name == "open_microphone_settings" || row.name == "cancel_google_skyfolio_login";
    if (std::find(after.begin(), after.end(), row.name) != after.end()) {
      // Comparing two booleans checks both directions: the two named rows must be Sync and the
      // other nine must not be.
      EXPECT_EQ(row.runs == Runs::Sync, sync) << row.name;
    }
  }
}

}  // namespace
}  // namespace larkpen::skyfolio
