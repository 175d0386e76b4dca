// The endpoint rule: which base URLs a provider request may go to, and where.
#include <gtest/gtest.h>

#include "ai/endpoint.h"
#include "ai/providers.h"

namespace larkpen::ai {
namespace {

// Checks how a base URL becomes the address of a request, and which provider ids are accepted. An
// accepted URL is normalised, loses its trailing slashes and gets "/responses" appended; a refused
// one must answer with exactly one of the three texts defined here. Plain HTTP passes only for
// hosts that are local after normalisation.
constexpr const char* kHttps = "AI Endpoint 必须使用 HTTPS；仅本机地址允许 HTTP";
constexpr const char* kParts = "AI Endpoint 不能包含凭据、查询参数或片段";
constexpr const char* kFormat = "AI Endpoint 格式无效";

TEST(AiEndpoint, Table) {
  struct Case {
    const char* base_url;
    const char* endpoint;  // empty when refused
    const char* error;
  };
  const Case cases[] = {
      {"https://api.example.com/v1/", "https://api.example.com/v1/responses", ""},
      {"https://api.example.com", "https://api.example.com/responses", ""},
      {"https://api.example.com/v1//", "https://api.example.com/v1/responses", ""},
      {"https://api.example.com/v1/responses", "https://api.example.com/v1/responses/responses", ""},
      {"http://localhost:11434/v1", "http://localhost:11434/v1/responses", ""},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/responses", ""},
      {"http://[::1]:8080/v1", "http://[::1]:8080/v1/responses", ""},
      {"  https://api.example.com/v1 \t", "https://api.example.com/v1/responses", ""},
      {"HTTP://LOCALHOST:3000/V1/", "http://localhost:3000/V1/responses", ""},
      {"http://127.1:8080/", "http://127.0.0.1:8080/responses", ""},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/responses", ""},
      {"https://api.example.com:443/v1", "https://api.example.com/v1/responses", ""},
      {"https://API.Example.com:8443/v1", "https://api.example.com:8443/v1/responses", ""},
      {"http://api.example.com/v1", "", kHttps},
      {"http://localhost./", "", kHttps},
      {"localhost:11434/v1", "", kHttps},
      {"ftp://localhost/", "", kHttps},
      {"http://192.168.1.2/v1", "", kHttps},
      {"https://user@api.example.com/v1", "", kParts},
      {"https://user:pw@api.example.com/v1", "", kParts},
      {"https://:pw@api.example.com/v1", "", kParts},
      {"https://api.example.com/v1?", "", kParts},
      {"https://api.example.com/v1?x=1", "", kParts},
      {"https://api.example.com/v1#", "", kParts},
      {"https://api.example.com/v1#top", "", kParts},
      {"api.example.com/v1", "", kFormat},
      {"", "", kFormat},
      {"   ", "", kFormat},
      {"https://", "", kFormat},
  };
  for (const auto& c : cases) {
    auto endpoint = resolve_ai_endpoint(c.base_url);
    if (*c.endpoint != '\0') {
      // An assertion and not an expectation, because the next line reads the value; the first
      // mismatch therefore ends the whole table.
      ASSERT_TRUE(endpoint.ok()) << c.base_url << ": " << endpoint.error().message;
      EXPECT_EQ(endpoint.value(), c.endpoint) << c.base_url;
    } else {
      ASSERT_FALSE(endpoint.ok()) << c.base_url << " gave " << endpoint.value();
      EXPECT_EQ(endpoint.error().message, c.error) << c.base_url;
    }
  }
}

TEST(AiEndpoint, ProviderIds) {
  for (const char* ok : {"openai", "custom", "larkpen"}) EXPECT_TRUE(validate_ai_provider(ok).ok()) << ok;
  // Ids are compared as written, with no trimming or case folding, so a space at either end is
  // enough for a refusal.
  for (const char* bad : {"OpenAI", " openai", "", "anthropic", "larkpen "}) {
    auto refused = validate_ai_provider(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error().message, "不支持的 AI Provider");
  }
}

}  // namespace
}  // namespace larkpen::ai
