#pragma once
// The app's navigation object as the shell's navigation service: installed by
// the application root with a page factory that makes each item's page (the
// power-button home, the server list, the plans page, the account page) in
// the root's QML engine, its object name the item's page label. Removed when
// that root goes.

#include "models/state_records.h"

class QQmlEngine;
class QQuickItem;

namespace NavigationPages {

// The QML file of a label's page; empty for a label without an item.
const char *pageUrl(PageLabel label);
// A new page for the label made in `engine` (the caller owns it), or null.
QQuickItem *makePage(QQmlEngine &engine, PageLabel label);

// Sets shellServices().navigation to the navigation object, whose pages are
// made in `engine`, for `owner`.
void install(QQmlEngine &engine, const void *owner);
// Undoes install() when `owner` installed the current one.
void uninstall(const void *owner);

} // namespace NavigationPages
