// A module may include the headers of the modules it links: matrix links common.
#include "common/status.h"
#include "matrix/matrix.h"

int layeringProbeAllowed() {
    return static_cast<int>(kelvo::Status::ok);
}
