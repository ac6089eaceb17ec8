#pragma once

namespace toolkit {

// The toolkit's widgets draw themselves, so the accessibility layer cannot tell on its own what
// they are: this installs what says it, so that a screen reader announces a link, an image, a
// busy indicator, an alert or a window, and reads the text that a verbatim view paints.
// Installed once however often it is called.
void installAccessibility();

} // namespace toolkit
