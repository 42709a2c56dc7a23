/* kelvo.h: the C interface of Kelvo, a library for the analysis of continuous beams.
 *
 * One straight beam over n spans (1..10 for the analyses) on n+1 supports, supports numbered
 * 0..n from left to right, span i between supports i-1 and i. Every array belongs to the caller
 * and is passed as a pointer to its element 0:
 *   span array      n+1 doubles indexed by span number 1..n; element 0 is never read.
 *   support array   n+1 doubles indexed by support number 0..n.
 *   square matrix   m x m doubles row after row, element (i, j) at index i*m + j.
 *   loads table     rows of 9 doubles, row r at elements 9r..9r+8, rows 1..loadCount used:
 *                   loadTag, loadKind, loadSpan, loadValue, loadPosition, loadEndValue,
 *                   loadLength, loadCategory, loadNext.
 *   sign table      3 rows of 26 doubles (78): row 0 negative variable, row 1 permanent,
 *                   row 2 positive variable contributions.
 * Numbering, signs and units: docs/conventions.md; these functions and their refusal codes:
 * docs/c-functions.md.
 *
 * Every function sets a per-thread status: DERNIERE_ERREUR() returns 0 after a call that did its
 * work and a code otherwise; MESSAGE_ERREUR(code) names the argument and the rule. A refused call
 * reads and writes nothing outside the ranges stated for its arguments. */
#ifndef KELVO_H
#define KELVO_H

#if defined(_WIN32) && defined(_M_IX86) || defined(_WIN32) && defined(__i386__)
#define KELVO_CALL __stdcall
#else
#define KELVO_CALL
#endif

#if defined(_WIN32)
#if defined(KELVO_DEF_FILE)
/* The exports come from a module-definition file that maps the decorated names. */
#define KELVO_API
#elif defined(KELVO_BUILDING)
#define KELVO_API __declspec(dllexport)
#else
#define KELVO_API __declspec(dllimport)
#endif
#else
#define KELVO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status ------------------------------------------------------------------------------ */

/* DERNIERE_ERREUR: 0 when the last call of the library on this thread did its work, otherwise
 * the code of the rule that the call found broken. */
KELVO_API int KELVO_CALL DERNIERE_ERREUR(void);

/* MESSAGE_ERREUR: a constant English message for a code (never null, never to be freed). */
KELVO_API const char* KELVO_CALL MESSAGE_ERREUR(int code);

/* ---- Square matrices --------------------------------------------------------------------- */

/* MATINV: inverts a square matrix in place by Gauss-Jordan elimination with full pivoting.
 * matrix: matrixOrder x matrixOrder doubles (in and out); matrixOrder >= 0.
 * pivotProduct (out): product of the signed pivots, the determinant up to its sign; 1 for order 0.
 * singular (out): set to 1 (and pivotProduct to 0) when a pivot magnitude is below 1e-20; never
 * cleared here. On a failed allocation of its two index arrays the process prints a message and
 * exits with status 1. */
KELVO_API void KELVO_CALL MATINV(double* matrix,
                                 int matrixOrder,
                                 double* pivotProduct,
                                 int* singular);

/* PRODMAT: product = firstFactor x secondFactor (order matrixOrder); product must not overlap. */
KELVO_API void KELVO_CALL PRODMAT(double* firstFactor,
                                  double* secondFactor,
                                  double* product,
                                  int matrixOrder);

/* COPYMAT: copies matrixOrder^2 doubles from source to target in increasing index order. */
KELVO_API void KELVO_CALL COPYMAT(double* source, double* target, int matrixOrder);

/* ZEROMAT: sets matrixOrder^2 doubles to +0.0. */
KELVO_API void KELVO_CALL ZEROMAT(double* matrix, int matrixOrder);

/* ---- Three-moment system ----------------------------------------------------------------- */

/* CONSTRUIT_MATRICE: computes spanStiffness = modulus*inertia and the flexibilities
 * flexLeft = flexRight = L/(3EI), flexCross = L/(6EI) (span arrays, out), then builds and inverts
 * the three-moment matrix (order spanCount+1, out). spanLength, modulus, inertia: span arrays;
 * supportFlex: support array (vertical flexibilities, 0 for rigid); endFlexLeft, endFlexRight:
 * rotational flexibilities of the end restraints (0 fixed, very large for free).
 * A singular matrix sets the status and leaves the matrix full of quiet NaN. */
KELVO_API void KELVO_CALL CONSTRUIT_MATRICE(int spanCount,
                                            double* flexLeft,
                                            double* flexCross,
                                            double* flexRight,
                                            double* spanStiffness,
                                            double* spanLength,
                                            double* modulus,
                                            double* inertia,
                                            double* supportFlex,
                                            double endFlexLeft,
                                            double endFlexRight,
                                            double* threeMomentMatrix);

/* REMPLIR_MATRICE_MA: writes the band entries of the three-moment matrix of order
 * matrixOrder = spanCount+1 (at least 2); entries more than two from the diagonal are untouched,
 * so the caller zeroes the matrix first. */
KELVO_API void KELVO_CALL REMPLIR_MATRICE_MA(int matrixOrder,
                                             double* threeMomentMatrix,
                                             double* spanLength,
                                             double* flexLeft,
                                             double* flexCross,
                                             double* flexRight,
                                             double* supportFlex,
                                             double endFlexLeft,
                                             double endFlexRight);

/* FORM: turns the simply supported values of one load into continuous-beam values.
 * threeMomentMatrix: the inverse from CONSTRUIT_MATRICE (read). leftRotation, rightRotation,
 * leftShear, rightShear: span arrays (in: simply supported, out: continuous). supportReaction,
 * momentRhs, supportMoment: support arrays (out). flexLeft, flexCross, flexRight, spanLength: span
 * arrays (read); supportFlex: support array (read); settlement: support array (added to). */
KELVO_API void KELVO_CALL FORM(int spanCount,
                               double* threeMomentMatrix,
                               double* leftRotation,
                               double* rightRotation,
                               double* leftShear,
                               double* rightShear,
                               double* supportReaction,
                               double* momentRhs,
                               double* supportMoment,
                               double* flexLeft,
                               double* flexCross,
                               double* flexRight,
                               double* supportFlex,
                               double* settlement,
                               double* spanLength);

/* ---- Load cases: each adds the simply supported values of row loadRow of loads ----------- */

/* CALCUNI: uniform intensity loadValue over the whole of span loadSpan. */
KELVO_API void KELVO_CALL CALCUNI(int loadRow,
                                  double* loads,
                                  double* leftRotation,
                                  double* rightRotation,
                                  double* leftShear,
                                  double* rightShear,
                                  double* spanLength,
                                  double* spanStiffness);

/* CALCONC: force loadValue at loadPosition from the left support of span loadSpan. */
KELVO_API void KELVO_CALL CALCONC(int loadRow,
                                  double* loads,
                                  double* leftRotation,
                                  double* rightRotation,
                                  double* leftShear,
                                  double* rightShear,
                                  double* spanLength,
                                  double* spanStiffness);

/* CALCOUP: clockwise couple loadValue at loadPosition on span loadSpan. */
KELVO_API void KELVO_CALL CALCOUP(int loadRow,
                                  double* loads,
                                  double* leftRotation,
                                  double* rightRotation,
                                  double* leftShear,
                                  double* rightShear,
                                  double* spanLength,
                                  double* spanStiffness);

/* CALCDENI: settlement loadValue of support loadSpan (0..spanCount): adds it to settlement and the
 * rigid rotation of the spans beside that support to the rotations. */
KELVO_API void KELVO_CALL CALCDENI(int spanCount,
                                   int loadRow,
                                   double* loads,
                                   double* leftRotation,
                                   double* rightRotation,
                                   double* spanLength,
                                   double* settlement);

/* CALCLIN: linear load from loadValue at loadPosition to loadEndValue at
 * loadPosition + loadLength on span loadSpan; a loadLength of 0 adds nothing. */
KELVO_API void KELVO_CALL CALCLIN(int loadRow,
                                  double* loads,
                                  double* leftRotation,
                                  double* rightRotation,
                                  double* leftShear,
                                  double* rightShear,
                                  double* spanLength,
                                  double* spanStiffness);

/* AV: integral from 0 to x3 of (x0^2 - t^2)(t^2 + x1^2 - 2 x1 x2) dt. */
KELVO_API double KELVO_CALL AV(double x0, double x1, double x2, double x3);

/* AP: integral from 0 to x3 of (t - x0)(t - x2)(t^2 - 2 x2 t + x1^2) dt. */
KELVO_API double KELVO_CALL AP(double x0, double x1, double x2, double x3);

/* CALCROTA: sends row loadRow to the case of its loadKind (1 uniform, 2 force, 3 couple,
 * 4 linear, 5 settlement; any other kind adds nothing). Span numbers must lie in 1..spanCount
 * (supports in 0..spanCount for a settlement). */
KELVO_API void KELVO_CALL CALCROTA(int spanCount,
                                   int loadRow,
                                   double* loads,
                                   double* leftRotation,
                                   double* rightRotation,
                                   double* leftShear,
                                   double* rightShear,
                                   double* settlement,
                                   double* spanLength,
                                   double* spanStiffness);

/* ---- Analyses ---------------------------------------------------------------------------- */

/* ROTULES_PLASTIQUES: sets the process-wide plastic-hinge state: hingeMode 0 (none), -1
 * (redistribution factors) or -2 (moment capacities), and copies 11 hingeCoefficients (one per
 * support 0..10; the array must hold 11 doubles). */
KELVO_API void KELVO_CALL ROTULES_PLASTIQUES(int hingeMode, double* hingeCoefficients);

/* CALCULS_APPUIS: support analysis of all loads for one combination code (-1 negative variable,
 * 0 lower bound, 1 permanent, 2 upper bound, 3 positive variable). spanCount 1..10,
 * loadCount 0..50. Outputs (cleared over 0..n): combinedLeftRotation, combinedRightRotation
 * (span arrays), combinedLeftShear, combinedRightShear (zeros), combinedReaction,
 * combinedSettlement, combinedMomentRhs, combinedMoment (support arrays). The other arrays are
 * those of CONSTRUIT_MATRICE; modulus, inertia, endFlexLeft and endFlexRight are not read.
 * Writes loadSpan of the loads table. */
KELVO_API void KELVO_CALL CALCULS_APPUIS(int spanCount,
                                         int loadCount,
                                         int combination,
                                         double* threeMomentMatrix,
                                         double* loads,
                                         double* combinedLeftRotation,
                                         double* combinedRightRotation,
                                         double* combinedLeftShear,
                                         double* combinedRightShear,
                                         double* combinedReaction,
                                         double* combinedSettlement,
                                         double* combinedMomentRhs,
                                         double* combinedMoment,
                                         double* flexLeft,
                                         double* flexCross,
                                         double* flexRight,
                                         double* spanStiffness,
                                         double* spanLength,
                                         double* modulus,
                                         double* inertia,
                                         double* supportFlex,
                                         double endFlexLeft,
                                         double endFlexRight);

/* CLASSE: adds value into the row of a 78-double sign table that category and sign choose
 * (category 1: row 1; category 2: row 2 if positive, 0 if negative, 1 if zero) at column 0..25,
 * and returns that row; -1 (nothing written) when the row or column falls outside the table. */
KELVO_API int KELVO_CALL CLASSE(double category, double value, double* signTable, int column);

/* CALCULS_TRAVEES: span analysis of span analysedSpan (1..spanCount) at intervalCount+1 equally
 * spaced sections (intervalCount 1..12) or at the single abscissa (intervalCount 0).
 * leftRotation .. supportMoment: eight work arrays (run results). Outputs, each a 78-double sign
 * table cleared by the call: momentTable and shearTable (columns 2i just left, 2i+1 just right of
 * section i), deflectionTable (column i), reactionTable (column 0 support s-1, 1 support s). */
KELVO_API void KELVO_CALL CALCULS_TRAVEES(int spanCount,
                                          int loadCount,
                                          int intervalCount,
                                          double analysedSpanLength,
                                          double abscissa,
                                          int analysedSpan,
                                          double* threeMomentMatrix,
                                          double* loads,
                                          double* leftRotation,
                                          double* rightRotation,
                                          double* leftShear,
                                          double* rightShear,
                                          double* supportReaction,
                                          double* settlement,
                                          double* momentRhs,
                                          double* supportMoment,
                                          double* momentTable,
                                          double* shearTable,
                                          double* deflectionTable,
                                          double* reactionTable,
                                          double* flexLeft,
                                          double* flexCross,
                                          double* flexRight,
                                          double* spanStiffness,
                                          double* spanLength,
                                          double* modulus,
                                          double* inertia,
                                          double* supportFlex,
                                          double endFlexLeft,
                                          double endFlexRight);

#ifdef __cplusplus
} /* extern "C" */

/* CKelvo holds no data; its copy assignment is exported for hosts that link against it. */
class KELVO_API CKelvo {
public:
    CKelvo() = default;
    CKelvo(const CKelvo&) = default;
    CKelvo& operator=(const CKelvo& other);
};
#endif

#endif /* KELVO_H */
