#include "commands/describe.h"

#include "json/writer.h"

namespace larkpen {

namespace {

std::string describe_row(const CommandRow& row) {
  json::Writer w;
  w.begin_object();
  w.key("name");
  w.string(row.name);
  w.key("runs");
  w.string(row.runs == Runs::Sync ? "sync" : "async");
  w.key("framework");
  w.begin_array();
  for (const auto& spec : row.arguments) {
    if (spec.framework()) w.string(spec.kind == "app" ? spec.kind : spec.type);
  }
  w.end_array();
  w.key("arguments");
  w.begin_array();
  for (const auto& spec : row.arguments) {
    if (spec.framework()) continue;
    w.begin_object();
    w.key("key");
    w.string(spec.key);
    w.key("kind");
    w.string(spec.kind);
    if (!spec.type.empty()) {
      w.key("type");
      w.string(spec.type);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return std::move(w).text();
}

}  // namespace

std::string describe_commands(std::span<const CommandRow> table) {
  std::string out = "{\"commands\":[\n";
  for (size_t i = 0; i < table.size(); ++i) {
    out += describe_row(table[i]);
    out += i + 1 < table.size() ? ",\n" : "\n";
  }
  out += "]}\n";
  return out;
}

}  // namespace larkpen
