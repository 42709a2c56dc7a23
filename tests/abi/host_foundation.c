/* host_foundation: a host written in C99 that sees the library only as a host does. It loads
 * libkelvo.so by file name (argv[1]), resolves every exported function by its plain name, and
 * computes a two-span beam end to end: CONSTRUIT_MATRICE, CALCROTA for each load row, FORM.
 *
 *   host_foundation LIBRARY          the checks below; exit status 0 when all hold
 *   host_foundation LIBRARY --load   load and unload with no call in between; the library
 *                                    must then be gone from the process
 *
 * Including kelvo.h here also checks that the public header compiles as C99, and the
 * SAME_TYPE lines check that the pointer types used with dlsym match its prototypes. */
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "host_support.h"
#include "kelvo/kelvo.h"

typedef void (*MatinvFn)(double*, int, double*, int*);
typedef void (*ProdmatFn)(double*, double*, double*, int);
typedef void (*CopymatFn)(double*, double*, int);
typedef void (*ZeromatFn)(double*, int);
typedef void (*RemplirFn)(
    int, double*, double*, double*, double*, double*, double*, double, double);
typedef void (*FormFn)(int,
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
                       double*);
typedef void (*SpanCaseFn)(int, double*, double*, double*, double*, double*, double*, double*);
typedef void (*DeniFn)(int, int, double*, double*, double*, double*, double*);
typedef double (*IntegralFn)(double, double, double, double);
typedef void (*RotaFn)(
    int, int, double*, double*, double*, double*, double*, double*, double*, double*);

#define SPANS 2
#define SLOTS (SPANS + 1)

/* Within 1e-12 of the expected value, relative once it exceeds 1. */
static void near(const char* what, double actual, double expected) {
    within(what, -1, actual, expected, 1e-12 * (fabs(expected) > 1 ? fabs(expected) : 1));
}

static void headerTypes(void) {
    SAME_TYPE(MATINV, MatinvFn);
    SAME_TYPE(PRODMAT, ProdmatFn);
    SAME_TYPE(COPYMAT, CopymatFn);
    SAME_TYPE(ZEROMAT, ZeromatFn);
    SAME_TYPE(REMPLIR_MATRICE_MA, RemplirFn);
    SAME_TYPE(FORM, FormFn);
    SAME_TYPE(CALCUNI, SpanCaseFn);
    SAME_TYPE(CALCONC, SpanCaseFn);
    SAME_TYPE(CALCOUP, SpanCaseFn);
    SAME_TYPE(CALCLIN, SpanCaseFn);
    SAME_TYPE(CALCDENI, DeniFn);
    SAME_TYPE(AV, IntegralFn);
    SAME_TYPE(AP, IntegralFn);
    SAME_TYPE(CALCROTA, RotaFn);
}

int main(int argc, char** argv) {
    DerniereErreurFn derniereErreur;
    MessageErreurFn messageErreur;
    MatinvFn matinv;
    ProdmatFn prodmat;
    CopymatFn copymat;
    ZeromatFn zeromat;
    ConstruitFn construit;
    RemplirFn remplir;
    FormFn form;
    SpanCaseFn calcuni, calconc, calcoup, calclin;
    DeniFn calcdeni;
    IntegralFn av, ap;
    RotaFn calcrota;
    RotulesFn rotules;
    void (*analyses)(void);
    void* assignment;

    /* Two spans of 4, EI = 1 * 1; one load row per span (kind 1, intensity 1). */
    double spanLength[SLOTS] = {0, 4, 4};
    double modulus[SLOTS] = {0, 1, 1};
    double inertia[SLOTS] = {0, 1, 1};
    double supportFlex[SLOTS] = {0, 0, 0};
    double flexLeft[SLOTS], flexCross[SLOTS], flexRight[SLOTS], stiffness[SLOTS];
    double matrix[SLOTS * SLOTS];
    /* clang-format off */
    double loads[3 * 9] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 1, 1, 1, 0, 0, 0, 1, 0,
        0, 1, 2, 1, 0, 0, 0, 1, 0,
    };
    /* A linear load on a span of 6: from 2 at 1 to 5 at 4. */
    double linearRow[2 * 9] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 4, 1, 2, 1, 5, 3, 1, 0,
    };
    /* clang-format on */
    double linLength[2] = {0, 6}, linStiffness[2] = {0, 1};
    double rotL[SLOTS], rotR[SLOTS], shL[SLOTS], shR[SLOTS], settlement[SLOTS];
    double reaction[SLOTS], rhs[SLOTS], moment[SLOTS];
    const char* message;
    int code, r, j;

    code = openLibrary(argc, argv, "host_foundation LIBRARY [--load]");
    if (code != 0) {
        return code;
    }
    if (argc > 2 && strcmp(argv[2], "--load") == 0) {
        if (dlclose(library) != 0) {
            printf("FAILED: dlclose: %s\n", dlerror());
            return 1;
        }
        /* Nothing keeps the library in memory once its only handle is closed. */
        if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != NULL) {
            printf("FAILED: the library stayed loaded after dlclose\n");
            return 1;
        }
        printf("loaded and unloaded\n");
        return 0;
    }
    headerTypes();

    RESOLVE(derniereErreur, "DERNIERE_ERREUR");
    RESOLVE(messageErreur, "MESSAGE_ERREUR");
    RESOLVE(matinv, "MATINV");
    RESOLVE(prodmat, "PRODMAT");
    RESOLVE(copymat, "COPYMAT");
    RESOLVE(zeromat, "ZEROMAT");
    RESOLVE(construit, "CONSTRUIT_MATRICE");
    RESOLVE(remplir, "REMPLIR_MATRICE_MA");
    RESOLVE(form, "FORM");
    RESOLVE(calcuni, "CALCUNI");
    RESOLVE(calconc, "CALCONC");
    RESOLVE(calcoup, "CALCOUP");
    RESOLVE(calclin, "CALCLIN");
    RESOLVE(calcdeni, "CALCDENI");
    RESOLVE(av, "AV");
    RESOLVE(ap, "AP");
    RESOLVE(calcrota, "CALCROTA");
    RESOLVE(rotules, "ROTULES_PLASTIQUES");
    /* The analyses and the sign table are only looked up here; their own host checks them. */
    RESOLVE(analyses, "CALCULS_APPUIS");
    RESOLVE(analyses, "CALCULS_TRAVEES");
    RESOLVE(analyses, "CLASSE");
    RESOLVE(assignment, "_ZN6CKelvoaSERKS_");
    if (failures != 0) {
        return 1;
    }

    /* The exchange matrix: first pivot at row 1, column 0, pivot product +1. */
    {
        double exchange[4] = {0, 1, 1, 0};
        double pivotProduct = 0;
        int singular = 0;
        matinv(exchange, 2, &pivotProduct, &singular);
        near("exchange pivotProduct", pivotProduct, 1);
        near("exchange inverse(0,1)", exchange[1], 1);
        near("exchange inverse(0,0)", exchange[0], 0);
        if (singular != 0 || derniereErreur() != 0) {
            fail("MATINV of the exchange matrix");
        }
    }

    /* Both ends fixed, rigid supports: the inverse of (4/3 2/3 0 / 2/3 8/3 2/3 / 0 2/3 4/3). */
    construit(SPANS, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus, inertia,
              supportFlex, 0.0, 0.0, matrix);
    if (derniereErreur() != 0) {
        fail("CONSTRUIT_MATRICE status");
    }
    near("inverse(0,0)", matrix[0], 7.0 / 8);
    near("inverse(0,1)", matrix[1], -1.0 / 4);
    near("inverse(0,2)", matrix[2], 1.0 / 8);
    near("inverse(1,1)", matrix[4], 1.0 / 2);
    near("flexLeft[1]", flexLeft[1], 4.0 / 3);
    near("flexCross[1]", flexCross[1], 2.0 / 3);

    for (j = 0; j < SLOTS; ++j) {
        rotL[j] = rotR[j] = shL[j] = shR[j] = settlement[j] = 0;
    }
    for (r = 1; r <= 2; ++r) {
        calcrota(SPANS, r, loads, rotL, rotR, shL, shR, settlement, spanLength, stiffness);
        if (derniereErreur() != 0) {
            fail("CALCROTA status");
        }
    }
    form(SPANS, matrix, rotL, rotR, shL, shR, reaction, rhs, moment, flexLeft, flexCross, flexRight,
         supportFlex, settlement, spanLength);
    if (derniereErreur() != 0) {
        fail("FORM status");
    }
    near("momentRhs[0]", rhs[0], -8.0 / 3);
    near("momentRhs[1]", rhs[1], -16.0 / 3);
    near("momentRhs[2]", rhs[2], -8.0 / 3);
    for (j = 0; j < SLOTS; ++j) {
        near("supportMoment", moment[j], -4.0 / 3);
        near("settlement", settlement[j], 0);
    }
    near("supportReaction[0]", reaction[0], 2);
    near("supportReaction[1]", reaction[1], 4);
    near("supportReaction[2]", reaction[2], 2);
    near("leftShear[2]", shL[2], 2);
    near("rightShear[1]", shR[1], -2);
    near("leftRotation[1]", rotL[1], 0);
    near("rightRotation[1]", rotR[1], 0);

    /* The same beam on an elastic middle support of flexibility 1. */
    supportFlex[1] = 1;
    construit(SPANS, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus, inertia,
              supportFlex, 0.0, 0.0, matrix);
    for (j = 0; j < SLOTS; ++j) {
        rotL[j] = rotR[j] = shL[j] = shR[j] = settlement[j] = 0;
    }
    for (r = 1; r <= 2; ++r) {
        calcrota(SPANS, r, loads, rotL, rotR, shL, shR, settlement, spanLength, stiffness);
    }
    form(SPANS, matrix, rotL, rotR, shL, shR, reaction, rhs, moment, flexLeft, flexCross, flexRight,
         supportFlex, settlement, spanLength);
    near("elastic momentRhs[0]", rhs[0], -11.0 / 3);
    near("elastic momentRhs[1]", rhs[1], -10.0 / 3);
    near("elastic supportMoment[0]", moment[0], -80.0 / 33);
    near("elastic supportMoment[1]", moment[1], -8.0 / 33);
    near("elastic supportMoment[2]", moment[2], -80.0 / 33);
    near("elastic supportReaction[0]", reaction[0], 28.0 / 11);
    near("elastic supportReaction[1]", reaction[1], 32.0 / 11);
    near("elastic settlement[1]", settlement[1], 32.0 / 11);
    near("elastic settlement[0]", settlement[0], 0);

    /* The linear load through the dispatch. */
    for (j = 0; j < 2; ++j) {
        rotL[j] = rotR[j] = shL[j] = shR[j] = settlement[j] = 0;
    }
    calcrota(1, 1, linearRow, rotL, rotR, shL, shR, settlement, linLength, linStiffness);
    near("linear leftRotation", rotL[1], -5299.0 / 240);
    near("linear rightRotation", rotR[1], 5051.0 / 240);
    near("linear leftShear", shL[1], 5.75);
    near("linear rightShear", shR[1], -4.75);

    near("AV(1,0,0,1)", av(1, 0, 0, 1), 2.0 / 15);
    near("AV(0,0,0,1)", av(0, 0, 0, 1), -0.2);
    near("AV(2,1,3,1)", av(2, 1, 3, 1), -17.2);
    near("AP(0,0,0,1)", ap(0, 0, 0, 1), 0.2);
    near("AP(1,0,0,1)", ap(1, 0, 0, 1), -0.05);
    near("AV(x,x,x,0)", av(1.5, 2.5, 3.5, 0), 0);
    if (derniereErreur() != 0) {
        fail("AP status");
    }

    /* A refused call: no spans. Nothing is written and the status names the argument. */
    matrix[0] = 12345;
    construit(0, flexLeft, flexCross, flexRight, stiffness, spanLength, modulus, inertia,
              supportFlex, 0.0, 0.0, matrix);
    code = derniereErreur();
    message = messageErreur(code);
    if (code == 0) {
        fail("CONSTRUIT_MATRICE(0 spans) was not refused");
    }
    if (message == NULL || strstr(message, "spanCount") == NULL) {
        fail("the message of a refused span count does not name spanCount");
    }
    if (matrix[0] != 12345) {
        fail("a refused CONSTRUIT_MATRICE wrote into the matrix");
    }
    /* A call that does its work clears the status. */
    (void)av(0, 0, 0, 0);
    if (derniereErreur() != 0) {
        fail("status after a good call");
    }

    return closeLibrary("all host checks passed");
}
