#pragma once
// Installs the desktop pieces of this folder as the shell services that the
// state and its actions reach: the window controller, the tray, the
// system-proxy queue, the Wi-Fi name plug-in's permission calls and the
// helper's elevated installation.

class Window;

// `window` is the start-up's window controller (none: left as it is); it
// learns from the tray whether a hidden window can come back.
void installDesktopServices(Window *window);
