// The native open dialog behind the page's "plugin:dialog|open".
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "commands/args.h"
#include "json/record.h"

namespace larkpen::shell {

// The dialog's options, read leniently as the page has always sent them: a
// missing or mistyped member keeps its default.
struct DialogOptions {
  std::optional<std::string> title;
  bool directory = false;
  bool multiple = false;
};

struct DialogOptionsArg {
  using Type = DialogOptions;
  arg::Shape shape() const { return {"options", "record", "DialogOptions"}; }
  Result<Type> take(const arg::Source& source) const;
};

// The window the dialog sits on, read on the main thread; none once it is gone.
using DialogParent = std::function<GtkWidget*()>;

// On a worker: shows the dialog from the main thread and waits for the user.
// Null when nothing was chosen, else a path or a list of paths. With an
// answers file (tests only) its non-empty lines answer in place of the user.
Result<json::RawJson> choose_paths(App& app, DialogParent parent, const std::string& answers_file,
                                   DialogOptions options);

}  // namespace larkpen::shell
