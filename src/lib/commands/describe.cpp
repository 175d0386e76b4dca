/*
 * Writes the command table as JSON text in two passes. The first describes each row, and its
 * result writer also collects into a shared set the records that answers name; the second prints
 * that set. The outer object and its line breaks are assembled by hand, while a fresh writer
 * produces each entry.
 */
#include "commands/describe.h"

#include "json/writer.h"

namespace larkpen {

namespace {

std::string describe_row(const CommandRow& row, json::RecordShapes& records) {
  json::Writer w;
  w.begin_object();
  w.key("name");
  w.string(row.name);
  w.key("runs");
  // An ordered call answers later, as an async one does.
  w.string(row.runs == Runs::Sync ? "sync" : "async");
  w.key("framework");
  w.begin_array();
  for (const auto& shape : row.arguments) {
    // Every state has the kind "state", so its type name is what tells one from another, such as
    // "VaultState".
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
    if (shape.messages != nullptr) {
      w.key("messages");
      shape.messages(w);
    }
    w.end_object();
  }
  w.end_array();
  w.key("result");
  row.result(w, records);
  w.end_object();
  return std::move(w).text();
}

std::string describe_record(const std::string& name, const std::string& fields) {
  json::Writer w;
  w.begin_object();
  w.key("name");
  w.string(name);
  w.key("fields");
  // The fields are already JSON text; writing them as a string would quote them.
  w.raw(fields);
  w.end_object();
  return std::move(w).text();
}

}  // namespace

std::string describe_commands(std::span<const CommandRow> table) {
  json::RecordShapes records;
  std::string out = "{\"commands\":[\n";
  for (size_t i = 0; i < table.size(); ++i) {
    out += describe_row(table[i], records);
    // No comma after the last entry: with three rows, i = 2 gives 3 < 3, which is false.
    out += i + 1 < table.size() ? ",\n" : "\n";
  }
  // Has to follow the loop above, since the records are complete only once every row has been
  // described.
  out += "],\"records\":[\n";
  for (auto record = records.begin(); record != records.end(); ++record) {
    out += describe_record(record->first, record->second);
    out += std::next(record) != records.end() ? ",\n" : "\n";
  }
  out += "]}\n";
  return out;
}

}  // namespace larkpen
