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
  for (const auto& shape : row.arguments) {
    if (shape.framework()) w.string(shape.kind == "app" ? shape.kind : shape.type);
  }
  w.end_array();
  w.key("arguments");
  w.begin_array();
  for (const auto& shape : row.arguments) {
    if (shape.framework()) continue;
    w.begin_object();
    w.key("key");
    w.string(shape.key);
    w.key("kind");
    w.string(shape.kind);
    if (!shape.type.empty()) {
      w.key("type");
      w.string(shape.type);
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
