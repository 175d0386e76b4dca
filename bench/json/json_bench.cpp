// Reads a page-call argument text the way the router does (parse, then take
// the argument) and prints the time and the peak memory it took.
//   larkpen-bench-json FILE bytes|text
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "json/reader.h"
#include "json/record.h"

namespace {

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: larkpen-bench-json FILE bytes|text\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  std::string text = buffer.str();
  long before = peak_rss_kib();
  auto start = std::chrono::steady_clock::now();
  auto value = larkpen::json::parse(text);
  if (!value.ok()) {
    std::cerr << value.error().message << '\n';
    return 1;
  }
  size_t size = 0;
  const auto* member = value->find("data");
  if (std::string(argv[2]) == "bytes") {
    auto bytes = larkpen::json::from_value<std::vector<uint8_t>>(*member);
    size = bytes.ok() ? bytes->size() : 0;
  } else {
    auto note = larkpen::json::from_value<std::string>(*member);
    size = note.ok() ? note->size() : 0;
  }
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %ld %zu\n", seconds, peak_rss_kib() - before, size);
  return 0;
}
