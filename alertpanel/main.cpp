/*
 * Hands the arguments to zorvAlertApp::main and returns its result.
 */
#include "alertpanel/zorvalertapp.h"

int main(int argc, char** argv) {
    return alertpanel::zorvAlertApp::main(argc, argv);
}
