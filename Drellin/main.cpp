/*
 * Starts the program; the result of LirnApplication::run becomes the exit code.
 */
#include "Drellin/App/LirnApplication.h"

int main(int argc, char *argv[])
{
    return LirnApplication::run(argc, argv);
}
