#pragma once

namespace toolkit {

// Whether the Wayland compositor the program runs on offers to draw window decorations
// (the xdg-decoration protocol). False off Wayland, and where the program cannot ask.
bool compositorDecorates();

} // namespace toolkit
