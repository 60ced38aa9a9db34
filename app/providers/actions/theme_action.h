#pragma once
// The platform's brightness and the size of the view follow the platform and
// the window; both are written after the current frame, never during a build.

#include "models/state_records.h"
#include "providers/actions/action.h"

class ThemeAction : public ActionNotifier {
public:
    // Copies the platform's brightness (read when the write runs) into
    // systemBrightnessProvider after the next frame.
    void updateBrightness();
    // Stores the size of this layout into viewSizeProvider after the current
    // frame (the caller is inside a layout pass; no frame is asked for).
    void updateViewSize(LayoutSize size);
};

extern const ActionProvider<ThemeAction> themeActionProvider;
