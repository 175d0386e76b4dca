// The stand-in's AI endpoints: a Responses-style model endpoint for the
// "custom" provider (POST /v1/responses, any non-empty bearer key) and the
// hosted route (POST /api/ai/responses, a signed-in session, counted against
// the daily quota). Both answer with a short reply built from the request's
// last input text, as server-sent events when "stream" is true and as one
// JSON response otherwise. Tests script other replies through the control
// endpoint.
#include "json/reader.h"
#include "json/writer.h"
#include "standin.h"

namespace larkpen::standin {

namespace {

constexpr uint64_t kHostedDailyQuota = 200;

// The text of the last input item: a plain string input, or the last item's
// string content or its last text part.
std::string last_input_text(const json::Value& payload) {
  const json::Value* input = payload.find("input");
  if (input == nullptr) return "";
  if (input->is_string()) return input->as_string();
  if (!input->is_array() || input->array_size() == 0) return "";
  const json::Value& item = input->as_array().back();
  const json::Value* content = item.find("content");
  if (content == nullptr) return "";
  if (content->is_string()) return content->as_string();
  if (!content->is_array()) return "";
  std::string text;
  for (const auto& part : content->as_array()) {
    if (const json::Value* t = part.find("text"); t != nullptr && t->is_string()) text = t->as_string();
  }
  return text;
}

// Cuts text into pieces of at most three characters, never inside one.
std::vector<std::string> pieces_of(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  int chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    piece += text[i];
    bool ends_char = i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80;
    if (ends_char && ++chars == 3) {
      pieces.push_back(std::move(piece));
      piece.clear();
      chars = 0;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

json::Value response_object(const std::string& id, const std::string& model, const std::string& text) {
  json::Object content{{"type", "output_text"}, {"text", text}, {"annotations", json::Array{}}};
  json::Object message{{"type", "message"},
                       {"id", "msg_" + id},
                       {"role", "assistant"},
                       {"status", "completed"},
                       {"content", json::Array{content}}};
  return json::Object{{"id", "resp_" + id},     {"object", "response"}, {"status", "completed"},
                      {"model", model},         {"output", json::Array{message}},
                      {"output_text", text}};
}

std::string event(const json::Value& value) { return "data: " + json::write(value) + "\n\n"; }

LocalReply model_reply(const json::Value& payload, const std::string& id, const std::string& prefix) {
  std::string model = "standin-model";
  if (const json::Value* m = payload.find("model"); m != nullptr && m->is_string()) model = m->as_string();
  std::string text = prefix + last_input_text(payload);
  json::Value response = response_object(id, model, text);
  const json::Value* stream = payload.find("stream");
  if (stream == nullptr || !stream->is_bool() || !stream->as_bool()) return LocalReply{200, json::write(response)};

  LocalReply reply;
  reply.content_type = "text/event-stream";
  reply.chunk_delay_ms = 15;
  reply.chunks.push_back("event: response.created\n" +
                         event(json::Object{{"type", "response.created"}, {"response", json::Object{{"id", "resp_" + id}}}}));
  for (const auto& piece : pieces_of(text)) {
    reply.chunks.push_back(event(json::Object{{"type", "response.output_text.delta"}, {"delta", piece}}));
  }
  reply.chunks.push_back(event(json::Object{{"type", "response.completed"}, {"response", response}}));
  reply.chunks.push_back("data: [DONE]\n\n");
  return reply;
}

LocalReply error_json(int status, const std::string& message) {
  return LocalReply{status, json::write(json::Object{{"error", json::Object{{"message", message}}}})};
}

}  // namespace

void Server::add_ai_routes() {
  route("POST", "/v1/responses", [this](const ReceivedRequest& request) {
    auto auth = request.header("authorization");
    if (!auth || auth->rfind("Bearer ", 0) != 0 || auth->size() == 7) return error_json(401, "Missing API key");
    auto payload = json::parse(request.body);
    if (!payload.ok() || !payload->is_object()) return error_json(400, "The request body must be a JSON object");
    std::string id;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      id = new_token().substr(0, 16);
    }
    return model_reply(*payload, id, "（本地模型）你说：");
  });

  route("POST", "/api/ai/responses", [this](const ReceivedRequest& request) {
    auto payload = json::parse(request.body);
    std::string id;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto email = bearer_user(request);
      if (!email) return LocalReply{401, R"({"error":"登录已过期，请重新登录"})"};
      User& user = user_for(*email);
      uint64_t today = days_since_epoch();
      if (user.used_on(today) >= kHostedDailyQuota) {
        json::Object usage{{"quota", kHostedDailyQuota}, {"usedToday", user.used_on(today)}, {"remaining", uint64_t{0}}};
        return LocalReply{429, json::write(json::Object{{"error", "今日 AI 额度已用完"}, {"usage", usage}})};
      }
      user.count_use(today);
      save_accounts();
      id = new_token().substr(0, 16);
    }
    if (!payload.ok() || !payload->is_object()) return LocalReply{400, R"({"error":"请求格式无效"})"};
    return model_reply(*payload, id, "（Larkpen Cloud）你说：");
  });
}

}  // namespace larkpen::standin
