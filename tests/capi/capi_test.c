/* The C interface's tests, in C: every function's main path and its errors, over the
 * acquisitions and the C++ host's reading of them that capi_fixtures writes.
 *
 *   capi_test FIXTURES SCRATCH
 *
 * FIXTURES is capi_fixtures' directory; SCRATCH an empty directory for the exports. Prints each
 * failed check and exits 1 when any failed. */
#include <errno.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "duzu2/duzu2.h"

static int g_failures;
static const char* g_fixtures;
static const char* g_scratch;

#define CHECK(cond)                                                                    \
    do {                                                                               \
        if (!(cond)) {                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);   \
            ++g_failures;                                                              \
        }                                                                              \
    } while (0)

#define CHECK_STATUS(call, expected)                                                      \
    do {                                                                                  \
        duzu2_status got_ = (call);                                                       \
        if (got_ != (expected)) {                                                         \
            fprintf(stderr, "%s:%d: %s gave %s (%s), expected %s\n", __FILE__, __LINE__,  \
                    #call, duzu2_status_name(got_), duzu2_last_error_message(),           \
                    duzu2_status_name(expected));                                         \
            ++g_failures;                                                                 \
        }                                                                                 \
    } while (0)

#define CHECK_OK(call) CHECK_STATUS(call, DUZU2_OK)

/* The last error's message holds `text`. */
#define CHECK_MESSAGE_HAS(text)                                                             \
    do {                                                                                    \
        if (strstr(duzu2_last_error_message(), (text)) == NULL) {                           \
            fprintf(stderr, "%s:%d: the message \"%s\" lacks \"%s\"\n", __FILE__, __LINE__, \
                    duzu2_last_error_message(), (text));                                    \
            ++g_failures;                                                                   \
        }                                                                                   \
    } while (0)

static char* path_of(const char* dir, const char* name) {
    size_t n = strlen(dir) + strlen(name) + 2;
    char* p = malloc(n);
    snprintf(p, n, "%s/%s", dir, name);
    return p;
}

/* The whole file, NUL-terminated; *size its length. */
static char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(2);
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* p = malloc((size_t)n + 1);
    if (fread(p, 1, (size_t)n, f) != (size_t)n) exit(2);
    p[n] = '\0';
    fclose(f);
    if (size) *size = (size_t)n;
    return p;
}

static char* read_reference(const char* name, size_t* size) {
    char* ref = path_of(g_fixtures, "ref");
    char* path = path_of(ref, name);
    char* bytes = read_file(path, size);
    free(path);
    free(ref);
    return bytes;
}

/* Splits `line` at tabs in place into at most `max` fields (the missing ones ""); returns how
 * many it found. */
static size_t split_tabs(char* line, char** fields, size_t max) {
    static char s_empty[] = "";
    for (size_t i = 0; i < max; ++i) fields[i] = s_empty;
    size_t n = 0;
    while (n < max) {
        fields[n++] = line;
        char* tab = strchr(line, '\t');
        if (!tab) break;
        *tab = '\0';
        line = tab + 1;
    }
    return n;
}

/* The next line of *text (NUL-terminated in place), or NULL at the end. */
static char* next_line(char** text) {
    if (**text == '\0') return NULL;
    char* line = *text;
    char* end = strchr(line, '\n');
    if (end) {
        *end = '\0';
        *text = end + 1;
    } else {
        *text = line + strlen(line);
    }
    return line;
}

static duzu2_acquisition* open_fixture(const char* name) {
    char* path = path_of(g_fixtures, name);
    duzu2_acquisition* acq = NULL;
    CHECK_OK(duzu2_open(path, &acq));
    free(path);
    if (!acq) exit(2);
    return acq;
}

static void test_version_and_names(void) {
    CHECK(strcmp(duzu2_version(), "") != 0);
    CHECK(duzu2_abi_version() == DUZU2_ABI_MAJOR * 1000 + DUZU2_ABI_MINOR);
    CHECK(strcmp(duzu2_status_name(DUZU2_OK), "ok") == 0);
    CHECK(strcmp(duzu2_status_name(DUZU2_COMPONENT_ERROR), "component error") == 0);
    CHECK(strcmp(duzu2_status_name(DUZU2_FILE_SYSTEM_ERROR), "file system error") == 0);
    CHECK(strcmp(duzu2_status_name((duzu2_status)999), "unknown") == 0);
}

static void test_open(void) {
    duzu2_acquisition* acq = NULL;
    /* A directory and its .unt name the same acquisition. */
    char* dir = path_of(g_fixtures, "demo");
    char* unt = path_of(dir, "demo.unt");
    CHECK_OK(duzu2_open(dir, &acq));
    const char* opened = NULL;
    CHECK_OK(duzu2_acquisition_path(acq, &opened));
    CHECK(opened && strstr(opened, "demo.unt") != NULL);
    CHECK(duzu2_last_error_kind() == DUZU2_OK);
    duzu2_close(acq);
    acq = NULL;
    CHECK_OK(duzu2_open(unt, &acq));
    duzu2_close(acq);

    /* A file that does not exist: the module's own refusal, with its path. */
    char* missing = path_of(g_fixtures, "nothing-here.unt");
    acq = NULL;
    CHECK_STATUS(duzu2_open(missing, &acq), DUZU2_INVALID_ARGUMENT);
    CHECK(acq == NULL);
    CHECK_MESSAGE_HAS("does not exist");
    CHECK_MESSAGE_HAS("nothing-here.unt");
    free(missing);

    /* A directory without a .unt file, and a spectra file: no acquisition. */
    char* empty = path_of(g_fixtures, "empty");
    CHECK_STATUS(duzu2_open(empty, &acq), DUZU2_NOT_FOUND);
    CHECK(duzu2_last_error_kind() == DUZU2_NOT_FOUND);
    CHECK(duzu2_last_error_path() && strcmp(duzu2_last_error_path(), empty) == 0);
    free(empty);
    char* u2 = path_of(dir, "demo.u2");
    CHECK_STATUS(duzu2_open(u2, &acq), DUZU2_NOT_FOUND);
    CHECK_MESSAGE_HAS(".u2");
    free(u2);

    /* A success clears the last error; duzu2_clear_error does too. */
    CHECK_OK(duzu2_open(dir, &acq));
    CHECK(duzu2_last_error_kind() == DUZU2_OK);
    CHECK(strcmp(duzu2_last_error_message(), "") == 0);
    CHECK(duzu2_last_error_path() == NULL);
    CHECK_STATUS(duzu2_declarations_read(acq, 0, NULL), DUZU2_INVALID_ARGUMENT);
    duzu2_clear_error();
    CHECK(duzu2_last_error_kind() == DUZU2_OK);
    duzu2_close(acq);
    duzu2_close(NULL);
    free(unt);
    free(dir);
}

/* Every NULL argument a function cannot do without is refused, naming it. */
static void test_null_arguments(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_declarations* decls = NULL;
    duzu2_trace* trace = NULL;
    duzu2_spectrum_sources* sources = NULL;
    duzu2_method* method = NULL;
    duzu2_sample_info* info = NULL;
    CHECK_OK(duzu2_declarations_read(acq, 0, &decls));
    CHECK_OK(duzu2_trace_read(acq, 0, &trace));
    CHECK_OK(duzu2_spectrum_sources_read(acq, &sources));
    CHECK_OK(duzu2_method_read(acq, &method));
    CHECK_OK(duzu2_sample_info_read(acq, &info));
    size_t n = 0;
    double d = 0.0;
    const char* s = NULL;
    const double* p = NULL;
    const uint8_t* b = NULL;
    int flag = 0;
    duzu2_declaration decl;
    duzu2_spectrum_source source;
    duzu2_detector detector;

    struct {
        duzu2_status status;
        const char* argument;
    } cases[] = {
        {duzu2_open(NULL, &acq), "path"},
        {duzu2_open("x", NULL), "out"},
        {duzu2_acquisition_path(NULL, &s), "acq"},
        {duzu2_declarations_read(NULL, 0, &decls), "acq"},
        {duzu2_declarations_count(NULL, &n), "decls"},
        {duzu2_declarations_count(decls, NULL), "count"},
        {duzu2_declaration_get(decls, 0, NULL), "out"},
        {duzu2_trace_read(NULL, 0, &trace), "acq"},
        {duzu2_trace_size(NULL, &n, &n), "trace"},
        {duzu2_trace_borrow(NULL, &p, &n, &p, &n), "trace"},
        {duzu2_trace_copy(trace, 0, NULL, NULL, NULL, &n), "times_count"},
        {duzu2_trace_time_offset(trace, NULL), "offset_min"},
        {duzu2_spectrum_sources_read(acq, NULL), "out"},
        {duzu2_spectrum_sources_count(NULL, &n), "sources"},
        {duzu2_spectrum_source_get(sources, 0, NULL), "out"},
        {duzu2_spectrum_source_wavelengths(sources, 0, NULL, &n), "wavelengths"},
        {duzu2_spectrum_count(NULL, 0, &n), "acq"},
        {duzu2_spectrum_read(acq, 0, 0, NULL, NULL, &n), "time_s"},
        {duzu2_spectra_matrix_size(acq, 0, NULL, &n), "rows"},
        {duzu2_spectra_matrix(NULL, 0, DUZU2_ROW_MAJOR, NULL, NULL, 0, 0), "acq"},
        {duzu2_method_read(NULL, &method), "acq"},
        {duzu2_method_flow_rate(method, NULL, &s), "flow_rate"},
        {duzu2_method_detector_count(NULL, &n), "method"},
        {duzu2_method_detector_get(method, 0, NULL), "out"},
        {duzu2_sample_info_read(NULL, &info), "acq"},
        {duzu2_sample_info_bytes(info, NULL, &n), "bytes"},
        {duzu2_sample_info_well_formed(info, NULL), "well_formed"},
        {duzu2_sample_info_field_count(NULL, &n), "info"},
        {duzu2_sample_info_field_get(info, 0, &s, NULL), "value"},
        {duzu2_export_options_init(NULL), "options"},
        {duzu2_export(acq, NULL, NULL, NULL), "out_dir"},
    };
    /* The message is the last call's: check each case's status, then the message of each call
     * made alone. */
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        if (cases[i].status != DUZU2_INVALID_ARGUMENT) {
            fprintf(stderr, "NULL %s: %s, expected invalid argument\n", cases[i].argument,
                    duzu2_status_name(cases[i].status));
            ++g_failures;
        }
    }
    CHECK_STATUS(duzu2_trace_copy(trace, 0, NULL, NULL, NULL, &n), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("times_count is NULL");
    CHECK_STATUS(duzu2_declaration_get(NULL, 0, &decl), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("decls is NULL");
    CHECK_STATUS(duzu2_spectrum_source_get(NULL, 0, &source), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_method_detector_get(NULL, 0, &detector), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_method_flow_rate(NULL, &d, &s), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_sample_info_bytes(NULL, &b, &n), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_sample_info_well_formed(NULL, &flag), DUZU2_INVALID_ARGUMENT);
    CHECK(duzu2_last_error_path() == NULL);

    duzu2_declarations_free(decls);
    duzu2_trace_free(trace);
    duzu2_spectrum_sources_free(sources);
    duzu2_method_free(method);
    duzu2_sample_info_free(info);
    duzu2_declarations_free(NULL);
    duzu2_trace_free(NULL);
    duzu2_spectrum_sources_free(NULL);
    duzu2_method_free(NULL);
    duzu2_sample_info_free(NULL);
    duzu2_close(acq);
}

/* Each declaration's fields against the C++ host's, the points counted. */
static void test_declarations(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_declarations* decls = NULL;
    CHECK_OK(duzu2_declarations_read(acq, DUZU2_COUNT_POINTS, &decls));
    /* Handles outlive the acquisition. */
    duzu2_close(acq);
    size_t count = 0;
    CHECK_OK(duzu2_declarations_count(decls, &count));
    char* text = read_reference("declarations.tsv", NULL);
    char* cursor = text;
    size_t i = 0;
    for (char* line; (line = next_line(&cursor)) != NULL; ++i) {
        char* f[10];
        CHECK(split_tabs(line, f, 10) == 10);
        duzu2_declaration d;
        CHECK_OK(duzu2_declaration_get(decls, i, &d));
        CHECK(d.trace_id == atoi(f[0]));
        CHECK(strcmp(d.description, f[1]) == 0);
        CHECK(strcmp(d.instrument, f[2]) == 0);
        CHECK(strcmp(d.instrument_id, f[3]) == 0);
        CHECK(strcmp(d.kind, f[4]) == 0);
        CHECK(strcmp(d.unit, f[5]) == 0);
        CHECK(strcmp(d.unit_symbol, f[6]) == 0);
        CHECK(d.time_offset_min == strtod(f[7], NULL));
        CHECK(d.points == strtoll(f[8], NULL, 10));
        CHECK(d.detector_entry == atoi(f[9]));
    }
    free(text);
    CHECK(i == count && count > 10);
    duzu2_declaration d;
    CHECK_STATUS(duzu2_declaration_get(decls, count, &d), DUZU2_INDEX_OUT_OF_RANGE);
    CHECK_MESSAGE_HAS("does not exist");
    duzu2_declarations_free(decls);

    /* Without DUZU2_COUNT_POINTS no trace is read. */
    acq = open_fixture("demo");
    CHECK_OK(duzu2_declarations_read(acq, 0, &decls));
    CHECK_OK(duzu2_declaration_get(decls, 0, &d));
    CHECK(d.points == -1);
    /* The pump-solvent declarations name their pump and solvent; the others have none. */
    int solvents = 0;
    for (size_t k = 0; k < count; ++k) {
        CHECK_OK(duzu2_declaration_get(decls, k, &d));
        if (d.solvent >= 0) {
            ++solvents;
            CHECK(d.pump >= 0);
            CHECK(strcmp(d.unit_symbol, "%") == 0);
        }
    }
    CHECK(solvents == 4);
    duzu2_declarations_free(decls);
    duzu2_close(acq);
}

/* Each trace, borrowed and copied, bit for bit the C++ host's; the time scales; the errors. */
static void test_traces(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_declarations* decls = NULL;
    CHECK_OK(duzu2_declarations_read(acq, 0, &decls));
    size_t count = 0;
    CHECK_OK(duzu2_declarations_count(decls, &count));
    for (size_t i = 0; i < count; ++i) {
        duzu2_declaration d;
        CHECK_OK(duzu2_declaration_get(decls, i, &d));
        char name[64];
        snprintf(name, sizeof name, "trace_%d.bin", (int)d.trace_id);
        char* ref = read_reference(name, NULL);
        uint64_t n_times = 0;
        uint64_t n_values = 0;
        memcpy(&n_times, ref, 8);
        memcpy(&n_values, ref + 8, 8);
        const char* ref_times = ref + 16;
        const char* ref_values = ref_times + n_times * sizeof(double);

        duzu2_trace* trace = NULL;
        CHECK_OK(duzu2_trace_read(acq, d.trace_id, &trace));
        size_t nt = 0;
        size_t nv = 0;
        CHECK_OK(duzu2_trace_size(trace, &nt, &nv));
        CHECK(nt == n_times && nv == n_values);
        const double* times = NULL;
        const double* values = NULL;
        CHECK_OK(duzu2_trace_borrow(trace, &times, &nt, &values, &nv));
        CHECK(memcmp(times, ref_times, nt * sizeof(double)) == 0);
        CHECK(memcmp(values, ref_values, nv * sizeof(double)) == 0);

        /* The size query, then the copy. */
        size_t ct = 0;
        size_t cv = 0;
        CHECK_OK(duzu2_trace_copy(trace, 0, NULL, &ct, NULL, &cv));
        CHECK(ct == nt && cv == nv);
        double* t = malloc(ct * sizeof(double) + 1);
        double* v = malloc(cv * sizeof(double) + 1);
        CHECK_OK(duzu2_trace_copy(trace, 0, t, &ct, v, &cv));
        CHECK(memcmp(t, ref_times, nt * sizeof(double)) == 0);
        CHECK(memcmp(v, ref_values, nv * sizeof(double)) == 0);
        /* Minutes, and the offset applied: t + 60 * offset seconds, then minutes. */
        double offset = 0.0;
        CHECK_OK(duzu2_trace_time_offset(trace, &offset));
        CHECK(offset == d.time_offset_min);
        CHECK_OK(duzu2_trace_copy(trace, DUZU2_TIMES_MINUTES | DUZU2_TIMES_APPLY_OFFSET, t, &ct,
                                  NULL, &cv));
        for (size_t k = 0; k < nt; ++k) {
            double expected = offset == 0.0 ? times[k] / 60.0 : (times[k] + 60.0 * offset) / 60.0;
            if (t[k] != expected) {
                CHECK(t[k] == expected);
                break;
            }
        }
        CHECK_OK(duzu2_trace_copy(trace, DUZU2_TIMES_APPLY_OFFSET, t, &ct, NULL, &cv));
        CHECK(nt == 0 || t[nt - 1] == times[nt - 1] + 60.0 * offset);
        /* A buffer one short: refused, the sizes needed given, nothing written. */
        if (nv > 0) {
            t[0] = -1.0;
            ct = nt;
            cv = nv - 1;
            CHECK_STATUS(duzu2_trace_copy(trace, 0, t, &ct, v, &cv), DUZU2_BUFFER_TOO_SMALL);
            CHECK(ct == nt && cv == nv);
            CHECK(t[0] == -1.0);
            CHECK_MESSAGE_HAS("values");
        }
        free(t);
        free(v);
        duzu2_trace_free(trace);
        free(ref);
    }
    /* The borrowed arrays live on after the acquisition is closed, until the trace is freed. */
    duzu2_trace* trace = NULL;
    CHECK_OK(duzu2_trace_read(acq, 0, &trace));
    duzu2_declarations_free(decls);
    /* An id that is not declared: the module's refusal. */
    duzu2_trace* none = NULL;
    CHECK_STATUS(duzu2_trace_read(acq, (int32_t)count, &none), DUZU2_INDEX_OUT_OF_RANGE);
    CHECK(none == NULL);
    CHECK_MESSAGE_HAS("out of range");
    CHECK_STATUS(duzu2_trace_read(acq, -1, &none), DUZU2_INDEX_OUT_OF_RANGE);
    duzu2_close(acq);
    const double* values = NULL;
    size_t nv = 0;
    CHECK_OK(duzu2_trace_borrow(trace, NULL, NULL, &values, &nv));
    double sum = 0.0;
    for (size_t k = 0; k < nv; ++k) sum += values[k];
    CHECK(nv > 0 && isfinite(sum));
    duzu2_trace_free(trace);
}

static void test_spectra(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_spectrum_sources* sources = NULL;
    CHECK_OK(duzu2_spectrum_sources_read(acq, &sources));
    size_t n_sources = 0;
    CHECK_OK(duzu2_spectrum_sources_count(sources, &n_sources));
    CHECK(n_sources == 1);
    duzu2_spectrum_source source;
    CHECK_OK(duzu2_spectrum_source_get(sources, 0, &source));
    CHECK_STATUS(duzu2_spectrum_source_get(sources, 1, &source), DUZU2_INDEX_OUT_OF_RANGE);
    CHECK_OK(duzu2_spectrum_source_get(sources, 0, &source));
    CHECK(strcmp(source.x_axis_unit, "wavelength") == 0);

    size_t size = 0;
    char* axis_ref = read_reference("wavelengths.bin", &size);
    uint64_t n_axis = 0;
    memcpy(&n_axis, axis_ref, 8);
    const double* axis = NULL;
    size_t n = 0;
    CHECK_OK(duzu2_spectrum_source_wavelengths(sources, 0, &axis, &n));
    CHECK(n == n_axis && n == source.wavelength_count);
    CHECK(memcmp(axis, axis_ref + 8, n * sizeof(double)) == 0);
    CHECK_STATUS(duzu2_spectrum_source_wavelengths(sources, 1, &axis, &n),
                 DUZU2_INDEX_OUT_OF_RANGE);
    free(axis_ref);

    char* ref = read_reference("spectra.bin", NULL);
    uint64_t rows = 0;
    uint64_t columns = 0;
    memcpy(&rows, ref, 8);
    memcpy(&columns, ref + 8, 8);
    const char* ref_times = ref + 16;
    const char* ref_matrix = ref_times + rows * sizeof(double);
    CHECK((uint64_t)source.spectrum_count == rows);

    size_t count = 0;
    int32_t id = source.collection_id;
    CHECK_OK(duzu2_spectrum_count(acq, id, &count));
    CHECK(count == rows);
    /* One by one. */
    double* intensities = malloc(columns * sizeof(double));
    for (size_t i = 0; i < count; ++i) {
        double time_s = -1.0;
        size_t cap = 0;
        CHECK_OK(duzu2_spectrum_read(acq, id, i, &time_s, NULL, &cap));
        CHECK(cap == columns);
        CHECK_OK(duzu2_spectrum_read(acq, id, i, &time_s, intensities, &cap));
        CHECK(memcmp(&time_s, ref_times + i * sizeof(double), sizeof(double)) == 0);
        CHECK(memcmp(intensities, ref_matrix + i * columns * sizeof(double),
                     columns * sizeof(double)) == 0);
    }
    double time_s = 0.0;
    size_t cap = columns - 1;
    CHECK_STATUS(duzu2_spectrum_read(acq, id, 0, &time_s, intensities, &cap),
                 DUZU2_BUFFER_TOO_SMALL);
    CHECK(cap == columns);
    cap = columns;
    CHECK_STATUS(duzu2_spectrum_read(acq, id, count, &time_s, intensities, &cap),
                 DUZU2_INDEX_OUT_OF_RANGE);
    CHECK_MESSAGE_HAS("does not exist");
    CHECK_STATUS(duzu2_spectrum_count(acq, id + 1, &count), DUZU2_ARGUMENT_OUT_OF_RANGE);
    free(intensities);

    /* As one matrix, in both layouts. */
    size_t r = 0;
    size_t c = 0;
    CHECK_OK(duzu2_spectra_matrix_size(acq, id, &r, &c));
    CHECK(r == rows && c == columns);
    double* times = malloc(r * sizeof(double));
    double* matrix = malloc(r * c * sizeof(double));
    CHECK_OK(duzu2_spectra_matrix(acq, id, DUZU2_ROW_MAJOR, times, matrix, r, c));
    CHECK(memcmp(times, ref_times, r * sizeof(double)) == 0);
    CHECK(memcmp(matrix, ref_matrix, r * c * sizeof(double)) == 0);
    CHECK_OK(duzu2_spectra_matrix(acq, id, DUZU2_COLUMN_MAJOR, NULL, matrix, r, c));
    int transposed = 1;
    for (size_t i = 0; i < r; ++i) {
        for (size_t j = 0; j < c; ++j) {
            if (memcmp(&matrix[i + j * r], ref_matrix + (i * c + j) * sizeof(double), 8) != 0)
                transposed = 0;
        }
    }
    CHECK(transposed);
    CHECK_STATUS(duzu2_spectra_matrix(acq, id, DUZU2_ROW_MAJOR, times, matrix, r - 1, c),
                 DUZU2_BUFFER_TOO_SMALL);
    CHECK_STATUS(duzu2_spectra_matrix(acq, id, DUZU2_ROW_MAJOR, times, matrix, r, c - 1),
                 DUZU2_DATA_ERROR);
    CHECK_STATUS(duzu2_spectra_matrix(acq, id, (duzu2_matrix_layout)7, times, matrix, r, c),
                 DUZU2_INVALID_ARGUMENT);
    free(times);
    free(matrix);
    free(ref);
    duzu2_spectrum_sources_free(sources);
    duzu2_close(acq);
}

/* Without a spectra file and a sample information: no sources, the spectrum calls refused as
 * the module refuses them, an empty sample information without fields. */
static void test_bare(void) {
    duzu2_acquisition* acq = open_fixture("bare");
    duzu2_spectrum_sources* sources = NULL;
    CHECK_OK(duzu2_spectrum_sources_read(acq, &sources));
    size_t n = 99;
    CHECK_OK(duzu2_spectrum_sources_count(sources, &n));
    CHECK(n == 0);
    duzu2_spectrum_sources_free(sources);
    CHECK_STATUS(duzu2_spectrum_count(acq, 0, &n), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("offers no spectra");
    size_t rows = 0;
    size_t columns = 0;
    CHECK_STATUS(duzu2_spectra_matrix_size(acq, 0, &rows, &columns), DUZU2_INVALID_ARGUMENT);
    double time_s = 0.0;
    CHECK_STATUS(duzu2_spectrum_read(acq, 0, 0, &time_s, NULL, &n), DUZU2_INVALID_ARGUMENT);
    duzu2_sample_info* info = NULL;
    CHECK_OK(duzu2_sample_info_read(acq, &info));
    const uint8_t* bytes = NULL;
    CHECK_OK(duzu2_sample_info_bytes(info, &bytes, &n));
    CHECK(n == 0);
    int well_formed = 1;
    CHECK_OK(duzu2_sample_info_well_formed(info, &well_formed));
    CHECK(well_formed == 0);
    CHECK_OK(duzu2_sample_info_field_count(info, &n));
    CHECK(n == 0);
    duzu2_sample_info_free(info);
    duzu2_close(acq);
}

static void test_method(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_method* method = NULL;
    CHECK_OK(duzu2_method_read(acq, &method));
    duzu2_close(acq);
    char* text = read_reference("method.tsv", NULL);
    char* cursor = text;
    double flow = 0.0;
    const char* unit = NULL;
    CHECK_OK(duzu2_method_flow_rate(method, &flow, &unit));
    CHECK(flow == strtod(next_line(&cursor), NULL));
    CHECK(strcmp(unit, "mL/min") == 0);
    size_t count = 0;
    CHECK_OK(duzu2_method_detector_count(method, &count));
    size_t i = 0;
    size_t described = 0;
    for (char* line; (line = next_line(&cursor)) != NULL; ++i) {
        char* f[6];
        CHECK(split_tabs(line, f, 6) == 6);
        duzu2_detector d;
        CHECK_OK(duzu2_method_detector_get(method, i, &d));
        CHECK(d.entry == atoi(f[0]));
        CHECK(d.kind_code == atoi(f[1]));
        CHECK(strcmp(d.kind, f[2]) == 0);
        CHECK(strcmp(d.name, f[3]) == 0);
        CHECK(strcmp(d.instrument, f[4]) == 0);
        CHECK(d.wavelength_nm == atoi(f[5]));
        described += d.trace_id_count;
    }
    free(text);
    CHECK(i == count && count > 0);
    CHECK(described > 0);
    duzu2_detector d;
    CHECK_STATUS(duzu2_method_detector_get(method, count, &d), DUZU2_INDEX_OUT_OF_RANGE);
    duzu2_method_free(method);
}

static void test_sample_info(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_sample_info* info = NULL;
    CHECK_OK(duzu2_sample_info_read(acq, &info));
    duzu2_close(acq);
    char* dir = path_of(g_fixtures, "demo");
    char* path = path_of(dir, "sampleinfo.xml");
    size_t size = 0;
    char* stored = read_file(path, &size);
    const uint8_t* bytes = NULL;
    size_t n = 0;
    CHECK_OK(duzu2_sample_info_bytes(info, &bytes, &n));
    CHECK(n == size && memcmp(bytes, stored, n) == 0);
    int well_formed = 0;
    CHECK_OK(duzu2_sample_info_well_formed(info, &well_formed));
    CHECK(well_formed == 1);
    char* text = read_reference("sample_fields.tsv", NULL);
    char* cursor = text;
    size_t count = 0;
    CHECK_OK(duzu2_sample_info_field_count(info, &count));
    size_t i = 0;
    for (char* line; (line = next_line(&cursor)) != NULL; ++i) {
        char* f[2];
        CHECK(split_tabs(line, f, 2) == 2);
        const char* name = NULL;
        const char* value = NULL;
        CHECK_OK(duzu2_sample_info_field_get(info, i, &name, &value));
        CHECK(strcmp(name, f[0]) == 0);
        CHECK(strcmp(value, f[1]) == 0);
    }
    CHECK(i == count && count > 0);
    const char* name = NULL;
    const char* value = NULL;
    CHECK_STATUS(duzu2_sample_info_field_get(info, count, &name, &value),
                 DUZU2_INDEX_OUT_OF_RANGE);
    free(text);
    free(stored);
    free(path);
    free(dir);
    duzu2_sample_info_free(info);
}

static int file_exists(const char* dir, const char* name) {
    char* path = path_of(dir, name);
    FILE* f = fopen(path, "rb");
    free(path);
    if (f) fclose(f);
    return f != NULL;
}

static void test_export(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_export_options options;
    CHECK_OK(duzu2_export_options_init(&options));
    CHECK(options.formats == NULL && options.format_count == 0 && options.force == 0);

    /* The defaults: CSV, as the command writes. */
    char* csv = path_of(g_scratch, "csv");
    duzu2_export_summary summary;
    CHECK_OK(duzu2_export(acq, csv, NULL, &summary));
    CHECK(file_exists(csv, "manifest.json"));
    CHECK(file_exists(csv, "sampleinfo.xml"));
    CHECK(summary.traces > 10 && summary.files > summary.traces && summary.sample_info == 1);
    CHECK(summary.spectra > 0 && summary.partial == 0 && summary.lost == 0);
    /* Again: the directory is not empty now. */
    CHECK_STATUS(duzu2_export(acq, csv, NULL, NULL), DUZU2_EXPORT_REFUSED);
    CHECK_MESSAGE_HAS("--force");
    options.force = 1;
    CHECK_OK(duzu2_export(acq, csv, &options, NULL));
    options.force = 0;

    /* Every format, with the mzML options and the times. */
    const char* formats[] = {"csv", "json", "mzml", "andi"};
    options.formats = formats;
    options.format_count = 4;
    options.mzml_compression = "zlib";
    options.mzml_precision = 32;
    char* all = path_of(g_scratch, "all");
    CHECK_OK(duzu2_export(acq, all, &options, &summary));
    CHECK(file_exists(all, "demo.mzML"));
    CHECK(file_exists(all, "manifest.json"));

    /* The times in minutes with the offsets added. */
    const char* timed[] = {"json", "csv"};
    duzu2_export_options times_options;
    CHECK_OK(duzu2_export_options_init(&times_options));
    times_options.formats = timed;
    times_options.format_count = 2;
    times_options.minutes = 1;
    times_options.apply_offsets = 1;
    char* minutes = path_of(g_scratch, "minutes");
    CHECK_OK(duzu2_export(acq, minutes, &times_options, NULL));
    free(minutes);

    /* The command's refusals, with its option names. */
    char* refused = path_of(g_scratch, "refused");
    const char* unknown[] = {"csv", "xlsx"};
    options.formats = unknown;
    options.format_count = 2;
    CHECK_STATUS(duzu2_export(acq, refused, &options, NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("xlsx");
    options.formats = formats;
    options.format_count = 1;
    CHECK_STATUS(duzu2_export(acq, refused, &options, NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("--mzml-compression");
    options.mzml_compression = "gzip";
    options.format_count = 3;
    CHECK_STATUS(duzu2_export(acq, refused, &options, NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("gzip");
    CHECK(!file_exists(refused, "manifest.json"));
    /* Into the acquisition's own directory. */
    char* own = path_of(g_fixtures, "demo");
    CHECK_STATUS(duzu2_export(acq, own, NULL, NULL), DUZU2_EXPORT_REFUSED);
    free(own);
    free(refused);
    free(all);
    free(csv);
    duzu2_close(acq);
}

/* The damaged acquisition: the damaged spectrum block reaches C as the component's error, with
 * its status, description and path; what reads still reads; a rescue exports the rest. */
static void test_damaged(void) {
    duzu2_acquisition* acq = open_fixture("damaged");
    duzu2_declarations* decls = NULL;
    CHECK_OK(duzu2_declarations_read(acq, DUZU2_COUNT_POINTS, &decls));
    duzu2_declarations_free(decls);
    duzu2_method* method = NULL;
    CHECK_OK(duzu2_method_read(acq, &method));
    duzu2_method_free(method);

    size_t rows = 0;
    size_t columns = 0;
    CHECK_OK(duzu2_spectra_matrix_size(acq, 0, &rows, &columns));
    double time_s = 0.0;
    size_t n = 0;
    CHECK_OK(duzu2_spectrum_read(acq, 0, 0, &time_s, NULL, &n));
    CHECK_STATUS(duzu2_spectrum_read(acq, 0, rows - 1, &time_s, NULL, &n), DUZU2_COMPONENT_ERROR);
    CHECK(duzu2_last_error_kind() == DUZU2_COMPONENT_ERROR);
    CHECK(duzu2_last_error_component_status() >= 0x80000000u);
    CHECK(duzu2_last_error_description() != NULL);
    if (duzu2_last_error_description()) CHECK_MESSAGE_HAS(duzu2_last_error_description());
    CHECK_MESSAGE_HAS("checksum");
    CHECK(duzu2_last_error_path() && strstr(duzu2_last_error_path(), "demo.u2") != NULL);
    double* matrix = malloc(rows * columns * sizeof(double));
    CHECK_STATUS(duzu2_spectra_matrix(acq, 0, DUZU2_ROW_MAJOR, NULL, matrix, rows, columns),
                 DUZU2_COMPONENT_ERROR);
    free(matrix);

    /* The export fails whole and leaves nothing; the rescue writes the rest. */
    char* out = path_of(g_scratch, "damaged");
    CHECK_STATUS(duzu2_export(acq, out, NULL, NULL), DUZU2_COMPONENT_ERROR);
    CHECK(!file_exists(out, "manifest.json"));
    duzu2_export_options options;
    CHECK_OK(duzu2_export_options_init(&options));
    options.salvage = 1;
    options.force = 1;
    duzu2_export_summary summary;
    CHECK_OK(duzu2_export(acq, out, &options, &summary));
    CHECK(summary.partial == 1 && summary.lost == 1);
    CHECK(file_exists(out, "manifest.json"));
    free(out);
    duzu2_close(acq);

    /* A damaged method record: the acquisition does not open, and says why. */
    char* broken = path_of(g_fixtures, "broken");
    acq = NULL;
    CHECK_STATUS(duzu2_open(broken, &acq), DUZU2_COMPONENT_ERROR);
    CHECK(acq == NULL);
    CHECK(duzu2_last_error_component_status() >= 0x80000000u);
    CHECK(duzu2_last_error_path() && strstr(duzu2_last_error_path(), "broken") != NULL);
    free(broken);

    /* A .kws sample file that is not XML: the module's XML error, naming the file. */
    char* badkws = path_of(g_fixtures, "badkws");
    CHECK_STATUS(duzu2_open(badkws, &acq), DUZU2_XML_ERROR);
    CHECK_MESSAGE_HAS("demo.kws");
    CHECK(duzu2_last_error_component_status() == 0 && duzu2_last_error_description() == NULL);
    free(badkws);
}

/* The last error is each thread's own: eight threads, each with its own acquisition, fail
 * with their own index at once and find their own error afterwards. */
enum { s_Threads = 8, s_Rounds = 50 };
/* ---- Peaks and the DAD band signal ------------------------------------------------------- */

/* Writes a number as the text that reads back to the same double ("nan" for NAN). */
static void write_number(FILE* f, double d) {
    if (isnan(d)) fputs("nan", f);
    else fprintf(f, "%.17g", d);
}

/* Writes the table as SCRATCH/peaks/<label>.tsv for compare_peaks.py, which holds it against
 * `duzu2 peaks --format json`: a header of the JSON's member names, then the values. */
static void write_peak_table(const duzu2_peak_table* table, const char* label) {
    char name[128];
    snprintf(name, sizeof name, "peaks/%s.tsv", label);
    char* path = path_of(g_scratch, name);
    FILE* f = fopen(path, "w");
    free(path);
    if (!f) {
        fprintf(stderr, "cannot write %s\n", name);
        ++g_failures;
        return;
    }
    duzu2_peak_table_info info;
    CHECK_OK(duzu2_peak_table_get_info(table, &info));
    fputs("table\tnoise\tpeak_to_peak_noise\tnoise_window_from_s\tnoise_window_to_s\tpeak_width_s"
          "\tsmoothing_points\n", f);
    fputs("table", f);
    const double figures[] = {info.noise, info.peak_to_peak_noise, info.noise_window_from_s,
                              info.noise_window_to_s, info.peak_width_s};
    for (size_t i = 0; i < sizeof figures / sizeof figures[0]; ++i) {
        fputc('\t', f);
        write_number(f, figures[i]);
    }
    fprintf(f, "\t%d\n", (int)info.smoothing_points);
    fputs("peak\tpeak\tretention_s\tstart_s\tend_s\tarea\tarea_percent\theight\twidth_half_s"
          "\twidth_5_s\twidth_base_s\ttailing\tasymmetry\tplates_half\tplates_tangent\tresolution"
          "\tsignal_to_noise\tcapacity_factor\tfit_retention_s\tfit_area\tfit_sigma_s\tfit_tau_s"
          "\tfit_residual\tbaseline\tfit_cluster_peaks\tfit_converged\n", f);
    size_t count = 0;
    CHECK_OK(duzu2_peak_table_count(table, &count));
    for (size_t i = 0; i < count; ++i) {
        duzu2_peak p;
        CHECK_OK(duzu2_peak_table_get(table, i, &p));
        CHECK(p.number == (int32_t)(i + 1));
        CHECK(p.fitted == !isnan(p.fit_retention_s));
        const double values[] = {p.retention_s,    p.start_s,         p.end_s,
                                 p.area,           p.area_percent,    p.height,
                                 p.width_half_s,   p.width_5_s,       p.width_base_s,
                                 p.tailing,        p.asymmetry,       p.plates_half,
                                 p.plates_tangent, p.resolution,      p.signal_to_noise,
                                 p.capacity_factor, p.fit_retention_s, p.fit_area,
                                 p.fit_sigma_s,    p.fit_tau_s,       p.fit_residual};
        fprintf(f, "peak\t%d", (int)p.number);
        for (size_t k = 0; k < sizeof values / sizeof values[0]; ++k) {
            fputc('\t', f);
            write_number(f, values[k]);
        }
        if (p.fitted)
            fprintf(f, "\t%s\t%d\t%s\n", p.baseline, (int)p.fit_cluster_peaks,
                    p.fit_converged ? "true" : "false");
        else
            fprintf(f, "\t%s\t-\t-\n", p.baseline);
    }
    fclose(f);
}

/* Writes the band signal as SCRATCH/peaks/<label>.tsv: a line of times, a line of values. */
static void write_signal(const duzu2_trace* trace, unsigned flags, const char* label) {
    size_t nt = 0;
    size_t nv = 0;
    CHECK_OK(duzu2_trace_copy(trace, flags, NULL, &nt, NULL, &nv));
    CHECK(nt == nv && nt > 0);
    double* times = malloc((nt + 1) * sizeof(double));
    double* values = malloc((nv + 1) * sizeof(double));
    CHECK_OK(duzu2_trace_copy(trace, flags, times, &nt, values, &nv));
    char name[128];
    snprintf(name, sizeof name, "peaks/%s.tsv", label);
    char* path = path_of(g_scratch, name);
    FILE* f = fopen(path, "w");
    free(path);
    if (f) {
        fputs("times", f);
        for (size_t i = 0; i < nt; ++i) {
            fputc('\t', f);
            write_number(f, times[i]);
        }
        fputs("\nvalues", f);
        for (size_t i = 0; i < nv; ++i) {
            fputc('\t', f);
            write_number(f, values[i]);
        }
        fputc('\n', f);
        fclose(f);
    } else {
        ++g_failures;
    }
    free(times);
    free(values);
}

/* The tables and signals compare_peaks.py holds against the command (its rows use the same
 * labels and options). */
static void test_peaks(void) {
    char* dir = path_of(g_scratch, "peaks");
    mkdir(dir, 0777);
    free(dir);
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_peak_options defaults;
    CHECK_OK(duzu2_peak_options_init(&defaults));
    CHECK(defaults.size == sizeof defaults && defaults.threshold == 3.0);
    CHECK(isnan(defaults.peak_width_s) && isnan(defaults.dead_time_s) && defaults.deconvolve == 1);

    /* Every trace with the defaults, by id; NULL options are the defaults. */
    duzu2_declarations* decls = NULL;
    CHECK_OK(duzu2_declarations_read(acq, 0, &decls));
    size_t n_decls = 0;
    CHECK_OK(duzu2_declarations_count(decls, &n_decls));
    size_t with_peaks = 0;
    for (size_t i = 0; i < n_decls; ++i) {
        duzu2_declaration d;
        CHECK_OK(duzu2_declaration_get(decls, i, &d));
        duzu2_peak_table* table = NULL;
        CHECK_OK(duzu2_peaks_read(acq, d.trace_id, i % 2 ? NULL : &defaults, &table));
        char label[32];
        snprintf(label, sizeof label, "trace_%d", (int)d.trace_id);
        write_peak_table(table, label);
        size_t count = 0;
        CHECK_OK(duzu2_peak_table_count(table, &count));
        if (count > 0) ++with_peaks;
        /* The same trace read first gives the same table. */
        duzu2_trace* trace = NULL;
        CHECK_OK(duzu2_trace_read(acq, d.trace_id, &trace));
        duzu2_peak_table* again = NULL;
        CHECK_OK(duzu2_peaks_find(trace, NULL, &again));
        size_t again_count = 0;
        CHECK_OK(duzu2_peak_table_count(again, &again_count));
        CHECK(again_count == count);
        if (count > 0) {
            duzu2_peak a;
            duzu2_peak b;
            CHECK_OK(duzu2_peak_table_get(table, count - 1, &a));
            CHECK_OK(duzu2_peak_table_get(again, count - 1, &b));
            CHECK(a.area == b.area && a.retention_s == b.retention_s);
        }
        duzu2_peak_table_free(again);
        duzu2_trace_free(trace);
        duzu2_peak_table_free(table);
    }
    CHECK(with_peaks >= 5); /* the UV, DAD, MS and analog traces */
    duzu2_declarations_free(decls);

    /* Every option set: `duzu2 peaks demo 0 --dead-time 30 --threshold 5 --window 50,400
     * --window 450,600 --negative --no-deconvolution --noise-window 500,600 --min-area 1
     * --skim-ratio 0.2 --peak-width 6 --min-height 2 --noise 0.05`. */
    duzu2_peak_options options = defaults;
    const duzu2_time_window windows[] = {{50.0, 400.0}, {450.0, 600.0}};
    options.dead_time_s = 30.0;
    options.threshold = 5.0;
    options.windows = windows;
    options.window_count = 2;
    options.negative = 1;
    options.deconvolve = 0;
    options.has_noise_window = 1;
    options.noise_window.from_s = 500.0;
    options.noise_window.to_s = 600.0;
    options.min_area = 1.0;
    options.skim_ratio = 0.2;
    options.peak_width_s = 6.0;
    options.min_height = 2.0;
    options.noise = 0.05;
    duzu2_peak_table* table = NULL;
    CHECK_OK(duzu2_peaks_read(acq, 0, &options, &table));
    write_peak_table(table, "options_0");
    duzu2_peak p;
    CHECK_OK(duzu2_peak_table_get(table, 0, &p));
    CHECK(!isnan(p.capacity_factor) && p.fitted == 0 && p.fit_cluster_peaks == 0);
    size_t count = 0;
    CHECK_OK(duzu2_peak_table_count(table, &count));
    CHECK_STATUS(duzu2_peak_table_get(table, count, &p), DUZU2_INDEX_OUT_OF_RANGE);
    CHECK_MESSAGE_HAS("does not exist");
    duzu2_peak_table_free(table);

    /* The band signal, with and without a reference band, in seconds and as minutes with the
     * source's offset. */
    duzu2_band_options band;
    CHECK_OK(duzu2_band_options_init(&band));
    CHECK(band.size == sizeof band && isnan(band.wavelength_nm) && band.bandwidth_nm == 4.0);
    CHECK(isnan(band.reference_nm) && band.reference_bandwidth_nm == 100.0);
    band.wavelength_nm = 254.0;
    duzu2_trace* signal = NULL;
    CHECK_OK(duzu2_band_signal_read(acq, &band, &signal));
    write_signal(signal, 0, "signal_254");
    CHECK_OK(duzu2_peaks_find(signal, NULL, &table));
    write_peak_table(table, "signal_254_peaks");
    duzu2_peak_table_free(table);
    duzu2_trace_free(signal);
    band.wavelength_nm = 280.0;
    band.bandwidth_nm = 8.0;
    band.reference_nm = 360.0;
    band.reference_bandwidth_nm = 50.0;
    CHECK_OK(duzu2_band_signal_read(acq, &band, &signal));
    write_signal(signal, 0, "signal_280_ref");
    write_signal(signal, DUZU2_TIMES_MINUTES | DUZU2_TIMES_APPLY_OFFSET, "signal_280_ref_min");
    duzu2_trace_free(signal);
    duzu2_close(acq);
}

static void test_peak_errors(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_peak_options options;
    duzu2_band_options band;
    duzu2_export_derived derived;
    duzu2_peak_table* table = NULL;
    duzu2_trace* trace = NULL;
    duzu2_peak p;
    duzu2_peak_table_info info;
    size_t n = 0;
    const double xs[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};

    /* NULL arguments, each named. */
    CHECK_STATUS(duzu2_peak_options_init(NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("options");
    CHECK_STATUS(duzu2_band_options_init(NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_export_derived_init(NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("derived");
    CHECK_STATUS(duzu2_peaks_read(NULL, 0, NULL, &table), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("acq");
    CHECK_STATUS(duzu2_peaks_read(acq, 0, NULL, NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("out");
    CHECK_STATUS(duzu2_peaks_find(NULL, NULL, &table), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("trace");
    CHECK_STATUS(duzu2_peaks_find_values(NULL, xs, 6, NULL, &table), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("times");
    CHECK_STATUS(duzu2_peaks_find_values(xs, NULL, 6, NULL, &table), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("values");
    CHECK_STATUS(duzu2_peak_table_count(NULL, &n), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_peak_table_get(NULL, 0, &p), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_peak_table_get_info(NULL, &info), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_band_signal_read(NULL, NULL, &trace), DUZU2_INVALID_ARGUMENT);
    CHECK_STATUS(duzu2_band_signal_read(acq, NULL, &trace), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("options");
    CHECK(table == NULL && trace == NULL);
    duzu2_peak_table_free(NULL);

    /* A trace id that is not declared. */
    CHECK_STATUS(duzu2_peaks_read(acq, 13, NULL, &table), DUZU2_INDEX_OUT_OF_RANGE);
    CHECK_STATUS(duzu2_peaks_read(acq, -1, NULL, &table), DUZU2_INDEX_OUT_OF_RANGE);
    CHECK(table == NULL);

    /* Options out of their range, or not initialised, refused before anything is read. */
    struct {
        const char* what;
        const char* message;
    } bad_options[] = {
        {"size", "fill it with duzu2_peak_options_init first"},
        {"threshold", "the threshold must be a number above 0"},
        {"skim_ratio", "the skim ratio must be from 0 to 1"},
        {"peak_width_s", "the peak width must be a number above 0"},
        {"min_area", "the minimum area must be a number from 0 up"},
        {"windows", "options->windows"},
        {"window", "a time window must run from a finite time to a later one"},
        {"noise_window", "the noise window must run from a finite time to a later one"},
    };
    const duzu2_time_window backwards = {400.0, 50.0};
    for (size_t i = 0; i < sizeof bad_options / sizeof bad_options[0]; ++i) {
        CHECK_OK(duzu2_peak_options_init(&options));
        const char* what = bad_options[i].what;
        if (strcmp(what, "size") == 0) options.size = 0;
        if (strcmp(what, "threshold") == 0) options.threshold = -1.0;
        if (strcmp(what, "skim_ratio") == 0) options.skim_ratio = NAN;
        if (strcmp(what, "peak_width_s") == 0) options.peak_width_s = INFINITY;
        if (strcmp(what, "min_area") == 0) options.min_area = -1.0;
        if (strcmp(what, "windows") == 0) options.window_count = 1;
        if (strcmp(what, "window") == 0) {
            options.windows = &backwards;
            options.window_count = 1;
        }
        if (strcmp(what, "noise_window") == 0) {
            options.has_noise_window = 1; /* its ends are still NAN */
        }
        CHECK_STATUS(duzu2_peaks_read(acq, 0, &options, &table), DUZU2_INVALID_ARGUMENT);
        CHECK_MESSAGE_HAS(bad_options[i].message);
        CHECK_STATUS(duzu2_peaks_find_values(xs, xs, 6, &options, &table),
                     DUZU2_INVALID_ARGUMENT);
        CHECK_MESSAGE_HAS(bad_options[i].message);
        CHECK(table == NULL);
    }

    /* Hostile values: a clear error naming the point, or an empty table. */
    const double inf = INFINITY;
    struct {
        double times[6];
        double values[6];
        size_t count;
        duzu2_status status;
        const char* message;
    } hostile[] = {
        {{0, 1, 2, 3, 4, 5}, {0, 1, NAN, 1, 0, 0}, 6, DUZU2_INVALID_ARGUMENT,
         "point 2 of the trace is not a finite number"},
        {{0, 1, 2, 3, 4, 5}, {0, 1, 2, inf, 0, 0}, 6, DUZU2_INVALID_ARGUMENT,
         "point 3 of the trace is not a finite number"},
        {{0, 1, NAN, 3, 4, 5}, {0, 1, 2, 1, 0, 0}, 6, DUZU2_INVALID_ARGUMENT,
         "point 2 of the trace is not a finite number"},
        {{0, 1, 2, 2, 4, 5}, {0, 1, 2, 1, 0, 0}, 6, DUZU2_INVALID_ARGUMENT,
         "the times of the trace do not increase at point 3"},
        {{0, 1, 2, 1.5, 4, 5}, {0, 1, 2, 1, 0, 0}, 6, DUZU2_INVALID_ARGUMENT,
         "the times of the trace do not increase at point 3"},
        {{0}, {0}, 0, DUZU2_OK, ""},
        {{0}, {7}, 1, DUZU2_OK, ""},
        {{0, 1, 2, 3, 4, 5}, {7, 7, 7, 7, 7, 7}, 6, DUZU2_OK, ""},
    };
    for (size_t i = 0; i < sizeof hostile / sizeof hostile[0]; ++i) {
        table = NULL;
        CHECK_STATUS(duzu2_peaks_find_values(hostile[i].times, hostile[i].values,
                                             hostile[i].count, NULL, &table),
                     hostile[i].status);
        CHECK_MESSAGE_HAS(hostile[i].message);
        if (hostile[i].status == DUZU2_OK) {
            CHECK_OK(duzu2_peak_table_count(table, &n));
            CHECK(n == 0);
            CHECK_STATUS(duzu2_peak_table_get(table, 0, &p), DUZU2_INDEX_OUT_OF_RANGE);
        } else {
            CHECK(table == NULL);
        }
        duzu2_peak_table_free(table);
    }
    CHECK_OK(duzu2_peaks_find_values(NULL, NULL, 0, NULL, &table));
    duzu2_peak_table_free(table);
    table = NULL;

    /* The same faults in a trace read from a file are data errors naming the trace, as the
     * command's: by id, and through the trace handle. */
    const struct {
        const char* fixture;
        const char* message;
    } hostile_files[] = {
        {"nan", "trace 0: point 2 of the trace is not a finite number"},
        {"backwards", "trace 0: the times of the trace do not increase at point 3"},
    };
    for (size_t i = 0; i < sizeof hostile_files / sizeof hostile_files[0]; ++i) {
        duzu2_acquisition* hostile_acq = open_fixture(hostile_files[i].fixture);
        CHECK_STATUS(duzu2_peaks_read(hostile_acq, 0, NULL, &table), DUZU2_DATA_ERROR);
        CHECK_MESSAGE_HAS(hostile_files[i].message);
        CHECK(duzu2_last_error_path() != NULL);
        CHECK_OK(duzu2_trace_read(hostile_acq, 0, &trace));
        CHECK_STATUS(duzu2_peaks_find(trace, NULL, &table), DUZU2_DATA_ERROR);
        CHECK_MESSAGE_HAS(hostile_files[i].message + strlen("trace 0: "));
        CHECK(table == NULL);
        duzu2_trace_free(trace);
        trace = NULL;
        duzu2_close(hostile_acq);
    }

    /* The band: not set, outside the axis (named), a negative bandwidth, no spectra. */
    CHECK_OK(duzu2_band_options_init(&band));
    CHECK_STATUS(duzu2_band_signal_read(acq, &band, &trace), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("wavelength_nm is not set");
    duzu2_spectrum_sources* sources = NULL;
    CHECK_OK(duzu2_spectrum_sources_read(acq, &sources));
    const double* axis = NULL;
    size_t axis_count = 0;
    CHECK_OK(duzu2_spectrum_source_wavelengths(sources, 0, &axis, &axis_count));
    const double axis_first = axis[0];
    char range[96];
    snprintf(range, sizeof range, "reaches outside the wavelength axis, %g to %g nm", axis[0],
             axis[axis_count - 1]);
    duzu2_spectrum_sources_free(sources); /* and with them the axis */
    const double outside[][3] = {
        /* wavelength, bandwidth, reference */
        {1000.0, 4.0, NAN},
        {axis_first, 4.0, NAN}, /* the band's lower half is below the axis */
        {254.0, 4.0, 1000.0},
    };
    for (size_t i = 0; i < sizeof outside / sizeof outside[0]; ++i) {
        band.wavelength_nm = outside[i][0];
        band.bandwidth_nm = outside[i][1];
        band.reference_nm = outside[i][2];
        CHECK_STATUS(duzu2_band_signal_read(acq, &band, &trace), DUZU2_INVALID_ARGUMENT);
        CHECK_MESSAGE_HAS(range);
    }
    band.wavelength_nm = 254.0;
    band.bandwidth_nm = -1.0;
    band.reference_nm = NAN;
    CHECK_STATUS(duzu2_band_signal_read(acq, &band, &trace), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("bandwidth from 0 up");
    band.bandwidth_nm = 4.0;
    band.size = sizeof band - 1;
    CHECK_STATUS(duzu2_band_signal_read(acq, &band, &trace), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("fill it with duzu2_band_options_init first");
    band.size = sizeof band;
    CHECK(trace == NULL);
    duzu2_acquisition* bare = open_fixture("bare");
    CHECK_STATUS(duzu2_band_signal_read(bare, &band, &trace), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("has no spectra");
    duzu2_close(bare);

    /* The export refuses what the command refuses, and writes nothing. */
    char* target = path_of(g_scratch, "derived_refused");
    CHECK_OK(duzu2_export_derived_init(&derived));
    CHECK(derived.size == sizeof derived && derived.peaks == NULL && derived.signal == NULL);
    derived.size = 0;
    CHECK_STATUS(duzu2_export_with(acq, target, NULL, &derived, NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("duzu2_export_derived_init");
    CHECK_OK(duzu2_export_derived_init(&derived));
    CHECK_OK(duzu2_peak_options_init(&options));
    options.threshold = 0.0;
    derived.peaks = &options;
    CHECK_STATUS(duzu2_export_with(acq, target, NULL, &derived, NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS("the threshold must be a number above 0");
    derived.peaks = NULL;
    band.wavelength_nm = 1000.0;
    derived.signal = &band;
    CHECK_STATUS(duzu2_export_with(acq, target, NULL, &derived, NULL), DUZU2_INVALID_ARGUMENT);
    CHECK_MESSAGE_HAS(range);
    CHECK(!file_exists(target, "manifest.json"));
    free(target);

    /* A closed acquisition answers with its error. */
    duzu2_close(acq);
}

/* The export with peak tables and the band signal, for CompareWithCommand.cmake's row
 * "derived": `--format csv,json,mzml,andi --minutes --peaks --dead-time 0.5 --wavelength 280
 * --bandwidth 8 --reference 360`. */
static void test_export_derived(void) {
    duzu2_acquisition* acq = open_fixture("demo");
    duzu2_export_options options;
    CHECK_OK(duzu2_export_options_init(&options));
    const char* formats[] = {"csv", "json", "mzml", "andi"};
    options.formats = formats;
    options.format_count = 4;
    options.minutes = 1;
    duzu2_peak_options peaks;
    CHECK_OK(duzu2_peak_options_init(&peaks));
    peaks.dead_time_s = 30.0; /* seconds, whatever unit the export shows: --dead-time 0.5 */
    duzu2_band_options band;
    CHECK_OK(duzu2_band_options_init(&band));
    band.wavelength_nm = 280.0;
    band.bandwidth_nm = 8.0;
    band.reference_nm = 360.0;
    duzu2_export_derived derived;
    CHECK_OK(duzu2_export_derived_init(&derived));
    derived.peaks = &peaks;
    derived.signal = &band;
    char* dir = path_of(g_scratch, "derived");
    duzu2_export_summary plain;
    duzu2_export_summary summary;
    char* plain_dir = path_of(g_scratch, "derived_none");
    /* Nothing derived: the export of duzu2_export. */
    CHECK_OK(duzu2_export_with(acq, plain_dir, &options, NULL, &plain));
    CHECK_OK(duzu2_export_with(acq, dir, &options, &derived, &summary));
    CHECK(summary.traces == plain.traces); /* as the command counts them: the declared ones */
    CHECK(summary.files > plain.files);
    free(plain_dir);
    free(dir);
    duzu2_close(acq);
}

static pthread_barrier_t g_barrier;

static void* thread_body(void* arg) {
    intptr_t k = (intptr_t)arg;
    duzu2_acquisition* acq = open_fixture(k % 2 == 0 ? "demo" : "damaged");
    intptr_t wrong = 0;
    for (int round = 0; round < s_Rounds; ++round) {
        duzu2_trace* trace = NULL;
        int32_t id = (int32_t)(1000 + k);
        char expected[64];
        snprintf(expected, sizeof expected, "index is %d", (int)id);
        if (duzu2_trace_read(acq, id, &trace) != DUZU2_INDEX_OUT_OF_RANGE) ++wrong;
        pthread_barrier_wait(&g_barrier); /* every thread has failed */
        if (strstr(duzu2_last_error_message(), expected) == NULL) ++wrong;
        if (duzu2_last_error_kind() != DUZU2_INDEX_OUT_OF_RANGE) ++wrong;
        /* A success on this thread clears only this thread's error. */
        if (k == 0 && duzu2_trace_read(acq, 0, &trace) == DUZU2_OK) duzu2_trace_free(trace);
        pthread_barrier_wait(&g_barrier);
        if (k != 0 && duzu2_last_error_kind() != DUZU2_INDEX_OUT_OF_RANGE) ++wrong;
        if (k == 0 && duzu2_last_error_kind() != DUZU2_OK) ++wrong;
        /* The odd threads read the damaged spectrum meanwhile: their own component error. */
        if (k % 2 == 1) {
            double time_s = 0.0;
            size_t n = 0;
            if (duzu2_spectrum_read(acq, 0, 39, &time_s, NULL, &n) != DUZU2_COMPONENT_ERROR)
                ++wrong;
            if (duzu2_last_error_component_status() == 0) ++wrong;
        }
        pthread_barrier_wait(&g_barrier);
    }
    duzu2_close(acq);
    return (void*)wrong;
}

static void test_threads(void) {
    pthread_t threads[s_Threads];
    pthread_barrier_init(&g_barrier, NULL, s_Threads);
    for (intptr_t k = 0; k < s_Threads; ++k)
        CHECK(pthread_create(&threads[k], NULL, thread_body, (void*)k) == 0);
    for (int k = 0; k < s_Threads; ++k) {
        void* wrong = NULL;
        pthread_join(threads[k], &wrong);
        if (wrong != NULL) {
            fprintf(stderr, "thread %d saw %ld wrong last errors\n", k, (long)(intptr_t)wrong);
            ++g_failures;
        }
    }
    pthread_barrier_destroy(&g_barrier);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: capi_test FIXTURES SCRATCH\n");
        return 2;
    }
    g_fixtures = argv[1];
    g_scratch = argv[2];
    test_version_and_names();
    test_open();
    test_null_arguments();
    test_declarations();
    test_traces();
    test_spectra();
    test_method();
    test_bare();
    test_sample_info();
    test_export();
    test_damaged();
    test_peaks();
    test_peak_errors();
    test_export_derived();
    test_threads();
    if (g_failures) fprintf(stderr, "%d checks failed\n", g_failures);
    else printf("capi_test: every check passed\n");
    return g_failures ? 1 : 0;
}
