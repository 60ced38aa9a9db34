#pragma once
// Downloading a profile script's file ("<id>.js" in the scripts folder of the
// home folder) from its url.

#include "common/http/request.h"
#include "models/resources.h"

#include <qcoro/qcorotask.h>

namespace ScriptExt {

// The text at the script's url (no body gives the empty text). A script
// without url fails with an invalid_argument.
QCoro::Task<std::string> download(Script script, Request &client = request());
// Downloads the text at the script's url and saves it (ScriptExt::save; no
// body saves the empty text). A script without url fails with an
// invalid_argument; a failed download writes nothing.
QCoro::Task<Script> update(Script script, Request &client = request());

} // namespace ScriptExt
