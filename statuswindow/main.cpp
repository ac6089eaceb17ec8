/*
 * Passes the arguments through and returns zorvinfoApp's result as exit status.
 */
#include "statuswindow/zorvinfoapp.h"

int main(int argc, char** argv) {
    return statuswindow::zorvinfoApp::main(argc, argv);
}
