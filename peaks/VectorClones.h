// VectorClones: a hot loop built for the common vector units as well as the baseline one, the
// version chosen as the program starts by what the processor has (GCC and Clang on x86-64; a
// plain function elsewhere). AVX2 is among them, fused multiply-add is not: every clone rounds
// as the baseline does, so results do not depend on the processor.
//
//   DUZU2_VECTOR_CLONES void Scale(double* p, int n, double d) { for (...) p[i] *= d; }
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define DUZU2_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DUZU2_VECTOR_CLONES
#endif
