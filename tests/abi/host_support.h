/* What the C hosts of this folder share: opening the library by file name, looking up its
 * functions with dlsym only, counting failed checks and comparing numbers, and the pointer
 * types of the functions that both hosts call. Each host is one C99 program over this file and
 * host_support.c, and sees the library only as a host application does. */
#ifndef KELVO_TESTS_HOST_SUPPORT_H
#define KELVO_TESTS_HOST_SUPPORT_H

#include <stddef.h>

/* Compile-time check, never evaluated (so the functions need not be linked): a conditional
 * between two pointers of different function types is a constraint violation. */
#define SAME_TYPE(function, type) ((void)sizeof(0 ? &function : (type)0))

typedef int (*DerniereErreurFn)(void);
typedef const char* (*MessageErreurFn)(int);
typedef void (*RotulesFn)(int, double*);
typedef void (*ConstruitFn)(int,
                            double*,
                            double*,
                            double*,
                            double*,
                            double*,
                            double*,
                            double*,
                            double*,
                            double,
                            double,
                            double*);

/* The library opened by openLibrary, and the number of failed checks so far. */
extern void* library;
extern int failures;

/* Opens the library named by argv[1] (RTLD_NOW, RTLD_LOCAL). Returns 0, or the exit status of
 * the host when there is no argument (2, with the usage line) or dlopen fails (1). */
int openLibrary(int argc, char** argv, const char* usage);

/* Counts a failed check and prints "FAILED: what". */
void fail(const char* what);

/* A symbol of the library as a function pointer, copied into *function (C has no cast between
 * object and function pointers); a missing symbol is a failed check. */
void resolve(const char* name, void* function, size_t size);
#define RESOLVE(variable, name) resolve(name, &variable, sizeof variable)

/* Checks |actual - expected| <= tolerance (a NaN fails); index < 0 prints no index. */
void within(const char* what, int index, double actual, double expected, double tolerance);

/* Closes the library, prints `passed` when every check held, and returns the exit status. */
int closeLibrary(const char* passed);

#endif
