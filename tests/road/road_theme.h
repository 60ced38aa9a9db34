#pragma once
// The app's theme settings in a road: changed as a settings screen changes
// them (the product has no screen for the colour or for pure black), the
// app's scheme they give, and the end of the cross-fade a change starts.

#include "color/color_scheme.h"

#include <functional>
#include <optional>

struct ThemeProps;

namespace road {

class Product;

// The app's scheme of a brightness as the settings give it now.
ColorScheme appScheme(Brightness brightness, std::optional<bool> pureBlack = std::nullopt);
void changeTheme(const std::function<void(ThemeProps &)> &change);
void setPureBlack(bool on);
// The snapshots the app's theme cross-fade has taken so far (one per
// change of the theme it shows).
int themeCaptures(Product &p);
// Waits until a cross-fade begun after `captures` snapshots has ended (the
// new theme alone on screen); false when none began and ended in time.
[[nodiscard]] bool themeSettled(Product &p, int captures);

} // namespace road
