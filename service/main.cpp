/*
 * Hands the command line to helper_main and returns its result as the exit code.
 */
#include "service/helper_main.h"

int main(int argc, char *argv[])
{
    return helper::helper_main(argc, argv);
}
