// The compiled-in tables that the build generates from the front-end build
// folder and the window icon (see tools/embed-assets).
#pragma once

#include <span>

#include "app/context.h"

namespace larkpen::embedded {

std::span<const EmbeddedAsset> assets();
WindowIcon window_icon();

}  // namespace larkpen::embedded
