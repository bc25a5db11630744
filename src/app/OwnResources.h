// Whether the installer's own resources are all there and readable: the
// dialog templates, the icon, the skin documents and every picture they
// name, the licence, the progress page's pictures and the release
// settings. A damaged download is told to the user instead of showing a
// broken or blank wizard.
#pragma once

#include "settings/ReleaseSettings.h"

namespace app {

// release: the release settings read, when every resource is whole. A
// failure is logged with its reason.
bool OwnResourcesAreWhole(install::ReleaseSettings& release);

}  // namespace app
