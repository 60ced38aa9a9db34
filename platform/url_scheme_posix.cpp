/*
 * Registers a scheme by writing two files: a desktop entry that starts the program, then
 * mimeapps.list, edited so that the scheme's MIME type names that entry. Both go through
 * writeReplacing, which fills a temporary file and renames it over the target, so a failed write
 * leaves the target as it was. The entry comes first: if it fails, the list is not touched.
 */
#include "platform/url_scheme.h"
#include "platform/atomic_rename.h"
#include "platform/desktop_entry.h"
#include "platform/error.h"
#include "platform/known_folders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

fs::path dataHome()
{
    // A relative or empty value counts as unset, and the folder under HOME is used.
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return data;
    const char *home = std::getenv("HOME");
    if (!home || *home != '/')
        throw Error("find data folder", ENOENT, "HOME is not set");
    return fs::path(home) / ".local" / "share";
}

void writeReplacing(const fs::path &path, const std::string &content)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw Error("create folder", ec.value(), path.parent_path().string());
    // Appended piece by piece: GCC 12 reports a false -Wrestrict (an overlap
    // in the inlined copy) for "." + std::string at -O2.
    std::string name = ".";
    // The temporary lies in the target's own folder, since a rename cannot cross file systems. The
    // process id keeps two processes apart: for process 42, mimeapps.list gives
    // .mimeapps.list.42.tmp.
    name += path.filename().string();
    name += '.';
    name += std::to_string(getpid());
    name += ".tmp";
    const fs::path temporary = path.parent_path() / name;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        // Closing flushes the buffer, so that a full disk shows in the stream's state before the
        // rename.
        out.close();
        if (!out)
            throw Error("write file", EIO, temporary.string());
    }
    renameReplacing(temporary, path);
}

// mimeapps.list with `mime` handled by `entry` in [Default Applications].
std::string withDefault(const std::string &current, const std::string &mime, const std::string &entry)
{
    std::vector<std::string> lines;
    std::istringstream in(current);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::string wanted = mime + "=" + entry;
    std::size_t header = 0;
    while (header < lines.size() && lines[header] != "[Default Applications]")
        ++header;
    if (header == lines.size()) {
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        // The index of the line added next; position then equals the line count and the new
        // default is appended.
        header = lines.size();
        lines.emplace_back("[Default Applications]");
    }
    std::size_t position = header + 1;
    // The search ends at the next section, so the same key under another heading stays as it is.
    for (; position < lines.size() && (lines[position].empty() || lines[position][0] != '['); ++position) {
        if (lines[position].rfind(mime + "=", 0) == 0) {
            lines[position] = wanted;
            break;
        }
    }
    // Without a line to replace, the new one goes to the section's end: with headings at 0 and 2
    // and one other default at 1, it is inserted at 2.
    if (position == lines.size() || lines[position] != wanted)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), wanted);
    std::string result;
    for (const auto &line : lines)
        result += line + "\n";
    return result;
}

std::string readFile(const fs::path &path)
{
    // A missing file reads as empty, and withDefault then starts a new list.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

void registerUrlScheme(const std::string &scheme, const std::string &program)
{
    // The check also keeps slashes, semicolons and line breaks out of the file name and the
    // entry's text.
    if (!isUrlSchemeName(scheme))
        throw Error("register URL scheme", EINVAL, "not a scheme name: " + scheme);
    const std::string entry = "velnor-url-" + scheme + ".desktop";
    writeReplacing(dataHome() / "applications" / entry,
                   "[Desktop Entry]\nType=Application\nName=Velnor VPN\nNoDisplay=true\nExec=" +
                       desktopExecValue(program) + " %u\nMimeType=x-scheme-handler/" + scheme + ";\n");
    const fs::path mimeApps = roamingAppDataDir() / "mimeapps.list";
    writeReplacing(mimeApps, withDefault(readFile(mimeApps), "x-scheme-handler/" + scheme, entry));
}

} // namespace platform
