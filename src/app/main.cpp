// Program entry: everything is in RunQelvaro, which a start-up benchmark runs too.

#include "app/Startup.h"

int main(int argc, char *argv[])
{
    return RunQelvaro(argc, argv);
}
