#pragma once
// The process-wide evaluator of profile scripts.
//
// The evaluation itself belongs to the native layer, which installs it at
// start-up: given the script text and the configuration as JSON text, it gives
// the resulting configuration as JSON text, or fails.

#include <qcoro/qcorotask.h>

#include <functional>
#include <string>

using ScriptEvaluator = std::function<QCoro::Task<std::string>(std::string script, std::string configJson)>;

// Installs the evaluator (an empty one uninstalls it); gives the one installed before.
ScriptEvaluator setScriptEvaluator(ScriptEvaluator evaluator);

// Evaluates through the installed evaluator; fails while none is installed.
QCoro::Task<std::string> scriptEvaluator(std::string script, std::string configJson);
