// What the model's C interface says of a refusal, as text, for the tests of its callers.
#pragma once

#include <cstddef>
#include <string>

#include "kelvo/kelvo_model.h"

namespace kelvo::testsupport {

// One part of the last refusal of a handle (its item or its rule, as kelvo_error_text names
// them).
inline std::string errorPart(const KelvoModel* model, int which) {
    const int length = kelvo_error_text(model, which, nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    kelvo_error_text(model, which, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace kelvo::testsupport
