/* The helpers of host_support.h. */
#include "host_support.h"

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kelvo/kelvo.h"

/* Gives a test host its run from dlopen to exit status, around one library handle and one failure
   counter. openLibrary has to succeed before resolve can look anything up, and closeLibrary comes
   last. A failed check prints a line and adds to the counter without stopping the host, so one run
   can report several failures. */
void* library;
int failures;

/* The shared pointer types match the prototypes of the public header. */
static void sharedTypes(void) {
    SAME_TYPE(DERNIERE_ERREUR, DerniereErreurFn);
    SAME_TYPE(MESSAGE_ERREUR, MessageErreurFn);
    SAME_TYPE(ROTULES_PLASTIQUES, RotulesFn);
    SAME_TYPE(CONSTRUIT_MATRICE, ConstruitFn);
}

int openLibrary(int argc, char** argv, const char* usage) {
    sharedTypes();
    if (argc < 2) {
        fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    /* RTLD_NOW binds undefined functions here, so an unresolved one fails the open rather than a
       later call. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        printf("FAILED: dlopen(%s): %s\n", argv[1], dlerror());
        return 1;
    }
    return 0;
}

void fail(const char* what) {
    printf("FAILED: %s\n", what);
    ++failures;
}

void resolve(const char* name, void* function, size_t size) {
    void* symbol = dlsym(library, name);
    if (symbol == NULL) {
        printf("FAILED: dlsym(%s): %s\n", name, dlerror());
        ++failures;
    }
    /* Also runs for a missing symbol, leaving the caller's pointer null, so failures must be
       checked before calling through it. */
    memcpy(function, &symbol, size);
}

void within(const char* what, int index, double actual, double expected, double tolerance) {
    /* Equal infinities fail too: their difference is NaN, which makes <= false. */
    if (fabs(actual - expected) <= tolerance) {
        return;
    }
    if (index < 0) {
        printf("FAILED: %s = %.17g, expected %.17g\n", what, actual, expected);
    } else {
        printf("FAILED: %s [%d] = %.17g, expected %.17g\n", what, index, actual, expected);
    }
    ++failures;
}

int closeLibrary(const char* passed) {
    /* Closed before the verdict, so a dlclose error alone makes failures 1, withholds the passed
       line and returns 1. */
    if (dlclose(library) != 0) {
        fail("dlclose");
    }
    if (failures == 0) {
        printf("%s\n", passed);
    }
    return failures == 0 ? 0 : 1;
}
