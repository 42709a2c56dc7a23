/*
 * Forwards to the inline classifyValue, so both entry points classify identically.
 */
#include "spans/spans.h"

namespace kelvo {

int CLASSE(double category, double value, SignTable table, int column) {
    return classifyValue(category, value, table, column);
}

}  // namespace kelvo
