// The reports of the model's C interface (kelvo_report, kelvo_influence_report) on any beam text
// and any formats, values, positions and capacities.
//
// Input: as fuzz_model_c_api takes it (a 16-bit length L modulo 256 of a block of call bytes, the
// L call bytes, then the beam text), so that target's seeds serve here. A taken beam asks for a
// report before its analysis (refused), is analysed, and then the call bytes choose reports and
// influence listings with formats, capacities and values around and beyond their ranges. A call
// must succeed exactly when its arguments are valid; on success it returns the whole length,
// writes the report cut to the capacity with a NUL, gives the same bytes at every capacity and
// call, and its JSON parses and its CSV records all have the header's field count (quoted fields
// read as RFC 4180 reads them); a refusal writes nothing and leaves a status and an item that
// say why. An influence listing is refused exactly when kelvo_influence_listing refuses the same
// value and positions, and its JSON holds as many points as that call writes. A load model's
// name (kelvo_load_model_name) is written exactly for an index among the models.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kelvo/kelvo_model.h"

namespace {

using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::Guarded;
using kelvo::fuzz::require;

struct Handle {
    KelvoModel* model;
    explicit Handle(KelvoModel* m) : model(m) {
        require(model != nullptr, "a handle is allocated");
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        kelvo_model_free(model);
    }
};

std::string errorItem(const KelvoModel* model) {
    const int length = kelvo_error_text(model, KELVO_ERROR_ITEM, nullptr, 0);
    require(length >= 0, "an error item has a length");
    std::string item(static_cast<std::size_t>(length) + 1, '\0');
    require(kelvo_error_text(model, KELVO_ERROR_ITEM, item.data(), length + 1) == length,
            "an error item is read whole");
    item.resize(static_cast<std::size_t>(length));
    return item;
}

// The number of fields of each record of a CSV text, read as RFC 4180 reads it: a field that
// starts with a quote runs to the quote that no second quote follows; a quote anywhere else, or
// anything after a closing quote but a comma or the end of the record, is a fault.
void checkCsv(const std::string& text) {
    require(!text.empty() && text.back() == '\n', "a CSV report ends its last record");
    std::size_t fields = 0;
    std::size_t expected = 0;
    bool header = true;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                require(i < text.size(), "a quoted CSV field is closed");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            require(i < text.size() && (text[i] == ',' || text[i] == '\n'),
                    "a closing quote ends its CSV field");
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\n') {
                require(text[i] != '"' && text[i] != '\r', "no stray quote in a CSV field");
                ++i;
            }
        }
        ++fields;
        if (text[i] == '\n') {
            if (header) {
                expected = fields;
                header = false;
            }
            require(fields == expected, "every CSV record has the header's fields",
                    static_cast<double>(fields));
            fields = 0;
        }
        ++i;
    }
}

void checkContent(const std::string& text, int format) {
    if (format == KELVO_REPORT_JSON) {
        require(nlohmann::json::accept(text), "a JSON report parses");
    } else if (format == KELVO_REPORT_CSV) {
        checkCsv(text);
    }
}

// Writes a text through `call` (buffer, capacity) at a capacity chosen by the input, checks the
// promise of the Text rule and returns the whole text, or "" when refused (-1).
template <class Call>
std::string readText(KelvoModel* model, bool valid, FuzzInput& in, Call&& call) {
    const int length = call(nullptr, 0);
    if (!valid) {
        require(length == -1 && kelvo_error_status(model) != KELVO_OK, "a wrong call is refused");
        char probe = 'x';
        require(call(&probe, 1) == -1 && probe == 'x', "a refusal writes nothing");
        return {};
    }
    if (length < 0) {
        return {};
    }
    require(kelvo_error_status(model) == KELVO_OK, "a text written has status 0");
    // A capacity below, at and beyond the length; the whole text from length + 1 bytes.
    const int choice = in.count(0, 3);
    const int capacity = choice == 0   ? 0
                         : choice == 1 ? length / 2 + 1
                         : choice == 2 ? length
                                       : length + 1;
    Guarded<char> cut(static_cast<std::size_t>(capacity < 0 ? 0 : capacity));
    if (capacity < 0) {
        char probe = 'x';
        require(call(&probe, capacity) == -1 && probe == 'x' &&
                    kelvo_error_status(model) == KELVO_ARGUMENT_ERROR &&
                    errorItem(model) == "capacity",
                "a negative capacity is refused");
        return {};
    }
    require(call(cut.data(), capacity) == length, "a text returns its whole length");
    kelvo::fuzz::checkGuards();
    Guarded<char> whole(static_cast<std::size_t>(length) + 1);
    require(call(whole.data(), length + 1) == length, "the whole text is written");
    kelvo::fuzz::checkGuards();
    const std::string text(whole.data(), static_cast<std::size_t>(length));
    require(std::strlen(whole.data()) == text.size(), "a text holds no NUL");
    if (capacity > 0) {
        const auto n = static_cast<std::size_t>(capacity - 1 < length ? capacity - 1 : length);
        require(cut[n] == '\0' && std::memcmp(cut.data(), text.data(), n) == 0,
                "a cut text is the text's start, ended by a NUL");
    }
    return text;
}

void report(KelvoModel* model, FuzzInput& in) {
    const int format = in.count(-1, 3);
    const bool valid = format >= KELVO_REPORT_TEXT && format <= KELVO_REPORT_CSV;
    const std::string text = readText(model, valid, in, [&](char* buffer, int capacity) {
        return kelvo_report(model, format, buffer, capacity);
    });
    if (!valid) {
        require(kelvo_error_status(model) == KELVO_ARGUMENT_ERROR && errorItem(model) == "format",
                "an unknown format is refused, named");
        return;
    }
    if (kelvo_error_status(model) == KELVO_OK) {
        checkContent(text, format);
    } else {
        // Only a report beyond the limit of its size is refused on a model analysed.
        require(kelvo_error_status(model) == KELVO_INPUT_ERROR && errorItem(model) == "report",
                "a report is refused only for its size");
    }
}

void influence(KelvoModel* model, int spans, FuzzInput& in) {
    static constexpr int kQuantities[] = {
        KELVO_REACTION,   KELVO_SUPPORT_MOMENT, KELVO_MOMENT_LEFT, KELVO_MOMENT_RIGHT,
        KELVO_SHEAR_LEFT, KELVO_SHEAR_RIGHT,    KELVO_DEFLECTION,  KELVO_MOMENT};
    const int quantity = kQuantities[in.byte() % 8U];
    const int location = in.count(-1, spans + 1);
    const double x = in.value();
    // A negative count, or 0 to 6 positions.
    int count = in.count(0, 6);
    count = count > 6 ? 6 : count;
    std::vector<double> positions(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (double& p : positions) {
        p = in.value();
    }
    const int format = in.count(-1, 3);
    // The listing's own call on the same value and positions judges them.
    std::vector<double> listing(3 * (positions.size() + 2));
    const int points =
        kelvo_influence_listing(model, quantity, location, x, positions.data(), count,
                                listing.data(), static_cast<int>(positions.size() + 2));
    const bool valid = format >= KELVO_REPORT_TEXT && format <= KELVO_REPORT_CSV && points >= 0;
    const std::string text = readText(model, valid, in, [&](char* buffer, int capacity) {
        return kelvo_influence_report(model, quantity, location, x, positions.data(), count, format,
                                      buffer, capacity);
    });
    if (!valid) {
        return;
    }
    require(kelvo_error_status(model) == KELVO_OK, "an influence report is written as its listing");
    checkContent(text, format);
    if (format == KELVO_REPORT_JSON) {
        const nlohmann::json doc = nlohmann::json::parse(text);
        require(doc.at("values").size() == static_cast<std::size_t>(points),
                "the JSON listing holds the listing's points");
        for (int i = 0; i < points; ++i) {
            const double v = doc.at("values")[static_cast<std::size_t>(i)].get<double>();
            const double expected = listing[static_cast<std::size_t>(3 * i + 1)];
            require(v == expected, "the JSON listing's values are the listing's bits", v);
        }
    }
}

// A load model's name: written for an index among the models, refused (naming "loadModel")
// beyond them; the reports' texts hold it.
void modelName(KelvoModel* model, FuzzInput& in) {
    const int models = kelvo_count(model, KELVO_TRAFFIC_MODELS);
    const int index = in.count(-1, models);
    const bool valid = index >= 0 && index < models;
    const std::string name = readText(model, valid, in, [&](char* buffer, int capacity) {
        return kelvo_load_model_name(model, index, buffer, capacity);
    });
    if (!valid) {
        require(
            kelvo_error_status(model) == KELVO_ARGUMENT_ERROR && errorItem(model) == "loadModel",
            "a load model beyond the models is refused, named");
        return;
    }
    require(!name.empty(), "a load model has a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput head(data, size);
    const std::size_t control = head.word() % 256U;
    const std::size_t start = size < 2 ? size : 2;
    const std::size_t textStart = start + control < size ? start + control : size;
    FuzzInput in(data + start, textStart - start);
    const char* text = reinterpret_cast<const char*>(data + textStart);
    const int length = static_cast<int>(size - textStart);

    const Handle handle(kelvo_model_create(size == textStart ? nullptr : text, length, "fuzz"));
    KelvoModel* model = handle.model;
    const int created = kelvo_error_status(model);
    if (created != KELVO_OK) {
        require(kelvo_report(model, KELVO_REPORT_TEXT, nullptr, 0) == -1 &&
                    kelvo_error_status(model) == created,
                "a refused beam has no report and keeps its error");
        return 0;
    }
    require(kelvo_report(model, KELVO_REPORT_JSON, nullptr, 0) == -1 &&
                kelvo_error_status(model) == KELVO_NOT_ANALYSED,
            "no report before the analysis");
    const int spans = kelvo_count(model, KELVO_SPANS);
    if (kelvo_analyse(model) != KELVO_OK) {
        return 0;
    }
    while (!in.exhausted()) {
        switch (in.byte() % 3U) {
            case 0:
                report(model, in);
                break;
            case 1:
                influence(model, spans, in);
                break;
            default:
                modelName(model, in);
                break;
        }
    }
    return 0;
}
