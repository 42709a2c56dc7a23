// The matrix kernel knows nothing of the load cases: this include must not compile.
#include "loads/loads.h"

int layeringProbeForbidden() {
    return 0;
}
