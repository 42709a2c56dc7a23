/* host_analyses: a host written in C99 that runs the analyses the way a host application
 * does. It loads libkelvo.so by file name (argv[1]), resolves the functions with dlsym only,
 * and analyses a beam of three equal spans on rigid supports with ends free to turn:
 * ROTULES_PLASTIQUES, CONSTRUIT_MATRICE, CALCULS_APPUIS for the codes 0, 1 and 2, and
 * CALCULS_TRAVEES for every span at 12 intervals, then the same with a redistribution factor.
 *
 * Loads: a permanent uniform load q on every span (one row, span 0) and a variable force P at
 * the middle of span 2. Closed forms of three equal spans: under q the support moments over
 * the inner supports are -qL^2/10 and the reactions 0.4qL, 1.1qL, 1.1qL, 0.4qL; under P at the
 * middle of the centre span they are -0.075PL and -0.075P, 0.575P, 0.575P, -0.075P. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "host_support.h"
#include "kelvo/kelvo.h"

typedef void (*AppuisFn)(int,
                         int,
                         int,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double*,
                         double,
                         double);
typedef void (*TraveesFn)(int,
                          int,
                          int,
                          double,
                          double,
                          int,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double*,
                          double,
                          double);

#define SPANS 3
#define SLOTS (SPANS + 1)
#define LOADS 2
#define INTERVALS 12
#define TABLE 78
#define COLUMNS 26

static const double L = 5.0;
static const double q = 2.0;
static const double P = 8.0;
static const double freeEnd = 1e12; /* end restraint practically free to turn */

static DerniereErreurFn derniereErreur;
static MessageErreurFn messageErreur;
static RotulesFn rotules;
static ConstruitFn construit;
static AppuisFn appuis;
static TraveesFn travees;

/* The beam and the arrays that CONSTRUIT_MATRICE leaves for the analyses. */
static double spanLength[SLOTS], modulus[SLOTS], inertia[SLOTS], supportFlex[SLOTS];
static double flexLeft[SLOTS], flexCross[SLOTS], flexRight[SLOTS], stiffness[SLOTS];
static double matrix[SLOTS * SLOTS];
static double loads[(LOADS + 1) * 9];

/* Outputs of the support analysis. */
struct Supports {
    double leftRotation[SLOTS], rightRotation[SLOTS], leftShear[SLOTS], rightShear[SLOTS];
    double reaction[SLOTS], settlement[SLOTS], momentRhs[SLOTS], moment[SLOTS];
};

/* Outputs of the span analysis of one span. */
struct Tables {
    double moment[TABLE], shear[TABLE], deflection[TABLE], reaction[TABLE];
};

/* Relative to the size of the quantity; the free ends still carry moments of order 1e-12. */
static void near(const char* what, int index, double actual, double expected, double size) {
    within(what, index, actual, expected, 1e-9 * size);
}

static void status(const char* what) {
    const int code = derniereErreur();
    if (code != 0) {
        printf("FAILED: %s: status %d (%s)\n", what, code, messageErreur(code));
        ++failures;
    }
}

static void headerTypes(void) {
    SAME_TYPE(CALCULS_APPUIS, AppuisFn);
    SAME_TYPE(CALCULS_TRAVEES, TraveesFn);
}

static void setRow(
    int r, double kind, double span, double value, double position, double category) {
    double* row = loads + 9 * r;
    memset(row, 0, 9 * sizeof(double));
    row[1] = kind;
    row[2] = span;
    row[3] = value;
    row[4] = position;
    row[7] = category;
}

static void supports(int combination, struct Supports* out) {
    appuis(SPANS, LOADS, combination, matrix, loads, out->leftRotation, out->rightRotation,
           out->leftShear, out->rightShear, out->reaction, out->settlement, out->momentRhs,
           out->moment, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus, inertia,
           supportFlex, freeEnd, freeEnd);
    status("CALCULS_APPUIS");
}

static void spans(int span, struct Tables* out) {
    double rotL[SLOTS], rotR[SLOTS], shL[SLOTS], shR[SLOTS];
    double reaction[SLOTS], settlement[SLOTS], rhs[SLOTS], moment[SLOTS];
    travees(SPANS, LOADS, INTERVALS, spanLength[span], 0.0, span, matrix, loads, rotL, rotR, shL,
            shR, reaction, settlement, rhs, moment, out->moment, out->shear, out->deflection,
            out->reaction, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus, inertia,
            supportFlex, freeEnd, freeEnd);
    status("CALCULS_TRAVEES");
}

static double cell(const double* table, int row, int column) {
    return table[row * COLUMNS + column];
}

/* Support results: closed forms, bounds and equilibrium. */
static void checkSupports(const struct Supports* lower,
                          const struct Supports* permanent,
                          const struct Supports* upper) {
    const double qL2 = q * L * L;
    const double expectedMoment[SLOTS] = {0, -qL2 / 10, -qL2 / 10, 0};
    const double expectedReaction[SLOTS] = {0.4 * q * L, 1.1 * q * L, 1.1 * q * L, 0.4 * q * L};
    const double forceMoment = -0.075 * P * L;
    const double forceReaction[SLOTS] = {-0.075 * P, 0.575 * P, 0.575 * P, -0.075 * P};
    double sum = 0;
    int j;
    for (j = 0; j < SLOTS; ++j) {
        near("permanent moment", j, permanent->moment[j], expectedMoment[j], qL2);
        near("permanent reaction", j, permanent->reaction[j], expectedReaction[j], q * L);
        /* The variable force hogs over every support: only the lower bound takes it. */
        near("upper moment", j, upper->moment[j], expectedMoment[j], qL2);
        near("lower moment", j, lower->moment[j],
             expectedMoment[j] + (j == 1 || j == 2 ? forceMoment : 0), qL2);
        near("lower reaction", j, lower->reaction[j],
             expectedReaction[j] + (forceReaction[j] < 0 ? forceReaction[j] : 0), q * L);
        near("upper reaction", j, upper->reaction[j],
             expectedReaction[j] + (forceReaction[j] > 0 ? forceReaction[j] : 0), q * L);
        if (!(lower->reaction[j] <= permanent->reaction[j] &&
              permanent->reaction[j] <= upper->reaction[j])) {
            fail("the permanent reactions lie between the bounds");
        }
        if (permanent->settlement[j] != 0 || permanent->leftShear[j] != 0 ||
            permanent->rightShear[j] != 0) {
            fail("rigid supports do not settle and the shear outputs stay zero");
        }
        sum += permanent->reaction[j];
    }
    near("sum of the permanent reactions", 0, sum, 3 * q * L, q * L);
    /* Symmetry about the middle of span 2. */
    near("symmetric reactions", 0, permanent->reaction[0], permanent->reaction[3], q * L);
    near("symmetric rotations", 1, permanent->leftRotation[1], -permanent->rightRotation[3],
         fabs(permanent->leftRotation[1]));
    /* A free end turns by the rotation of a propped span: the slope there is negative. */
    if (!(permanent->leftRotation[1] < 0)) {
        fail("the left end of span 1 turns clockwise under a downward load");
    }
}

/* Span results: rows, symmetry, closed forms and equilibrium of the shears. */
static void checkSpans(const struct Tables* t, const struct Supports* permanent) {
    const double qL2 = q * L * L;
    int s, i;
    for (s = 1; s <= SPANS; ++s) {
        const struct Tables* here = &t[s];
        /* Row 1 of the reactions is the permanent reaction of each support of the span. */
        near("reaction table column 0", s, cell(here->reaction, 1, 0), permanent->reaction[s - 1],
             q * L);
        near("reaction table column 1", s, cell(here->reaction, 1, 1), permanent->reaction[s],
             q * L);
        /* The permanent load on the span is what its shear loses from end to end. */
        near("shear drop along the span", s,
             cell(here->shear, 1, 1) - cell(here->shear, 1, 2 * INTERVALS), q * L, q * L);
        near("moment at the left support", s, cell(here->moment, 1, 0), permanent->moment[s - 1],
             qL2);
        near("moment at the right support", s, cell(here->moment, 1, 2 * INTERVALS + 1),
             permanent->moment[s], qL2);
        if (s != 2) {
            /* Away from the free ends, where the moment is of the order of 1e-12. */
            for (i = 2; i < COLUMNS - 2; ++i) {
                if (cell(here->moment, 2, i) != 0) {
                    fail("the force on span 2 gives no sagging moment in the end spans");
                }
            }
        }
    }
    /* Span 3 mirrors span 1; span 2 mirrors itself. */
    for (i = 0; i <= INTERVALS; ++i) {
        near("mirrored moment", i, cell(t[3].moment, 1, 2 * (INTERVALS - i)),
             cell(t[1].moment, 1, 2 * i), qL2);
        near("mirrored deflection", i, cell(t[3].deflection, 1, INTERVALS - i),
             cell(t[1].deflection, 1, i), fabs(cell(t[1].deflection, 1, INTERVALS / 2)));
        near("mirrored shear", i, cell(t[2].shear, 1, 2 * (INTERVALS - i)),
             -cell(t[2].shear, 1, 2 * i), q * L);
        near("deflection of span 2 row 0 is empty", i, cell(t[2].deflection, 0, i), 0, 1);
    }
    /* Middle of span 2: qL^2/8 - qL^2/10 permanent, PL/4 - 0.075PL from the variable force,
     * whose shear jumps from +P/2 to -P/2 under it. */
    near("mid-span permanent moment", 0, cell(t[2].moment, 1, INTERVALS), qL2 / 40, qL2);
    near("mid-span variable moment", 0, cell(t[2].moment, 2, INTERVALS), 0.175 * P * L, P * L);
    near("shear left of the force", 0, cell(t[2].shear, 2, INTERVALS), P / 2, P);
    near("shear right of the force", 0, cell(t[2].shear, 0, INTERVALS + 1), -P / 2, P);
    if (!(cell(t[2].deflection, 2, INTERVALS / 2) > 0)) {
        fail("the force deflects the middle of span 2 downward");
    }
}

int main(int argc, char** argv) {
    double coefficients[11];
    struct Supports asLoaded, lower, permanent, upper, corrected;
    struct Tables tables[SLOTS], correctedSpan;
    double sum;
    int j, code;

    code = openLibrary(argc, argv, "host_analyses LIBRARY");
    if (code != 0) {
        return code;
    }
    headerTypes();
    RESOLVE(derniereErreur, "DERNIERE_ERREUR");
    RESOLVE(messageErreur, "MESSAGE_ERREUR");
    RESOLVE(rotules, "ROTULES_PLASTIQUES");
    RESOLVE(construit, "CONSTRUIT_MATRICE");
    RESOLVE(appuis, "CALCULS_APPUIS");
    RESOLVE(travees, "CALCULS_TRAVEES");
    if (failures != 0) {
        return 1;
    }

    for (j = 0; j < SLOTS; ++j) {
        spanLength[j] = L;
        modulus[j] = 30.0;
        inertia[j] = 0.5;
        supportFlex[j] = 0.0;
    }
    setRow(1, 1.0, 0.0, q, 0.0, 1.0);   /* permanent, every span */
    setRow(2, 2.0, 2.0, P, L / 2, 2.0); /* variable force at the middle of span 2 */

    /* As loaded, the plastic-hinge state corrects nothing: the same results as mode 0. */
    construit(SPANS, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus, inertia,
              supportFlex, freeEnd, freeEnd, matrix);
    status("CONSTRUIT_MATRICE");
    supports(1, &asLoaded);

    for (j = 0; j < 11; ++j) {
        coefficients[j] = 0.0;
    }
    rotules(0, coefficients);
    status("ROTULES_PLASTIQUES");
    construit(SPANS, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus, inertia,
              supportFlex, freeEnd, freeEnd, matrix);
    status("CONSTRUIT_MATRICE");

    supports(0, &lower);
    supports(1, &permanent);
    if (memcmp(&asLoaded, &permanent, sizeof permanent) != 0) {
        fail("the state as loaded gives the results of mode 0");
    }
    supports(2, &upper);
    checkSupports(&lower, &permanent, &upper);
    if (loads[9 + 2] != 0.0 || loads[18 + 2] != 2.0) {
        fail("loadSpan after the support analysis");
    }
    for (j = 1; j <= SPANS; ++j) {
        spans(j, &tables[j]);
    }
    checkSpans(tables, &permanent);

    /* Redistribution: 80 % of the permanent moment over the inner supports. The moment there
     * rises by 0.2 qL^2/10, the reactions stay in equilibrium, and the span follows. */
    for (j = 0; j < 11; ++j) {
        coefficients[j] = 1.0;
    }
    coefficients[1] = 0.8;
    coefficients[2] = 0.8;
    rotules(-1, coefficients);
    status("ROTULES_PLASTIQUES");
    supports(1, &corrected);
    sum = 0;
    for (j = 0; j < SLOTS; ++j) {
        sum += corrected.reaction[j];
    }
    near("corrected moment", 1, corrected.moment[1], 0.8 * permanent.moment[1], q * L * L);
    near("corrected moment", 2, corrected.moment[2], 0.8 * permanent.moment[2], q * L * L);
    near("corrected sum of reactions", 0, sum, 3 * q * L, q * L);
    near("corrected end reaction", 0, corrected.reaction[0],
         permanent.reaction[0] - 0.2 * permanent.moment[1] / L, q * L);
    spans(2, &correctedSpan);
    near("corrected span 2 end moment", 0, cell(correctedSpan.moment, 1, 0), corrected.moment[1],
         q * L * L);
    near("corrected span 2 middle", 0, cell(correctedSpan.moment, 1, INTERVALS),
         cell(tables[2].moment, 1, INTERVALS) - 0.2 * permanent.moment[1], q * L * L);

    /* A refused call: span 4 of three. The tables come back cleared and the status names the
     * argument. */
    correctedSpan.moment[0] = 1234.0;
    travees(SPANS, LOADS, INTERVALS, L, 0.0, 4, matrix, loads, lower.leftRotation,
            lower.rightRotation, lower.leftShear, lower.rightShear, lower.reaction,
            lower.settlement, lower.momentRhs, lower.moment, correctedSpan.moment,
            correctedSpan.shear, correctedSpan.deflection, correctedSpan.reaction, flexLeft,
            flexCross, flexRight, stiffness, spanLength, modulus, inertia, supportFlex, freeEnd,
            freeEnd);
    code = derniereErreur();
    if (code == 0 || strstr(messageErreur(code), "analysedSpan") == NULL) {
        fail("CALCULS_TRAVEES of span 4 is refused naming analysedSpan");
    }
    if (correctedSpan.moment[0] != 0.0) {
        fail("a refused span analysis clears its tables");
    }

    rotules(0, coefficients);
    return closeLibrary("all analysis host checks passed");
}
