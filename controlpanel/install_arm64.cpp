/*
 * Answers the install request with zorvupdate's operation, passed on unchanged.
 */
#include "controlpanel/install.h"

namespace controlpanel {

zorv::Operation installUpdateOperation() {
    return zorv::zorvupdate();
}

} // namespace controlpanel
