#pragma once
// The fixed state behind the gallery's server list page.

#include <QString>

// Whether `page` is the server list page.
bool isServersGalleryPage(const QString &page);
// Puts a state with made-up proxy groups, a saved choice and latency results
// in place of the app's for the page's view model (and the message locale,
// when one is given).
void installServersGalleryFixture(const QString &locale);
