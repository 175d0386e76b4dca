// Streams one scripted reply of many small deltas from the stand-in on
// loopback, once through stream_ai_response (events decoded, classified and
// handed to a channel) and once with plain libcurl reading the same bytes,
// and prints the times, their ratio, and whether every event arrived in order.
//
//   larkpen-bench-ai-stream [DELTAS] [ROUNDS]
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "ai/ai_commands.h"
#include "ai/ai_service.h"
#include "assembly/cloud_route.h"
#include "json/reader.h"
#include "standin.h"

namespace {

using namespace larkpen;
using Clock = std::chrono::steady_clock;

// Every read gives the same key, whichever entry is asked for, while writes and removals report
// success and keep nothing.
class OneKeyStore final : public platform::CredentialStore {
 public:
  Result<void> check_available() override { return {}; }
  Result<std::optional<std::string>> read(const platform::CredentialEntry&) override {
    return std::optional<std::string>("sk-bench");
  }
  Result<void> write(const platform::CredentialEntry&, const std::string&) override { return {}; }
  Result<bool> remove(const platform::CredentialEntry&) override { return true; }
};

// Has no folder to offer, so a caller that asks for one gets an error instead of a path.
class NoAppData final : public platform::AppDataFolder {
 public:
  Result<std::filesystem::path> roaming_dir() const override { return make_error("unknown path"); }
};

// Delta i carries the text "i ", so the receiver can check order with a plain counter. With 20
// deltas the result is two chunks of eight events and a last one holding deltas 16 to 19 and the
// ending.
std::vector<std::string> scripted_chunks(int deltas) {
  // About what a model endpoint sends: a few events per network read.
  constexpr int kEventsPerChunk = 8;
  std::vector<std::string> chunks;
  std::string chunk;
  for (int i = 0; i < deltas; ++i) {
    chunk += "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"" +
             std::to_string(i) + " \"}\n\n";
    // A moved-from string has unspecified contents, so it is cleared before the next events are
    // added to it.
    if ((i + 1) % kEventsPerChunk == 0) chunks.push_back(std::move(chunk)), chunk.clear();
  }
  // The ending goes in even when the last delta has just filled a chunk, so the last chunk is
  // never empty.
  chunk += "data: {\"type\":\"response.completed\",\"response\":{\"id\":\"bench\"}}\n\ndata: [DONE]\n\n";
  chunks.push_back(std::move(chunk));
  return chunks;
}

// libcurl ends the transfer with a write error unless the callback returns the full number of
// bytes it was given.
size_t discard(char*, size_t size, size_t count, void* total) {
  *static_cast<size_t*>(total) += size * count;
  return size * count;
}

// Only the transfer itself is timed; building the handle and freeing it stay outside the clock.
double plain_curl(const std::string& url) {
  CURL* easy = curl_easy_init();
  size_t total = 0;
  std::string body = R"({"input":"bench","stream":true})";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Authorization: Bearer sk-bench");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer without copying the text, so body has to live until the transfer is
  // over. Setting it also makes the request a POST.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  auto start = Clock::now();
  CURLcode code = curl_easy_perform(easy);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  if (code != CURLE_OK || total == 0) {
    std::fprintf(stderr, "plain libcurl read failed: %s\n", curl_easy_strerror(code));
    std::exit(1);
  }
  return seconds;
}

struct StreamRun {
  double seconds = 0;
  bool in_order = false;
  size_t messages = 0;
};

// Checks each message while the stream runs, so the time measured includes these comparisons. The
// sink holds references to the locals here, so it is only good for this one run, and each run sets
// its own.
StreamRun through_stream(App& app, const std::string& origin, int deltas) {
  std::mutex mutex;
  int next = 0;
  bool in_order = true;
  bool started = false;
  bool completed = false;
  size_t messages = 0;
  app.set_channel_sink([&](uint32_t, std::string message) -> Result<void> {
    std::lock_guard<std::mutex> lock(mutex);
    ++messages;
    if (!started) {
      started = true;
      // The first message has to be exactly the started event; whatever comes first is used up by
      // this check.
      in_order = in_order && message == R"({"type":"started"})";
      return {};
    }
    if (message.starts_with(R"({"type":"delta")")) {
      // The whole text is compared: with next at 3 only {"type":"delta","text":"3 "} passes. A
      // skipped, repeated or altered delta clears in_order for good, and so does one that comes
      // after the completed event.
      in_order = in_order && !completed && message == R"({"type":"delta","text":")" + std::to_string(next) + R"( "})";
      ++next;
    } else if (message.starts_with(R"({"type":"completed")")) {
      completed = true;
    } else {
      // Any other kind of message, a second started event included, counts as a failure of order.
      in_order = false;
    }
    return {};
  });
  ai::AiRequest request{"custom", origin + "/v1", json::parse(R"({"input":"bench"})").value()};
  auto start = Clock::now();
  auto outcome = ai::AiService(cloud_hosted_route())
                     .stream(app, app.ai_request_state(), "bench", request, ai::channel_events(Channel(app, 1)));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A failed run ends the program, so its short time can't become the best one.
  if (!outcome.ok()) {
    std::fprintf(stderr, "stream_ai_response failed: %s\n", outcome.error().message.c_str());
    std::exit(1);
  }
  // The count catches a stream that stops early: if 100 deltas were sent and 98 arrived in perfect
  // order, next is 98 and the run fails.
  return {seconds, in_order && completed && next == deltas, messages};
}

}  // namespace

int main(int argc, char** argv) {
  int deltas = argc > 1 ? std::atoi(argv[1]) : 100000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  curl_global_init(CURL_GLOBAL_DEFAULT);

  standin::Server server;
  if (server.start() < 0) return 1;
  standin::ScriptedReply reply;
  reply.content_type = "text/event-stream";
  reply.chunks = scripted_chunks(deltas);
  // Each round asks for the reply twice, once per reader, which makes ten requests with the
  // default five rounds.
  reply.repeat = true;
  server.script("POST", "/v1/responses", reply);

  AppServices services;
  services.app_data = std::make_unique<NoAppData>();
  services.credentials = std::make_unique<OneKeyStore>();
  App app(std::move(services));

  // Starts above any real time, so the first round replaces it. Keeping the lowest time drops
  // rounds slowed by other work on the machine.
  double best_curl = 1e9;
  double best_stream = 1e9;
  bool all_in_order = true;
  size_t messages = 0;
  for (int round = 0; round < rounds; ++round) {
    best_curl = std::min(best_curl, plain_curl(server.origin() + "/v1/responses"));
    auto run = through_stream(app, server.origin(), deltas);
    best_stream = std::min(best_stream, run.seconds);
    all_in_order = all_in_order && run.in_order;
    messages = run.messages;
  }
  std::printf("deltas               %d (%zu channel messages per run, best of %d rounds)\n", deltas, messages, rounds);
  std::printf("plain libcurl        %.3f s\n", best_curl);
  std::printf("stream_ai_response   %.3f s\n", best_stream);
  std::printf("ratio                %.2fx (goal: within 1.50x)\n", best_stream / best_curl);
  std::printf("events in order      %s\n", all_in_order ? "yes" : "NO");
  server.stop();
  // The exit code depends on order alone; a ratio above the goal is printed but doesn't fail the
  // run.
  return all_in_order ? 0 : 1;
}
