// std::transform_inclusive_scan for a standard library whose overload without an initial value
// keeps its running sum in the input's value type rather than in the type of the unary operation's
// result (the libc++ of the Emscripten release in Debian 12), so that a scan of spans into their
// abscissae does not compile. The WebAssembly build includes this header before every source when
// the toolchain has the fault: the calls then reach these functions, which do what the standard
// states, in the same order of operations, so the sums are those of the native build to the bit.
#ifndef KELVO_WEB_TRANSFORM_INCLUSIVE_SCAN_H
#define KELVO_WEB_TRANSFORM_INCLUSIVE_SCAN_H

#include <iterator>
#include <numeric>
#include <utility>

namespace std {

template <class InputIt, class OutputIt, class BinaryOp, class UnaryOp, class T>
OutputIt kelvo_web_transform_inclusive_scan(
    InputIt first, InputIt last, OutputIt out, BinaryOp op, UnaryOp unary, T init) {
    for (; first != last; ++first) {
        init = op(std::move(init), unary(*first));
        *out = init;
        ++out;
    }
    return out;
}

template <class InputIt, class OutputIt, class BinaryOp, class UnaryOp>
OutputIt kelvo_web_transform_inclusive_scan(
    InputIt first, InputIt last, OutputIt out, BinaryOp op, UnaryOp unary) {
    if (first == last) {
        return out;
    }
    auto init = unary(*first);
    *out = init;
    ++out;
    return kelvo_web_transform_inclusive_scan(++first, last, out, op, unary, std::move(init));
}

}  // namespace std

#define transform_inclusive_scan kelvo_web_transform_inclusive_scan

#endif
