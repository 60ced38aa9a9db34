#pragma once
// The client end of the core pipe, as the core uses it. Reads and writes may
// run on two threads at once; shutdown() wakes a blocked reader.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velnor::native {

class PipeClient {
public:
    PipeClient();
    ~PipeClient();
    PipeClient(const PipeClient &) = delete;
    PipeClient &operator=(const PipeClient &) = delete;

    // Connects to the pipe server; throws std::runtime_error.
    void connect(std::string_view pipeName);
    // Writes all bytes; throws std::runtime_error.
    void write(std::string_view bytes);
    // Blocks until bytes arrive; 0 when the server closed the pipe; throws on errors.
    size_t readSome(char *buffer, size_t capacity);
    // Ends the connection; a blocked reader returns 0.
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace velnor::native
