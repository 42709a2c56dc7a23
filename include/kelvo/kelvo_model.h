/* kelvo_model.h: the C interface of the Kelvo model, for hosts in any language.
 *
 * A model is made from the text of a beam file (the JSON format of the kelvo command), analysed
 * once, and then read into the caller's arrays of doubles, one quantity, bound and location at a
 * time, or every result of one kind in one table. The model holds the beam, its plastic-hinge
 * setting, its number of sections and its sets of partial factors as the file gives them; it has
 * none of the limits of the functions of kelvo.h beyond those that the model itself states in
 * its messages.
 *
 * Numbering and signs are those of kelvo.h: spans 1..n from left to right, supports 0..n, span i
 * between supports i-1 and i, abscissae measured from the left support of their span, sections
 * 0..N equally spaced along each span (N intervals). Moments positive when sagging, shear the
 * derivative of the moment, reactions positive upward, deflections and settlements positive
 * downward. Units are those of the beam file.
 *
 * Handles and threads: kelvo_model_create returns a handle that the caller gives back to
 * kelvo_model_free, and to nothing else afterwards. The library keeps no state outside the
 * handles, so different models can be created, analysed and read on different threads at once.
 * The calls on one handle are serialised by the handle itself.
 *
 * Errors: every call that takes a handle stores its outcome in it: status 0 (KELVO_OK) for a
 * call that did its work, or a status with the field and the rule that refused it, read back by
 * kelvo_error_status and kelvo_error_text (which themselves change nothing). A refused call
 * writes nothing into the caller's arrays and never reads or writes outside the ranges stated
 * here. No call throws, exits or prints. Every array and buffer belongs to the caller and is
 * used only during the call.
 *
 * Text: every string is UTF-8. A string written into a caller's buffer of `capacity` bytes is
 * cut to capacity-1 bytes and always ends with a NUL when capacity > 0; the call returns the
 * length of the whole string (NUL not counted), so a second call with length+1 bytes gets it
 * all. */
#ifndef KELVO_MODEL_H
#define KELVO_MODEL_H

#if defined(_WIN32) && defined(_M_IX86) || defined(_WIN32) && defined(__i386__)
#define KELVO_MODEL_CALL __stdcall
#else
#define KELVO_MODEL_CALL
#endif

#if defined(_WIN32)
#if defined(KELVO_MODEL_DEF_FILE)
/* The exports come from a module-definition file that maps the decorated names. */
#define KELVO_MODEL_API
#elif defined(KELVO_MODEL_BUILDING)
#define KELVO_MODEL_API __declspec(dllexport)
#else
#define KELVO_MODEL_API __declspec(dllimport)
#endif
#else
#define KELVO_MODEL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An analysed beam, opaque to the caller. */
typedef struct KelvoModel KelvoModel;

/* ---- Status codes ------------------------------------------------------------------------- */

#define KELVO_OK 0
/* The beam text was refused: not JSON, too large, or a field breaks a rule (the error names
 * the source, the field and the rule). A refused model answers only kelvo_error_status,
 * kelvo_error_text and kelvo_model_free; every other call returns this status again and leaves
 * the error as it is. */
#define KELVO_INPUT_ERROR 1
/* An argument of the call is wrong: a null or freed handle, a null pointer, an unknown code, an
 * index outside its range or an array too small for what the call writes. */
#define KELVO_ARGUMENT_ERROR 2
/* Results were asked for before kelvo_analyse succeeded. */
#define KELVO_NOT_ANALYSED 3
/* Memory ran out; the handle keeps what it held before the call. */
#define KELVO_OUT_OF_MEMORY 4
/* A fault of the library itself (please report it with the beam file). */
#define KELVO_INTERNAL_ERROR 5

/* ---- Codes of the arguments --------------------------------------------------------------- */

/* Parts of the error of the last call (kelvo_error_text). */
#define KELVO_ERROR_MESSAGE 0 /* the whole line: "deck.json: loads[3].position: ..." */
#define KELVO_ERROR_SOURCE 1  /* the beam's name, with ":line:column" for a syntax error */
#define KELVO_ERROR_ITEM 2    /* the field ("loads[3].position") or argument; "" for syntax */
#define KELVO_ERROR_RULE 3    /* what the value breaks */

/* Counts of a model (kelvo_count). */
#define KELVO_SPANS 0    /* n */
#define KELVO_SUPPORTS 1 /* n + 1 */
#define KELVO_SECTIONS 2 /* N, the intervals of each span: sections 0..N */
#define KELVO_LOADS 3    /* loads of the beam */
/* sets of factors of the results: the file's sets of partial factors ("factors"), then its
 * combinations, then its envelopes of combinations, each in the order of the file */
#define KELVO_FACTOR_SETS 4
#define KELVO_TRAFFIC_MODELS 5 /* load models of the beam's traffic (0 for a beam without) */
/* actions of the results (kelvo_action_name): the beam's "actions", then the traffic's action
 * when they do not list it; without actions "permanent" and "variable", then "traffic" for a
 * beam with traffic */
#define KELVO_ACTIONS 6

/* Quantities at the sections of the spans (kelvo_section_values). Moment and shear have two
 * values at a section, just left and just right of it: they differ where a force or a couple
 * acts. */
#define KELVO_ABSCISSA 0 /* of the section from the left support of its span (no bound) */
#define KELVO_MOMENT_LEFT 1
#define KELVO_MOMENT_RIGHT 2
#define KELVO_SHEAR_LEFT 3
#define KELVO_SHEAR_RIGHT 4
#define KELVO_DEFLECTION 5

/* Quantities at the supports (kelvo_support_values). */
#define KELVO_POSITION 10 /* of the support along the beam, from support 0 (no bound) */
#define KELVO_REACTION 11
#define KELVO_SUPPORT_MOMENT 12
#define KELVO_SETTLEMENT 13 /* imposed plus elastic */

/* Quantities of the extremes over a whole span (kelvo_span_extremes). Moment and shear count
 * both the value just left and the value just right of every point; the deflection takes the
 * code it has at the sections. */
#define KELVO_MOMENT 20
#define KELVO_SHEAR 21
/* KELVO_DEFLECTION (5) */

/* Bounds of a quantity. permanent: the permanent loads alone, with the plastic-hinge
 * correction. lower, upper: the permanent value plus every variable contribution that lowers
 * (raises) it. negative and positive variable: those variable contributions alone. The factored
 * bounds of a set of partial factors: the permanent value times its unfavourable factor when it
 * acts in the direction of the bound (below zero for the lower bound, above zero for the upper)
 * and its favourable factor otherwise, plus the variable part times the variable factor. */
#define KELVO_PERMANENT 0
#define KELVO_LOWER 1
#define KELVO_UPPER 2
#define KELVO_NEGATIVE_VARIABLE 3
#define KELVO_POSITIVE_VARIABLE 4
#define KELVO_FACTORED_LOWER 5
#define KELVO_FACTORED_UPPER 6
/* The traffic's part of the bounds alone (0 for a beam without traffic): lower and upper hold it,
 * and the factored bounds take it times the set's traffic factor. */
#define KELVO_NEGATIVE_TRAFFIC 7
#define KELVO_POSITIVE_TRAFFIC 8
/* What gives the factored bounds of a set that is a combination or an envelope of combinations
 * ("combinations", "envelopes"), as a whole number in a double. leading lower (upper): the
 * action 0..kelvo_count(KELVO_ACTIONS)-1 (kelvo_action_name) that leads in the factored lower
 * (upper) bound, -1 where no variable action acts, for fixed factors and for a set of partial
 * factors. governing lower (upper): for an envelope, the set 0..kelvo_count(KELVO_FACTOR_SETS)-1
 * (kelvo_factor_set_name) of the combination that gives the factored lower (upper) bound, -1 for
 * any other set. They are not part of the tables. */
#define KELVO_LEADING_LOWER 9
#define KELVO_LEADING_UPPER 10
#define KELVO_GOVERNING_LOWER 11
#define KELVO_GOVERNING_UPPER 12

/* Extremes under the beam's traffic (kelvo_traffic_values), and what of each is read. */
#define KELVO_TRAFFIC_MIN 0
#define KELVO_TRAFFIC_MAX 1
#define KELVO_TRAFFIC_VALUE 0      /* the extreme: min <= 0 <= max */
#define KELVO_TRAFFIC_COEXISTING 1 /* the value beside it in the same placement */
#define KELVO_TRAFFIC_MODEL 2      /* the load model 0.., or -1 when no traffic makes it worse */
#define KELVO_TRAFFIC_POSITION 3   /* the first axle along the beam, from support 0 */
#define KELVO_TRAFFIC_DIRECTION 4  /* +1 heading toward increasing abscissae, -1 back, 0 none */
/* The abscissa, from the span's left support, of the section where an extreme over a whole span
 * stands (kelvo_traffic_table only). */
#define KELVO_TRAFFIC_ABSCISSA 5

/* The location "every span" or "every support". */
#define KELVO_ALL (-1)

/* Sides of an influence line at a position (kelvo_influence_side, kelvo_influence_listing). A
 * line is continuous except at the value's own section, where a shear's line jumps by -1 (the
 * left limit minus the right limit) and a moment's line kinks. KELVO_AT_POSITION is the force
 * standing on the position: on the section, one of the two limits, as the force's abscissa in
 * its span rounds. The limits come from the line's exact cubic pieces on either side of the
 * section, whatever the beam's units; at an end of the beam the limit from outside is the one
 * from inside. */
#define KELVO_LEFT_LIMIT (-1) /* as the force comes toward the position from the left */
#define KELVO_AT_POSITION 0
#define KELVO_RIGHT_LIMIT 1 /* as it comes from the right */

/* ---- Models ------------------------------------------------------------------------------- */

/* kelvo_model_create: reads and checks a beam file's text (every rule of the format and of the
 * model, before anything is computed) and returns a new handle, or null when not even the handle
 * could be allocated. Whether the beam was taken is the handle's status: KELVO_OK, or
 * KELVO_INPUT_ERROR with the message that the kelvo command prints for the same file.
 * text: length bytes (read; no NUL needed, NULs inside are refused by the JSON reader);
 * may be null when length is 0. length: 0 or more (a negative length is refused).
 * name: NUL-terminated name of the beam in the messages, such as its file name (read); null
 * for "beam". */
KELVO_MODEL_API KelvoModel* KELVO_MODEL_CALL kelvo_model_create(const char* text,
                                                                int length,
                                                                const char* name);

/* ---- Models built from arrays ------------------------------------------------------------ */

/* A model can also be built from the fields of a beam in the caller's arrays, without the text
 * of a beam file: kelvo_builder_create returns a handle that is being built, the kelvo_builder_
 * calls set its fields, and kelvo_builder_finish checks them and makes the handle a model, as
 * kelvo_model_create makes one from text. The fields are those of the beam file (docs/c-model.md
 * names each); a field left unset keeps the value that a beam file without it has. The checks
 * are those of the beam-file reader on the same values, every rule of the format and of the
 * model, in the order in which the reader meets them in the text that kelvo_beam_text writes, so
 * a refusal has the status, the field ("loads[3].position") and the rule that kelvo_model_create
 * gives for that text, and a beam taken gives the same model and the same results to the last
 * bit. Only the limits of the text itself (its size in bytes, the nesting and the count of its
 * JSON values) have no part here.
 *
 * Each kelvo_builder_ call before kelvo_builder_finish returns the status and stores it in the
 * handle: KELVO_ARGUMENT_ERROR for a negative count, a null array with a count above 0 or an
 * unknown code (the argument named, "kind[3]"), and the field is left as it was; the rules of
 * the values wait for kelvo_builder_finish. The set calls (text, spans, supports, ends, loads,
 * load actions, hinges, sections, traffic, traffic action) replace what an earlier call of the
 * same function set; the add calls (action, factor set, combination, envelope, load model)
 * append, in the order of the beam file. Until the handle is
 * finished every other call on it, kelvo_error_status, kelvo_error_text and kelvo_model_free
 * aside, is KELVO_ARGUMENT_ERROR naming "model"; afterwards, so is every kelvo_builder_ call.
 * The library keeps nothing of the caller's arrays and strings after each call. */

/* Kinds and categories of loads (kelvo_builder_loads) and modes of plastic hinges
 * (kelvo_builder_hinges): the codes of kelvo.hpp's LoadKind, Category and HingeMode. */
#define KELVO_LOAD_UNIFORM 1
#define KELVO_LOAD_POINT 2
#define KELVO_LOAD_COUPLE 3
#define KELVO_LOAD_LINEAR 4
#define KELVO_LOAD_SETTLEMENT 5
#define KELVO_LOAD_PERMANENT 1
#define KELVO_LOAD_VARIABLE 2
#define KELVO_HINGES_NONE 0
#define KELVO_HINGES_REDISTRIBUTION (-1)
#define KELVO_HINGES_CAPACITY (-2)

/* kelvo_builder_create: a new handle that is being built, of a beam with no spans, or null when
 * not even the handle could be allocated. name: as for kelvo_model_create. */
KELVO_MODEL_API KelvoModel* KELVO_MODEL_CALL kelvo_builder_create(const char* name);

/* kelvo_builder_text: the beam's "title" and "units" ("length", "force"); null for none (""). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_text(KelvoModel* model,
                                                        const char* title,
                                                        const char* lengthUnit,
                                                        const char* forceUnit);

/* kelvo_builder_spans: spans 1..count ("spans"): length, E and I, count doubles each (read). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_spans(
    KelvoModel* model, int count, const double* length, const double* E, const double* I);

/* kelvo_builder_supports: the vertical flexibilities of supports 0..count-1 ("supports"; count 0
 * for rigid supports); count doubles (read). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_supports(KelvoModel* model,
                                                            int count,
                                                            const double* flexibility);

/* kelvo_builder_ends: the rotational flexibilities of the end restraints ("ends"): 0 for
 * "fixed", 1e12 for "pinned" (both pinned unless set). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_ends(KelvoModel* model,
                                                        double left,
                                                        double right);

/* kelvo_builder_loads: loads 0..count-1 ("loads"), each the i-th element of every array (read):
 * kind KELVO_LOAD_UNIFORM .. KELVO_LOAD_SETTLEMENT; span: the loaded span ("span"), KELVO_ALL
 * for "all", or the settled support of a settlement ("support"); value: the intensity, force,
 * couple or settlement ("value"), or a linear load's "start"; position ("position" of a point,
 * a couple or a linear load), endValue and length (a linear load's "end" and "length"), read
 * for the kinds that have them only; category KELVO_LOAD_PERMANENT or KELVO_LOAD_VARIABLE;
 * group: count NUL-terminated names ("group"), each null for none, or null for no groups. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_loads(KelvoModel* model,
                                                         int count,
                                                         const int* kind,
                                                         const int* span,
                                                         const double* value,
                                                         const double* position,
                                                         const double* endValue,
                                                         const double* length,
                                                         const int* category,
                                                         const char* const* group);

/* kelvo_builder_hinges: the plastic-hinge setting ("hinges"): mode KELVO_HINGES_NONE (the
 * coefficients are not kept), KELVO_HINGES_REDISTRIBUTION or KELVO_HINGES_CAPACITY, and count
 * coefficients (read), one per support 0..n. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_hinges(KelvoModel* model,
                                                          int mode,
                                                          int count,
                                                          const double* coefficients);

/* kelvo_builder_sections: the intervals of each span ("sections"; 12 unless set). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_sections(KelvoModel* model, int sections);

/* kelvo_builder_factor_set: appends a set of partial factors ("factors": the name, NUL-terminated,
 * not null, and its "permanentUnfavourable", "permanentFavourable", "variable" and "traffic"
 * factors). traffic: NaN when the set has none (the traffic takes the variable factor). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_factor_set(KelvoModel* model,
                                                              const char* name,
                                                              double permanentUnfavourable,
                                                              double permanentFavourable,
                                                              double variable,
                                                              double traffic);

/* kelvo_builder_traffic: the traffic's "step" (NaN for none) and "stretch" from..to (both NaN for
 * none; one NaN alone is KELVO_ARGUMENT_ERROR). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_traffic(KelvoModel* model,
                                                           double step,
                                                           double from,
                                                           double to);

/* kelvo_builder_load_model: appends a load model to the traffic ("traffic.models"): its "name"
 * (null for none), its "lane" load (0 for none) and, when vehicle is 1 (0: none), its "vehicle":
 * the vehicle's "name" (null for none), axleCount "axles" (read) and spacingCount "spacings"
 * (read): spacing i from spacingMin[i] to spacingMax[i] (a fixed spacing has the two equal),
 * searched in steps of spacingStep[i] (NaN for the traffic's step; spacingStep null for NaN in
 * every one). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_load_model(KelvoModel* model,
                                                              const char* name,
                                                              double lane,
                                                              int vehicle,
                                                              const char* vehicleName,
                                                              int axleCount,
                                                              const double* axles,
                                                              int spacingCount,
                                                              const double* spacingMin,
                                                              const double* spacingMax,
                                                              const double* spacingStep);

/* kelvo_builder_action: appends an action to the beam's "actions": its "name" (NUL-terminated,
 * not null), its "kind" KELVO_LOAD_PERMANENT or KELVO_LOAD_VARIABLE, and its "psi0", "psi1" and
 * "psi2" (1 in a beam file that gives none; a permanent action's are not written). With actions,
 * each load names one (kelvo_builder_load_actions) of the load's category. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_action(
    KelvoModel* model, const char* name, int kind, double psi0, double psi1, double psi2);

/* kelvo_builder_load_actions: the "action" of loads 0..count-1, those of the last
 * kelvo_builder_loads (whose call sets them to none): count NUL-terminated names (read), each
 * null for none. count: the count of that call, else KELVO_ARGUMENT_ERROR naming "count". */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_load_actions(KelvoModel* model,
                                                                int count,
                                                                const char* const* action);

/* kelvo_builder_traffic_action: the traffic's "action" (NUL-terminated; null for none, the action
 * "traffic"). As kelvo_builder_traffic, it gives the beam a traffic, which then needs a load
 * model. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_traffic_action(KelvoModel* model,
                                                                  const char* action);

/* kelvo_builder_combination: appends a combination of the actions to the beam's "combinations":
 * json, NUL-terminated (read), is the combination's JSON object as the beam file writes it, such
 * as {"name": "6.10b", "permanent": {"unfavourable": 1.35, "favourable": 1},
 * "leading": {"factor": 1.5}, "accompanying": {"factor": 1.5, "psi": "psi0"}}. The object is read
 * by the call: text that is not such an object (not JSON, a field unknown or of the wrong type)
 * is KELVO_INPUT_ERROR naming the field ("combinations[1].leading.factor") and appends nothing,
 * the handle still being built. Its rules against the beam (the actions it names, its factors)
 * wait for kelvo_builder_finish. A combination is a set of factors of the results, after the
 * sets of partial factors (kelvo_builder_factor_set), in the order of the calls. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_combination(KelvoModel* model, const char* json);

/* kelvo_builder_envelope: appends an envelope of combinations to the beam's "envelopes", as
 * kelvo_builder_combination appends a combination: json is its object, such as
 * {"name": "STR", "combinations": ["6.10a", "6.10b"]}, refused as there ("envelopes[0].name").
 * An envelope is a set of factors of the results after the combinations. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_envelope(KelvoModel* model, const char* json);

/* The fields that kelvo_builder_beam sets in one call: the arguments of kelvo_builder_text,
 * kelvo_builder_spans, kelvo_builder_supports, kelvo_builder_ends, kelvo_builder_loads,
 * kelvo_builder_hinges and kelvo_builder_sections, with the sets of partial factors. */
typedef struct KelvoBeamFields {
    const char* title; /* kelvo_builder_text */
    const char* lengthUnit;
    const char* forceUnit;
    int spanCount; /* kelvo_builder_spans */
    const double* spanLength;
    const double* spanE;
    const double* spanI;
    int supportCount; /* kelvo_builder_supports */
    const double* supportFlexibility;
    double leftEnd; /* kelvo_builder_ends */
    double rightEnd;
    int loadCount; /* kelvo_builder_loads */
    const int* loadKind;
    const int* loadSpan;
    const double* loadValue;
    const double* loadPosition;
    const double* loadEndValue;
    const double* loadLength;
    const int* loadCategory;
    const char* const* loadGroup;
    int hingeMode; /* kelvo_builder_hinges */
    int hingeCount;
    const double* hingeCoefficients;
    int sections; /* kelvo_builder_sections */
    /* factorSetCount sets appended by kelvo_builder_factor_set: set k named factorSetName[k], its
     * factors factors[4k] .. factors[4k + 3] (permanentUnfavourable, permanentFavourable,
     * variable, traffic). */
    int factorSetCount;
    const char* const* factorSetName;
    const double* factors;
} KelvoBeamFields;

/* kelvo_builder_beam: the calls that fields names, in one: kelvo_builder_text, kelvo_builder_spans,
 * kelvo_builder_supports, kelvo_builder_ends, kelvo_builder_loads, kelvo_builder_hinges,
 * kelvo_builder_sections with the arguments of fields, then kelvo_builder_factor_set for each of
 * its sets, in that order; the first call refused stops it, with that call's status and error
 * (the fields it set before it stay set). fields: read, not kept; null is KELVO_ARGUMENT_ERROR. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_beam(KelvoModel* model,
                                                        const KelvoBeamFields* fields);

/* kelvo_builder_finish: checks the fields (see above) and makes the handle a model. Returns its
 * status: KELVO_OK, or KELVO_INPUT_ERROR with the message of kelvo_model_create for the same
 * beam; the handle is then a refused model. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_builder_finish(KelvoModel* model);

/* kelvo_model_free: releases a handle and everything it holds; null is allowed and does nothing.
 * The handle must not be used afterwards, nor by another thread during the call. */
KELVO_MODEL_API void KELVO_MODEL_CALL kelvo_model_free(KelvoModel* model);

/* kelvo_analyse: computes the envelopes of every section of every span and of every support at
 * the sections, hinge setting and partial factors of the beam file, and the extremes of every
 * span over its whole length. Returns the status:
 * KELVO_INPUT_ERROR, with the field and the rule, for a beam whose results would not be finite
 * numbers (magnitudes that each pass the rules but together exceed the range of a double); the
 * model then has no results, and its beam can still be read. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_analyse(KelvoModel* model);

/* kelvo_count: one of the counts KELVO_SPANS .. KELVO_ACTIONS of the model's beam (0 or
 * more), or -1 when refused (the status says why). Needs no analysis. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_count(KelvoModel* model, int what);

/* ---- Results ------------------------------------------------------------------------------ */

/* kelvo_section_values: writes one quantity and bound at the sections of one span, or of every
 * span, into values. Returns the status.
 * quantity: KELVO_ABSCISSA .. KELVO_DEFLECTION (the abscissa takes no bound: any valid bound
 * code gives it). bound: KELVO_PERMANENT .. KELVO_GOVERNING_UPPER. factorSet: the set of factors
 * 0..kelvo_count(KELVO_FACTOR_SETS)-1 of a factored bound, and of a leading or governing one;
 * read for those bounds only. span: 1..n for one span, writing N+1 values (sections 0..N), or
 * KELVO_ALL for every span, writing n(N+1) values: span 1 sections 0..N, then span 2, and so on.
 * values: count doubles (written: the first N+1 or n(N+1), nothing beyond them). count: at least
 * the number written. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_section_values(
    KelvoModel* model, int quantity, int bound, int factorSet, int span, double* values, int count);

/* kelvo_support_values: writes one quantity and bound at one support, or at every support, into
 * values. Returns the status.
 * quantity: KELVO_POSITION .. KELVO_SETTLEMENT (the position takes no bound). bound, factorSet:
 * as for kelvo_section_values. support: 0..n for one support (one value), or KELVO_ALL for
 * supports 0..n (n+1 values, in order). values: count doubles (written: the first 1 or n+1).
 * count: at least the number written. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_support_values(KelvoModel* model,
                                                          int quantity,
                                                          int bound,
                                                          int factorSet,
                                                          int support,
                                                          double* values,
                                                          int count);

/* kelvo_span_extremes: writes the extremes of one quantity and bound over the whole length of
 * one span, or of every span, into values: for each span its minimum, the abscissa of the
 * minimum, its maximum and the abscissa of the maximum (abscissae from the left support of the
 * span). The extremes are those of the bound wherever they fall, whatever the number of
 * sections: at the ends of the span, at the forces and couples, at the ends of partial loads
 * and at the stationary points between them; at equal values the leftmost abscissa is given.
 * They are the numbers of the kelvo command's reports, which give the minimum of the lower
 * bound and the maximum of the upper bound. Returns the status.
 * quantity: KELVO_MOMENT, KELVO_SHEAR or KELVO_DEFLECTION. bound: KELVO_PERMANENT, KELVO_LOWER,
 * KELVO_UPPER, KELVO_FACTORED_LOWER or KELVO_FACTORED_UPPER (the variable parts alone have no
 * extremes here), or KELVO_LEADING_LOWER .. KELVO_GOVERNING_UPPER: the extremes of the factored
 * bound of the same side with their values replaced by what gives them there (the leading action
 * at the minimum, its abscissa, the leading action at the maximum, its abscissa).
 * factorSet: as for kelvo_section_values. span: 1..n for one span (4 values),
 * or KELVO_ALL for spans 1..n (4n values: span 1's four, then span 2's, and so on).
 * values: count doubles (written: the first 4 or 4n). count: at least the number written. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_span_extremes(
    KelvoModel* model, int quantity, int bound, int factorSet, int span, double* values, int count);

/* kelvo_traffic_values: writes one field of one extreme under the beam's traffic, at the sections
 * of one span or of every span, or at one support or every support, into values. Returns the
 * status. quantity: KELVO_MOMENT_LEFT .. KELVO_DEFLECTION at sections (just left and just right
 * share their extremes under traffic), KELVO_REACTION or KELVO_SUPPORT_MOMENT at supports.
 * extreme: KELVO_TRAFFIC_MIN or KELVO_TRAFFIC_MAX. field: KELVO_TRAFFIC_VALUE ..
 * KELVO_TRAFFIC_DIRECTION. location: span 1..n or support 0..n, or KELVO_ALL; values and count
 * as for kelvo_section_values and kelvo_support_values. A beam without traffic gives zeros (and
 * -1 for the model). The coexisting value is the shear beside a moment, the moment beside a
 * shear or a deflection, the support moment beside a reaction and the reaction beside a support
 * moment. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_traffic_values(KelvoModel* model,
                                                          int quantity,
                                                          int extreme,
                                                          int field,
                                                          int location,
                                                          double* values,
                                                          int count);

/* kelvo_influence_line: writes the influence line of one value into values: the value under a
 * unit downward force at each of positions[0..count-1] (along the beam from support 0; 0 beyond
 * the beam), each from the force's own response. Needs no analysis. Returns the status.
 * quantity: KELVO_REACTION or KELVO_SUPPORT_MOMENT at support `location` (0..n; x is not read),
 * or KELVO_MOMENT_LEFT .. KELVO_DEFLECTION at abscissa x (0..L) of span `location` (1..n): a
 * location that does not exist is KELVO_INPUT_ERROR naming the field. positions (read) and
 * values (written): count doubles each; count 0 or more. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_influence_line(KelvoModel* model,
                                                          int quantity,
                                                          int location,
                                                          double x,
                                                          const double* positions,
                                                          int count,
                                                          double* values);

/* kelvo_influence_side: kelvo_influence_line on one side of every position: side
 * KELVO_AT_POSITION gives kelvo_influence_line's values, KELVO_LEFT_LIMIT and KELVO_RIGHT_LIMIT
 * the limits of the line as the force comes toward each position from that side (different
 * only on the value's own section). Other arguments and the status as for kelvo_influence_line;
 * an unknown side is KELVO_ARGUMENT_ERROR naming "side". */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_influence_side(KelvoModel* model,
                                                          int quantity,
                                                          int location,
                                                          double x,
                                                          int side,
                                                          const double* positions,
                                                          int count,
                                                          double* values);

/* kelvo_influence_listing: writes the listing of the influence line of one value, the one that
 * the kelvo command prints, into listing: the positions[0..count-1] in ascending order, each
 * once, with the value's own section added (a span value's; a support value has none), as
 * points of 3 doubles: the position, the value there and its side (KELVO_AT_POSITION, or on the
 * section two points of its exact abscissa: KELVO_LEFT_LIMIT, then KELVO_RIGHT_LIMIT). So a
 * listing holds at most count + 2 points. Returns the number of points written, or -1 when
 * refused (the status says why). quantity, location, x and positions as for
 * kelvo_influence_line. listing: capacity points (3 * capacity doubles, written: the first
 * 3 * returned); capacity at least the listing's points, else KELVO_ARGUMENT_ERROR naming
 * "capacity" and nothing written. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_influence_listing(KelvoModel* model,
                                                             int quantity,
                                                             int location,
                                                             double x,
                                                             const double* positions,
                                                             int count,
                                                             double* listing,
                                                             int capacity);

/* ---- Results in a few reads --------------------------------------------------------------- */

/* The tables: every result of one kind, of one span or support or of every one, in one call.
 * A table is a row of planes, each plane what one call of kelvo_section_values,
 * kelvo_support_values, kelvo_span_extremes or kelvo_traffic_values writes for the same location
 * (the same numbers to the last bit), one plane after the other with nothing between them.
 *
 * The bounds of a table, B = 7 + 2K of them for a beam of K sets of partial factors
 * (kelvo_count(KELVO_FACTOR_SETS)), in this order: bound 0..6 the parts KELVO_PERMANENT,
 * KELVO_LOWER, KELVO_UPPER, KELVO_NEGATIVE_VARIABLE, KELVO_POSITIVE_VARIABLE,
 * KELVO_NEGATIVE_TRAFFIC and KELVO_POSITIVE_TRAFFIC, then bound 7 + 2k KELVO_FACTORED_LOWER and
 * bound 8 + 2k KELVO_FACTORED_UPPER of set k, for k = 0..K-1. The extremes over a span have
 * E = 3 + 2K bounds: KELVO_PERMANENT, KELVO_LOWER, KELVO_UPPER, then the factored lower and upper
 * bounds of set 0, of set 1, and so on. */
#define KELVO_TABLE_PARTS 7 /* the bounds of a table before the factored ones */

/* kelvo_section_table: writes every section value of every quantity and bound of one span
 * (span 1..n, m = 1) or of every span (KELVO_ALL, m = n) into values, in planes of P = m(N+1)
 * values (span after span, sections 0..N of each, as kelvo_section_values writes them). Plane 0
 * holds the abscissae; plane 1 + (q - 1)B + b holds quantity q = KELVO_MOMENT_LEFT ..
 * KELVO_DEFLECTION in bound b = 0..B-1 of the tables (see above). Returns the status.
 * values: count doubles (written: the first P(1 + 5B), nothing beyond them). count: at least
 * the number written (a table too large for an int is read span by span). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_section_table(KelvoModel* model,
                                                         int span,
                                                         double* values,
                                                         int count);

/* kelvo_support_table: writes every support value of every quantity and bound of one support
 * (support 0..n, m = 1) or of every support (KELVO_ALL, supports 0..n, m = n + 1) into values, in
 * planes of m values. Plane 0 holds the positions; plane 1 + (q - KELVO_REACTION)B + b holds
 * quantity q = KELVO_REACTION .. KELVO_SETTLEMENT in bound b = 0..B-1 of the tables. Returns the
 * status. values: count doubles (written: the first m(1 + 3B)). count: at least that. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_support_table(KelvoModel* model,
                                                         int support,
                                                         double* values,
                                                         int count);

/* kelvo_extremes_table: writes the extremes over the whole length of one span (span 1..n, m = 1)
 * or of every span (KELVO_ALL, m = n) of every quantity and bound into values, in planes of 4m
 * values, each plane what kelvo_span_extremes writes (per span its minimum, the minimum's
 * abscissa, its maximum and the maximum's abscissa). Plane kE + e holds quantity k (0
 * KELVO_MOMENT, 1 KELVO_SHEAR, 2 KELVO_DEFLECTION) in extreme bound e = 0..E-1 (see above).
 * Returns the status. values: count doubles (written: the first 12mE). count: at least that. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_extremes_table(KelvoModel* model,
                                                          int span,
                                                          double* values,
                                                          int count);

/* kelvo_traffic_table: writes the results of the beam's traffic alone for one span (span 1..n,
 * m = 1) or for every span (KELVO_ALL, m = n) into values, in three parts; a beam without
 * traffic gives zeros, and -1 for the load model. Returns the status.
 * 1. The extremes at the sections: 30 planes of P = m(N+1) values, plane (2k + x)5 + f holding
 *    field f = KELVO_TRAFFIC_VALUE .. KELVO_TRAFFIC_DIRECTION of extreme x (KELVO_TRAFFIC_MIN,
 *    KELVO_TRAFFIC_MAX) of quantity k (0 moment, 1 shear, 2 deflection), as kelvo_traffic_values
 *    writes them.
 * 2. The extremes at the supports at the ends of those spans (span s: supports s-1 and s; every
 *    span: supports 0..n): 20 planes of m + 1 values, plane (2k + x)5 + f holding field f of
 *    extreme x of quantity k (0 reaction, 1 support moment).
 * 3. The extremes over each whole span, whatever the sections: 36 planes of m values, plane
 *    (2k + x)6 + f holding field f = KELVO_TRAFFIC_VALUE .. KELVO_TRAFFIC_ABSCISSA of extreme x
 *    of quantity k (0 moment, 1 shear, 2 deflection): where along the span the traffic alone
 *    makes the value most extreme, and the placement that does it.
 * values: count doubles (written: the first 30P + 20(m + 1) + 36m). count: at least that. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_traffic_table(KelvoModel* model,
                                                         int span,
                                                         double* values,
                                                         int count);

/* kelvo_analyse_tables: the analysis and every table in one call, for a caller that reads all
 * the results at once: finishes a handle that is being built (kelvo_builder_finish), analyses the
 * model (kelvo_analyse: the handle keeps the results for the other reads) and writes the tables
 * of every span and support into values, one after the other with nothing between them:
 * kelvo_section_table, kelvo_support_table, kelvo_extremes_table and, for a beam with traffic
 * (kelvo_count(KELVO_TRAFFIC_MODELS) above 0), kelvo_traffic_table, each as that call writes it
 * for KELVO_ALL. Returns the status: that of kelvo_builder_finish or kelvo_analyse for a beam
 * they refuse (with the same error); KELVO_ARGUMENT_ERROR naming "count" or "values" before the
 * analysis when values cannot hold the tables (the handle is then finished, and holds results
 * only from an earlier analysis).
 * values: count doubles (written: the tables' values, nothing beyond them). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_analyse_tables(KelvoModel* model,
                                                          double* values,
                                                          int count);

/* ---- Text of the model -------------------------------------------------------------------- */

/* kelvo_factor_set_name: writes the name of set 0..kelvo_count(KELVO_FACTOR_SETS)-1 of factors
 * (a set of partial factors, a combination or an envelope) into buffer (capacity bytes, see Text
 * above; buffer may be null when capacity is 0). Returns the name's length, or -1 when refused. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_factor_set_name(KelvoModel* model,
                                                           int factorSet,
                                                           char* buffer,
                                                           int capacity);

/* kelvo_action_name: writes the name of action 0..kelvo_count(KELVO_ACTIONS)-1 (the leading
 * actions of the factored bounds are given by this index) into buffer (capacity bytes, see Text
 * above). Returns the name's length, or -1 when refused (KELVO_ARGUMENT_ERROR naming "action"
 * for an index beyond the actions). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_action_name(KelvoModel* model,
                                                       int action,
                                                       char* buffer,
                                                       int capacity);

/* kelvo_beam_text: writes the model's beam as a beam file into buffer (capacity bytes, see Text
 * above): JSON with every field written out (defaults included), numbers that read back as the
 * same doubles. Reading that text back gives the same model. Returns the text's length, or -1
 * when refused. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_beam_text(KelvoModel* model, char* buffer, int capacity);

/* ---- Reports ------------------------------------------------------------------------------ */

/* Formats of a report (kelvo_report, kelvo_influence_report): the bytes that the kelvo command
 * writes for the same beam with --format text, json or csv. CSV is RFC 4180 with records ended by
 * LF: a field that holds a comma, a double quote, CR or LF is quoted as a whole, its quotes
 * doubled. Load models are named by their name in the beam file, or "model i" (0..) for one
 * without a name. */
#define KELVO_REPORT_TEXT 0
#define KELVO_REPORT_JSON 1
#define KELVO_REPORT_CSV 2

/* kelvo_report: writes the report of the analysed model in format KELVO_REPORT_TEXT ..
 * KELVO_REPORT_CSV into buffer (capacity bytes, see Text above; buffer may be null when capacity
 * is 0, to learn the length): the beam, the envelopes at every support and section, the extremes
 * of every span and the traffic's part, as `kelvo analyse` writes them. A call whose buffer
 * cannot hold the whole report (such as the call that learns its length) keeps it in the handle
 * until the next call that writes text, which takes it from there when it asks for the same
 * format: the two calls of the Text rule write the report once. Returns the report's
 * length, or -1 when refused: KELVO_NOT_ANALYSED before kelvo_analyse, KELVO_ARGUMENT_ERROR for an
 * unknown format ("format"), KELVO_INPUT_ERROR ("report") for a report larger than the limit of
 * 256 MiB of the command, refused before it is written. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_report(KelvoModel* model,
                                                  int format,
                                                  char* buffer,
                                                  int capacity);

/* kelvo_load_model_name: writes the name that the reports give load model
 * 0..kelvo_count(KELVO_TRAFFIC_MODELS)-1 of the beam's traffic (its name in the beam file, or
 * "model i" for a model without one) into buffer (capacity bytes, see Text above). The traffic
 * values and tables give a placement's load model by this index. Returns the name's length, or
 * -1 when refused (KELVO_ARGUMENT_ERROR naming "loadModel" for an index beyond the models). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_load_model_name(KelvoModel* model,
                                                           int loadModel,
                                                           char* buffer,
                                                           int capacity);

/* kelvo_influence_report: writes the listing of the influence line of one value in format
 * KELVO_REPORT_TEXT .. KELVO_REPORT_CSV into buffer (capacity bytes, see Text above), as
 * `kelvo influence` writes it: the points of kelvo_influence_listing at positions[0..count-1]
 * and, for a beam with traffic, the placements that give the value's extremes. Needs no
 * analysis. quantity, location, x, positions and count as for kelvo_influence_listing; the
 * listing's points and the traffic's placements are refused as there. Returns the listing's
 * length, or -1 when refused (an unknown format is KELVO_ARGUMENT_ERROR naming "format"). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_influence_report(KelvoModel* model,
                                                            int quantity,
                                                            int location,
                                                            double x,
                                                            const double* positions,
                                                            int count,
                                                            int format,
                                                            char* buffer,
                                                            int capacity);

/* ---- Errors ------------------------------------------------------------------------------- */

/* kelvo_error_status: the status of the last call on the handle (KELVO_OK after a call that did
 * its work); KELVO_ARGUMENT_ERROR for a null or freed handle. */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_error_status(const KelvoModel* model);

/* kelvo_error_text: writes one part KELVO_ERROR_MESSAGE .. KELVO_ERROR_RULE of the error of the
 * last call on the handle into buffer (capacity bytes, see Text above; "" after a call that did
 * its work). Returns the part's length, or -1 for a null or freed handle or an unknown part
 * (nothing written). */
KELVO_MODEL_API int KELVO_MODEL_CALL kelvo_error_text(const KelvoModel* model,
                                                      int part,
                                                      char* buffer,
                                                      int capacity);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KELVO_MODEL_H */
