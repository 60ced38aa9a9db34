#pragma once
// Build switches of the app.

struct Feature {
    // The `enabled` value of the window-blur request: the window never asks
    // for a blur effect.
    bool windowBlur = false;
};

inline constexpr Feature feature{};
