// The scripts the shell puts into the app page before its own scripts run.
// Their sources are the files in page_scripts/, which the build embeds (and
// the front end's tests load).
#pragma once

#include <string>
#include <string_view>

namespace larkpen::shell {

// page_scripts/bridge.js: a function of the invoke key.
extern const char* const kBridgeSource;

// Defines window.__larkpen (invoke, registerChannel, unregisterChannel,
// stageBytes) over the "larkpen" script-message handler; every call carries
// the invoke key.
std::string bridge_script(std::string_view invoke_key);

// page_scripts/link_click.js: hands clicks on external links that open in a
// new window, or with Ctrl or Shift held, to the system's opener instead of
// the web view.
extern const char* const kLinkClickScript;

// page_scripts/desktop.js: defines window.__larkpenDesktop, through which the
// shell gives the page its own drag and paste events for files from the
// desktop (desktop_drops.h, clipboard_images.h).
extern const char* const kDesktopScript;

}  // namespace larkpen::shell
