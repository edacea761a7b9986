/*
 * Starts the test runner with r_wic's initialization and finalization registered.
 */
#include "coremain.h"
#include "r_wic.h"

int main(int argc, char** argv) {
    return runTestProgram(argc, argv, {{"r_wic", r_wic_initialization, r_wic_finalization}});
}
