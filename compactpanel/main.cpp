/*
 * Hands the arguments to zorvAlertApp::main and returns its exit code.
 */
#include "compactpanel/zorvalertapp.h"

int main(int argc, char** argv) {
    return compactpanel::zorvAlertApp::main(argc, argv);
}
