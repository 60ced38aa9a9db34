#pragma once
// The app's URL schemes for the current user: links of "clash", "clashmeta"
// and "quillex" start the running program with the link. Written again at
// every start, so they follow the program when it moves.

#include <QString>

#include <functional>

class Protocol {
public:
    // Registers `scheme` for the running program. Throws platform::Error when
    // the system refuses a write.
    void registerScheme(const QString &scheme);

    // The program that links start; the running program's resolved path by default.
    std::function<QString()> executablePath;
};

Protocol &protocol();
