// The scripts the shell puts into the app page before its own scripts run.
// Their sources are the files in page_scripts/, which the build embeds (and
// the front end's tests load).
#pragma once

#include <string>
#include <string_view>

namespace larkpen::shell {

// The script world in which the shell's end of the bridge runs, apart from
// the page's scripts; the "larkpen" message handler exists in it alone.
inline constexpr const char* kBridgeWorld = "larkpen-bridge";

// page_scripts/bridge.js: defines window.__larkpen (invoke, registerChannel,
// unregisterChannel, stageBytes) in the page's own world.
extern const char* const kBridgeScript;

// page_scripts/relay.js: a function of the invoke key, run in kBridgeWorld.
extern const char* const kRelaySource;

// The relay with the launch's key: it posts the bridge's calls to the
// "larkpen" handler, each carrying the key.
std::string relay_script(std::string_view invoke_key);

// page_scripts/link_click.js: hands clicks on external links that open in a
// new window, or with Ctrl or Shift held, to the system's opener instead of
// the web view.
extern const char* const kLinkClickScript;

// page_scripts/key_mark.js: keeps the shell's key mark from the page's
// handlers, in kBridgeWorld (key_drain.h).
extern const char* const kKeyMarkScript;

// page_scripts/desktop.js: defines window.__larkpenDesktop, through which the
// shell gives the page its own drag and paste events for files from the
// desktop (desktop_drops.h, clipboard_images.h).
extern const char* const kDesktopScript;

}  // namespace larkpen::shell
