#pragma once
// Downloading an icon-set document and reading its icons.

#include "common/http/request.h"
#include "models/resources.h"

#include <QString>

#include <qcoro/qcorotask.h>

class AppLocalizations;

namespace IconSetExt {

// Downloads the text at `url` (no body counts as the empty text) and reads it
// with parseIconSet. A document that is no icon set (not JSON, no "icons"
// list, no usable icon) fails with a MessageException of the localized
// "Not a valid icon set"; a failed download passes its error on.
QCoro::Task<ParsedIconSet> download(QString url, const AppLocalizations &l10n, Request &client = request());

} // namespace IconSetExt
