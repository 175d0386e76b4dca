// Receives the byte bodies that the app page posts ahead of its calls, so
// that bytes reach a command without becoming a JSON array of numbers (see
// commands/staged_bodies.h). A body is read in pieces on the main loop and
// answered with the text that names it in the call, "__BYTES__:" and its id;
// a body from another origin is refused unread (403), one larger than any
// command takes is refused (413), and one beyond what is held at once is
// refused (503).
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "commands/staged_bodies.h"

namespace larkpen::shell {

// The largest byte argument that any command takes (a dropped or pasted
// file, a recording: 20 MiB). Larger data still goes as an array of byte
// values and gets the command's own refusal.
inline constexpr size_t kMaxByteBody = 20 * 1024 * 1024;

// What is held at once: the page stages one body just before the call that
// takes it, so a few are plenty; three of the largest fit.
inline constexpr StagedBodies::Limits kStagedLimits{kMaxByteBody, 16, 64 * 1024 * 1024};

class ByteUploads {
 public:
  explicit ByteUploads(StagedBodies& bodies) : m_bodies(bodies) {}

  // For a request that is known to come from the app page.
  void receive(WebKitURISchemeRequest* request);

  // The same for a file the page got from a drop and sends on unchanged: its
  // bytes come from the disk (the path; none when the drop's id is unknown,
  // used or the file has changed since), not once more through the page.
  void receive_file(WebKitURISchemeRequest* request, const std::optional<std::string>& path);

 private:
  // The request's origin when it may bring a body; otherwise it is answered.
  std::optional<std::string> admit(WebKitURISchemeRequest* request);

  StagedBodies& m_bodies;
};

}  // namespace larkpen::shell
