// Whether the installer's own resources are all there and readable: the
// dialog templates, the icon, the skin documents and every picture they
// name, the licence and the progress page's pictures. A damaged download
// is told to the user instead of showing a broken or blank wizard.
#pragma once

namespace app {

bool OwnResourcesAreWhole();

}  // namespace app
