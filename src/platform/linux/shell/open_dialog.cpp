/*
 * Turns an open request into file paths across two threads: the calling worker posts a closure to
 * the main queue and blocks on a future, while the main thread shows the dialog and its response
 * handler fulfils the promise. Called on the main thread, the wait would never end, since the
 * dialog could not be shown. An empty list stands for a cancel throughout and becomes JSON null
 * only at the end.
 */
#include "platform/linux/shell/open_dialog.h"

#include <fstream>
#include <future>
#include <memory>
#include <vector>

namespace larkpen::shell {

namespace {

using PathChoice = std::promise<std::vector<std::string>>;

// A shown dialog waiting for the user; the choice goes to the waiting call.
struct DialogRequest {
  std::shared_ptr<PathChoice> choice;
};

// Takes over the request allocated in show_dialog and drops the reference the dialog was created
// with, so it must run once per dialog. A response other than accept leaves the list empty.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = names; item != nullptr; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(names);
  }
  request->choice->set_value(std::move(paths));
  g_object_unref(dialog);
}

void show_dialog(GtkWidget* window, const DialogOptions& options, std::shared_ptr<PathChoice> choice) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title ? options.title->c_str() : nullptr, window != nullptr ? GTK_WINDOW(window) : nullptr,
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple ? TRUE : FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* request = new DialogRequest{std::move(choice)};
  g_signal_connect(dialog, "response", G_CALLBACK(&on_dialog_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

std::vector<std::string> ask_user(App& app, DialogParent parent, DialogOptions options) {
  auto choice = std::make_shared<PathChoice>();
  auto chosen = choice->get_future();
  app.runtime().main_queue().post([parent = std::move(parent), options = std::move(options), choice] {
    // The parent is asked for here, not before posting, so the window is looked up on the main
    // thread when the dialog is about to show.
    show_dialog(parent(), options, choice);
  });
  return chosen.get();
}

// The test switch's answer: the file's non-empty lines; none, or no file, is a cancel.
std::vector<std::string> read_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

Result<DialogOptions> DialogOptionsArg::take(const arg::Source& source) const {
  const json::Value* options = TRY(arg::lookup(source, "options"));
  auto member = [options](std::string_view key) { return options != nullptr ? options->find(key) : nullptr; };
  // Only a real JSON true sets a flag: the string "true" or the number 1 reads as false.
  auto flag = [&](std::string_view key) {
    const json::Value* value = member(key);
    return value != nullptr && value->is_bool() && value->as_bool();
  };
  DialogOptions taken{std::nullopt, flag("directory"), flag("multiple")};
  if (const json::Value* title = member("title"); title != nullptr && title->is_string()) {
    taken.title = title->as_string();
  }
  return taken;
}

Result<json::RawJson> choose_paths(App& app, DialogParent parent, const std::string& answers_file,
                                   DialogOptions options) {
  // Read now, because the options may be moved from in the next statement.
  bool multiple = options.multiple;
  std::vector<std::string> paths =
      answers_file.empty() ? ask_user(app, std::move(parent), std::move(options)) : read_lines(answers_file);
  if (paths.empty()) return json::RawJson{"null"};
  // A single path /a/x.txt becomes an array of one when multiple is set and a plain string
  // otherwise; without it, further lines of an answers file are dropped.
  return json::RawJson{multiple ? json::to_json(paths) : json::to_json(paths.front())};
}

}  // namespace larkpen::shell
