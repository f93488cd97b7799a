/* Lists the traces of an acquisition through the C interface, then the first trace's last point.
 *   cc read_acquisition.c $(pkg-config --cflags --libs duzu2) -o read_acquisition
 *   ./read_acquisition build/demo */
#include <duzu2/duzu2.h>
#include <stdio.h>

int main(int argc, char** argv) {
    duzu2_acquisition* acq = NULL;
    duzu2_declarations* decls = NULL;
    duzu2_trace* trace = NULL;
    duzu2_declaration d;
    size_t count = 0, n = 0;
    const double *times = NULL, *values = NULL;
    if (argc != 2 || duzu2_open(argv[1], &acq) != DUZU2_OK ||
        duzu2_declarations_read(acq, DUZU2_COUNT_POINTS, &decls) != DUZU2_OK ||
        duzu2_declarations_count(decls, &count) != DUZU2_OK ||
        duzu2_trace_read(acq, 0, &trace) != DUZU2_OK ||
        duzu2_trace_borrow(trace, &times, &n, &values, NULL) != DUZU2_OK || n == 0) {
        fprintf(stderr, "read_acquisition: %s: %s\n", duzu2_status_name(duzu2_last_error_kind()),
                argc == 2 ? duzu2_last_error_message() : "usage: read_acquisition ACQ");
        duzu2_declarations_free(decls);
        duzu2_close(acq);
        return 1;
    }
    for (size_t i = 0; i < count && duzu2_declaration_get(decls, i, &d) == DUZU2_OK; ++i)
        printf("%3d  %-22s %6lld points  %s\n", (int)d.trace_id, d.description,
               (long long)d.points, d.unit_symbol);
    printf("trace 0 ends at %.1f s with %.4g\n", times[n - 1], values[n - 1]);
    duzu2_trace_free(trace);
    duzu2_declarations_free(decls);
    duzu2_close(acq);
    return 0;
}
