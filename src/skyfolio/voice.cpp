// Voice transcription through the cloud's speech-to-text endpoint, and
// opening the desktop's microphone settings.
#include "json/reader.h"
#include "skyfolio/account_service.h"
#include "skyfolio/cloud_commands.h"
#include "skyfolio/session_store.h"

namespace larkpen::skyfolio {

namespace {

constexpr size_t kMaxRecordingBytes = 20 * 1024 * 1024;
constexpr std::chrono::seconds kUploadTimeout{90};

// The pieces of a media type as HTTP defines it (RFC 9110):
//   type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] )
bool is_ows(char c) { return c == ' ' || c == '\t'; }

size_t skip_ows(std::string_view s, size_t i) {
  while (i < s.size() && is_ows(s[i])) ++i;
  return i;
}

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The length of the token at s[i], 0 when none starts there.
size_t token_length(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && is_token_char(s[j])) ++j;
  return j - i;
}

// qdtext and the character of a quoted-pair: no control but the tab; bytes
// from 0x80 up are obs-text.
bool is_quoted_text(unsigned char c, bool escaped) {
  if (c == '\t' || c == ' ' || c >= 0x80) return true;
  if (c < 0x21 || c == 0x7F) return false;
  return escaped || (c != '"' && c != '\\');
}

// The length of the quoted string at s[i], quotes included; 0 when none
// starts there. A CR or LF can never be part of one.
size_t quoted_length(std::string_view s, size_t i) {
  if (i >= s.size() || s[i] != '"') return 0;
  for (size_t j = i + 1; j < s.size(); ++j) {
    auto c = static_cast<unsigned char>(s[j]);
    if (c == '"') return j + 1 - i;
    bool escaped = c == '\\';
    if (escaped && ++j == s.size()) return 0;
    if (!is_quoted_text(static_cast<unsigned char>(s[j]), escaped)) return 0;
  }
  return 0;
}

}  // namespace

std::string voice_file_extension(std::string_view mime_type) {
  if (mime_type.find("ogg") != std::string_view::npos) return "ogg";
  if (mime_type.find("mp4") != std::string_view::npos) return "m4a";
  return "webm";
}

std::optional<std::string> normalise_media_type(std::string_view mime_type) {
  // As a header field holds it: white space at either end is not part of it.
  size_t first = skip_ows(mime_type, 0);
  size_t last = mime_type.size();
  while (last > first && is_ows(mime_type[last - 1])) --last;
  std::string_view text = mime_type.substr(first, last - first);

  size_t type = token_length(text, 0);
  if (type == 0 || type == text.size() || text[type] != '/') return std::nullopt;
  size_t subtype = token_length(text, type + 1);
  if (subtype == 0) return std::nullopt;
  std::string out = ascii_lowercase(text.substr(0, type + 1 + subtype));
  size_t at = type + 1 + subtype;
  while (true) {
    at = skip_ows(text, at);
    if (at == text.size()) return out;
    if (text[at] != ';') return std::nullopt;
    at = skip_ows(text, at + 1);
    if (at == text.size() || text[at] == ';') continue;  // an empty parameter
    size_t name = token_length(text, at);
    if (name == 0 || at + name == text.size() || text[at + name] != '=') return std::nullopt;
    std::string lowered_name = ascii_lowercase(text.substr(at, name));
    size_t value_at = at + name + 1;
    size_t value = value_at < text.size() && text[value_at] == '"' ? quoted_length(text, value_at)
                                                                     : token_length(text, value_at);
    if (value == 0) return std::nullopt;
    // Values go on as written, a quoted one with its quotes; only a charset
    // has no letter case.
    std::string_view written = text.substr(value_at, value);
    out += ";" + lowered_name + "=" + (lowered_name == "charset" ? ascii_lowercase(written) : std::string(written));
    at = value_at + value;
  }
}

Result<std::string> transcribe_voice(App& app, std::vector<uint8_t> audio, std::string mime_type,
                                     std::string language) {
  if (audio.empty()) return make_error("没有录到声音");
  if (audio.size() > kMaxRecordingBytes) return make_error("录音超过 20 MB 限制");
  auto path = TRY(session_file_path(app));
  auto token = TRY(load_session_token(path));
  if (!token) return make_error("请先登录");
  std::string extension = voice_file_extension(mime_type);
  auto content_type = normalise_media_type(mime_type);
  if (!content_type) return make_error("录音格式无效");

  net::Multipart form;
  std::string_view bytes(reinterpret_cast<const char*>(audio.data()), audio.size());
  TRY_VOID(form.add_file("file", "larkpen-voice." + extension, *content_type, bytes));
  TRY_VOID(form.add_text("language", language));
  TRY_VOID(form.add_text("response_format", "json"));

  auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kUploadTimeout);
  auto client = net::HttpClient::create({timeout});
  if (!client.ok()) return with_prefix("无法连接语音转写服务: ", client.error());
  auto request = net::Request::post(cloud_url("/stt/transcribe")).bearer(*token).multipart_body(form).with_timeout(timeout);
  auto reply = client->send(request);
  if (!reply.ok()) return with_prefix("无法连接语音转写服务: ", reply.error());
  auto body = read_reply_text(*reply);
  if (!body.ok()) return with_prefix("无法读取转写结果: ", body.error());

  uint16_t status = reply->status();
  if (status >= 200 && status <= 299) {
    auto transcript = json::read<TranscriptionResponse>(*body);
    if (!transcript.ok()) return with_prefix("转写响应格式无效: ", transcript.error());
    std::string text(trim_white_space(transcript->text));
    if (text.empty()) return make_error("没有识别到文字");
    return text;
  }
  if (status == 401) {
    TRY_VOID(clear_session_if_token(path, *token));
    return make_error("Larkpen 登录已失效，请重新登录");
  }
  if (status == 413) return make_error("录音文件过大");
  if (status == 429) return make_error("语音请求过于频繁，请稍后再试");
  std::string message = service_error_message(*body);
  if (message.empty()) message = "语音服务返回 " + net::status_text(status);
  return make_error(std::move(message));
}

Result<void> open_microphone_settings(App& app) {
  platform::SystemSettings* settings = app.system_settings();
  if (settings == nullptr) return make_error("无法打开麦克风隐私设置: no settings program is available");
  auto opened = settings->open_microphone_settings();
  if (!opened.ok()) return with_prefix("无法打开麦克风隐私设置: ", opened.error());
  return {};
}

}  // namespace larkpen::skyfolio
