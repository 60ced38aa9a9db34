#pragma once
// Collects what the app logs through CommonPrint while it is alive.

#include "common/print.h"

#include <string>
#include <vector>

namespace testing_support {

class LogCapture {
public:
    LogCapture()
    {
        _previous = CommonPrint::setSink([this](std::string_view line) { _lines.emplace_back(line); });
    }
    ~LogCapture() { CommonPrint::setSink(std::move(_previous)); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Every line logged so far, each "[APP] " + the logged text.
    const std::vector<std::string> &lines() const { return _lines; }
    // Whether some line contains `part`.
    bool contains(const std::string &part) const { return !linesContaining(part).empty(); }
    // Lines that contain `part`.
    std::vector<std::string> linesContaining(const std::string &part) const
    {
        std::vector<std::string> found;
        for (const auto &line : _lines)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }

private:
    std::vector<std::string> _lines;
    CommonPrint::Sink _previous;
};

} // namespace testing_support
