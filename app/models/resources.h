#pragma once
// The downloadable resources kept beside the profiles: profile scripts, rule
// providers and icon sets; where their files live, reading and saving them,
// and the icon-set document parser. Downloading them is the HTTP layer's.

#include "enum/enums.h"
#include "models/record.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Script {
    std::int64_t id = 0;
    std::string label;
    DateTime lastUpdateTime;
    std::optional<std::string> url;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(Script, VELNOR_FIELD(id), VELNOR_FIELD(label), VELNOR_FIELD(lastUpdateTime), VELNOR_FIELD(url),
                  VELNOR_FIELD(order));
    Json toJson() const { return records::writeRecord(*this); }
};

struct ClashProvider {
    std::int64_t id = 0;
    std::string label;
    std::string url;
    RuleProviderBehavior behavior = RuleProviderBehavior::classical;
    RuleProviderFormat format = RuleProviderFormat::yaml;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(ClashProvider, VELNOR_FIELD(id), VELNOR_FIELD(label), VELNOR_FIELD(url), VELNOR_FIELD(behavior),
                  VELNOR_FIELD(format), VELNOR_FIELD(order));
};

struct IconSetIcon {
    std::string name;
    std::string url;

    VELNOR_RECORD(IconSetIcon, VELNOR_FIELD(name).required(), VELNOR_FIELD(url).required());
    static IconSetIcon fromJson(const Json &json) { return records::readRecord<IconSetIcon>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct IconSet {
    std::int64_t id = 0;
    std::string name;
    std::string url;
    std::vector<IconSetIcon> icons;
    std::optional<DateTime> lastUpdateTime;
    std::optional<std::int64_t> order;

    VELNOR_RECORD(IconSet, VELNOR_FIELD(id), VELNOR_FIELD(name), VELNOR_FIELD(url), VELNOR_FIELD(icons),
                  VELNOR_FIELD(lastUpdateTime), VELNOR_FIELD(order));
};

// Size and valid last-modified time of a file.
struct FileInfo {
    std::int64_t size = 0;
    std::optional<DateTime> lastModified;

    VELNOR_RECORD(FileInfo, VELNOR_FIELD(size), VELNOR_FIELD(lastModified));
};

namespace FileInfoFileExt {
// Nothing when the file does not exist; else its length and valid
// last-modified time.
std::optional<FileInfo> getFileInfo(const QString &path);
// The file's last-modified time (local); nothing when the file system has
// none or reports a time in 1970 or before (files without a real stamp).
std::optional<DateTime> _getValidLastModified(const QString &path);
} // namespace FileInfoFileExt

namespace ScriptExt {
// "<id>.js" in the scripts folder.
QCoro::Task<QString> path(Script script);
// The file's text (UTF-8, read on a worker); nothing when there is no file.
// A file that is not UTF-8 fails.
QCoro::Task<std::optional<std::string>> content(Script script);
// Writes the text to the script's file (creating it and its folders) and
// gives a copy of the script updated now (local time).
QCoro::Task<Script> save(Script script, std::string content);
// "script_<id>".
std::string updatingKey(const Script &script);
} // namespace ScriptExt

namespace ClashProviderExt {
// MD5 (32 lowercase hex digits) of "<id>@<url>".
std::string fileName(const ClashProvider &provider);
// The rule set's source file: fileName in the rule-provider cache folder.
QCoro::Task<QString> path(ClashProvider provider);
// path followed by ".mrs".
QCoro::Task<QString> compiledPath(ClashProvider provider);
// True unless the format is mrs or the behavior classical: the core gets a
// compiled file.
bool isCompiled(const ClashProvider &provider);
// compiledPath when compiled, else path: the file the core loads.
QCoro::Task<QString> corePath(ClashProvider provider);
bool isRemote(const ClashProvider &provider);
// The provider's entry in the core's configuration for the file at `path`:
// "type": "file", "path", "behavior", "format" ("mrs" when compiled).
Json definition(const ClashProvider &provider, const std::string &path);
// The FileInfo of `path`; nothing when the file does not exist.
QCoro::Task<std::optional<FileInfo>> fileInfo(ClashProvider provider);
// "rule_provider_<id>".
std::string updatingKey(const ClashProvider &provider);
} // namespace ClashProviderExt

namespace IconSetExt {
// The url of the first icon, or the empty text.
std::string cover(const IconSet &iconSet);
// "icon_set_<id>".
std::string updatingKey(const IconSet &iconSet);
} // namespace IconSetExt

// An icon-set document as read: its name (trimmed; empty when it has none)
// and its usable icons in document order.
struct ParsedIconSet {
    std::string name;
    std::vector<IconSetIcon> icons;
};

// Reads an icon-set document. Items without an http(s) url with a host, and
// repeated urls, are skipped; an icon without a usable name is named after
// the last segment of its url's path. Fails with a JsonReadError of kind
// format: text that is not JSON, "Not an icon set" (no object with an "icons"
// list) and "An icon set without icons".
ParsedIconSet parseIconSet(const std::string &text);
