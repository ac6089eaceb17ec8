/*
 * Hands the command line to zorvAlertApp and exits with its result.
 */
#include "controlpanel/zorvalertapp.h"

int main(int argc, char** argv) {
    return controlpanel::zorvAlertApp::main(argc, argv);
}
