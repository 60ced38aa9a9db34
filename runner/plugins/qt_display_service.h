#pragma once
// The displays and the cursor as Qt reports them, for centring the window:
// each screen's logical size, its available area (without task bars) and
// its device-pixel ratio.

#include "plugins/window/desktop_window.h"

class QtDisplayService : public DisplayService {
public:
    DisplayInfo primaryDisplay() override;
    std::vector<DisplayInfo> allDisplays() override;
    WindowPosition cursorScreenPoint() override;
};
