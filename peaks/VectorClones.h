// VectorClones: a hot loop built for the common vector units as well as the baseline one, the
// version chosen as the program starts by what the processor has (GCC and Clang on x86-64; a
// plain function elsewhere). AVX2 is among them, fused multiply-add is not: every clone rounds
// as the baseline does, so results do not depend on the processor.
//
//   DUZU2_VECTOR_CLONES void Scale(double* p, int n, double d) { for (...) p[i] *= d; }
#pragma once

// The sanitizers' runtimes are not up yet when the loader runs a clone's resolver (an ifunc),
// which crashes a ThreadSanitizer build at start: sanitized builds take the plain function.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define DUZU2_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DUZU2_SANITIZED_BUILD 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(DUZU2_SANITIZED_BUILD)
#define DUZU2_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DUZU2_VECTOR_CLONES
#endif
