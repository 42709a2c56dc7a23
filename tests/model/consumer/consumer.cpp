// Uses the installed library through both headers: a two-span beam under a uniform load has the
// support moment -qL^2/8 over its middle support, and a wrong beam throws an InputError that the
// caller can catch by its type.
#include <kelvo/kelvo.h>

#include <cmath>
#include <cstdio>
#include <kelvo/kelvo.hpp>

int main() {
    kelvo::Beam beam;
    beam.spans = {{5.0, 2.1e8, 8e-5}, {5.0, 2.1e8, 8e-5}};
    beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 10.0)};
    const kelvo::Envelopes envelopes = kelvo::Model(beam).envelopes();
    const double moment = envelopes.supports[1].moment.permanent;
    if (std::fabs(moment + 10.0 * 25.0 / 8.0) > 1e-9) {
        std::printf("wrong middle support moment %.17g\n", moment);
        return 1;
    }
    try {
        beam.spans[1].length = -1.0;
        const kelvo::Model refused(beam);
        std::printf("a negative span length was accepted\n");
        return 1;
    } catch (const kelvo::InputError& error) {
        std::printf("refused as expected: %s\n", error.what());
    }
    std::printf("middle support moment %.6g; status %d: %s\n", moment, DERNIERE_ERREUR(),
                MESSAGE_ERREUR(0));
    return 0;
}
