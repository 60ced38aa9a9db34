#include <cstdio>

int main(int argc, char *argv[])
{
    std::fprintf(stderr, "Error: VelnorHelperService is not available in this build\n");
    return 1;
}
