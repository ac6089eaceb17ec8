/*
 * Answers the install request with what zorvupdatexOperation returns, adding nothing.
 */
#include "controlpanel/install.h"

namespace controlpanel {

zorv::ClientOperation installUpdateOperation() {
    return zorv::zorvupdatexOperation();
}

} // namespace controlpanel
