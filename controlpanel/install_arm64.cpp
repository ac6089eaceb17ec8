#include "controlpanel/install.h"

namespace controlpanel {

zorv::ClientOperation installUpdateOperation() {
    return zorv::zorvupdateOperation();
}

} // namespace controlpanel
