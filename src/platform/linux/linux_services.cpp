/*
 * Creates a new set of the four Linux service objects on each call and returns them together in
 * one AppServices value, without calling on them.
 */
#include "platform/linux/linux_services.h"

#include "platform/linux/desktop_settings.h"
#include "platform/linux/secret_credential_store.h"
#include "platform/linux/system_opener.h"
#include "platform/linux/xdg_app_data.h"

namespace larkpen::platform {

AppServices linux_services() {
  AppServices services;
  services.app_data = std::make_unique<XdgAppDataFolder>();
  services.opener = std::make_unique<SystemOpener>();
  services.credentials = std::make_unique<SecretCredentialStore>();
  services.system_settings = std::make_unique<DesktopSettings>();
  return services;
}

}  // namespace larkpen::platform
