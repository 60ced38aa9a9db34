#pragma once
// The fixed state behind the gallery's settings pages.

#include <QString>

// Whether `page` is one of the settings pages.
bool isSettingsGalleryPage(const QString &page);
// Puts settings with the external controller and the proxy authentication on
// in place of the app's, follows the stored locale as the app does, and
// starts in `locale` when one is given. The network and DNS pages add their
// own overrides (see the fixture).
void installSettingsGalleryFixture(const QString &page, const QString &locale);
