/* kelvo_host: a host program that loads the library at run time, finds every export by the name
 * a host links against, calls each one and checks its results.
 *
 * Built for 32-bit Windows it loads Kelvo.dll with LoadLibrary, finds the decorated names
 * (_MATINV@16, ..., ??4CKelvo@@QAEAAV0@ABV0@@Z) with GetProcAddress, and also calls every export
 * through stack_probe.S, which measures the stack pointer around the call: a standard-call
 * function must remove exactly the byte count of its arguments, and the copy assignment of
 * CKelvo takes its object in ECX as a 32-bit MSVC host passes it. Built natively on Linux the same
 * program loads libkelvo.so with dlopen and runs the same checks without the stack part.
 *
 * Every checked number is printed as "value <label> <bits> <decimal>", the bits being the IEEE
 * pattern in hex, so the outputs of the two builds can be compared bit for bit. The program ends
 * with the line "N passed, M failed".
 *
 * The beam used throughout: two equal spans of length 4 with EI = 1, both ends fixed, rigid
 * supports, whose closed forms are those of a beam fixed at both ends over each span. */
#define __USE_MINGW_ANSI_STDIO 1

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "kelvo/kelvo.h"

#if defined(_WIN32) && defined(__i386__)
/* The probe stores pointers in 32-bit fields and reads ECX, EAX and st(0), so it is built only
   where Windows and 32-bit x86 are both defined. */
#define KELVO_HOST_PROBE 1
#else
/* With 0 the stack measurement and the thread check are not compiled, and classAssignment calls
   the copy assignment directly instead. */
#define KELVO_HOST_PROBE 0
#endif

/* ---- Results -------------------------------------------------------------------------------- */

static int gPassed = 0;
/* Decides the exit status of the program. expectTrue counts here, and main adds to it directly
   when the second load of the library fails. */
static int gFailed = 0;

/* A failed check is only counted and printed; the run goes on. A caller that cannot continue after
   a failure has to test the condition again itself, as findAll and threadStatus do. */
static void expectTrue(int condition, const char* what) {
    if (condition) {
        ++gPassed;
        printf("ok   %s\n", what);
    } else {
        ++gFailed;
        printf("FAIL %s\n", what);
    }
}

/* Copies the bytes instead of converting the number, so comparing two results tells -0.0 from 0.0,
   and finds two NaNs equal when their patterns are the same. */
static uint64_t bitsOf(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

/* unsigned long has 32 bits on Windows and 64 on 64-bit Linux, so the pattern is printed as two
   halves of eight hex digits, which gives the same text on both. For example, 1.0 prints as
   3ff0000000000000. The 17 significant digits are enough to read the same double back. */
static void showValue(const char* label, double value) {
    const uint64_t bits = bitsOf(value);
    printf("value %s %08lx%08lx %.17g\n", label, (unsigned long)(bits >> 32),
           (unsigned long)(bits & 0xffffffffu), value);
}

/* Prints the value and checks it against a closed form: within tolerance, or bit for bit when
 * the tolerance is 0. */
static void expectValue(const char* label, double got, double want, double tolerance) {
    char what[160];
    showValue(label, got);
    /* A tolerance of exactly 0 selects the comparison of bits, which is stricter than a difference
       of 0: a result of -0.0 fails against a wanted 0.0 here, but would pass below with any
       positive tolerance. */
    if (tolerance == 0.0) {
        snprintf(what, sizeof what, "%s is exactly %.17g", label, want);
        expectTrue(bitsOf(got) == bitsOf(want), what);
    } else {
        snprintf(what, sizeof what, "%s = %.17g within %g", label, want, tolerance);
        /* A NaN result makes this comparison false, so it counts as a failure. */
        expectTrue(fabs(got - want) <= tolerance, what);
    }
}

/* Checks the elements first to last, both included, with the same index in both arrays. Callers
   pass first = 1 for arrays indexed by span, whose element 0 belongs to no span, and 0 for arrays
   indexed by support and for matrices. */
static void expectArray(const char* label,
                        const double* got,
                        const double* want,
                        int first,
                        int last,
                        double tolerance) {
    char item[96];
    int i;
    for (i = first; i <= last; ++i) {
        snprintf(item, sizeof item, "%s[%d]", label, i);
        expectValue(item, got[i], want[i], tolerance);
    }
}

/* An absolute tolerance, not a relative one. The largest closed form checked with it is about 22,
   where neighbouring doubles lie about 3.6e-15 apart, so it leaves room for a few hundred units in
   the last place. */
static const double kTolerance = 1e-12;

/* ---- The exports ---------------------------------------------------------------------------- */

enum Export {
    /* These constants index both kExports and gAddress. The rows of kExports are matched by
       position alone, so an export added or moved here must be added or moved at the same place
       there. */
    eAP,
    eAV,
    eCALCDENI,
    eCALCLIN,
    eCALCONC,
    eCALCOUP,
    eCALCROTA,
    eCALCULS_APPUIS,
    eCALCULS_TRAVEES,
    eCALCUNI,
    eCLASSE,
    eCONSTRUIT_MATRICE,
    eCOPYMAT,
    eFORM,
    eMATINV,
    ePRODMAT,
    eREMPLIR_MATRICE_MA,
    eROTULES_PLASTIQUES,
    eZEROMAT,
    eDERNIERE_ERREUR,
    eMESSAGE_ERREUR,
    eAssign,
    /* Sizes kExports and gAddress and ends the loop of findAll. A constant added above without its
       row in kExports would leave a zeroed row at the end, with null names to look up. */
    eExportCount
};

/* The names a 32-bit Windows host links against, with the bytes of arguments each removes, and
 * the names of the Linux build. Written out here, not read from the build, so that the host
 * checks the library against the calling contract rather than against itself. */
static const struct {
    const char* windowsName;
    /* The C exports keep their plain names on Linux; the copy assignment is a C++ member and is
       found by its mangled name. */
    const char* linuxName;
    /* Each int or pointer counts 4 bytes and each double 8. CALCULS_TRAVEES has 26 one-word
       arguments and 4 doubles: 26 * 4 + 4 * 8 = 136. For the copy assignment the 4 bytes are the
       other object's address alone, since this travels in ECX. */
    int bytes;
} kExports[eExportCount] = {
    {"_AP@32", "AP", 32},
    {"_AV@32", "AV", 32},
    {"_CALCDENI@28", "CALCDENI", 28},
    {"_CALCLIN@32", "CALCLIN", 32},
    {"_CALCONC@32", "CALCONC", 32},
    {"_CALCOUP@32", "CALCOUP", 32},
    {"_CALCROTA@40", "CALCROTA", 40},
    {"_CALCULS_APPUIS@100", "CALCULS_APPUIS", 100},
    {"_CALCULS_TRAVEES@136", "CALCULS_TRAVEES", 136},
    {"_CALCUNI@32", "CALCUNI", 32},
    {"_CLASSE@24", "CLASSE", 24},
    {"_CONSTRUIT_MATRICE@56", "CONSTRUIT_MATRICE", 56},
    {"_COPYMAT@12", "COPYMAT", 12},
    {"_FORM@60", "FORM", 60},
    {"_MATINV@16", "MATINV", 16},
    {"_PRODMAT@16", "PRODMAT", 16},
    {"_REMPLIR_MATRICE_MA@44", "REMPLIR_MATRICE_MA", 44},
    {"_ROTULES_PLASTIQUES@8", "ROTULES_PLASTIQUES", 8},
    {"_ZEROMAT@8", "ZEROMAT", 8},
    {"_DERNIERE_ERREUR@0", "DERNIERE_ERREUR", 0},
    {"_MESSAGE_ERREUR@4", "MESSAGE_ERREUR", 4},
    {"??4CKelvo@@QAEAAV0@ABV0@@Z", "_ZN6CKelvoaSERKS_", 4},
};

/* A carrier for addresses of functions of different types. It must be cast back to the real type
   before a direct call; the probe needs only the address. */
typedef void (*AnyFunction)(void);

#if defined(_WIN32)
typedef HMODULE Library;
static Library openLibrary(const char* path) {
    return LoadLibraryA(path);
}
/* FreeLibrary reports success with a nonzero value and dlclose with 0. Both versions of this
   function turn that into 1 for success, so main can test them alike. */
static int closeLibrary(Library library) {
    return FreeLibrary(library) != 0;
}
static AnyFunction findExport(Library library, int index) {
    /* The lookup matches the whole decorated name, so a function exported with another byte count
       after the @ is reported as missing. */
    return (AnyFunction)GetProcAddress(library, kExports[index].windowsName);
}
static const char* exportName(int index) {
    return kExports[index].windowsName;
}
#else
typedef void* Library;
static Library openLibrary(const char* path) {
    /* RTLD_NOW resolves the library's references while loading, so an undefined function shows up
       as a failed load and not in the middle of a check. RTLD_LOCAL keeps its symbols out of the
       global scope; dlsym still finds them through the handle. */
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static int closeLibrary(Library library) {
    return dlclose(library) == 0;
}
static AnyFunction findExport(Library library, int index) {
    void* address = dlsym(library, kExports[index].linuxName);
    /* ISO C defines no conversion from an object pointer to a function pointer, so the address is
       copied byte by byte. A null result of dlsym stays null and is caught in findAll. */
    AnyFunction function;
    memcpy(&function, &address, sizeof function);
    return function;
}
static const char* exportName(int index) {
    return kExports[index].linuxName;
}
#endif

/* The copy assignment as a plain function of (this, other); only the Linux build calls it so, the
 * 32-bit Windows build passes this in ECX through the probe. */
typedef void* (*AssignFunction)(void* self, const void* other);

/* Typed entry points, with the types of the header's declarations. */
static struct {
    /* The operand of __typeof__ is not evaluated, so these lines take only the types from the
       header and do not make the program link against the library. The pointers are null until
       findAll has succeeded, and no check may run before that. */
    __typeof__(&AP) AP;
    __typeof__(&AV) AV;
    __typeof__(&CALCDENI) CALCDENI;
    __typeof__(&CALCLIN) CALCLIN;
    __typeof__(&CALCONC) CALCONC;
    __typeof__(&CALCOUP) CALCOUP;
    __typeof__(&CALCROTA) CALCROTA;
    __typeof__(&CALCULS_APPUIS) CALCULS_APPUIS;
    __typeof__(&CALCULS_TRAVEES) CALCULS_TRAVEES;
    __typeof__(&CALCUNI) CALCUNI;
    __typeof__(&CLASSE) CLASSE;
    __typeof__(&CONSTRUIT_MATRICE) CONSTRUIT_MATRICE;
    __typeof__(&COPYMAT) COPYMAT;
    __typeof__(&FORM) FORM;
    __typeof__(&MATINV) MATINV;
    __typeof__(&PRODMAT) PRODMAT;
    __typeof__(&REMPLIR_MATRICE_MA) REMPLIR_MATRICE_MA;
    __typeof__(&ROTULES_PLASTIQUES) ROTULES_PLASTIQUES;
    __typeof__(&ZEROMAT) ZEROMAT;
    __typeof__(&DERNIERE_ERREUR) DERNIERE_ERREUR;
    __typeof__(&MESSAGE_ERREUR) MESSAGE_ERREUR;
    /* The one member typed by hand, because C cannot name a C++ operator. */
    AssignFunction assign;
} k;

/* The same addresses as in k, but untyped and indexed by enum Export, so that expectBalanced can
   pick the address, name and byte count of an export with one index. */
static AnyFunction gAddress[eExportCount];

/* Looks up the whole table before giving up, so one run lists all the missing exports. Returns 0
   when at least one is missing and then leaves k unfilled. The addresses hold only while the
   library stays loaded. */
static int findAll(Library library) {
    char what[96];
    int found = 1;
    int i;
    for (i = 0; i < eExportCount; ++i) {
        gAddress[i] = findExport(library, i);
        snprintf(what, sizeof what, "export %s found", exportName(i));
        expectTrue(gAddress[i] != NULL, what);
        /* Once 0 it stays 0, whatever the later lookups give. */
        found = found && gAddress[i] != NULL;
    }
    if (!found) {
        return 0;
    }
    k.AP = (__typeof__(k.AP))gAddress[eAP];
    k.AV = (__typeof__(k.AV))gAddress[eAV];
    k.CALCDENI = (__typeof__(k.CALCDENI))gAddress[eCALCDENI];
    k.CALCLIN = (__typeof__(k.CALCLIN))gAddress[eCALCLIN];
    k.CALCONC = (__typeof__(k.CALCONC))gAddress[eCALCONC];
    k.CALCOUP = (__typeof__(k.CALCOUP))gAddress[eCALCOUP];
    k.CALCROTA = (__typeof__(k.CALCROTA))gAddress[eCALCROTA];
    k.CALCULS_APPUIS = (__typeof__(k.CALCULS_APPUIS))gAddress[eCALCULS_APPUIS];
    k.CALCULS_TRAVEES = (__typeof__(k.CALCULS_TRAVEES))gAddress[eCALCULS_TRAVEES];
    k.CALCUNI = (__typeof__(k.CALCUNI))gAddress[eCALCUNI];
    k.CLASSE = (__typeof__(k.CLASSE))gAddress[eCLASSE];
    k.CONSTRUIT_MATRICE = (__typeof__(k.CONSTRUIT_MATRICE))gAddress[eCONSTRUIT_MATRICE];
    k.COPYMAT = (__typeof__(k.COPYMAT))gAddress[eCOPYMAT];
    k.FORM = (__typeof__(k.FORM))gAddress[eFORM];
    k.MATINV = (__typeof__(k.MATINV))gAddress[eMATINV];
    k.PRODMAT = (__typeof__(k.PRODMAT))gAddress[ePRODMAT];
    k.REMPLIR_MATRICE_MA = (__typeof__(k.REMPLIR_MATRICE_MA))gAddress[eREMPLIR_MATRICE_MA];
    k.ROTULES_PLASTIQUES = (__typeof__(k.ROTULES_PLASTIQUES))gAddress[eROTULES_PLASTIQUES];
    k.ZEROMAT = (__typeof__(k.ZEROMAT))gAddress[eZEROMAT];
    k.DERNIERE_ERREUR = (__typeof__(k.DERNIERE_ERREUR))gAddress[eDERNIERE_ERREUR];
    k.MESSAGE_ERREUR = (__typeof__(k.MESSAGE_ERREUR))gAddress[eMESSAGE_ERREUR];
    k.assign = (AssignFunction)gAddress[eAssign];
    return 1;
}

/* Reads the status of this thread's latest library call, so it has to follow the call it names
   with no other export in between. 0 means success; for another code the message is printed below
   the failed check. */
static void expectStatusOk(const char* call) {
    char what[96];
    const int code = k.DERNIERE_ERREUR();
    snprintf(what, sizeof what, "%s did its work (status %d)", call, code);
    expectTrue(code == 0, what);
    if (code != 0) {
        printf("     %s\n", k.MESSAGE_ERREUR(code));
    }
}

/* ---- The beam ------------------------------------------------------------------------------- */

enum { kSpans = 2, kSlots = kSpans + 1, kOrder = kSlots, kRowSize = 9, kTableSize = 78 };

/* Arrays with one entry per span use elements 1 and 2 and leave element 0 spare. supportFlex is
   indexed by support, 0 to 2, with 1 the middle one. The matrix is 3 by 3, one row for each
   support moment. */
typedef struct {
    double spanLength[kSlots];
    double modulus[kSlots];
    double inertia[kSlots];
    double supportFlex[kSlots];
    double flexLeft[kSlots];
    double flexCross[kSlots];
    double flexRight[kSlots];
    double stiffness[kSlots];
    double matrix[kOrder * kOrder];
    double endFlexLeft;
    double endFlexRight;
} Beam;

/* Element 0 of the span arrays belongs to no span; a value there must change nothing. */
static void makeBeam(Beam* beam) {
    int i;
    /* The zeros carry meaning: a support flexibility of 0 is a rigid support, and an end
       flexibility of 0 is a fixed end. */
    memset(beam, 0, sizeof *beam);
    beam->spanLength[0] = 99.0;
    beam->modulus[0] = 99.0;
    beam->inertia[0] = 99.0;
    for (i = 1; i <= kSpans; ++i) {
        beam->spanLength[i] = 4.0;
        beam->modulus[i] = 1.0;
        beam->inertia[i] = 1.0;
    }
}

/* The matrix comes back already inverted, in the form that FORM and both analyses take. The status
   is not checked here; a caller that wants it checks right after this call. */
static void buildBeam(Beam* beam) {
    makeBeam(beam);
    k.CONSTRUIT_MATRICE(kSpans, beam->flexLeft, beam->flexCross, beam->flexRight, beam->stiffness,
                        beam->spanLength, beam->modulus, beam->inertia, beam->supportFlex,
                        beam->endFlexLeft, beam->endFlexRight, beam->matrix);
}

/* One uniform load of intensity 1 on every span (loadSpan 0), of the given category. */
static void uniformOnEverySpan(double* loads, double category) {
    /* Columns: tag, kind, span, value, position, end value, length, category, next. Load rows
       count from 1, so row 0 of the table stays zero and this row goes to offset 9; the caller's
       array must hold 18 doubles. Callers fill the table anew before each analysis, because the
       library receives it through a pointer it may write to. */
    const double row[kRowSize] = {1, 1, 0, 1.0, 0, 0, 0, 0, 0};
    memset(loads, 0, 2 * kRowSize * sizeof *loads);
    memcpy(loads + kRowSize, row, sizeof row);
    /* Category 1 is a permanent load and 2 a variable one. */
    loads[kRowSize + 7] = category;
}

/* Made of doubles alone, so it has no padding, and two of these can be compared as a whole with
   memcmp, as stackMeasurement does. */
typedef struct {
    double leftRotation[kSlots];
    double rightRotation[kSlots];
    double leftShear[kSlots];
    double rightShear[kSlots];
    double reaction[kSlots];
    double settlement[kSlots];
    double momentRhs[kSlots];
    double moment[kSlots];
} SupportResults;

/* The combination selects the result: 1 gives the permanent loads alone, 2 the upper bound and 0
   the lower bound of the variable ones. The beam must come from buildBeam, since its inverted
   matrix and flexibilities are passed on as they are. */
static void supportAnalysis(Beam* beam, double* loads, int combination, SupportResults* out) {
    k.CALCULS_APPUIS(kSpans, 1, combination, beam->matrix, loads, out->leftRotation,
                     out->rightRotation, out->leftShear, out->rightShear, out->reaction,
                     out->settlement, out->momentRhs, out->moment, beam->flexLeft, beam->flexCross,
                     beam->flexRight, beam->stiffness, beam->spanLength, beam->modulus,
                     beam->inertia, beam->supportFlex, beam->endFlexLeft, beam->endFlexRight);
}

/* Each table has 3 rows of 26 columns. Row 1, elements 26 to 51, takes permanent loads; rows 0 and
   2 take the negative and positive parts of variable ones. The four tables must stay next to each
   other and in this order, because stackMeasurement compares them with one memcmp. */
typedef struct {
    double run[8][kSlots];
    double moment[kTableSize];
    double shear[kTableSize];
    double deflection[kTableSize];
    double reaction[kTableSize];
} SpanResults;

/* Cuts the full length of the span into equal intervals. A span of length 4 with 4 intervals gives
   results at x = 0, 1, 2, 3 and 4. */
static void spanAnalysis(Beam* beam, double* loads, int span, int intervals, SpanResults* out) {
    k.CALCULS_TRAVEES(kSpans, 1, intervals, beam->spanLength[span], 0.0, span, beam->matrix, loads,
                      out->run[0], out->run[1], out->run[2], out->run[3], out->run[4], out->run[5],
                      out->run[6], out->run[7], out->moment, out->shear, out->deflection,
                      out->reaction, beam->flexLeft, beam->flexCross, beam->flexRight,
                      beam->stiffness, beam->spanLength, beam->modulus, beam->inertia,
                      beam->supportFlex, beam->endFlexLeft, beam->endFlexRight);
}

/* ---- Results of every export ---------------------------------------------------------------- */

static void matrixKernel(void) {
    /* The three-moment matrix of the beam before inversion, and its inverse. */
    double a[9] = {4.0 / 3, 2.0 / 3, 0, 2.0 / 3, 8.0 / 3, 2.0 / 3, 0, 2.0 / 3, 4.0 / 3};
    /* The matrix is 2/3 times {2,1,0, 1,4,1, 0,1,2}, whose determinant is 12. The first element of
       the inverse is therefore 3/2 * 7/12 = 7/8, and the middle one is 3/2 * 4/12 = 1/2. */
    const double inverse[9] = {7.0 / 8, -0.25, 1.0 / 8, -0.25, 0.5, -0.25, 1.0 / 8, -0.25, 7.0 / 8};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double zeros[9] = {0};
    double original[9];
    double product[9];
    double copy[9];
    double singularMatrix[4] = {1, 2, 0, 0};
    double exchange[4] = {0, 1, 1, 0};
    const double exchangeInverse[4] = {0, 1, 1, 0};
    double pivotProduct = 0;
    int singular = 0;

    /* MATINV overwrites its matrix with the inverse, so the original is kept for the product
       further down. */
    k.COPYMAT(a, original, 3);
    expectStatusOk("COPYMAT");
    expectArray("COPYMAT", original, a, 0, 8, 0.0);

    k.MATINV(a, 3, &pivotProduct, &singular);
    expectStatusOk("MATINV");
    expectArray("MATINV inverse", a, inverse, 0, 8, kTolerance);
    /* The determinant is (2/3)^3 * 12 = 32/9. The sign is dropped because it depends on the order
       in which the pivots are taken, as the exchange matrix below shows. */
    expectValue("MATINV |pivotProduct|", fabs(pivotProduct), 32.0 / 9, kTolerance);
    expectTrue(singular == 0, "MATINV leaves singular at 0 for an invertible matrix");

    k.PRODMAT(original, a, product, 3);
    expectStatusOk("PRODMAT");
    expectArray("PRODMAT A*inverse(A)", product, identity, 0, 8, kTolerance);

    /* Fills the array with bytes that make no element zero, so an element that ZEROMAT leaves out
       fails the check. */
    memset(copy, 0x5a, sizeof copy);
    k.ZEROMAT(copy, 3);
    expectStatusOk("ZEROMAT");
    expectArray("ZEROMAT", copy, zeros, 0, 8, 0.0);

    /* The exchange matrix: the first pivot is the 1 met first, in row 1, so the pivot product is
     * +1 although the determinant is -1. */
    k.MATINV(exchange, 2, &pivotProduct, &singular);
    expectArray("MATINV exchange", exchange, exchangeInverse, 0, 3, 0.0);
    expectValue("MATINV exchange pivotProduct", pivotProduct, 1.0, 0.0);

    /* A start value other than 0 shows that the 0 expected afterwards was written by the call. */
    pivotProduct = 5;
    k.MATINV(singularMatrix, 2, &pivotProduct, &singular);
    expectTrue(singular == 1, "MATINV sets singular for a row of zeros");
    expectValue("MATINV singular pivotProduct", pivotProduct, 0.0, 0.0);
}

/* Follows one beam through the separate steps of an analysis: build the matrix, add up the
   rotations and shears of the spans taken as simply supported, then let FORM find the moments and
   reactions that join them. This is done on rigid supports and again with an elastic one in the
   middle. */
static void threeMomentSystem(void) {
    Beam beam;
    /* L/(3EI) = 4/3, and the cross term is L/(6EI) = 2/3. In the matrix the middle support has
       both spans on its diagonal, 4/3 + 4/3 = 8/3, while an end support has one. */
    const double flexibility[kSlots] = {0, 4.0 / 3, 4.0 / 3};
    const double cross[kSlots] = {0, 2.0 / 3, 2.0 / 3};
    const double ones[kSlots] = {0, 1, 1};
    const double inverse[9] = {7.0 / 8, -0.25, 1.0 / 8, -0.25, 0.5, -0.25, 1.0 / 8, -0.25, 7.0 / 8};
    const double filled[9] = {4.0 / 3, 2.0 / 3, 0, 2.0 / 3, 8.0 / 3, 2.0 / 3, 0, 2.0 / 3, 4.0 / 3};
    double band[9] = {0};
    double leftRotation[kSlots] = {0};
    double rightRotation[kSlots] = {0};
    double leftShear[kSlots] = {0};
    double rightShear[kSlots] = {0};
    double reaction[kSlots];
    double rhs[kSlots];
    double moment[kSlots];
    double settlement[kSlots] = {0};
    double loads[2 * kRowSize];
    /* A load q = 1 turns each end of a simply supported span by qL^3/(24EI) = 64/24 = 8/3, and the
       middle support collects that from two spans. The moments are -qL^2/12 = -4/3 and the
       reactions qL/2 = 2 for each adjoining span. */
    const double wantRhs[kSlots] = {-8.0 / 3, -16.0 / 3, -8.0 / 3};
    const double wantMoment[kSlots] = {-4.0 / 3, -4.0 / 3, -4.0 / 3};
    const double wantReaction[kSlots] = {2, 4, 2};
    const double zeros[kSlots] = {0};
    /* As simply supported spans, the beam loads the middle support with 4, which settles by 4 and
       turns each span by 4/4 = 1. The end terms become -8/3 - 1 = -11/3 and the middle one -16/3 +
       2 = -10/3. */
    const double wantElasticRhs[kSlots] = {-11.0 / 3, -10.0 / 3, -11.0 / 3};
    /* The final settlement d = 32/11 adds 6EI d/L^2 = 12/11 to the fixed-end moment of 4/3 at the
       outer supports and takes it off at the middle one: -4/3 - 12/11 = -80/33 and -4/3 + 12/11 =
       -8/33. */
    const double wantElasticMoment[kSlots] = {-80.0 / 33, -8.0 / 33, -80.0 / 33};
    const double wantElasticReaction[kSlots] = {28.0 / 11, 32.0 / 11, 28.0 / 11};
    /* With a flexibility of 1 the middle support settles by as much as its reaction, so this value
       equals the middle one of wantElasticReaction. */
    const double wantElasticSettlement[kSlots] = {0, 32.0 / 11, 0};
    int span;

    buildBeam(&beam);
    expectStatusOk("CONSTRUIT_MATRICE");
    expectArray("CONSTRUIT_MATRICE spanStiffness", beam.stiffness, ones, 1, kSpans, 0.0);
    expectArray("CONSTRUIT_MATRICE flexLeft", beam.flexLeft, flexibility, 1, kSpans, 0.0);
    expectArray("CONSTRUIT_MATRICE flexRight", beam.flexRight, flexibility, 1, kSpans, 0.0);
    expectArray("CONSTRUIT_MATRICE flexCross", beam.flexCross, cross, 1, kSpans, 0.0);
    expectArray("CONSTRUIT_MATRICE matrix", beam.matrix, inverse, 0, 8, kTolerance);

    /* Gives the matrix before inversion, built from the flexibilities that CONSTRUIT_MATRICE has
       just returned. It is the one that matrixKernel inverts. */
    k.REMPLIR_MATRICE_MA(kOrder, band, beam.spanLength, beam.flexLeft, beam.flexCross,
                         beam.flexRight, beam.supportFlex, beam.endFlexLeft, beam.endFlexRight);
    expectStatusOk("REMPLIR_MATRICE_MA");
    expectArray("REMPLIR_MATRICE_MA", band, filled, 0, 8, kTolerance);

    /* A uniform load 1 on both spans, by the load case, then the continuous beam by FORM. */
    uniformOnEverySpan(loads, 1.0);
    for (span = 1; span <= kSpans; ++span) {
        /* The load case is called directly and once per span, so the row must name the span; the 0
           left by uniformOnEverySpan stands for every span only in the analyses. */
        loads[kRowSize + 2] = span;
        k.CALCUNI(1, loads, leftRotation, rightRotation, leftShear, rightShear, beam.spanLength,
                  beam.stiffness);
    }
    /* FORM takes the rotations of the separate spans and corrects them in place for the support
       moments. Fixed ends and equal loads on both sides of the middle support bring them all to
       zero. */
    k.FORM(kSpans, beam.matrix, leftRotation, rightRotation, leftShear, rightShear, reaction, rhs,
           moment, beam.flexLeft, beam.flexCross, beam.flexRight, beam.supportFlex, settlement,
           beam.spanLength);
    expectStatusOk("FORM");
    expectArray("FORM momentRhs", rhs, wantRhs, 0, kSpans, kTolerance);
    expectArray("FORM supportMoment", moment, wantMoment, 0, kSpans, kTolerance);
    expectArray("FORM supportReaction", reaction, wantReaction, 0, kSpans, kTolerance);
    expectArray("FORM leftRotation", leftRotation, zeros, 1, kSpans, kTolerance);
    expectArray("FORM rightRotation", rightRotation, zeros, 1, kSpans, kTolerance);
    expectArray("FORM settlement", settlement, zeros, 0, kSpans, 0.0);

    /* The same beam on an elastic middle support of flexibility 1. */
    beam.supportFlex[1] = 1;
    /* The support flexibility is part of the matrix, so the inverse from the rigid case no longer
       holds and must be built again before FORM. */
    k.CONSTRUIT_MATRICE(kSpans, beam.flexLeft, beam.flexCross, beam.flexRight, beam.stiffness,
                        beam.spanLength, beam.modulus, beam.inertia, beam.supportFlex,
                        beam.endFlexLeft, beam.endFlexRight, beam.matrix);
    expectStatusOk("CONSTRUIT_MATRICE elastic");
    /* The load cases add to these arrays and FORM has changed them, so the second case must start
       again from zero. The settlements are already zero, as the check above requires. */
    memset(leftRotation, 0, sizeof leftRotation);
    memset(rightRotation, 0, sizeof rightRotation);
    memset(leftShear, 0, sizeof leftShear);
    memset(rightShear, 0, sizeof rightShear);
    for (span = 1; span <= kSpans; ++span) {
        loads[kRowSize + 2] = span;
        k.CALCUNI(1, loads, leftRotation, rightRotation, leftShear, rightShear, beam.spanLength,
                  beam.stiffness);
    }
    k.FORM(kSpans, beam.matrix, leftRotation, rightRotation, leftShear, rightShear, reaction, rhs,
           moment, beam.flexLeft, beam.flexCross, beam.flexRight, beam.supportFlex, settlement,
           beam.spanLength);
    expectStatusOk("FORM elastic");
    expectArray("FORM elastic momentRhs", rhs, wantElasticRhs, 0, kSpans, kTolerance);
    expectArray("FORM elastic supportMoment", moment, wantElasticMoment, 0, kSpans, kTolerance);
    expectArray("FORM elastic supportReaction", reaction, wantElasticReaction, 0, kSpans,
                kTolerance);
    expectArray("FORM elastic settlement", settlement, wantElasticSettlement, 0, kSpans,
                kTolerance);
}

/* Runs one load case on zeroed accumulators and checks its four span values. */
static void expectSpanCase(
    const char* name, const double* row, double length, double stiffness, const double want[4]) {
    /* A beam of one span: slot 0 of each array is spare and the results appear in slot 1. The load
       goes to row 1 of the table, after an empty row 0. */
    double loads[2 * kRowSize] = {0};
    double spanLength[2] = {0, length};
    double spanStiffness[2] = {0, stiffness};
    double value[4][2] = {{0}};
    double settlement[2] = {0};
    char label[64];
    int i;
    memcpy(loads + kRowSize, row, kRowSize * sizeof *row);
    /* CALCROTA stands apart because it also takes the number of spans and a settlement array; the
       other four cases share one signature. */
    if (strcmp(name, "CALCROTA") == 0) {
        k.CALCROTA(1, 1, loads, value[0], value[1], value[2], value[3], settlement, spanLength,
                   spanStiffness);
    } else {
        /* A name that matches none of the comparisons runs CALCLIN, so a misspelt name shows up as
           wrong values and not as an error. */
        __typeof__(k.CALCUNI) loadCase = strcmp(name, "CALCUNI") == 0   ? k.CALCUNI
                                         : strcmp(name, "CALCONC") == 0 ? k.CALCONC
                                         : strcmp(name, "CALCOUP") == 0 ? k.CALCOUP
                                                                        : k.CALCLIN;
        loadCase(1, loads, value[0], value[1], value[2], value[3], spanLength, spanStiffness);
    }
    expectStatusOk(name);
    for (i = 0; i < 4; ++i) {
        static const char* const kNames[4] = {"leftRotation", "rightRotation", "leftShear",
                                              "rightShear"};
        snprintf(label, sizeof label, "%s %s", name, kNames[i]);
        expectValue(label, value[i][1], want[i], kTolerance);
    }
}

static void loadCases(void) {
    /* tag, kind, span, value, position, end value, length, category, next */
    const double uniform[kRowSize] = {1, 1, 1, 3.0, 0, 0, 0, 1, 0};
    const double force[kRowSize] = {1, 2, 1, 1.0, 2.0, 0, 0, 1, 0};
    const double couple[kRowSize] = {1, 3, 1, 1.0, 2.0, 0, 0, 1, 0};
    const double linear[kRowSize] = {1, 4, 1, 2.0, 1.0, 5.0, 3.0, 1, 0};
    const double dispatched[kRowSize] = {1, 1.9, 1.0, 3.0, 0, 0, 0, 1, 0};
    /* With q = 3, L = 4 and EI = 2 the end rotation is qL^3/(24EI) = 192/48 = 4 and the end shear
       qL/2 = 6. The left rotation is negative for a downward load and the right shear carries the
       opposite sign of the left one. */
    const double wantUniform[4] = {-4, 4, 6, -6};
    /* A force of 1 at midspan gives PL^2/(16EI) = 16/16 = 1 for the rotations and half the force
       at each end. */
    const double wantForce[4] = {-1, 1, 0.5, -0.5};
    /* A couple of 1 at midspan turns both ends the same way by CL/(24EI) = 1/6, and the shear is
       -C/L = -0.25 along the whole span. */
    const double wantCouple[4] = {1.0 / 6, 1.0 / 6, -0.25, -0.25};
    /* The load grows from 2 to 5 over a length of 3, starting at x = 1: a total of 10.5 with its
       centre at 19/7. The right support takes 10.5 * (19/7) / 6 = 4.75 and the left one the
       remaining 5.75. */
    const double wantLinear[4] = {-5299.0 / 240, 5051.0 / 240, 5.75, -4.75};
    double loads[2 * kRowSize] = {0};
    double spanLength[kSlots] = {0, 4, 4};
    double leftRotation[kSlots] = {0};
    double rightRotation[kSlots] = {0};
    double settlement[kSlots] = {0};
    const double wantLeft[kSlots] = {0, -0.125, 0.125};
    const double wantSettlement[kSlots] = {0, 0.5, 0};

    expectSpanCase("CALCUNI", uniform, 4, 2, wantUniform);
    expectSpanCase("CALCONC", force, 4, 1, wantForce);
    expectSpanCase("CALCOUP", couple, 4, 1, wantCouple);
    expectSpanCase("CALCLIN", linear, 6, 1, wantLinear);
    /* A kind of 1.9 truncates to the uniform case. */
    expectSpanCase("CALCROTA", dispatched, 4, 2, wantUniform);

    /* Settlement 0.5 of the inner support: both spans turn by -d/L and +d/L. */
    loads[kRowSize + 1] = 5;
    /* For a settlement this column names the support: 1 is the middle one. */
    loads[kRowSize + 2] = 1;
    loads[kRowSize + 3] = 0.5;
    k.CALCDENI(kSpans, 1, loads, leftRotation, rightRotation, spanLength, settlement);
    expectStatusOk("CALCDENI");
    expectArray("CALCDENI leftRotation", leftRotation, wantLeft, 1, kSpans, 0.0);
    /* Compared with the values wanted on the left, since a span that only tilts turns by the same
       angle at both ends. */
    expectArray("CALCDENI rightRotation", rightRotation, wantLeft, 1, kSpans, 0.0);
    expectArray("CALCDENI settlement", settlement, wantSettlement, 0, kSpans, 0.0);

    expectValue("AV(2,1,3,1)", k.AV(2, 1, 3, 1), -17.2, kTolerance);
    expectValue("AV(1,0,0,1)", k.AV(1, 0, 0, 1), 2.0 / 15, kTolerance);
    expectValue("AP(0,0,0,1)", k.AP(0, 0, 0, 1), 0.2, kTolerance);
    expectValue("AP(1,0,0,1)", k.AP(1, 0, 0, 1), -0.05, kTolerance);
}

/* CLASSE returns the row it chose, and the element is row * 26 + column. A variable 4.0 in column
   25 goes to row 2, so to element 2 * 26 + 25 = 77, the last of the table. A permanent value goes
   to row 1 whatever its sign. */
static void signTables(void) {
    double table[kTableSize] = {0};
    int code;
    expectTrue(k.CLASSE(2.0, -3.5, table, 4) == 0, "CLASSE variable negative goes to row 0");
    expectTrue(k.CLASSE(2.0, 4.0, table, 25) == 2, "CLASSE variable positive goes to row 2");
    expectTrue(k.CLASSE(1.0, -2.0, table, 0) == 1, "CLASSE permanent goes to row 1");
    expectStatusOk("CLASSE");
    expectValue("CLASSE table[4]", table[4], -3.5, 0.0);
    expectValue("CLASSE table[77]", table[77], 4.0, 0.0);
    expectValue("CLASSE table[26]", table[26], -2.0, 0.0);

    /* A column outside the table is refused, with a status and a message. */
    expectTrue(k.CLASSE(2.0, 1.0, table, 26) == -1, "CLASSE refuses column 26");
    /* Taken right after the refused call and kept in a variable, since another library call may
       replace the status. */
    code = k.DERNIERE_ERREUR();
    expectTrue(code != 0, "DERNIERE_ERREUR reports the refused call");
    expectTrue(strlen(k.MESSAGE_ERREUR(code)) > 0, "MESSAGE_ERREUR names the broken rule");
    printf("     status %d: %s\n", code, k.MESSAGE_ERREUR(code));
}

/* The redistribution factors are handed over by ROTULES_PLASTIQUES and stay in force inside the
   library, as the analysis has no argument for them. So this function switches them off before the
   plain cases, on for the last case, and off again at the end. */
static void supportResults(void) {
    Beam beam;
    double loads[2 * kRowSize];
    double hinge[11];
    SupportResults out;
    SupportResults lower;
    SupportResults upper;
    const double wantMoment[kSlots] = {-4.0 / 3, -4.0 / 3, -4.0 / 3};
    const double wantReaction[kSlots] = {2, 4, 2};
    const double zeros[kSlots] = {0};
    /* The middle moment falls from -4/3 to -4/3 * 0.75 = -1. The difference of 1/3 over a length
       of 4 shifts a shear of 1/12 in each span: every end support gains 1/12 and the middle one
       loses 2/12. */
    const double wantHingeMoment[kSlots] = {-4.0 / 3, -1, -4.0 / 3};
    const double wantHingeReaction[kSlots] = {2 + 1.0 / 12, 4 - 1.0 / 6, 2 + 1.0 / 12};
    int i;

    buildBeam(&beam);
    memset(hinge, 0, sizeof hinge);
    /* A first argument of 0 makes the analyses ignore the factors, and the -1 used further down
       makes them apply. */
    k.ROTULES_PLASTIQUES(0, hinge);
    expectStatusOk("ROTULES_PLASTIQUES");

    /* Permanent uniform load on both spans, permanent loads alone. */
    uniformOnEverySpan(loads, 1.0);
    supportAnalysis(&beam, loads, 1, &out);
    expectStatusOk("CALCULS_APPUIS");
    expectArray("CALCULS_APPUIS moment", out.moment, wantMoment, 0, kSpans, kTolerance);
    expectArray("CALCULS_APPUIS reaction", out.reaction, wantReaction, 0, kSpans, kTolerance);
    expectArray("CALCULS_APPUIS leftRotation", out.leftRotation, zeros, 0, kSpans, kTolerance);
    expectArray("CALCULS_APPUIS rightRotation", out.rightRotation, zeros, 0, kSpans, kTolerance);
    expectArray("CALCULS_APPUIS leftShear", out.leftShear, zeros, 0, kSpans, 0.0);
    /* Equilibrium: a load of 1 over a total length of 8, whatever the moments are. */
    expectValue("CALCULS_APPUIS sum of reactions",
                out.reaction[0] + out.reaction[1] + out.reaction[2], 8.0, kTolerance);

    /* The same load as a variable one: each span's run is sorted by sign. The middle moment is
     * hogging in both runs, so it is absent from the upper bound and whole in the lower one, and
     * the two bounds add up to the permanent result. */
    uniformOnEverySpan(loads, 2.0);
    supportAnalysis(&beam, loads, 2, &upper);
    uniformOnEverySpan(loads, 2.0);
    supportAnalysis(&beam, loads, 0, &lower);
    expectValue("CALCULS_APPUIS upper moment[1]", upper.moment[1], 0.0, 0.0);
    expectValue("CALCULS_APPUIS lower moment[1]", lower.moment[1], -4.0 / 3, kTolerance);
    for (i = 0; i <= kSpans; ++i) {
        char label[64];
        snprintf(label, sizeof label, "CALCULS_APPUIS lower+upper reaction[%d]", i);
        expectValue(label, lower.reaction[i] + upper.reaction[i], wantReaction[i], kTolerance);
        snprintf(label, sizeof label, "CALCULS_APPUIS lower+upper moment[%d]", i);
        expectValue(label, lower.moment[i] + upper.moment[i], wantMoment[i], kTolerance);
    }

    /* Redistribution: factor 0.75 at the middle support takes a quarter of its permanent moment
     * away and moves the matching shear to the end supports. */
    for (i = 0; i < 11; ++i) {
        /* A factor of 1 leaves the moment of a support as it is, so only the entry changed below
           has an effect. */
        hinge[i] = 1.0;
    }
    hinge[1] = 0.75;
    k.ROTULES_PLASTIQUES(-1, hinge);
    expectStatusOk("ROTULES_PLASTIQUES");
    uniformOnEverySpan(loads, 1.0);
    supportAnalysis(&beam, loads, 1, &out);
    expectStatusOk("CALCULS_APPUIS with hinges");
    expectArray("CALCULS_APPUIS hinge moment", out.moment, wantHingeMoment, 0, kSpans, kTolerance);
    expectArray("CALCULS_APPUIS hinge reaction", out.reaction, wantHingeReaction, 0, kSpans,
                kTolerance);
    memset(hinge, 0, sizeof hinge);
    /* Without this the analyses that follow, starting with spanResults, would still be
       redistributed and miss their closed forms. */
    k.ROTULES_PLASTIQUES(0, hinge);
}

/* Compares the tables of span 1 with the closed forms at five points. At midspan, x = 2: M = -4/3
   + 2 = 2/3, V = 0 and y = 4 * 4 / 24 = 2/3. */
static void spanResults(void) {
    Beam beam;
    double loads[2 * kRowSize];
    SpanResults out;
    char label[64];
    int i;

    buildBeam(&beam);
    uniformOnEverySpan(loads, 1.0);
    spanAnalysis(&beam, loads, 1, 4, &out);
    expectStatusOk("CALCULS_TRAVEES");
    /* Span 1 acts as a span fixed at both ends: M = -qL^2/12 + q x (L - x) / 2,
     * V = q (L/2 - x), y = q x^2 (L - x)^2 / (24 EI). */
    for (i = 0; i <= 4; ++i) {
        const double x = i;
        const double m = -4.0 / 3 + x * (4 - x) / 2;
        const double v = 2 - x;
        const double y = x * x * (4 - x) * (4 - x) / 24;
        snprintf(label, sizeof label, "CALCULS_TRAVEES moment left x=%d", i);
        /* Moments and shears have two columns per point, just left and just right of it, so point
           i lies at 26 + 2 * i and the one after. No point load acts here, so both sides must
           agree. Deflections have one column per point. */
        expectValue(label, out.moment[26 + 2 * i], m, kTolerance);
        snprintf(label, sizeof label, "CALCULS_TRAVEES moment right x=%d", i);
        expectValue(label, out.moment[26 + 2 * i + 1], m, kTolerance);
        snprintf(label, sizeof label, "CALCULS_TRAVEES shear left x=%d", i);
        expectValue(label, out.shear[26 + 2 * i], v, kTolerance);
        snprintf(label, sizeof label, "CALCULS_TRAVEES shear right x=%d", i);
        expectValue(label, out.shear[26 + 2 * i + 1], v, kTolerance);
        snprintf(label, sizeof label, "CALCULS_TRAVEES deflection x=%d", i);
        expectValue(label, out.deflection[26 + i], y, kTolerance);
    }
    expectValue("CALCULS_TRAVEES reaction left", out.reaction[26], 2, kTolerance);
    /* The right support of span 1 is the middle one and also carries half of span 2, hence 4 and
       not 2. */
    expectValue("CALCULS_TRAVEES reaction right", out.reaction[27], 4, kTolerance);
    {
        int rowsEmpty = 1;
        for (i = 0; i < 26; ++i) {
            /* Columns i and 52 + i are rows 0 and 2, the negative and positive variable results.
               The comparison with == also accepts -0.0. */
            rowsEmpty = rowsEmpty && out.moment[i] == 0 && out.moment[52 + i] == 0 &&
                        out.shear[i] == 0 && out.shear[52 + i] == 0 && out.deflection[i] == 0 &&
                        out.deflection[52 + i] == 0 && out.reaction[i] == 0 &&
                        out.reaction[52 + i] == 0;
        }
        expectTrue(rowsEmpty, "CALCULS_TRAVEES leaves the variable rows empty for permanent loads");
    }
}

static void classAssignment(void) {
#if !KELVO_HOST_PROBE
    /* One byte for each object is enough here: only the returned address is checked, not what was
       copied. */
    unsigned char objects[2] = {0, 0};
    expectTrue(k.assign(&objects[0], &objects[1]) == &objects[0],
               "CKelvo::operator= returns the object assigned to");
#endif
}

/* ---- The calling convention, measured ------------------------------------------------------- */

#if KELVO_HOST_PROBE

/* The record of stack_probe.S; every field is 4 bytes. */
struct ProbeCall {
    /* Addresses are held as 32-bit integers. The assembly reaches the fields by their offsets, so
       their order and sizes may change only together with it. */
    uint32_t function;
    uint32_t words;
    int32_t wordCount;
    uint32_t thisPointer;
    int32_t returnsDouble;
    uint32_t eax;
    uint32_t edx;
    /* Two words and not a double: seven fields come before it, so it starts at offset 28, and a
       double aligned to 8 bytes would move to 32 and shift what follows. */
    uint32_t st0[2];
    int32_t bytesRemoved;
};
/* Nine words come before this field, 9 * 4 = 36. The assertion stops the build when a change to
   the struct moves it. */
_Static_assert(offsetof(struct ProbeCall, bytesRemoved) == 36, "the layout of stack_probe.S");

void kelvo_probe_call(struct ProbeCall* call);

/* The argument words in declaration order, the first argument first. The longest list, that of
   CALCULS_TRAVEES, takes 34 of the 40 words. */
typedef struct {
    uint32_t word[40];
    int32_t count;
} Block;

/* Appends at count without a bound, so the block must be zeroed before a new list is started and
   must not be given more than 40 words. */
static void putWord(Block* block, uint32_t word) {
    block->word[block->count++] = word;
}
static void putInt(Block* block, int value) {
    putWord(block, (uint32_t)value);
}
/* Goes through uintptr_t so that the conversion keeps the full address, which fits one word
   because this part is built for 32-bit only. */
static void putPointer(Block* block, const void* pointer) {
    putWord(block, (uint32_t)(uintptr_t)pointer);
}
/* A double on the stack takes two words with the low half first, following the byte order of x86,
   and no padding before it. For example, 1.0 becomes 0 and then 0x3ff00000. */
static void putDouble(Block* block, double value) {
    uint32_t halves[2];
    memcpy(halves, &value, sizeof halves);
    putWord(block, halves[0]);
    putWord(block, halves[1]);
}

/* Fills the record, makes the call through the assembly and returns the record by value with the
   registers and the byte count in it. It checks nothing itself, so the controls can use it for
   calls that are meant to be out of balance. */
static struct ProbeCall probe(AnyFunction function,
                              const Block* block,
                              const void* self,
                              int returnsDouble) {
    struct ProbeCall call;
    memset(&call, 0, sizeof call);
    call.function = (uint32_t)(uintptr_t)function;
    call.words = (uint32_t)(uintptr_t)block->word;
    call.wordCount = block->count;
    call.thisPointer = (uint32_t)(uintptr_t)self;
    call.returnsDouble = returnsDouble;
    kelvo_probe_call(&call);
    return call;
}

static double st0Of(const struct ProbeCall* call) {
    double value;
    memcpy(&value, call->st0, sizeof value);
    return value;
}

/* Calls export `index` with the block, and checks that it removed its byte count and that it
 * found its arguments where the contract puts them (it did its work). */
static struct ProbeCall expectBalanced(int index,
                                       const Block* block,
                                       const void* self,
                                       int isDouble) {
    char what[128];
    struct ProbeCall call;
    int code;
    snprintf(what, sizeof what, "%s takes %d words", kExports[index].windowsName, block->count);
    /* Checks the host's own list before the call: a forgotten or doubled argument appears here as
       a wrong word count and is not blamed on the library. */
    expectTrue(block->count * 4 == kExports[index].bytes, what);
    call = probe(gAddress[index], block, self, isDouble);
    /* Read through the typed pointer before the next export runs, so it is still the status of the
       probed call. */
    code = k.DERNIERE_ERREUR();
    snprintf(what, sizeof what, "%s removes %d bytes of arguments (measured %d)",
             kExports[index].windowsName, kExports[index].bytes, call.bytesRemoved);
    expectTrue(call.bytesRemoved == kExports[index].bytes, what);
    /* The two status functions and the copy assignment are left out, as the status does not tell
       whether they read their arguments. */
    if (index != eDERNIERE_ERREUR && index != eMESSAGE_ERREUR && index != eAssign) {
        snprintf(what, sizeof what, "%s read its arguments in order (status %d)",
                 kExports[index].windowsName, code);
        expectTrue(code == 0, what);
    }
    return call;
}

/* The two controls differ in who removes the arguments. They are local functions with a known
   convention, so they test the probe without the library. */
static int __cdecl callerCleans(int first, int second) {
    return first + second;
}
static int __stdcall calleeCleans(int first, int second, int third) {
    return first + second + third;
}

/* Runs the controls of the probe first, then calls each export through it with an argument list
   written word by word. Many calls check only the stack and the status; for the others the results
   are compared with known values or with those of the typed call. */
static void stackMeasurement(void) {
    Beam beam;
    SupportResults typed;
    SupportResults probed;
    SpanResults typedSpan;
    SpanResults probedSpan;
    double loads[2 * kRowSize];
    double matrix[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    double other[9];
    double pivotProduct = 1;
    int singular = 0;
    double spanArrays[6][kSlots];
    double hinge[11] = {0};
    double table[kTableSize] = {0};
    unsigned char objects[2] = {0, 0};
    struct ProbeCall call;
    Block b;
    int i;

    /* Controls of the measurement itself: a local standard-call function removes its 12 bytes,
     * and a caller-cleans function removes none, which the check against 8 must catch. */
    memset(&b, 0, sizeof b);
    putInt(&b, 1);
    putInt(&b, 2);
    putInt(&b, 3);
    call = probe((AnyFunction)calleeCleans, &b, NULL, 0);
    expectTrue(call.bytesRemoved == 12 && call.eax == 6,
               "control: a local stdcall function of 3 words removes 12 bytes");
    /* Shortens the list to its first two words, 1 and 2, so the expected sum is 3. */
    b.count = 2;
    call = probe((AnyFunction)callerCleans, &b, NULL, 0);
    printf("     control: a cdecl function of 2 words removed %d bytes\n", call.bytesRemoved);
    expectTrue(call.bytesRemoved == 0 && call.eax == 3,
               "negative control: a caller-cleans function is measured removing 0 bytes, "
               "not 8: the measurement detects the wrong convention");
    /* A host that pushed one word too many for ZEROMAT@8 is caught as well. */
    memset(&b, 0, sizeof b);
    putPointer(&b, other);
    putInt(&b, 3);
    /* A surplus word that ZEROMAT does not know of. The callee removes its own 8 bytes whatever
       was pushed, so the measured count differs from the 12 that were given. */
    putInt(&b, 0x7777);
    call = probe(gAddress[eZEROMAT], &b, NULL, 0);
    printf("     control: ZEROMAT called with 12 bytes removed %d\n", call.bytesRemoved);
    expectTrue(call.bytesRemoved == 8,
               "negative control: ZEROMAT given 3 words still removes 8 bytes, so a wrong "
               "byte count is seen");

    buildBeam(&beam);
    memset(spanArrays, 0, sizeof spanArrays);

    memset(&b, 0, sizeof b);
    putPointer(&b, matrix);
    putInt(&b, 3);
    putPointer(&b, &pivotProduct);
    putPointer(&b, &singular);
    expectBalanced(eMATINV, &b, NULL, 0);
    /* The values are powers of two, so the pivots and their product are exact and can be compared
       with ==. */
    expectTrue(pivotProduct == 64.0, "probed MATINV inverts diag(2, 4, 8), pivot product 64");

    memset(&b, 0, sizeof b);
    /* The matrix now holds the inverse, diag(1/2, 1/4, 1/8), and is given as both factors. The
       product itself is not compared. */
    putPointer(&b, matrix);
    putPointer(&b, matrix);
    putPointer(&b, other);
    putInt(&b, 3);
    expectBalanced(ePRODMAT, &b, NULL, 0);

    memset(&b, 0, sizeof b);
    putPointer(&b, matrix);
    putPointer(&b, other);
    putInt(&b, 3);
    expectBalanced(eCOPYMAT, &b, NULL, 0);

    memset(&b, 0, sizeof b);
    putPointer(&b, other);
    putInt(&b, 3);
    expectBalanced(eZEROMAT, &b, NULL, 0);

    memset(&b, 0, sizeof b);
    putInt(&b, kSpans);
    putPointer(&b, beam.flexLeft);
    putPointer(&b, beam.flexCross);
    putPointer(&b, beam.flexRight);
    putPointer(&b, beam.stiffness);
    putPointer(&b, beam.spanLength);
    putPointer(&b, beam.modulus);
    putPointer(&b, beam.inertia);
    putPointer(&b, beam.supportFlex);
    /* Each double takes two words, so the 12 arguments of this call make 14 words, or 56 bytes. */
    putDouble(&b, beam.endFlexLeft);
    putDouble(&b, beam.endFlexRight);
    putPointer(&b, beam.matrix);
    expectBalanced(eCONSTRUIT_MATRICE, &b, NULL, 0);

    memset(&b, 0, sizeof b);
    putInt(&b, kOrder);
    putPointer(&b, other);
    putPointer(&b, beam.spanLength);
    putPointer(&b, beam.flexLeft);
    putPointer(&b, beam.flexCross);
    putPointer(&b, beam.flexRight);
    putPointer(&b, beam.supportFlex);
    putDouble(&b, beam.endFlexLeft);
    putDouble(&b, beam.endFlexRight);
    expectBalanced(eREMPLIR_MATRICE_MA, &b, NULL, 0);

    memset(&b, 0, sizeof b);
    putInt(&b, kSpans);
    putPointer(&b, beam.matrix);
    /* The four rotation and shear arrays are still zero at this point, so FORM works on a beam
       without load. */
    for (i = 0; i < 4; ++i) {
        putPointer(&b, spanArrays[i]);
    }
    /* Used as scratch space for this call; the typed support analysis further down writes its
       results here again. */
    putPointer(&b, typed.reaction);
    putPointer(&b, typed.momentRhs);
    putPointer(&b, typed.moment);
    putPointer(&b, beam.flexLeft);
    putPointer(&b, beam.flexCross);
    putPointer(&b, beam.flexRight);
    putPointer(&b, beam.supportFlex);
    putPointer(&b, spanArrays[4]);
    putPointer(&b, beam.spanLength);
    expectBalanced(eFORM, &b, NULL, 0);

    /* The four span cases share one argument list. */
    uniformOnEverySpan(loads, 1.0);
    /* These cases work on a single span, so the 0 for every span is replaced by a span number. */
    loads[kRowSize + 2] = 1;
    {
        static const int kCases[4] = {eCALCUNI, eCALCONC, eCALCOUP, eCALCLIN};
        for (i = 0; i < 4; ++i) {
            int j;
            /* The kinds 1 to 4 follow the order of kCases: uniform load, force, couple, linear
               load. */
            loads[kRowSize + 1] = i + 1;
            loads[kRowSize + 6] = 2.0; /* a loaded length for the linear case */
            memset(&b, 0, sizeof b);
            putInt(&b, 1);
            putPointer(&b, loads);
            for (j = 0; j < 4; ++j) {
                putPointer(&b, spanArrays[j]);
            }
            putPointer(&b, beam.spanLength);
            putPointer(&b, beam.stiffness);
            expectBalanced(kCases[i], &b, NULL, 0);
        }
    }

    loads[kRowSize + 1] = 5;
    memset(&b, 0, sizeof b);
    putInt(&b, kSpans);
    putInt(&b, 1);
    putPointer(&b, loads);
    putPointer(&b, spanArrays[0]);
    putPointer(&b, spanArrays[1]);
    putPointer(&b, beam.spanLength);
    putPointer(&b, spanArrays[4]);
    expectBalanced(eCALCDENI, &b, NULL, 0);

    memset(&b, 0, sizeof b);
    putInt(&b, kSpans);
    /* The load row still has kind 5 from the settlement call above, and the fifth array passed
       below is the one for the settlements. */
    putInt(&b, 1);
    putPointer(&b, loads);
    for (i = 0; i < 5; ++i) {
        putPointer(&b, spanArrays[i]);
    }
    putPointer(&b, beam.spanLength);
    putPointer(&b, beam.stiffness);
    expectBalanced(eCALCROTA, &b, NULL, 0);

    /* The two integrals return their double on the x87 stack, as the convention does. */
    memset(&b, 0, sizeof b);
    putDouble(&b, 2);
    putDouble(&b, 1);
    putDouble(&b, 3);
    putDouble(&b, 1);
    call = expectBalanced(eAV, &b, NULL, 1);
    expectTrue(bitsOf(st0Of(&call)) == bitsOf(k.AV(2, 1, 3, 1)),
               "probed AV returns the typed call's double in st(0)");
    /* The block still holds 2, 1, 3, 1, so the same four doubles serve for AP. */
    call = expectBalanced(eAP, &b, NULL, 1);
    expectTrue(bitsOf(st0Of(&call)) == bitsOf(k.AP(2, 1, 3, 1)),
               "probed AP returns the typed call's double in st(0)");

    memset(&b, 0, sizeof b);
    putDouble(&b, 2.0);
    putDouble(&b, -3.5);
    putPointer(&b, table);
    putInt(&b, 4);
    call = expectBalanced(eCLASSE, &b, NULL, 0);
    expectTrue(call.eax == 0 && table[4] == -3.5, "probed CLASSE returns row 0 in EAX");

    memset(&b, 0, sizeof b);
    /* Also keeps the redistribution off for the two analyses compared below. */
    putInt(&b, 0);
    putPointer(&b, hinge);
    expectBalanced(eROTULES_PLASTIQUES, &b, NULL, 0);

    /* The analyses through the probe give the bits of the typed calls. */
    uniformOnEverySpan(loads, 1.0);
    supportAnalysis(&beam, loads, 1, &typed);
    uniformOnEverySpan(loads, 1.0);
    /* Fills the results with a pattern, so an element that the probed call does not write differs
       from the typed result in the comparison. */
    memset(&probed, 0x11, sizeof probed);
    memset(&b, 0, sizeof b);
    putInt(&b, kSpans);
    putInt(&b, 1);
    putInt(&b, 1);
    putPointer(&b, beam.matrix);
    putPointer(&b, loads);
    putPointer(&b, probed.leftRotation);
    putPointer(&b, probed.rightRotation);
    putPointer(&b, probed.leftShear);
    putPointer(&b, probed.rightShear);
    putPointer(&b, probed.reaction);
    putPointer(&b, probed.settlement);
    putPointer(&b, probed.momentRhs);
    putPointer(&b, probed.moment);
    putPointer(&b, beam.flexLeft);
    putPointer(&b, beam.flexCross);
    putPointer(&b, beam.flexRight);
    putPointer(&b, beam.stiffness);
    putPointer(&b, beam.spanLength);
    putPointer(&b, beam.modulus);
    putPointer(&b, beam.inertia);
    putPointer(&b, beam.supportFlex);
    putDouble(&b, beam.endFlexLeft);
    putDouble(&b, beam.endFlexRight);
    expectBalanced(eCALCULS_APPUIS, &b, NULL, 0);
    /* Compares the whole struct, element 0 of the span arrays included, so the call has to write
       every slot. */
    expectTrue(memcmp(&typed, &probed, sizeof typed) == 0,
               "probed CALCULS_APPUIS gives the typed call's results bit for bit");

    uniformOnEverySpan(loads, 1.0);
    spanAnalysis(&beam, loads, 1, 4, &typedSpan);
    uniformOnEverySpan(loads, 1.0);
    memset(&probedSpan, 0x22, sizeof probedSpan);
    memset(&b, 0, sizeof b);
    putInt(&b, kSpans);
    putInt(&b, 1);
    putInt(&b, 4);
    putDouble(&b, beam.spanLength[1]);
    putDouble(&b, 0.0);
    putInt(&b, 1);
    putPointer(&b, beam.matrix);
    putPointer(&b, loads);
    for (i = 0; i < 8; ++i) {
        putPointer(&b, probedSpan.run[i]);
    }
    putPointer(&b, probedSpan.moment);
    putPointer(&b, probedSpan.shear);
    putPointer(&b, probedSpan.deflection);
    putPointer(&b, probedSpan.reaction);
    putPointer(&b, beam.flexLeft);
    putPointer(&b, beam.flexCross);
    putPointer(&b, beam.flexRight);
    putPointer(&b, beam.stiffness);
    putPointer(&b, beam.spanLength);
    putPointer(&b, beam.modulus);
    putPointer(&b, beam.inertia);
    putPointer(&b, beam.supportFlex);
    putDouble(&b, beam.endFlexLeft);
    putDouble(&b, beam.endFlexRight);
    expectBalanced(eCALCULS_TRAVEES, &b, NULL, 0);
    /* Starts at the moments and covers the four tables that follow each other in SpanResults, 4 *
       78 doubles. The eight run arrays lie before them and are not compared. */
    expectTrue(memcmp(typedSpan.moment, probedSpan.moment, 4 * sizeof typedSpan.moment) == 0,
               "probed CALCULS_TRAVEES gives the typed call's tables bit for bit");

    memset(&b, 0, sizeof b);
    /* An empty list: the function takes no arguments and must remove 0 bytes. */
    call = expectBalanced(eDERNIERE_ERREUR, &b, NULL, 0);
    expectTrue(call.eax == 0, "probed DERNIERE_ERREUR returns 0 in EAX after a good call");

    memset(&b, 0, sizeof b);
    putInt(&b, 0);
    call = expectBalanced(eMESSAGE_ERREUR, &b, NULL, 0);
    /* Compares addresses and not text, so it relies on MESSAGE_ERREUR returning the same pointer
       each time for the same code. */
    expectTrue(call.eax == (uint32_t)(uintptr_t)k.MESSAGE_ERREUR(0),
               "probed MESSAGE_ERREUR returns the message in EAX");

    /* The copy assignment as a 32-bit MSVC host calls it: this in ECX, the other object's
     * address on the stack, removed by the callee; the object comes back in EAX. */
    memset(&b, 0, sizeof b);
    putPointer(&b, &objects[1]);
    call = expectBalanced(eAssign, &b, &objects[0], 0);
    expectTrue(call.eax == (uint32_t)(uintptr_t)&objects[0],
               "CKelvo::operator= (this in ECX) returns the object assigned to");
}

/* The status belongs to the calling thread; starting and ending a thread also runs the
 * library's entry point for thread attach and detach. */
static DWORD WINAPI otherThread(LPVOID result) {
    double table[kTableSize] = {0};
    /* An accepted call, column 0 of a permanent value, so the status of this thread must be 0
       while that of the main thread is not. */
    k.CLASSE(1.0, 1.0, table, 0);
    *(int*)result = k.DERNIERE_ERREUR();
    return 0;
}

/* The refused call comes first, so the main thread has a nonzero status when the other thread
   starts. A status shared by both would show 0 in the last check, after the good call of the
   second thread. */
static void threadStatus(void) {
    double table[kTableSize] = {0};
    /* Stays -1 when the thread does not start or writes nothing, and then the check for 0 fails. */
    int inThread = -1;
    HANDLE thread;
    k.CLASSE(2.0, 1.0, table, 99);
    thread = CreateThread(NULL, 0, otherThread, &inThread, 0, NULL);
    expectTrue(thread != NULL, "a second thread starts with the library loaded");
    if (thread != NULL) {
        /* The thread writes to a local variable of this function, so it must have ended before
           that variable is read or goes out of scope. */
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    expectTrue(inThread == 0, "the second thread sees the status of its own call");
    expectTrue(k.DERNIERE_ERREUR() != 0, "the main thread keeps the status of its refused call");
}

#endif /* KELVO_HOST_PROBE */

/* Returns 0 only when no check failed, so a script can rely on the exit status without reading the
   output. */
int main(int argc, char** argv) {
#if defined(_WIN32)
    const char* path = argc > 1 ? argv[1] : "Kelvo.dll";
#else
    /* A name without a slash makes dlopen search the library paths and not the current directory;
       a library lying there has to be given as ./libkelvo.so. */
    const char* path = argc > 1 ? argv[1] : "libkelvo.so";
#endif
    Library library;

    /* Without buffering, the lines of the checks already made are printed even when a later call
       crashes the program, also when the output goes to a file. */
    setvbuf(stdout, NULL, _IONBF, 0);
    printf("kelvo_host: %s\n", path);

    /* Loading and unloading with no call in between. */
    library = openLibrary(path);
    expectTrue(library != NULL, "the library loads");
    if (library != NULL) {
        expectTrue(closeLibrary(library), "the library unloads with no call made");
    }

    /* The exports are looked up only after this second load, as addresses from the first one would
       no longer be valid. */
    library = openLibrary(path);
    if (library == NULL) {
        printf("FAIL cannot load %s\n", path);
        /* Counted by hand because the message is printed here and not by expectTrue. When an
           export is missing, findAll has already counted it, and the groups below do not run. */
        ++gFailed;
    } else if (findAll(library)) {
        matrixKernel();
        threeMomentSystem();
        loadCases();
        signTables();
        supportResults();
        spanResults();
        classAssignment();
#if KELVO_HOST_PROBE
        stackMeasurement();
        threadStatus();
#endif
        /* From here on the pointers in k and gAddress must not be used. */
        expectTrue(closeLibrary(library), "the library unloads");
    }
    printf("%d passed, %d failed\n", gPassed, gFailed);
    return gFailed == 0 ? 0 : 1;
}
