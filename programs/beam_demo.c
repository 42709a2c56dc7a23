/* beam_demo: a small host of the C interface. Analyses a three-span beam under a permanent
 * uniform load, a variable uniform load on every span and a variable point load, and prints the
 * support moments and reactions (permanent, lower and upper bound) and the moment envelope of
 * the middle span. */
#include <stdio.h>

#include "kelvo/kelvo.h"

#define SPANS 3
#define LOADS 3
#define SECTIONS 12

static void check(const char* what) {
    int code = DERNIERE_ERREUR();
    if (code != 0) {
        fprintf(stderr, "%s refused: %s\n", what, MESSAGE_ERREUR(code));
    }
}

int main(void) {
    double spanLength[SPANS + 1] = {0, 6.0, 8.0, 6.0};
    double modulus[SPANS + 1] = {0, 30e6, 30e6, 30e6};
    double inertia[SPANS + 1] = {0, 0.004, 0.004, 0.004};
    double supportFlex[SPANS + 1] = {0, 0, 0, 0};
    double flexLeft[SPANS + 1], flexCross[SPANS + 1], flexRight[SPANS + 1];
    double stiffness[SPANS + 1];
    double matrix[(SPANS + 1) * (SPANS + 1)];
    double hinge[11] = {0};
    /* tag, kind, span, value, position, end value, length, category, next */
    /* clang-format off */
    double loads[(LOADS + 1) * 9] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 1, 0, 12.0, 0, 0, 0, 1, 0, /* permanent 12 kN/m on every span */
        2, 1, 0, 8.0, 0, 0, 0, 2, 0,  /* variable 8 kN/m, span by span */
        3, 2, 2, 50.0, 4.0, 0, 0, 2, 0 /* variable 50 kN at midspan of span 2 */
    };
    /* clang-format on */
    double rotL[SPANS + 1], rotR[SPANS + 1], shL[SPANS + 1], shR[SPANS + 1];
    double reaction[3][SPANS + 1], settlement[SPANS + 1], rhs[SPANS + 1], moment[3][SPANS + 1];
    double runs[8][SPANS + 1];
    double momentTable[78], shearTable[78], deflectionTable[78], reactionTable[78];
    int codes[3] = {1, 0, 2};
    int c, j, i;

    ROTULES_PLASTIQUES(0, hinge);
    CONSTRUIT_MATRICE(SPANS, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus,
                      inertia, supportFlex, 0.0, 0.0, matrix);
    check("CONSTRUIT_MATRICE");
    for (c = 0; c < 3; ++c) {
        CALCULS_APPUIS(SPANS, LOADS, codes[c], matrix, loads, rotL, rotR, shL, shR, reaction[c],
                       settlement, rhs, moment[c], flexLeft, flexCross, flexRight, stiffness,
                       spanLength, modulus, inertia, supportFlex, 0.0, 0.0);
        check("CALCULS_APPUIS");
    }
    printf("Three-span beam 6 + 8 + 6, both ends fixed, EI = %.0f\n\n", stiffness[1]);
    printf(
        "support   moment: permanent    minimum    maximum | reaction: permanent    minimum    "
        "maximum\n");
    for (j = 0; j <= SPANS; ++j) {
        printf("%7d   %19.3f %10.3f %10.3f | %19.3f %10.3f %10.3f\n", j, moment[0][j], moment[1][j],
               moment[2][j], reaction[0][j], reaction[1][j], reaction[2][j]);
    }

    CALCULS_TRAVEES(SPANS, LOADS, SECTIONS, spanLength[2], 0.0, 2, matrix, loads, runs[0], runs[1],
                    runs[2], runs[3], runs[4], runs[5], runs[6], runs[7], momentTable, shearTable,
                    deflectionTable, reactionTable, flexLeft, flexCross, flexRight, stiffness,
                    spanLength, modulus, inertia, supportFlex, 0.0, 0.0);
    check("CALCULS_TRAVEES");
    printf("\nspan 2: bending moment just right of each section (permanent, lower, upper bound)\n");
    for (i = 0; i <= SECTIONS; ++i) {
        double permanent = momentTable[26 + 2 * i + 1];
        printf("  x = %5.2f   %10.3f %10.3f %10.3f\n", i * spanLength[2] / SECTIONS, permanent,
               permanent + momentTable[2 * i + 1], permanent + momentTable[52 + 2 * i + 1]);
    }
    return 0;
}
