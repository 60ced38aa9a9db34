// Stand-in for the helper's installer in the elevation tests: waits the
// milliseconds it is given, writes "done" to the mark file it is given, and
// exits with the exit code it is given.
//   installer_stub <milliseconds> <exit code> <mark file>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(argv[1], nullptr, 10)));
    std::ofstream(argv[3], std::ios::binary | std::ios::trunc) << "done";
    return static_cast<int>(std::strtoul(argv[2], nullptr, 10));
}
