/* host_model: a host of the model's C interface (kelvo_model.h) written in C99. It loads the
 * library at run time by file name (argv[1]), finds every function by the name a host links
 * against, and checks the calls: a beam read from the text of a beam file, its analysis against
 * closed forms, the results by quantity, bound and location, the refusals of wrong handles,
 * codes, indices and sizes (with guard values around every array, which a refused call must
 * leave as they are), the tables that give every result of a kind in one call against the single
 * reads, bit for bit, the errors of refused beams with their source, item and rule, the text of
 * the beam read back, and models on several handles at once.
 *
 * Built natively it uses dlopen and the plain names. Built for 32-bit Windows it loads
 * KelvoModel.dll with LoadLibrary, finds the decorated names (_kelvo_analyse@4, ...) and also
 * calls every function through stack_probe.S, which measures the bytes of arguments that the
 * callee removes: a standard call removes exactly its arguments' bytes.
 *
 * Every result checked is printed as "value <label> <bits> <decimal>", so that the outputs of the
 * two builds can be compared bit for bit. The last line is "N passed, M failed".
 *
 * The beam: two equal spans of length 4 with EI = 1 on rigid supports, both ends pinned, a
 * permanent uniform load q = 3 on every span and a variable force P = 8 at the middle of span 1.
 * Closed forms: under q the middle support carries -qL^2/8 and the reactions are 3qL/8, 5qL/4,
 * 3qL/8; under P at the middle of span 1 the middle support carries -3PL/32. On span 1 the
 * permanent moment R0 x - q x^2/2 peaks at x = 3L/8, between the sections (4 intervals). */
#if defined(_WIN32)
#define __USE_MINGW_ANSI_STDIO 1
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kelvo/kelvo_model.h"

#if defined(_WIN32) && defined(__i386__)
/* The stack measurement is built for 32-bit x86 Windows alone, where a standard call removes its
   own arguments and the decorated name carries their byte count. The flag encloses
   checkStackBytes, its record and its call in main, so the other builds never refer to the
   assembly routine. */
#define HOST_PROBE 1
#else
#define HOST_PROBE 0
#endif

/* Both counters change only in expectTrue. gFailed decides the exit status of main, so a message
   printed with plain printf does not count as a failure by itself. */
static int gPassed = 0;
static int gFailed = 0;

/* A failed check is counted and printed but does not stop the run. Later checks still execute, so
   one wrong result can bring a series of FAIL lines after it. */
static void expectTrue(int condition, const char* what) {
    if (condition) {
        ++gPassed;
        printf("ok   %s\n", what);
    } else {
        ++gFailed;
        printf("FAIL %s\n", what);
    }
}

/* The copy through memcpy gives the representation without breaking the aliasing rules. Comparing
   bits is stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same bits count as equal. */
static uint64_t bitsOf(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

/* The 64 bits are printed as two halves because unsigned long has 32 bits on Windows. Zero padding
   keeps each half at 8 digits: 1.0 prints as 3ff0000000000000. The decimal has 17 significant
   digits, enough to read the same double back. */
static void showValue(const char* label, double value) {
    const uint64_t bits = bitsOf(value);
    printf("value %s %08lx%08lx %.17g\n", label, (unsigned long)(bits >> 32),
           (unsigned long)(bits & 0xffffffffu), value);
}

/* The tolerance is 1e-10 absolute for expected values up to 1 in size and relative above that: -9
   is accepted within 9e-10, 0 within 1e-10. The value is printed before the check, so it appears
   in the output even when it is wrong. A NaN fails, since its comparison is false. */
static void expectNear(const char* label, double got, double want) {
    char what[200];
    showValue(label, got);
    snprintf(what, sizeof what, "%s = %.17g", label, want);
    /* A pinned end is a rotational flexibility of 1e12: its moment is zero within 1e-11. */
    expectTrue(fabs(got - want) <= 1e-10 * (fabs(want) > 1.0 ? fabs(want) : 1.0), what);
}

/* ---- The functions ---------------------------------------------------------------------- */

typedef KelvoModel*(KELVO_MODEL_CALL* CreateFn)(const char*, int, const char*);
/* KELVO_MODEL_CALL belongs to each pointer type because caller and callee must agree on who
   removes the arguments. With the wrong convention on 32-bit Windows, the stack pointer would be
   off after the call returns. */
typedef void(KELVO_MODEL_CALL* FreeFn)(KelvoModel*);
typedef int(KELVO_MODEL_CALL* AnalyseFn)(KelvoModel*);
typedef int(KELVO_MODEL_CALL* CountFn)(KelvoModel*, int);
/* Shared by the section, support and extremes reads. The arguments after the handle are quantity,
   bound, factor set, location, output array and the number of doubles that the array can hold.
   Location is a span or support number, or KELVO_ALL. */
typedef int(KELVO_MODEL_CALL* ValuesFn)(KelvoModel*, int, int, int, int, double*, int);
/* Shared by the four tables. After the handle come the span or support (or KELVO_ALL), the output
   array and its size in doubles. There is no bound argument, as a table holds its bounds as
   successive planes. */
typedef int(KELVO_MODEL_CALL* TableFn)(KelvoModel*, int, double*, int);
/* Used for factor set names, action names and reports, so the integer is an index in the first two
   cases and a format code in the third. The result is the length of the text without its NUL, or
   -1 on refusal. */
typedef int(KELVO_MODEL_CALL* NameFn)(KelvoModel*, int, char*, int);
typedef int(KELVO_MODEL_CALL* TextFn)(KelvoModel*, char*, int);
/* The double in the middle takes two 4-byte words of a 32-bit argument block, which makes 10
   words, or 40 bytes, out of 9 arguments. checkStackBytes has to leave words 3 and 4 to it. */
typedef int(KELVO_MODEL_CALL* InfluenceReportFn)(
    KelvoModel*, int, int, double, const double*, int, int, char*, int);
typedef int(KELVO_MODEL_CALL* StatusFn)(const KelvoModel*);
typedef int(KELVO_MODEL_CALL* ErrorTextFn)(const KelvoModel*, int, char*, int);
typedef KelvoModel*(KELVO_MODEL_CALL* BuilderCreateFn)(const char*);
typedef int(KELVO_MODEL_CALL* BuilderTextFn)(KelvoModel*, const char*, const char*, const char*);
typedef int(KELVO_MODEL_CALL* BuilderSpansFn)(
    KelvoModel*, int, const double*, const double*, const double*);
typedef int(KELVO_MODEL_CALL* BuilderSupportsFn)(KelvoModel*, int, const double*);
typedef int(KELVO_MODEL_CALL* BuilderEndsFn)(KelvoModel*, double, double);
/* The arrays run in parallel, one entry per load, with the load count in front: kinds, spans,
   values, positions, two more arrays of doubles that the checks fill with zeros, and categories.
   The last one, an array of strings, may be null. */
typedef int(KELVO_MODEL_CALL* BuilderLoadsFn)(KelvoModel*,
                                              int,
                                              const int*,
                                              const int*,
                                              const double*,
                                              const double*,
                                              const double*,
                                              const double*,
                                              const int*,
                                              const char* const*);
typedef int(KELVO_MODEL_CALL* BuilderHingesFn)(KelvoModel*, int, int, const double*);
typedef int(KELVO_MODEL_CALL* BuilderSectionsFn)(KelvoModel*, int);
typedef int(KELVO_MODEL_CALL* BuilderFactorSetFn)(
    KelvoModel*, const char*, double, double, double, double);
typedef int(KELVO_MODEL_CALL* BuilderTrafficFn)(KelvoModel*, double, double, double);
typedef int(KELVO_MODEL_CALL* BuilderActionFn)(
    KelvoModel*, const char*, int, double, double, double);
typedef int(KELVO_MODEL_CALL* BuilderNamesFn)(KelvoModel*, int, const char* const*);
typedef int(KELVO_MODEL_CALL* BuilderStringFn)(KelvoModel*, const char*);
typedef int(KELVO_MODEL_CALL* BuilderLoadModelFn)(KelvoModel*,
                                                  const char*,
                                                  double,
                                                  int,
                                                  const char*,
                                                  int,
                                                  const double*,
                                                  int,
                                                  const double*,
                                                  const double*,
                                                  const double*);

/* The names and argument bytes of the calling contract, written out here rather than read from
 * the build, so that the library is checked against the contract and not against itself. */
enum {
    /* The order must match kFunctions entry by entry, because these constants index both that
       table and gAddress, and the compiler does not check it. eCreate, eFree and eBuilderCreate
       stand before eAnalyse since checkStackBytes loops from eAnalyse onwards with a live model as
       the first argument, which those three cannot take in that loop. */
    eCreate,
    eFree,
    eBuilderCreate,
    eAnalyse,
    eCount,
    eSections,
    eSupports,
    eExtremes,
    eSectionTable,
    eSupportTable,
    eExtremesTable,
    eTrafficTable,
    eName,
    eText,
    eStatus,
    eError,
    eBuilderText,
    eBuilderSpans,
    eBuilderSupports,
    eBuilderEnds,
    eBuilderLoads,
    eBuilderHinges,
    eBuilderSections,
    eBuilderFactorSet,
    eBuilderTraffic,
    eBuilderLoadModel,
    eBuilderFinish,
    eReport,
    eInfluenceReport,
    eBuilderAction,
    eBuilderLoadActions,
    eBuilderTrafficAction,
    eBuilderCombination,
    eBuilderEnvelope,
    eActionName
};
/* The bytes count 4 for an int or a pointer and 8 for a double on a 32-bit target.
   kelvo_section_values has 7 arguments of 4, hence 28; kelvo_builder_factor_set has 2 of 4 and 4
   doubles, hence 40. The number goes into the decorated name and also sets how many words the
   probe pushes. */
static const struct {
    const char* name;
    int bytes;
} kFunctions[] = {
    {"kelvo_model_create", 12},
    {"kelvo_model_free", 4},
    {"kelvo_builder_create", 4},
    {"kelvo_analyse", 4},
    {"kelvo_count", 8},
    {"kelvo_section_values", 28},
    {"kelvo_support_values", 28},
    {"kelvo_span_extremes", 28},
    {"kelvo_section_table", 16},
    {"kelvo_support_table", 16},
    {"kelvo_extremes_table", 16},
    {"kelvo_traffic_table", 16},
    {"kelvo_factor_set_name", 16},
    {"kelvo_beam_text", 12},
    {"kelvo_error_status", 4},
    {"kelvo_error_text", 16},
    {"kelvo_builder_text", 16},
    {"kelvo_builder_spans", 20},
    {"kelvo_builder_supports", 12},
    {"kelvo_builder_ends", 20},
    {"kelvo_builder_loads", 40},
    {"kelvo_builder_hinges", 16},
    {"kelvo_builder_sections", 8},
    {"kelvo_builder_factor_set", 40},
    {"kelvo_builder_traffic", 28},
    {"kelvo_builder_load_model", 48},
    {"kelvo_builder_finish", 4},
    {"kelvo_report", 16},
    {"kelvo_influence_report", 40},
    {"kelvo_builder_action", 36},
    {"kelvo_builder_load_actions", 12},
    {"kelvo_builder_traffic_action", 8},
    {"kelvo_builder_combination", 8},
    {"kelvo_builder_envelope", 8},
    {"kelvo_action_name", 16},
};
/* The cast to int keeps the comparisons with int loop indices free of mixed signed and unsigned
   operands. */
#define FUNCTION_COUNT ((int)(sizeof kFunctions / sizeof kFunctions[0]))

/* Raw addresses in the order of the enum. loadLibrary fills them once; the typed pointers below
   are copies of them, and the stack probe calls through the raw ones. */
static void* gAddress[FUNCTION_COUNT];
/* These pointers are null until loadLibrary has succeeded, so no check may run before it. Each
   declared type has to agree with the header's prototype by hand, because the address reaches it
   through an untyped copy. */
static CreateFn create;
static FreeFn release;
static AnalyseFn analyse;
static CountFn count;
static ValuesFn sectionValues;
static ValuesFn supportValues;
static ValuesFn spanExtremes;
static TableFn sectionTable;
static TableFn supportTable;
static TableFn extremesTable;
static TableFn trafficTable;
static NameFn factorSetName;
static TextFn beamText;
static StatusFn errorStatus;
static ErrorTextFn errorText;
static BuilderCreateFn builderCreate;
static BuilderTextFn builderText;
static BuilderSpansFn builderSpans;
static BuilderSupportsFn builderSupports;
static BuilderEndsFn builderEnds;
static BuilderLoadsFn builderLoads;
static BuilderHingesFn builderHinges;
static BuilderSectionsFn builderSections;
static BuilderFactorSetFn builderFactorSet;
static BuilderTrafficFn builderTraffic;
static BuilderLoadModelFn builderLoadModel;
static AnalyseFn builderFinish;
static NameFn report;
static InfluenceReportFn influenceReport;
static BuilderActionFn builderAction;
static BuilderNamesFn builderLoadActions;
static BuilderStringFn builderTrafficAction;
static BuilderStringFn builderCombination;
static BuilderStringFn builderEnvelope;
static NameFn actionName;

/* Returns 1 when the library and each name in kFunctions are found, and 0 at the first failure.
   The failure is printed but not counted; main adds it to the total. The library handle is not
   kept or closed, so the library stays loaded for the rest of the process, as the function
   pointers need. */
static int loadLibrary(const char* path) {
    int i;
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path);
    if (library == NULL) {
        printf("FAIL cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
        return 0;
    }
#else
    /* RTLD_NOW resolves the library's undefined symbols here, so a missing dependency shows up as
       a load failure and not in the middle of a later call. RTLD_LOCAL keeps its names out of the
       global scope, which leaves dlsym on this handle as the way to reach them. */
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        printf("FAIL cannot load %s: %s\n", path, dlerror());
        return 0;
    }
#endif
    for (i = 0; i < FUNCTION_COUNT; ++i) {
        char name[80];
#if defined(_WIN32) && defined(__i386__)
        /* Gives for example _kelvo_analyse@4 or _kelvo_count@8. Since the byte count is part of
           the name, a function exported with a different argument size is not found at all, and
           the lookup itself checks the contract. */
        snprintf(name, sizeof name, "_%s@%d", kFunctions[i].name, kFunctions[i].bytes);
#else
        snprintf(name, sizeof name, "%s", kFunctions[i].name);
#endif
#if defined(_WIN32)
        {
            /* GetProcAddress returns a function pointer, so it is copied into the void* slot by
               its bytes instead of being cast. The slot is set to null first, which lets the null
               test after the branch serve both platforms. */
            FARPROC proc = GetProcAddress(library, name);
            gAddress[i] = NULL;
            if (proc != NULL) {
                memcpy(&gAddress[i], &proc, sizeof proc);
            }
        }
#else
        gAddress[i] = dlsym(library, name);
#endif
        if (gAddress[i] == NULL) {
            printf("FAIL no export %s\n", name);
            return 0;
        }
    }
    /* Object pointers to function pointers through memcpy: C99 leaves the cast undefined. */
    memcpy(&create, &gAddress[eCreate], sizeof create);
    /* Each copy pairs an enum constant with a typed pointer, and memcpy hides any mismatch from
       the compiler. Adding a function therefore takes five matching edits: the enum, kFunctions at
       the same position, a pointer type if none fits, the static pointer and a copy here. */
    memcpy(&release, &gAddress[eFree], sizeof release);
    memcpy(&analyse, &gAddress[eAnalyse], sizeof analyse);
    memcpy(&count, &gAddress[eCount], sizeof count);
    memcpy(&sectionValues, &gAddress[eSections], sizeof sectionValues);
    memcpy(&supportValues, &gAddress[eSupports], sizeof supportValues);
    memcpy(&spanExtremes, &gAddress[eExtremes], sizeof spanExtremes);
    memcpy(&sectionTable, &gAddress[eSectionTable], sizeof sectionTable);
    memcpy(&supportTable, &gAddress[eSupportTable], sizeof supportTable);
    memcpy(&extremesTable, &gAddress[eExtremesTable], sizeof extremesTable);
    memcpy(&trafficTable, &gAddress[eTrafficTable], sizeof trafficTable);
    memcpy(&factorSetName, &gAddress[eName], sizeof factorSetName);
    memcpy(&beamText, &gAddress[eText], sizeof beamText);
    memcpy(&errorStatus, &gAddress[eStatus], sizeof errorStatus);
    memcpy(&errorText, &gAddress[eError], sizeof errorText);
    memcpy(&builderCreate, &gAddress[eBuilderCreate], sizeof builderCreate);
    memcpy(&builderText, &gAddress[eBuilderText], sizeof builderText);
    memcpy(&builderSpans, &gAddress[eBuilderSpans], sizeof builderSpans);
    memcpy(&builderSupports, &gAddress[eBuilderSupports], sizeof builderSupports);
    memcpy(&builderEnds, &gAddress[eBuilderEnds], sizeof builderEnds);
    memcpy(&builderLoads, &gAddress[eBuilderLoads], sizeof builderLoads);
    memcpy(&builderHinges, &gAddress[eBuilderHinges], sizeof builderHinges);
    memcpy(&builderSections, &gAddress[eBuilderSections], sizeof builderSections);
    memcpy(&builderFactorSet, &gAddress[eBuilderFactorSet], sizeof builderFactorSet);
    memcpy(&builderTraffic, &gAddress[eBuilderTraffic], sizeof builderTraffic);
    memcpy(&builderLoadModel, &gAddress[eBuilderLoadModel], sizeof builderLoadModel);
    memcpy(&builderFinish, &gAddress[eBuilderFinish], sizeof builderFinish);
    memcpy(&report, &gAddress[eReport], sizeof report);
    memcpy(&influenceReport, &gAddress[eInfluenceReport], sizeof influenceReport);
    memcpy(&builderAction, &gAddress[eBuilderAction], sizeof builderAction);
    memcpy(&builderLoadActions, &gAddress[eBuilderLoadActions], sizeof builderLoadActions);
    memcpy(&builderTrafficAction, &gAddress[eBuilderTrafficAction], sizeof builderTrafficAction);
    memcpy(&builderCombination, &gAddress[eBuilderCombination], sizeof builderCombination);
    memcpy(&builderEnvelope, &gAddress[eBuilderEnvelope], sizeof builderEnvelope);
    memcpy(&actionName, &gAddress[eActionName], sizeof actionName);
    /* Reached only after the loop has found the whole list, so the lookup counts as a single
       passed check. */
    expectTrue(1, "every function found by its name");
    return 1;
}

/* ---- Helpers ---------------------------------------------------------------------------- */

static const char kBeam[] =
    "{\"title\": \"two spans\", \"units\": {\"length\": \"m\", \"force\": \"kN\"},\n"
    " \"spans\": [{\"length\": 4, \"E\": 1, \"I\": 1}, {\"length\": 4, \"E\": 1, \"I\": 1}],\n"
    " \"loads\": [{\"kind\": \"uniform\", \"span\": \"all\", \"value\": 3},\n"
    "           {\"kind\": \"point\", \"span\": 1, \"value\": 8, \"position\": 2,\n"
    "            \"category\": \"variable\"}],\n"
    " \"sections\": 4,\n"
    " \"factors\": {\"ultimate\": {\"permanentUnfavourable\": 1.35, \"permanentFavourable\": 1,\n"
    "             \"variable\": 1.5}}}\n";

/* The combination of kActionsBeam, as the beam file writes it and the builder reads it. */
#define KELVO_HOST_COMBINATION                                                         \
    "{\"name\": \"6.10\", \"permanent\": {\"unfavourable\": 1.35, \"favourable\": 1}," \
    " \"leading\": {\"factor\": 1.5}, \"accompanying\": {\"factor\": 1.5, \"psi\": \"psi0\"}}"

/* The text is passed with its length and without its NUL. The name becomes the source in the
   beam's error messages, such as "deck.json"; the checks pass null as well, and the source then
   begins with "beam". */
static KelvoModel* fromText(const char* text, const char* name) {
    return create(text, (int)strlen(text), name);
}

/* Checks the status and then the parts of the error one by one. The message is the parts joined
   with colons: "deck.json", "loads[0].position" and "7.5 lies beyond..." give "deck.json:
   loads[0].position: 7.5 lies beyond...". It must directly follow the refused call, because a
   later call that does its work clears the error. A null source skips that part, which the
   refusals on a valid model use. */
static void expectError(KelvoModel* model,
                        int status,
                        const char* message,
                        const char* source,
                        const char* item,
                        const char* rule) {
    char buffer[400];
    char what[600];
    snprintf(what, sizeof what, "status %d for \"%s\"", status, message);
    expectTrue(errorStatus(model) == status, what);
    errorText(model, KELVO_ERROR_MESSAGE, buffer, (int)sizeof buffer);
    snprintf(what, sizeof what, "message \"%s\" (got \"%s\")", message, buffer);
    expectTrue(strcmp(buffer, message) == 0, what);
    if (source != NULL) {
        errorText(model, KELVO_ERROR_SOURCE, buffer, (int)sizeof buffer);
        snprintf(what, sizeof what, "source \"%s\" (got \"%s\")", source, buffer);
        expectTrue(strcmp(buffer, source) == 0, what);
    }
    errorText(model, KELVO_ERROR_ITEM, buffer, (int)sizeof buffer);
    snprintf(what, sizeof what, "item \"%s\" (got \"%s\")", item, buffer);
    expectTrue(strcmp(buffer, item) == 0, what);
    errorText(model, KELVO_ERROR_RULE, buffer, (int)sizeof buffer);
    snprintf(what, sizeof what, "rule \"%s\" (got \"%s\")", rule, buffer);
    expectTrue(strcmp(buffer, rule) == 0, what);
}

/* An array of `size` doubles between guards; untouched() checks the guards and, for a refused
 * call, that nothing inside was written either. */
#define GUARD 4
/* Room for 64 doubles with 4 guard cells on either side makes 72 cells. The largest successful
   reads in these checks write 10 values, so a call that wrote too much would land in cells that
   are still watched. */
#define CAPACITY 64
/* The fraction .75 is exact in binary, so the fill value keeps the same bits wherever it is stored
   and can be recognised by comparing bits. A call that wrote this very value would pass for one
   that wrote nothing. */
static const double kGuard = -123456.75;

typedef struct {
    double cells[CAPACITY + 2 * GUARD];
} Guarded;

/* Refills the whole block and returns the address after the front guards. It has to be called
   again before a check that counts writes, otherwise the results of earlier successful calls would
   be counted too. */
static double* guarded(Guarded* g) {
    int i;
    for (i = 0; i < CAPACITY + 2 * GUARD; ++i) {
        g->cells[i] = kGuard;
    }
    return g->cells + GUARD;
}

/* Counts the changed cells of the whole block, guards included. A refused call must give 0, and a
   call that should write 10 values gives 11 if it also touches one guard. */
static int written(const Guarded* g) {
    int n = 0;
    int i;
    for (i = 0; i < CAPACITY + 2 * GUARD; ++i) {
        n += bitsOf(g->cells[i]) != bitsOf(kGuard);
    }
    return n;
}

/* ---- Checks ----------------------------------------------------------------------------- */

/* The extremes over each whole span: minimum, its abscissa, maximum, its abscissa. */
static void checkExtremes(KelvoModel* model) {
    const double q = 3.0;
    const double l = 4.0;
    /* Two spans of four values: e[0] to e[3] belong to span 1 and e[4] to e[7] to span 2. The
       later calls for one span rewrite just the first four. */
    double e[8];
    expectTrue(spanExtremes(model, KELVO_MOMENT, KELVO_PERMANENT, 0, KELVO_ALL, e, 8) == KELVO_OK,
               "permanent moment extremes of every span");
    /* Span 1: -qL^2/8 at the middle support, 9qL^2/128 at 3L/8; span 2 its mirror image. */
    expectNear("span 1 permanent moment minimum", e[0], -q * l * l / 8.0);
    /* With q = 3 and L = 4 the permanent moment of span 1 is 4.5x - 1.5x^2. It is lowest at x = 4,
       with -6, and peaks at x = 1.5 with 3.375. The neighbouring sections at x = 1 and x = 2 both
       have 3, so a search over section values alone would miss the peak. */
    expectNear("span 1 permanent moment minimum at", e[1], l);
    expectNear("span 1 permanent moment maximum", e[2], 9.0 * q * l * l / 128.0);
    expectNear("span 1 permanent moment maximum at", e[3], 3.0 * l / 8.0);
    expectNear("span 2 permanent moment minimum at", e[5], 0.0);
    expectNear("span 2 permanent moment maximum", e[6], 9.0 * q * l * l / 128.0);
    expectNear("span 2 permanent moment maximum at", e[7], 5.0 * l / 8.0);
    /* Upper: R0 x - q x^2/2 + (P/2 - 3P/32) x rises up to the force at L/2: 9.5 there; lower at
     * the middle support: -qL^2/8 - 3PL/32. */
    spanExtremes(model, KELVO_MOMENT, KELVO_UPPER, 0, 1, e, 4);
    /* At the force the permanent part gives 4.5 * 2 - 1.5 * 4 = 3. The variable part adds its left
       reaction 4 - 0.75 = 3.25 times 2, which is 6.5, and the sum is 9.5. */
    expectNear("span 1 upper moment maximum", e[2], 9.5);
    expectNear("span 1 upper moment maximum at", e[3], 2.0);
    spanExtremes(model, KELVO_MOMENT, KELVO_LOWER, 0, 1, e, 4);
    /* The permanent -6 and the variable -3 * 8 * 4 / 32 = -3 fall on the same end of the span, so
       their minima add up to -9. */
    expectNear("span 1 lower moment minimum", e[0], -9.0);
    /* Factored upper: 1.35 times the permanent part (sagging there) plus 1.5 times the variable
     * part, largest at the force: 1.35 * 3 + 1.5 * 6.5. */
    spanExtremes(model, KELVO_MOMENT, KELVO_FACTORED_UPPER, 0, 1, e, 4);
    expectNear("span 1 factored upper moment maximum", e[2], 1.35 * 3.0 + 1.5 * 6.5);
    expectNear("span 1 factored upper moment maximum at", e[3], 2.0);
    /* Permanent shear R0 - q x: 3qL/8 at the left support, 3qL/8 - qL at the right. */
    spanExtremes(model, KELVO_SHEAR, KELVO_PERMANENT, 0, 1, e, 4);
    /* In numbers the shear runs from 4.5 at the left support down to 4.5 - 12 = -7.5 at the right,
       so the maximum is at abscissa 0. */
    expectNear("span 1 permanent shear minimum", e[0], 3.0 * q * l / 8.0 - q * l);
    expectNear("span 1 permanent shear maximum", e[2], 3.0 * q * l / 8.0);
    expectNear("span 1 permanent shear maximum at", e[3], 0.0);
    /* No closed form is compared here, only the sign and a position strictly between the supports.
       The && chain reads e[2] and e[3] only after the call has returned KELVO_OK. The value itself
       is printed so that two builds can still be compared on it. */
    expectTrue(spanExtremes(model, KELVO_DEFLECTION, KELVO_UPPER, 0, 2, e, 4) == KELVO_OK &&
                   e[2] > 0.0 && e[3] > 0.0 && e[3] < l,
               "span 2 deflection upper: downward, inside the span");
    showValue("span 2 deflection upper maximum", e[2]);
}

/* Must be the first check on this handle: it expects results to be refused before the analysis and
   then runs the analysis itself. The refusal, table, text, report and builder checks that main
   runs afterwards rely on the handle being analysed. */
static void checkResults(KelvoModel* model) {
    const double q = 3.0;
    const double p = 8.0;
    const double l = 4.0;
    double supports[3];
    double moment[10];
    double x[10];
    double factored[3];
    double lower[3];
    int s;

    /* KELVO_SECTIONS counts the intervals of a span, not its points. With 4 intervals a span has 5
       section values, and both spans together have 10, which is the size of the arrays used below. */
    expectTrue(count(model, KELVO_SPANS) == 2 && count(model, KELVO_SUPPORTS) == 3 &&
                   count(model, KELVO_SECTIONS) == 4 && count(model, KELVO_LOADS) == 2 &&
                   count(model, KELVO_FACTOR_SETS) == 1 && count(model, KELVO_TRAFFIC_MODELS) == 0,
               "counts of spans, supports, sections, loads, factor sets and traffic models");
    /* The table of span 1 would need 230 values and only 10 are offered, yet the expected answer
       is KELVO_NOT_ANALYSED. The missing analysis therefore has to be reported ahead of the short
       count. */
    expectTrue(
        sectionValues(model, KELVO_MOMENT_LEFT, KELVO_PERMANENT, 0, 1, moment, 5) ==
                KELVO_NOT_ANALYSED &&
            spanExtremes(model, KELVO_MOMENT, KELVO_UPPER, 0, 1, moment, 4) == KELVO_NOT_ANALYSED &&
            sectionTable(model, 1, moment, 10) == KELVO_NOT_ANALYSED,
        "results before the analysis are refused");
    expectTrue(analyse(model) == KELVO_OK, "the beam is analysed");

    /* Supports are numbered from 0, unlike spans, which start at 1: index 1 is the middle support
       of this beam. KELVO_ALL writes the three supports in that order. */
    supportValues(model, KELVO_SUPPORT_MOMENT, KELVO_PERMANENT, 0, KELVO_ALL, supports, 3);
    expectNear("support moment 1 permanent", supports[1], -q * l * l / 8.0);
    expectNear("support moment 0 permanent", supports[0], 0.0);
    supportValues(model, KELVO_REACTION, KELVO_PERMANENT, 0, KELVO_ALL, supports, 3);
    /* The reactions come to 4.5, 15 and, by symmetry, 4.5. Their sum of 24 equals the load of 3
       over the total length of 8. */
    expectNear("reaction 0 permanent", supports[0], 3.0 * q * l / 8.0);
    expectNear("reaction 1 permanent", supports[1], 5.0 * q * l / 4.0);
    supportValues(model, KELVO_SUPPORT_MOMENT, KELVO_LOWER, 0, KELVO_ALL, lower, 3);
    expectNear("support moment 1 lower", lower[1], -q * l * l / 8.0 - 3.0 * p * l / 32.0);
    /* For a single support the one value goes to element 0 of the array, whatever the support
       number, so the moment at support 1 is read from supports[0]. */
    supportValues(model, KELVO_SUPPORT_MOMENT, KELVO_NEGATIVE_VARIABLE, 0, 1, supports, 1);
    expectNear("support moment 1 negative variable", supports[0], -3.0 * p * l / 32.0);
    supportValues(model, KELVO_SUPPORT_MOMENT, KELVO_FACTORED_LOWER, 0, KELVO_ALL, factored, 3);
    /* The permanent moment is negative and so makes the lower bound worse, which calls for the
       unfavourable factor 1.35 and not 1. In numbers: 1.35 * -6 + 1.5 * -3 = -12.6. */
    expectNear("support moment 1 factored lower", factored[1],
               1.35 * (-q * l * l / 8.0) + 1.5 * (-3.0 * p * l / 32.0));
    supportValues(model, KELVO_POSITION, KELVO_PERMANENT, 0, KELVO_ALL, supports, 3);
    expectTrue(supports[0] == 0.0 && supports[1] == 4.0 && supports[2] == 8.0,
               "support positions 0, 4, 8");

    /* Every span: span 1 sections 0..4, then span 2. */
    expectTrue(
        sectionValues(model, KELVO_ABSCISSA, KELVO_PERMANENT, 0, KELVO_ALL, x, 10) == KELVO_OK,
        "abscissae of every span");
    /* Abscissae are local to a span. x[4] and x[5] are the same physical support, seen as the end
       of span 1 at 4 and as the start of span 2 at 0. Exact comparison is intended, as these
       positions are representable without rounding. */
    expectTrue(x[0] == 0.0 && x[2] == 2.0 && x[4] == 4.0 && x[5] == 0.0 && x[9] == 4.0,
               "abscissae 0..L on each span, the last exactly L");
    sectionValues(model, KELVO_MOMENT_RIGHT, KELVO_PERMANENT, 0, KELVO_ALL, moment, 10);
    /* Span 1 at mid-span under q: M = R0 x - q x^2 / 2. */
    expectNear("span 1 mid-span moment permanent", moment[2], 3.0 * q * l / 8.0 * 2.0 - q * 2.0);
    /* Nothing is expected of these shears; they are printed for the comparison of two builds. Both
       sides of section 2 are shown because in span 1 the point force stands exactly there and the
       two limits differ. */
    for (s = 0; s < 2; ++s) {
        double left[5];
        double right[5];
        char label[80];
        sectionValues(model, KELVO_SHEAR_LEFT, KELVO_UPPER, 0, s + 1, left, 5);
        sectionValues(model, KELVO_SHEAR_RIGHT, KELVO_UPPER, 0, s + 1, right, 5);
        snprintf(label, sizeof label, "span %d shear upper at section 2, left", s + 1);
        showValue(label, left[2]);
        snprintf(label, sizeof label, "span %d shear upper at section 2, right", s + 1);
        showValue(label, right[2]);
    }
    {
        /* The variable force at mid-span 1: the shear jumps by P in its positive part. */
        double left[5];
        double right[5];
        sectionValues(model, KELVO_SHEAR_LEFT, KELVO_PERMANENT, 0, 1, left, 5);
        sectionValues(model, KELVO_SHEAR_RIGHT, KELVO_PERMANENT, 0, 1, right, 5);
        /* The permanent part holds just the uniform load, which causes no jump, so the shears on
           both sides of section 2 must agree. The force of 8 at that section is a variable load
           and must not leak into this bound. */
        expectNear("span 1 permanent shear continuous at mid-span", right[2] - left[2], 0.0);
        /* left and right are reused as plain buffers for the deflections of span 2; from here on
           the names say nothing about a side. */
        sectionValues(model, KELVO_DEFLECTION, KELVO_UPPER, 0, 2, left, 5);
        showValue("span 2 deflection upper at mid-span", left[2]);
        sectionValues(model, KELVO_DEFLECTION, KELVO_FACTORED_UPPER, 0, 2, right, 5);
        showValue("span 2 deflection factored upper at mid-span", right[2]);
    }
    checkExtremes(model);
}

/* Expects the analysed two-span beam with its single factor set. Many of these calls are refused
   on purpose, and the checks also show that a refusal leaves the handle usable and that the next
   call that succeeds resets its error. */
static void checkRefusals(KelvoModel* model) {
    Guarded g;
    double* values;
    char name[16];

    values = guarded(&g);
    /* One value short of the 2 * 5 = 10 needed. The count is tested before anything is stored, so
       the array must not receive a partial result. In the && chain the guard count is taken after
       the call has returned. */
    expectTrue(sectionValues(model, KELVO_MOMENT_LEFT, KELVO_PERMANENT, 0, KELVO_ALL, values, 9) ==
                       KELVO_ARGUMENT_ERROR &&
                   written(&g) == 0,
               "9 values for every span of 2 x 5 sections: refused, nothing written");
    expectError(model, KELVO_ARGUMENT_ERROR,
                "count: 9 values cannot hold the 10 that the call writes", NULL, "count",
                "9 values cannot hold the 10 that the call writes");
    values = guarded(&g);
    /* The count states the room available and not the number of values wanted: offering 64 is
       accepted and still writes 10. */
    expectTrue(sectionValues(model, KELVO_MOMENT_LEFT, KELVO_PERMANENT, 0, KELVO_ALL, values,
                             CAPACITY) == KELVO_OK &&
                   written(&g) == 10,
               "a larger array: exactly 10 values written");
    expectTrue(errorStatus(model) == KELVO_OK, "a call that did its work clears the error");
    values = guarded(&g);
    expectTrue(sectionValues(model, KELVO_MOMENT_LEFT, KELVO_PERMANENT, 0, 3, values, CAPACITY) ==
                   KELVO_ARGUMENT_ERROR,
               "span 3 of 2 refused");
    expectError(model, KELVO_ARGUMENT_ERROR,
                "span: the beam has no span 3 (spans are 1 to 2, or -1 for all)", NULL, "span",
                "the beam has no span 3 (spans are 1 to 2, or -1 for all)");
    /* The limits differ by kind: spans run from 1 to 2 and supports from 0 to 2. The value -1
       means the whole beam, so -2 is the first negative number without a meaning. */
    expectTrue(sectionValues(model, KELVO_MOMENT_LEFT, KELVO_PERMANENT, 0, 0, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR &&
                   supportValues(model, KELVO_REACTION, KELVO_PERMANENT, 0, 3, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR &&
                   supportValues(model, KELVO_REACTION, KELVO_PERMANENT, 0, -2, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR,
               "span 0, support 3 and support -2 refused");
    expectTrue(sectionValues(model, KELVO_REACTION, KELVO_PERMANENT, 0, 1, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR &&
                   supportValues(model, KELVO_MOMENT_LEFT, KELVO_PERMANENT, 0, 1, values,
                                 CAPACITY) == KELVO_ARGUMENT_ERROR &&
                   sectionValues(model, 6, KELVO_PERMANENT, 0, 1, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR &&
                   sectionValues(model, KELVO_DEFLECTION, 13, 0, 1, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR &&
                   sectionValues(model, KELVO_DEFLECTION, -1, 0, 1, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR,
               "quantities of the other kind and unknown codes refused");
    /* With one set the only valid index is 0. Here -1 is refused, so it does not mean "all" for a
       factor set as it does for a span or a support. */
    expectTrue(sectionValues(model, KELVO_DEFLECTION, KELVO_FACTORED_LOWER, 1, 1, values,
                             CAPACITY) == KELVO_ARGUMENT_ERROR &&
                   sectionValues(model, KELVO_DEFLECTION, KELVO_FACTORED_UPPER, -1, 1, values,
                                 CAPACITY) == KELVO_ARGUMENT_ERROR,
               "factor sets 1 and -1 of a beam with one set refused");
    expectTrue(
        sectionValues(model, KELVO_DEFLECTION, KELVO_UPPER, 99, 1, values, CAPACITY) == KELVO_OK,
        "the factor set is not read for an unfactored bound");
    /* The accepted call with set 99 has just written into the array, so the guards have to be
       renewed before a check that expects no writes. */
    values = guarded(&g);
    expectTrue(sectionValues(model, KELVO_DEFLECTION, KELVO_UPPER, 0, 1, NULL, 5) ==
                       KELVO_ARGUMENT_ERROR &&
                   sectionValues(model, KELVO_DEFLECTION, KELVO_UPPER, 0, 1, values, -5) ==
                       KELVO_ARGUMENT_ERROR &&
                   supportValues(model, KELVO_SETTLEMENT, KELVO_UPPER, 0, KELVO_ALL, values, 2) ==
                       KELVO_ARGUMENT_ERROR &&
                   written(&g) == 0,
               "null values, a negative count and 2 values for 3 supports: nothing written");
    values = guarded(&g);
    expectTrue(spanExtremes(model, KELVO_SHEAR, KELVO_FACTORED_LOWER, 0, KELVO_ALL, values,
                            CAPACITY) == KELVO_OK &&
                   written(&g) == 8,
               "extremes of every span: exactly 4 values per span written");
    values = guarded(&g);
    /* Spans take the codes KELVO_MOMENT and KELVO_SHEAR for extremes, while KELVO_MOMENT_LEFT
       belongs to the section values and is refused here. The first call offers 3 values for the 4
       of one span: the minimum, its place, the maximum and its place. */
    expectTrue(
        spanExtremes(model, KELVO_MOMENT, KELVO_UPPER, 0, 1, values, 3) == KELVO_ARGUMENT_ERROR &&
            spanExtremes(model, KELVO_MOMENT_LEFT, KELVO_UPPER, 0, 1, values, CAPACITY) ==
                KELVO_ARGUMENT_ERROR &&
            spanExtremes(model, KELVO_MOMENT, KELVO_FACTORED_UPPER, 1, 1, values, CAPACITY) ==
                KELVO_ARGUMENT_ERROR &&
            spanExtremes(model, KELVO_SHEAR, KELVO_UPPER, 0, 3, values, CAPACITY) ==
                KELVO_ARGUMENT_ERROR &&
            spanExtremes(model, KELVO_SHEAR, KELVO_UPPER, 0, 1, NULL, 4) == KELVO_ARGUMENT_ERROR &&
            written(&g) == 0,
        "extremes: 3 values, a section quantity, set 1, span 3, null values refused");
    expectTrue(spanExtremes(model, KELVO_DEFLECTION, KELVO_POSITIVE_VARIABLE, 0, 1, values,
                            CAPACITY) == KELVO_ARGUMENT_ERROR,
               "the variable part alone has no extremes");
    expectError(model, KELVO_ARGUMENT_ERROR,
                "bound: 4 is a variable part alone, which has no extremes over a span "
                "(permanent, lower, upper or factored bounds)",
                NULL, "bound",
                "4 is a variable part alone, which has no extremes over a span (permanent, "
                "lower, upper or factored bounds)");
    expectTrue(count(model, KELVO_ACTIONS) == 2, "the two actions of a beam that lists none");
    /* KELVO_ACTIONS + 1 stands for the first unknown code. If a count code is added after
       KELVO_ACTIONS, this check has to move on to the new end. */
    expectTrue(count(model, KELVO_ACTIONS + 1) == -1 && count(model, -1) == -1,
               "unknown count codes refused");
    /* The buffer is filled with 'x' so that a write beyond the stated size shows. With size 4 the
       call stores 'u', 'l', 't' and a NUL in bytes 0 to 3, so byte 4 must still be 'x'. The result
       is 8, the length of "ultimate", which tells the caller that the name was cut. */
    memset(name, 'x', sizeof name);
    expectTrue(factorSetName(model, 0, name, 4) == 8 && strcmp(name, "ult") == 0 && name[4] == 'x',
               "a set name cut to 3 bytes and a NUL, its whole length returned");
    /* A null buffer is accepted only together with a size of 0, as a request for the length. With
       a size of 4 it is refused with -1. */
    expectTrue(factorSetName(model, 1, name, (int)sizeof name) == -1 &&
                   factorSetName(model, 0, NULL, 4) == -1 && factorSetName(model, 0, NULL, 0) == 8,
               "set 1 and a null buffer refused; a null buffer of 0 bytes gives the length");

    /* The answer to a null handle depends on what the call returns: an error code from calls that
       return a status, and -1 from calls that return a count or a length, where the error code
       could be mistaken for a result. */
    expectTrue(analyse(NULL) == KELVO_ARGUMENT_ERROR && count(NULL, KELVO_SPANS) == -1 &&
                   sectionValues(NULL, KELVO_ABSCISSA, 0, 0, 1, values, CAPACITY) ==
                       KELVO_ARGUMENT_ERROR &&
                   errorStatus(NULL) == KELVO_ARGUMENT_ERROR &&
                   errorText(NULL, KELVO_ERROR_MESSAGE, name, (int)sizeof name) == -1 &&
                   beamText(NULL, name, (int)sizeof name) == -1,
               "a null handle refused by every call");
    /* Releasing null must do nothing. There is no result to test, so the check consists in the
       program still running afterwards. */
    release(NULL);
    expectTrue(errorText(model, 4, name, (int)sizeof name) == -1 &&
                   errorText(model, KELVO_ERROR_MESSAGE, NULL, 3) == -1,
               "an unknown error part and a null buffer refused");
}

/* ---- Tables ----------------------------------------------------------------------------- */

/* The bound code and set of bound b of a table (1 set: B = 9). */
static int tableBound(int b) {
    /* The unfactored bounds in the order in which the tables store their planes. The table layout
       fixes this order, so it may not be rearranged to suit the numeric codes. */
    static const int parts[7] = {KELVO_PERMANENT,
                                 KELVO_LOWER,
                                 KELVO_UPPER,
                                 KELVO_NEGATIVE_VARIABLE,
                                 KELVO_POSITIVE_VARIABLE,
                                 KELVO_NEGATIVE_TRAFFIC,
                                 KELVO_POSITIVE_TRAFFIC};
    /* After the parts come two planes per factor set, lower and then upper. For the one set of
       this beam, b = 7 gives KELVO_FACTORED_LOWER and b = 8 gives KELVO_FACTORED_UPPER. The set
       number itself is left to the caller, which passes 0. */
    return b < KELVO_TABLE_PARTS
               ? parts[b]
               : ((b - KELVO_TABLE_PARTS) % 2 == 0 ? KELVO_FACTORED_LOWER : KELVO_FACTORED_UPPER);
}

/* Compares representations and not values, so a table that held -0.0 where the single read gives
   0.0 would count as different. */
static int sameDoubles(const double* a, const double* b, int n) {
    int i;
    for (i = 0; i < n; ++i) {
        if (bitsOf(a[i]) != bitsOf(b[i])) {
            return 0;
        }
    }
    return 1;
}

/* A table array between guards, large enough for every table of the two-span beam. */
#define TABLE_CAPACITY 480
/* The largest table read here has 460 values, so 480 leaves room beyond it, and the guards come on
   top. There is one shared array, so preparing it for a new table discards the previous one. */
static double gTable[TABLE_CAPACITY + 2 * GUARD];

static double* tableArray(void) {
    int i;
    for (i = 0; i < TABLE_CAPACITY + 2 * GUARD; ++i) {
        gTable[i] = kGuard;
    }
    return gTable + GUARD;
}

/* Counts changes over the whole array, so a table that wrote more values than its announced size
   gives a larger number and fails the comparison with that size. */
static int tableWritten(void) {
    int n = 0;
    int i;
    for (i = 0; i < TABLE_CAPACITY + 2 * GUARD; ++i) {
        n += bitsOf(gTable[i]) != bitsOf(kGuard);
    }
    return n;
}

/* Two spans of 4 intervals and one set of partial factors: B = 9 bounds, E = 5 extreme bounds.
 * Every plane of every table equals the single read of the same quantity, bound and location. */
static void checkTables(KelvoModel* model) {
    /* Enum constants are used because a static array in C99 needs a constant size. kPlane is the
       number of section points of the beam, 2 * (4 + 1). The 9 bounds are 7 parts plus 2 for the
       factor set; a beam with more sets would need other numbers. */
    enum { kBounds = 9, kExtremeBounds = 5, kPlane = 10 };
    /* One plane of abscissae and 5 quantities of 9 bounds make 46 planes of 10 values, 460 in all.
       The support table has 28 planes of 3, which is 84. The extremes table holds 3 quantities of
       4 values for 5 bounds and 2 spans, which is 120. */
    const int sectionSize = kPlane * (1 + 5 * kBounds);
    const int supportSize = 3 * (1 + 3 * kBounds);
    const int extremesSize = 12 * kExtremeBounds * 2;
    /* Three blocks follow each other: 30 planes over the 10 sections, 20 over the 3 supports and
       36 over the 2 spans, giving 300 + 60 + 72 = 432 values. */
    const int trafficSize = 30 * kPlane + 20 * 3 + 36 * 2;
    double single[kPlane];
    double* table;
    int same = 1;
    int q;
    int b;

    table = tableArray();
    expectTrue(sectionTable(model, KELVO_ALL, table, sectionSize) == KELVO_OK &&
                   tableWritten() == sectionSize,
               "the section table of every span: exactly P(1 + 5B) values written");
    sectionValues(model, KELVO_ABSCISSA, KELVO_PERMANENT, 0, KELVO_ALL, single, kPlane);
    same = sameDoubles(table, single, kPlane);
    /* Plane 0 is the abscissa, so a quantity and bound sit at plane 1 + (q - 1) * 9 + b, where
       KELVO_MOMENT_LEFT has code 1. For q = 2 and b = 3 that is plane 13, which starts at value
       130. This nesting, with bounds inside quantities, is the layout that the check fixes. */
    for (q = KELVO_MOMENT_LEFT; q <= KELVO_DEFLECTION; ++q) {
        for (b = 0; b < kBounds; ++b) {
            sectionValues(model, q, tableBound(b), 0, KELVO_ALL, single, kPlane);
            same =
                same && sameDoubles(table + (1 + (q - 1) * kBounds + b) * kPlane, single, kPlane);
        }
    }
    expectTrue(same, "every plane of the section table equals kelvo_section_values, bit for bit");
    table = tableArray();
    /* For a single span the number of planes stays the same and each one shrinks to 5 values, so
       half the size, 230, is enough and the offsets are multiplied by 5 instead of 10. */
    same = sectionTable(model, 2, table, sectionSize / 2) == KELVO_OK;
    for (q = KELVO_MOMENT_LEFT; q <= KELVO_DEFLECTION; ++q) {
        for (b = 0; b < kBounds; ++b) {
            sectionValues(model, q, tableBound(b), 0, 2, single, 5);
            same = same && sameDoubles(table + (1 + (q - 1) * kBounds + b) * 5, single, 5);
        }
    }
    expectTrue(same, "the section table of span 2 alone, in planes of 5 values");

    table = tableArray();
    same = supportTable(model, KELVO_ALL, table, supportSize) == KELVO_OK &&
           tableWritten() == supportSize;
    supportValues(model, KELVO_POSITION, KELVO_PERMANENT, 0, KELVO_ALL, single, 3);
    same = same && sameDoubles(table, single, 3);
    for (q = KELVO_REACTION; q <= KELVO_SETTLEMENT; ++q) {
        for (b = 0; b < kBounds; ++b) {
            supportValues(model, q, tableBound(b), 0, KELVO_ALL, single, 3);
            same = same &&
                   sameDoubles(table + (1 + (q - KELVO_REACTION) * kBounds + b) * 3, single, 3);
        }
    }
    expectTrue(same, "every plane of the support table equals kelvo_support_values");

    table = tableArray();
    same = extremesTable(model, KELVO_ALL, table, extremesSize) == KELVO_OK &&
           tableWritten() == extremesSize;
    {
        /* The extremes table has no leading plane of positions, and its planes follow these two
           lists. Shear with the upper bound has k = 1 and b = 2, so it is plane 7 and starts at
           value 56, with 4 values for each of the 2 spans. */
        static const int quantities[3] = {KELVO_MOMENT, KELVO_SHEAR, KELVO_DEFLECTION};
        static const int bounds[kExtremeBounds] = {KELVO_PERMANENT, KELVO_LOWER, KELVO_UPPER,
                                                   KELVO_FACTORED_LOWER, KELVO_FACTORED_UPPER};
        int k;
        for (k = 0; k < 3; ++k) {
            for (b = 0; b < kExtremeBounds; ++b) {
                spanExtremes(model, quantities[k], bounds[b], 0, KELVO_ALL, single, 8);
                same = same && sameDoubles(table + (k * kExtremeBounds + b) * 8, single, 8);
            }
        }
    }
    expectTrue(same, "every plane of the extremes table equals kelvo_span_extremes");

    table = tableArray();
    same = trafficTable(model, KELVO_ALL, table, trafficSize) == KELVO_OK &&
           tableWritten() == trafficSize;
    {
        /* Without traffic: zeros, and -1 for the load model (field 2 of every extreme). */
        int i;
        /* The plane is the offset inside the block divided by the values per plane: 10 sections, 3
           supports or 2 spans. The remainder by 5, or by 6 in the span block, is the field within
           one extreme. So values 20 to 29, 306 to 308 and 364 to 365 are load model numbers and
           must be -1. */
        for (i = 0; i < trafficSize; ++i) {
            const int model2 = i < 30 * kPlane ? (i / kPlane) % 5 == KELVO_TRAFFIC_MODEL
                               : i < 30 * kPlane + 60
                                   ? ((i - 30 * kPlane) / 3) % 5 == KELVO_TRAFFIC_MODEL
                                   : ((i - 30 * kPlane - 60) / 2) % 6 == KELVO_TRAFFIC_MODEL;
            same = same && table[i] == (model2 ? -1.0 : 0.0);
        }
    }
    expectTrue(same, "the traffic table of a beam without traffic: zeros and model -1");

    table = tableArray();
    /* Each short call is one value below its exact need; for span 1 alone the extremes need 60 and
       are offered 59. The last four calls offer plenty of room, so there it is the location or the
       null pointer that must cause the refusal. */
    expectTrue(sectionTable(model, KELVO_ALL, table, sectionSize - 1) == KELVO_ARGUMENT_ERROR &&
                   supportTable(model, KELVO_ALL, table, supportSize - 1) == KELVO_ARGUMENT_ERROR &&
                   extremesTable(model, 1, table, extremesSize / 2 - 1) == KELVO_ARGUMENT_ERROR &&
                   trafficTable(model, KELVO_ALL, table, trafficSize - 1) == KELVO_ARGUMENT_ERROR &&
                   sectionTable(model, 3, table, TABLE_CAPACITY) == KELVO_ARGUMENT_ERROR &&
                   supportTable(model, 3, table, TABLE_CAPACITY) == KELVO_ARGUMENT_ERROR &&
                   trafficTable(model, 0, table, TABLE_CAPACITY) == KELVO_ARGUMENT_ERROR &&
                   extremesTable(model, 1, NULL, TABLE_CAPACITY) == KELVO_ARGUMENT_ERROR &&
                   tableWritten() == 0,
               "tables one value short, of span 3, support 3 or span 0, or null: nothing written");
    expectTrue(sectionTable(model, KELVO_ALL, table, 100) == KELVO_ARGUMENT_ERROR,
               "a table of 100 values for 460 refused");
    expectError(model, KELVO_ARGUMENT_ERROR,
                "count: 100 values cannot hold the 460 that the call writes", NULL, "count",
                "100 values cannot hold the 460 that the call writes");
}

/* Creating a model from a bad text still returns a handle, which carries the error and refuses
   further work. Such a handle has to be released like a valid one, which is why each case ends
   with a release. */
static void checkRefusedBeams(void) {
    KelvoModel* model;
    double values[4] = {0.0, 0.0, 0.0, 0.0};

    model = fromText(
        "{\"spans\": [{\"length\": 6, \"E\": 1, \"I\": 1}],\n"
        " \"loads\": [{\"kind\": \"point\", \"span\": 1, \"value\": 1, \"position\": 7.5}]}",
        "deck.json");
    expectError(model, KELVO_INPUT_ERROR,
                "deck.json: loads[0].position: 7.5 lies beyond span 1, whose length is 6",
                "deck.json", "loads[0].position", "7.5 lies beyond span 1, whose length is 6");
    expectTrue(analyse(model) == KELVO_INPUT_ERROR && count(model, KELVO_SPANS) == -1 &&
                   supportValues(model, KELVO_REACTION, 0, 0, 0, values, 4) == KELVO_INPUT_ERROR,
               "a refused beam answers every call with its error");
    /* The error of a refused beam is permanent for its handle. This differs from a refused call on
       a valid model, whose error disappears with the next call that succeeds. */
    expectTrue(errorStatus(model) == KELVO_INPUT_ERROR, "and keeps it");
    release(model);

    /* No name is given, so the source starts with "beam". The brace that cannot follow "[" is the
       12th character of the second text line, counting its leading space, which gives beam:2:12. */
    model = fromText("{\"spans\": [{\"length\": 6, \"E\": 1, \"I\": 1}],\n \"loads\": [}", NULL);
    expectTrue(errorStatus(model) == KELVO_INPUT_ERROR, "a syntax error is an input error");
    {
        char source[40];
        errorText(model, KELVO_ERROR_SOURCE, source, (int)sizeof source);
        expectTrue(strcmp(source, "beam:2:12") == 0, "its source names the line and column");
        expectTrue(errorText(model, KELVO_ERROR_ITEM, source, (int)sizeof source) == 0,
                   "and no item");
    }
    release(model);

    /* A null pointer with length 0 is an empty text and therefore an input error about the beam.
       The same pointer with length 5, in the next case, is a mistake in the call and gives an
       argument error. */
    model = create(NULL, 0, "empty.json");
    expectTrue(errorStatus(model) == KELVO_INPUT_ERROR, "an empty text is refused");
    release(model);
    model = create(NULL, 5, "null.json");
    expectError(model, KELVO_ARGUMENT_ERROR, "text: null, with a length of 5", NULL, "text",
                "null, with a length of 5");
    release(model);
    model = create(kBeam, -1, "negative.json");
    expectTrue(errorStatus(model) == KELVO_ARGUMENT_ERROR, "a negative length is refused");
    release(model);
    /* The first 10 bytes of kBeam end after the colon and blank that follow "title". The complete
       text continues in memory, so a reader that went on to the NUL would accept the beam and fail
       this check. */
    model = create(kBeam, 10, "cut.json");
    expectTrue(errorStatus(model) == KELVO_INPUT_ERROR,
               "the text is read to its length only (cut inside the first object)");
    release(model);
}

/* The 64-bit FNV-1a hash of a text, shown as its length and the hash's low 52 bits, so that the
 * two builds can be compared byte for byte through their values. */
static void showText(const char* label, const char* text, int length) {
    unsigned long long hash = 14695981039346656037ULL;
    char name[80];
    int i;
    for (i = 0; i < length; ++i) {
        /* The cast to unsigned char matters where char is signed: a byte above 127 would otherwise
           be sign-extended and change the upper bits of the hash. The product wraps modulo 2^64,
           as the hash requires. */
        hash = (hash ^ (unsigned char)text[i]) * 1099511628211ULL;
    }
    snprintf(name, sizeof name, "%s.length", label);
    showValue(name, (double)length);
    snprintf(name, sizeof name, "%s.hash", label);
    /* A double holds integers exactly up to 2^53, so 52 bits pass through showValue unchanged.
       With the full 64 bits the conversion would round, and two different hashes could print as
       the same value. */
    showValue(name, (double)(hash & ((1ULL << 52) - 1)));
}

/* The reports of the analysed model and an influence listing: written whole with their NUL,
 * each beginning as its format does, and an unknown format refused. */
static void checkReports(KelvoModel* model) {
    static char text[65536];
    /* Both lists are indexed by the format code, so they must follow the order text, JSON, CSV,
       with the first code at 0. Code 3 is the first unknown one and is used as such below. */
    static const char* const kNames[] = {"report.text", "report.json", "report.csv"};
    static const char* const kStarts[] = {"Kelvo beam analysis: two spans\n", "{\n  \"beam\": {",
                                          "record,number,"};
    static const double kPositions[] = {0.0, 2.0, 4.0, 6.0, 8.0};
    int format;
    int length;
    for (format = KELVO_REPORT_TEXT; format <= KELVO_REPORT_CSV; ++format) {
        /* The first call asks for the length alone. The length leaves out the terminating NUL, so
           a buffer needs at least length + 1 bytes; the test against the buffer size is strict for
           that reason. */
        length = report(model, format, NULL, 0);
        expectTrue(length > 0 && length < (int)sizeof text, "a report has a length");
        expectTrue(report(model, format, text, (int)sizeof text) == length &&
                       text[length] == '\0' && (int)strlen(text) == length,
                   "a report written whole with its NUL");
        expectTrue(strncmp(text, kStarts[format], strlen(kStarts[format])) == 0,
                   "a report begins as its format does");
        showText(kNames[format], text, length);
    }
    expectTrue(report(model, 3, text, (int)sizeof text) == -1 &&
                   errorStatus(model) == KELVO_ARGUMENT_ERROR,
               "an unknown format is refused");
    /* Asks for the influence on the reaction at support 1 of a force at five positions along the
       beam, from 0 to 8. The 20 compared characters are the whole heading, its newline included. */
    length = influenceReport(model, KELVO_REACTION, 1, 0.0, kPositions, 5, KELVO_REPORT_CSV, text,
                             (int)sizeof text);
    expectTrue(length > 0 && strncmp(text, "position,value,side\n", 20) == 0,
               "the influence listing of the middle reaction in CSV");
    showText("influence.csv", text, length);
}

/* A round trip: the text written by the model is read into a new handle, and both must then give
   the same section values to the last bit. That holds only if the numbers in the text carry enough
   digits to restore each double. */
static void checkBeamText(KelvoModel* model) {
    static char text[4096];
    const int length = beamText(model, NULL, 0);
    KelvoModel* again;
    double first[10];
    double second[10];
    int sameBits = 1;
    int i;

    expectTrue(length > 0 && length < (int)sizeof text, "the beam text has a length");
    expectTrue(beamText(model, text, (int)sizeof text) == length && text[length] == '\0' &&
                   (int)strlen(text) == length,
               "the beam text written whole with its NUL");
    again = create(text, length, "again.json");
    /* Results belong to a handle, so the copy has to be analysed on its own before its values can
       be compared with those of the first model. */
    expectTrue(errorStatus(again) == KELVO_OK && analyse(again) == KELVO_OK,
               "the beam text reads back");
    for (i = KELVO_ABSCISSA; i <= KELVO_DEFLECTION; ++i) {
        int b;
        for (b = KELVO_PERMANENT; b <= KELVO_FACTORED_UPPER; ++b) {
            int k;
            sectionValues(model, i, b, 0, KELVO_ALL, first, 10);
            sectionValues(again, i, b, 0, KELVO_ALL, second, 10);
            for (k = 0; k < 10; ++k) {
                sameBits = sameBits && bitsOf(first[k]) == bitsOf(second[k]);
            }
        }
    }
    expectTrue(sameBits, "the beam read back gives every section value to the last bit");
    release(again);
}

#if HOST_PROBE
/* The record of stack_probe.S, a call through an argument block with the stack pointer
 * measured; every field is 4 bytes, bytesRemoved at offset 36. */
struct ProbeCall {
    /* Pointers are stored as 32-bit integers so that the layout is made of 4-byte fields alone.
       The assembly reaches the fields by offset, so neither their order nor their sizes can change
       here without changing stack_probe.S as well. */
    uint32_t function;
    uint32_t words;
    int32_t wordCount;
    uint32_t thisPointer;
    int32_t returnsDouble;
    uint32_t eax;
    uint32_t edx;
    uint32_t st0[2];
    int32_t bytesRemoved;
};
/* A compile-time check in C99 terms: if the offset differs from 36, the array size becomes -1 and
   the build stops. Nine words precede the field, as st0 takes two. */
typedef char ProbeLayout[offsetof(struct ProbeCall, bytesRemoved) == 36 ? 1 : -1];
void kelvo_probe_call(struct ProbeCall* call);

/* Going through uintptr_t makes the conversion to an integer explicit. Nothing is cut off, because
   this code is compiled only where pointers have 32 bits. */
static uint32_t word(const void* pointer) {
    return (uint32_t)(uintptr_t)pointer;
}

/* Every function called once through the probe with valid arguments: a standard call removes
 * exactly the bytes of its arguments. */
static void checkStackBytes(void) {
    static char buffer[4096];
    static double values[256];
    /* The longest argument list, that of kelvo_builder_load_model, takes 48 bytes or 12 words, so
       16 are enough. */
    uint32_t words[16];
    KelvoModel* model;
    struct ProbeCall call;
    int i;

    memset(&call, 0, sizeof call);
    words[0] = word(kBeam);
    words[1] = (uint32_t)strlen(kBeam);
    words[2] = word("probe.json");
    call.function = word(gAddress[eCreate]);
    call.words = word(words);
    call.wordCount = 3;
    kelvo_probe_call(&call);
    /* A pointer result comes back in eax, so the handle is recovered from there. The rest of the
       function depends on it, as it is the first argument of each further call. */
    model = (KelvoModel*)(uintptr_t)call.eax;
    expectTrue(call.bytesRemoved == kFunctions[eCreate].bytes && model != NULL,
               "kelvo_model_create removes 12 bytes");
    /* The order of the enum matters here: kelvo_analyse comes first, so the calls that read
       results find an analysed model. */
    for (i = eAnalyse; i < FUNCTION_COUNT; ++i) {
        char what[96];
        memset(&call, 0, sizeof call);
        /* Arguments that the switch does not set stay 0 or null. For kelvo_report this means
           format 0 with a null buffer of size 0, which is a request for the length. */
        memset(words, 0, sizeof words);
        words[0] = word(model);
        switch (i) {
            case eCount:
                words[1] = KELVO_SPANS;
                break;
            case eSections:
            case eSupports:
            case eExtremes:
                words[1] = i == eSections   ? KELVO_MOMENT_LEFT
                           : i == eSupports ? KELVO_REACTION
                                            : KELVO_MOMENT;
                words[2] = KELVO_UPPER;
                words[3] = 0;
                words[4] = 1;
                words[5] = word(values);
                words[6] = 16;
                break;
            case eSectionTable:
            case eSupportTable:
            case eExtremesTable:
            case eTrafficTable:
                words[1] = 1;
                words[2] = word(values);
                words[3] = 256; /* every table of one span of the beam */
                break;
            case eName:
            case eActionName:
            case eError:
                words[1] = 0;
                words[2] = word(buffer);
                words[3] = (uint32_t)sizeof buffer;
                break;
            case eText:
                words[1] = word(buffer);
                words[2] = (uint32_t)sizeof buffer;
                break;
            case eInfluenceReport:
                /* The reaction at support 1 under a force at 0 (x, two words, stays 0), its
                 * length asked for. */
                words[1] = KELVO_REACTION;
                words[2] = 1;
                /* The position is taken from values[0]. The array was last filled by the traffic
                   table, whose first value is 0 for a beam without traffic, so the force stands at
                   0. */
                words[5] = word(values);
                words[6] = 1;
                words[7] = KELVO_REPORT_CSV;
                break;
            /* Calls that need nothing but the handle end up here, together with the builder calls.
               The model is finished, so the builder calls are refused; what counts for them is
               that a refusal also removes the right number of bytes. */
            default:
                break;
        }
        call.function = word(gAddress[i]);
        call.words = word(words);
        call.wordCount = kFunctions[i].bytes / 4;
        kelvo_probe_call(&call);
        snprintf(what, sizeof what, "%s removes %d bytes (got %d, returned %d)", kFunctions[i].name,
                 kFunctions[i].bytes, call.bytesRemoved, (int)call.eax);
        /* The test on eax catches calls that report a refusal as -1, such as counts and texts. A
           refusal given as an error code passes, which the builder calls depend on. */
        expectTrue(call.bytesRemoved == kFunctions[i].bytes && (int)call.eax >= 0, what);
    }
    memset(&call, 0, sizeof call);
    /* The handle is freed last because the loop above needs it throughout. kelvo_model_free
       returns nothing, so only the removed bytes are checked. */
    words[0] = word(model);
    call.function = word(gAddress[eFree]);
    call.words = word(words);
    call.wordCount = 1;
    kelvo_probe_call(&call);
    expectTrue(call.bytesRemoved == kFunctions[eFree].bytes, "kelvo_model_free removes 4 bytes");
}
#endif

/* The beam of kBeam built from arrays: the same beam text and the same section values to the
 * last bit as the model read from the text; a span 0 refused as the reader refuses it; the
 * builder's calls refused on a finished model. */
static void checkBuilder(KelvoModel* model) {
    static char first[4096];
    static char second[4096];
    static const double length[] = {4.0, 4.0};
    static const double stiffness[] = {1.0, 1.0};
    /* These arrays describe the two loads of kBeam in file order, one element per load. Where a
       kind does not use a field, as with the position of the uniform load, the entry is 0. */
    static const int kinds[] = {KELVO_LOAD_UNIFORM, KELVO_LOAD_POINT};
    static const int spans[] = {KELVO_ALL, 1};
    static const double values[] = {3.0, 8.0};
    static const double positions[] = {0.0, 2.0};
    static const double zeros[] = {0.0, 0.0};
    static const int categories[] = {KELVO_LOAD_PERMANENT, KELVO_LOAD_VARIABLE};
    static const int zeroSpan[] = {0, 1};
    double a[10];
    double b[10];
    int sameBits = 1;
    int q;
    /* The name matches the one main gives the model that was read, and it also becomes the source
       in the error expected for the refused beam. */
    KelvoModel* built = builderCreate("two_spans.json");
    KelvoModel* refused = builderCreate("two_spans.json");
    int status = builderText(built, "two spans", "m", "kN");
    /* Each step runs only while status is still KELVO_OK, so the first error is kept and not
       overwritten by a later success. The stiffness array is passed twice, for E and for I, since
       both are 1 in each span. */
    status = status != KELVO_OK ? status : builderSpans(built, 2, length, stiffness, stiffness);
    status = status != KELVO_OK ? status
                                : builderLoads(built, 2, kinds, spans, values, positions, zeros,
                                               zeros, categories, NULL);
    status = status != KELVO_OK ? status : builderSections(built, 4);
    /* kBeam names three factors, and NAN fills the place of the fourth. The comparison of the two
       beam texts below shows that a NAN is not written out as a factor. */
    status = status != KELVO_OK ? status : builderFactorSet(built, "ultimate", 1.35, 1.0, 1.5, NAN);
    expectTrue(status == KELVO_OK, "the builder takes the fields of the beam");
    /* Between builderCreate and builderFinish the handle accepts builder calls and refuses the
       analysis; afterwards it is the other way round. The two refusals, here and after the
       comparison, check both sides of that change. */
    expectTrue(analyse(built) == KELVO_ARGUMENT_ERROR, "a handle being built is not a model yet");
    expectTrue(builderFinish(built) == KELVO_OK, "the built beam is taken");
    expectTrue(beamText(built, first, (int)sizeof first) > 0 &&
                   beamText(model, second, (int)sizeof second) > 0 && strcmp(first, second) == 0,
               "the built beam writes the text of the beam read");
    expectTrue(analyse(built) == KELVO_OK, "the built beam is analysed");
    for (q = KELVO_ABSCISSA; q <= KELVO_DEFLECTION; ++q) {
        int bound;
        for (bound = KELVO_PERMANENT; bound <= KELVO_FACTORED_UPPER; ++bound) {
            int k;
            sectionValues(built, q, bound, 0, KELVO_ALL, a, 10);
            sectionValues(model, q, bound, 0, KELVO_ALL, b, 10);
            for (k = 0; k < 10; ++k) {
                sameBits = sameBits && bitsOf(a[k]) == bitsOf(b[k]);
            }
        }
    }
    expectTrue(sameBits, "the built beam gives every section value of the read one to the bit");
    expectTrue(builderSections(built, 6) == KELVO_ARGUMENT_ERROR,
               "no builder call on a finished model");

    /* The results of these two calls are not looked at: the check is that builderFinish reports
       the load on span 0. Loads are indexed from 0 in the error, hence loads[0], whereas spans are
       numbered from 1. */
    builderSpans(refused, 2, length, stiffness, stiffness);
    builderLoads(refused, 2, kinds, zeroSpan, values, positions, zeros, zeros, categories, NULL);
    expectTrue(builderFinish(refused) == KELVO_INPUT_ERROR, "a span 0 is refused");
    expectError(refused, KELVO_INPUT_ERROR,
                "two_spans.json: loads[0].span: spans are numbered from 1 (write \"all\" for "
                "every span)",
                "two_spans.json", "loads[0].span",
                "spans are numbered from 1 (write \"all\" for every span)");
    release(refused);
    release(built);
}

/* A beam of three actions and a combination with a leading rule, read from its text and built
 * from its fields: the same factored bounds and leading actions to the bit. The two spans and
 * the self-weight q = 3 of kBeam, the imposed force P = 8 at the middle of span 1 (psi0 0.7) and
 * snow w = 2 on span 2 (psi0 0.5). Over the middle support q gives -qL^2/8 = -6, P gives
 * -3PL/32 = -3 and w alone -wL^2/16 = -2: with 1.35 on the self-weight, 1.5 on the leading
 * action and 1.5 psi0 on the other, imposed leading gives -4.5 - 1.5 = -6 and snow leading
 * -3 - 3.15 = -6.15, so snow leads, though the imposed force alone weighs more. */
static const char kActionsBeam[] =
    "{\"spans\": [{\"length\": 4, \"E\": 1, \"I\": 1}, {\"length\": 4, \"E\": 1, \"I\": 1}],\n"
    " \"actions\": [{\"name\": \"self-weight\", \"kind\": \"permanent\"},\n"
    "             {\"name\": \"imposed\", \"kind\": \"variable\", \"psi0\": 0.7},\n"
    "             {\"name\": \"snow\", \"kind\": \"variable\", \"psi0\": 0.5}],\n"
    " \"loads\": [{\"kind\": \"uniform\", \"span\": \"all\", \"value\": 3,\n"
    "            \"action\": \"self-weight\"},\n"
    "           {\"kind\": \"point\", \"span\": 1, \"value\": 8, \"position\": 2,\n"
    "            \"category\": \"variable\", \"action\": \"imposed\"},\n"
    "           {\"kind\": \"uniform\", \"span\": 2, \"value\": 2, \"category\": \"variable\",\n"
    "            \"action\": \"snow\"}],\n"
    " \"sections\": 4,\n"
    " \"combinations\": [" KELVO_HOST_COMBINATION "]}\n";

/* Compares a read and a built model that use named actions. The built one also receives two
   deliberately wrong calls on the way, and must still end up with the same results. */
static void checkActions(void) {
    static const double length[] = {4.0, 4.0};
    static const double stiffness[] = {1.0, 1.0};
    static const int kinds[] = {KELVO_LOAD_UNIFORM, KELVO_LOAD_POINT, KELVO_LOAD_UNIFORM};
    static const int spans[] = {KELVO_ALL, 1, 2};
    static const double values[] = {3.0, 8.0, 2.0};
    static const double positions[] = {0.0, 2.0, 0.0};
    static const double zeros[] = {0.0, 0.0, 0.0};
    static const int categories[] = {KELVO_LOAD_PERMANENT, KELVO_LOAD_VARIABLE,
                                     KELVO_LOAD_VARIABLE};
    /* One action name per load, in the order of the load arrays. The names must match the actions
       declared through builderAction. */
    static const char* const actions[] = {"self-weight", "imposed", "snow"};
    char name[32];
    double a[3];
    double b[3];
    int sameBits = 1;
    int bound;
    KelvoModel* read = fromText(kActionsBeam, "actions.json");
    KelvoModel* built = builderCreate("actions.json");
    int status = builderSpans(built, 2, length, stiffness, stiffness);
    status = status != KELVO_OK ? status
                                : builderLoads(built, 3, kinds, spans, values, positions, zeros,
                                               zeros, categories, NULL);
    status = status != KELVO_OK ? status : builderSections(built, 4);
    status = status != KELVO_OK
                 ? status
                 : builderAction(built, "self-weight", KELVO_LOAD_PERMANENT, 1.0, 1.0, 1.0);
    /* The text gives psi0 alone for this action, so the other two coefficients are passed as 1.0. */
    status = status != KELVO_OK
                 ? status
                 : builderAction(built, "imposed", KELVO_LOAD_VARIABLE, 0.7, 1.0, 1.0);
    status = status != KELVO_OK ? status
                                : builderAction(built, "snow", KELVO_LOAD_VARIABLE, 0.5, 1.0, 1.0);
    /* This result is kept out of status, because a refusal is what the check wants. The correct
       call that follows must then succeed, which shows that a refused builder call does not spoil
       the handle. */
    expectTrue(builderLoadActions(built, 2, actions) == KELVO_ARGUMENT_ERROR,
               "the actions of two loads refused for three");
    status = status != KELVO_OK ? status : builderLoadActions(built, 3, actions);
    /* "leading" is a plain number here where an object with a factor is expected. The refusal
       points to combinations[0], and the valid combination is then added as if this one had never
       been offered. */
    expectTrue(builderCombination(built,
                                  "{\"name\": \"x\", \"permanent\": {\"unfavourable\": 1, "
                                  "\"favourable\": 1}, \"leading\": 1.5}") == KELVO_INPUT_ERROR,
               "a combination of the wrong form refused");
    errorText(built, KELVO_ERROR_ITEM, name, (int)sizeof name);
    expectTrue(strcmp(name, "combinations[0].leading") == 0, "the refusal names the field");
    status = status != KELVO_OK ? status : builderCombination(built, KELVO_HOST_COMBINATION);
    expectTrue(status == KELVO_OK && builderFinish(built) == KELVO_OK,
               "the builder takes the actions and the combination");
    expectTrue(
        errorStatus(read) == KELVO_OK && analyse(read) == KELVO_OK && analyse(built) == KELVO_OK,
        "the beam of actions is read and analysed");
    expectTrue(count(read, KELVO_ACTIONS) == 3 && count(read, KELVO_FACTOR_SETS) == 1,
               "three actions and one set of factors");
    expectTrue(actionName(read, 2, name, (int)sizeof name) == 4 && strcmp(name, "snow") == 0 &&
                   actionName(read, 3, name, (int)sizeof name) == -1,
               "action 2 is snow, and there is no action 3");
    /* Visits four codes: the factored lower and upper bounds, then the leading lower and upper
       ones. The step jumps from KELVO_FACTORED_UPPER straight to KELVO_LEADING_LOWER, so codes
       that lie between the two pairs are skipped. */
    for (bound = KELVO_FACTORED_LOWER; bound <= KELVO_LEADING_UPPER;
         bound = bound == KELVO_FACTORED_UPPER ? KELVO_LEADING_LOWER : bound + 1) {
        int k;
        supportValues(read, KELVO_SUPPORT_MOMENT, bound, 0, KELVO_ALL, a, 3);
        supportValues(built, KELVO_SUPPORT_MOMENT, bound, 0, KELVO_ALL, b, 3);
        for (k = 0; k < 3; ++k) {
            sameBits = sameBits && bitsOf(a[k]) == bitsOf(b[k]);
        }
    }
    expectTrue(sameBits, "built and read give the same factored and leading values to the bit");
    supportValues(read, KELVO_SUPPORT_MOMENT, KELVO_FACTORED_LOWER, 0, 1, a, 1);
    /* In numbers -8.1 - 3 - 3.15 = -14.25: snow takes 1.5 * -2 as the leading action, and the
       imposed force takes 1.5 * 0.7 * -3 as the accompanying one. */
    expectNear("factored lower moment at support 1", a[0], 1.35 * -6.0 - 3.0 - 3.15);
    supportValues(read, KELVO_SUPPORT_MOMENT, KELVO_LEADING_LOWER, 0, 1, a, 1);
    supportValues(read, KELVO_SUPPORT_MOMENT, KELVO_LEADING_UPPER, 0, 1, b, 1);
    /* A leading bound returns the index of the action as a double: 2 is snow, the third action,
       and -1 means none. Both variable actions give negative moments over the middle support, so
       none of them can lead the upper bound there. */
    expectTrue(a[0] == 2.0 && b[0] == -1.0,
               "snow leads the lower bound at support 1; no variable action raises it");
    release(read);
    release(built);
}

int main(int argc, char** argv) {
    KelvoModel* model;
    KelvoModel* other;
    /* A missing argument exits with 2, which sets wrong use apart from failed checks, which exit
       with 1. */
    if (argc < 2) {
        fprintf(stderr, "usage: host_model LIBRARY\n");
        return 2;
    }
    if (!loadLibrary(argv[1])) {
        /* loadLibrary prints its failure without counting it, so 1 is added here to keep the last
           output line in agreement with the exit status. */
        printf("%d passed, %d failed\n", gPassed, gFailed + 1);
        return 1;
    }
    model = fromText(kBeam, "two_spans.json");
    expectTrue(model != NULL && errorStatus(model) == KELVO_OK, "the beam is taken");
    /* A second model, analysed between the calls on the first: handles share nothing. */
    other = fromText(kBeam, "other.json");
    /* The order matters: checkResults analyses the model, and the checks after it read its
       results. The second handle is analysed in between, so results of the first that changed
       through it would show up in the checks that follow. */
    checkResults(model);
    expectTrue(analyse(other) == KELVO_OK, "a second handle analyses on its own");
    checkRefusals(model);
    checkTables(model);
    checkRefusedBeams();
    checkBeamText(model);
    checkReports(model);
    checkBuilder(model);
    checkActions();
#if HOST_PROBE
    checkStackBytes();
#endif
    release(other);
    release(model);
    printf("%d passed, %d failed\n", gPassed, gFailed);
    return gFailed == 0 ? 0 : 1;
}
