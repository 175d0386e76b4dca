// Voice transcription through the cloud's speech-to-text endpoint, and
// opening the desktop's microphone settings.
#include <algorithm>
#include <cctype>

#include "json/reader.h"
#include "skyfolio/account_service.h"
#include "skyfolio/cloud_commands.h"
#include "skyfolio/session_store.h"

namespace larkpen::skyfolio {

namespace {

constexpr size_t kMaxRecordingBytes = 20 * 1024 * 1024;
constexpr std::chrono::seconds kUploadTimeout{90};

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string voice_file_extension(std::string_view mime_type) {
  if (mime_type.find("ogg") != std::string_view::npos) return "ogg";
  if (mime_type.find("mp4") != std::string_view::npos) return "m4a";
  return "webm";
}

std::optional<std::string> normalise_media_type(std::string_view mime_type) {
  // type "/" subtype *( OWS ";" OWS name "=" value ), as HTTP defines media
  // types. Values are tokens; a quoted value is kept only when its content
  // is a token, so no quote, CR or LF can reach the part's header.
  size_t semicolon = mime_type.find(';');
  std::string_view essence = trim_ows(mime_type.substr(0, semicolon));
  size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view type = essence.substr(0, slash);
  std::string_view subtype = essence.substr(slash + 1);
  if (!is_token(type) || !is_token(subtype) || trim_ows(mime_type.substr(0, semicolon)) != mime_type.substr(0, semicolon)) {
    return std::nullopt;
  }
  std::string out = ascii_lower(type) + "/" + ascii_lower(subtype);
  std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : mime_type.substr(semicolon + 1);
  while (semicolon != std::string_view::npos) {
    semicolon = rest.find(';');
    std::string_view parameter = trim_ows(rest.substr(0, semicolon));
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = parameter.substr(0, equals);
    std::string_view value = parameter.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!is_token(name) || !is_token(value)) return std::nullopt;
    std::string lowered_name = ascii_lower(name);
    out += ";" + lowered_name + "=" + (lowered_name == "charset" ? ascii_lower(value) : std::string(value));
  }
  return out;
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
  auto body = read_body_text(*reply);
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
