#include "launcher.h"

int main(int argc, char **argv) {
    return runBrivane(argc, argv);
}
