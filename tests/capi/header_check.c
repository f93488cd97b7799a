/* The C interface's header alone, as C11 with every warning an error. */
#include "duzu2/duzu2.h"

int duzu2_header_check(void);
int duzu2_header_check(void) {
    return DUZU2_ABI_MAJOR;
}
