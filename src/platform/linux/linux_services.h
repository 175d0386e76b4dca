// The platform services on this system, one set for the window and the
// console alike: the app-data folder, the opener, the credential store and
// the microphone settings.
#pragma once

#include "app/app.h"

namespace larkpen::platform {

AppServices linux_services();

}  // namespace larkpen::platform
