/* The duzu2 R package's calls into the DuzU2 C library (duzu2/duzu2.h).
 *
 * Every handle the library hands out is owned by an R external pointer from the moment it is
 * made, with a finalizer that frees it: an R error (out of memory while a vector is allocated,
 * say) unwinds past this code without leaking a handle, and the handle is freed explicitly as
 * soon as its data are copied. A failure of the library becomes an R condition of the class of
 * its kind (R/errors.R), raised after the library's last error has been copied into R objects.
 *
 * Only the acquisition handle reaches R code: an external pointer tagged DUZU2R_ACQUISITION_TAG,
 * cleared by close() (duzu2r_close) and closed by the garbage collector otherwise. R runs this
 * code on its main thread only, as the library's thread rules ask of one acquisition.
 */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */

#include <R.h>
#include <Rinternals.h>
/* After Rinternals.h, which it needs. */
#include <R_ext/Altrep.h>
#include <R_ext/Rdynload.h>
#include <duzu2/duzu2.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define DUZU2R_ACQUISITION_TAG "duzu2_acquisition"

/* ------------------------------------------------------------------------------------------
 * Errors
 * ---------------------------------------------------------------------------------------- */

static SEXP text_or_na(const char* text) {
    return text ? Rf_mkCharCE(text, CE_UTF8) : NA_STRING;
}

static SEXP string1(const char* text) {
    SEXP s = PROTECT(Rf_allocVector(STRSXP, 1));
    SET_STRING_ELT(s, 0, text_or_na(text));
    UNPROTECT(1);
    return s;
}

/* Signals the calling thread's last error of the library as the R condition of its kind
 * (.duzu2_raise in R/errors.R). Does not return. */
static void raise_last_error(duzu2_status status) {
    duzu2_status kind = duzu2_last_error_kind();
    if (kind == DUZU2_OK) {
        kind = status; /* a failure that left no last error: its status still names the kind */
    }
    const char* message = duzu2_last_error_message();
    SEXP args = PROTECT(Rf_allocVector(VECSXP, 7));
    SET_VECTOR_ELT(args, 0, Rf_ScalarInteger((int)kind));
    SET_VECTOR_ELT(args, 1, string1(duzu2_status_name(kind)));
    SET_VECTOR_ELT(args, 2, string1(message && *message ? message : duzu2_status_name(kind)));
    SET_VECTOR_ELT(args, 3, string1(duzu2_last_error_description()));
    SET_VECTOR_ELT(
        args, 4,
        Rf_ScalarReal(kind == DUZU2_COMPONENT_ERROR ? (double)duzu2_last_error_component_status()
                                                    : NA_REAL));
    SET_VECTOR_ELT(args, 5, string1(duzu2_last_error_path()));
    SET_VECTOR_ELT(args, 6, Rf_ScalarInteger(duzu2_last_error_system_code()));
    SEXP ns = PROTECT(R_FindNamespace(Rf_mkString("duzu2")));
    SEXP fn = PROTECT(Rf_findFun(Rf_install(".duzu2_raise"), ns));
    SEXP call = PROTECT(Rf_lcons(fn, R_NilValue));
    SEXP tail = call;
    for (int i = 0; i < 7; ++i) {
        SETCDR(tail, Rf_cons(VECTOR_ELT(args, i), R_NilValue));
        tail = CDR(tail);
    }
    Rf_eval(call, ns);
    UNPROTECT(4);
    Rf_error("duzu2: the error handler returned"); /* not reached */
}

#define CHECK(call)                          \
    do {                                     \
        duzu2_status check_status_ = (call); \
        if (check_status_ != DUZU2_OK) {     \
            raise_last_error(check_status_); \
        }                                    \
    } while (0)

/* ------------------------------------------------------------------------------------------
 * Handles owned by external pointers
 * ---------------------------------------------------------------------------------------- */

/* The finalizers: each frees what its pointer holds once and clears it. */
#define DUZU2R_FINALIZER(name, type, release)         \
    static void name(SEXP ptr) {                      \
        type* handle = (type*)R_ExternalPtrAddr(ptr); \
        if (handle) {                                 \
            R_ClearExternalPtr(ptr);                  \
            release(handle);                          \
        }                                             \
    }

DUZU2R_FINALIZER(finalize_acquisition, duzu2_acquisition, duzu2_close)
DUZU2R_FINALIZER(finalize_declarations, duzu2_declarations, duzu2_declarations_free)
DUZU2R_FINALIZER(finalize_trace, duzu2_trace, duzu2_trace_free)
DUZU2R_FINALIZER(finalize_sources, duzu2_spectrum_sources, duzu2_spectrum_sources_free)
DUZU2R_FINALIZER(finalize_method, duzu2_method, duzu2_method_free)
DUZU2R_FINALIZER(finalize_sample_info, duzu2_sample_info, duzu2_sample_info_free)
DUZU2R_FINALIZER(finalize_peak_table, duzu2_peak_table, duzu2_peak_table_free)

/* An external pointer owning `handle`, freed by `finalizer` at the latest when R collects it
 * (also at the end of the session). The caller protects it. */
static SEXP own(void* handle, R_CFinalizer_t finalizer, const char* tag) {
    SEXP ptr = PROTECT(R_MakeExternalPtr(handle, Rf_install(tag), R_NilValue));
    R_RegisterCFinalizerEx(ptr, finalizer, TRUE);
    UNPROTECT(1);
    return ptr;
}

/* The open acquisition behind R's handle; an R error for anything else or a closed one. */
static duzu2_acquisition* acquisition_of(SEXP ptr) {
    if (TYPEOF(ptr) != EXTPTRSXP || R_ExternalPtrTag(ptr) != Rf_install(DUZU2R_ACQUISITION_TAG)) {
        Rf_error("duzu2: not an acquisition handle");
    }
    duzu2_acquisition* acq = (duzu2_acquisition*)R_ExternalPtrAddr(ptr);
    if (!acq) {
        Rf_error("duzu2: the acquisition is closed");
    }
    return acq;
}

/* A named list of `n` elements. The caller protects it. */
static SEXP named_list(int n, const char** names) {
    SEXP list = PROTECT(Rf_allocVector(VECSXP, n));
    SEXP s = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) {
        SET_STRING_ELT(s, i, Rf_mkChar(names[i]));
    }
    Rf_setAttrib(list, R_NamesSymbol, s);
    UNPROTECT(2);
    return list;
}

/* A named list of the `n` elements given, which the caller protects. The caller protects the
 * list. */
static SEXP list_of(int n, const char** names, const SEXP* elements) {
    SEXP list = PROTECT(named_list(n, names));
    for (int i = 0; i < n; ++i) {
        SET_VECTOR_ELT(list, i, elements[i]);
    }
    UNPROTECT(1);
    return list;
}

/* A count from the library as an R length, refusing one R cannot hold. */
static R_xlen_t r_length(size_t n) {
    if (n > (size_t)R_XLEN_T_MAX) {
        Rf_error("duzu2: %.0f elements are more than an R vector holds", (double)n);
    }
    return (R_xlen_t)n;
}

/* ------------------------------------------------------------------------------------------
 * R vectors over a trace's own arrays
 *
 * A borrowed vector is an ALTREP double vector over an array a library handle owns (a trace's
 * times or values), without a copy. data1 is an external pointer to the first double, its tag
 * the length, its protected value the external pointer owning the handle: the handle is freed
 * when the last vector over it is collected. R reads the array in place; the first time R asks
 * to write into the vector (x[1] <- 0), the vector becomes a copy of its own (data2) and the
 * library's array is never written.
 * ---------------------------------------------------------------------------------------- */

static R_altrep_class_t borrowed_real_class;

static SEXP borrowed_vector(SEXP owner, const double* data, size_t count) {
    if (count == 0 || !data) {
        return Rf_allocVector(REALSXP, 0);
    }
    SEXP length = PROTECT(Rf_ScalarReal((double)r_length(count)));
    SEXP where = PROTECT(R_MakeExternalPtr((void*)data, length, owner));
    SEXP x = R_new_altrep(borrowed_real_class, where, R_NilValue);
    UNPROTECT(2);
    return x;
}

static R_xlen_t borrowed_length(SEXP x) {
    SEXP copy = R_altrep_data2(x);
    if (copy != R_NilValue) {
        return XLENGTH(copy);
    }
    return (R_xlen_t)REAL(R_ExternalPtrTag(R_altrep_data1(x)))[0];
}

static const double* borrowed_data(SEXP x) {
    SEXP copy = R_altrep_data2(x);
    if (copy != R_NilValue) {
        return REAL(copy);
    }
    return (const double*)R_ExternalPtrAddr(R_altrep_data1(x));
}

static void* borrowed_dataptr(SEXP x, Rboolean writeable) {
    if (writeable && R_altrep_data2(x) == R_NilValue) {
        R_xlen_t n = borrowed_length(x);
        SEXP copy = PROTECT(Rf_allocVector(REALSXP, n));
        if (n > 0) {
            memcpy(REAL(copy), borrowed_data(x), (size_t)n * sizeof(double));
        }
        R_set_altrep_data2(x, copy);
        UNPROTECT(1);
    }
    return (void*)borrowed_data(x);
}

static const void* borrowed_dataptr_or_null(SEXP x) {
    return borrowed_data(x);
}

static double borrowed_elt(SEXP x, R_xlen_t i) {
    return borrowed_data(x)[i];
}

static R_xlen_t borrowed_get_region(SEXP x, R_xlen_t start, R_xlen_t size, double* out) {
    R_xlen_t n = borrowed_length(x);
    R_xlen_t count = start < n ? (n - start < size ? n - start : size) : 0;
    if (count > 0) {
        memcpy(out, borrowed_data(x) + start, (size_t)count * sizeof(double));
    }
    return count;
}

static Rboolean borrowed_inspect(SEXP x, int pre, int deep, int pvec,
                                 void (*inspect_subtree)(SEXP, int, int, int)) {
    (void)pre;
    (void)deep;
    (void)pvec;
    (void)inspect_subtree;
    Rprintf(" duzu2 trace array of %.0f doubles%s\n", (double)borrowed_length(x),
            R_altrep_data2(x) != R_NilValue ? " (copied)" : "");
    return TRUE;
}

static void register_borrowed_class(DllInfo* dll) {
    borrowed_real_class = R_make_altreal_class("duzu2_trace_array", "duzu2", dll);
    R_set_altrep_Length_method(borrowed_real_class, borrowed_length);
    R_set_altrep_Inspect_method(borrowed_real_class, borrowed_inspect);
    R_set_altvec_Dataptr_method(borrowed_real_class, borrowed_dataptr);
    R_set_altvec_Dataptr_or_null_method(borrowed_real_class, borrowed_dataptr_or_null);
    R_set_altreal_Elt_method(borrowed_real_class, borrowed_elt);
    R_set_altreal_Get_region_method(borrowed_real_class, borrowed_get_region);
}

/* ------------------------------------------------------------------------------------------
 * The calls
 * ---------------------------------------------------------------------------------------- */

static SEXP duzu2r_version(void) {
    return string1(duzu2_version());
}

static SEXP duzu2r_open(SEXP path) {
    if (!Rf_isString(path) || XLENGTH(path) != 1 || STRING_ELT(path, 0) == NA_STRING) {
        Rf_error("duzu2: path must be one string");
    }
    SEXP ptr = PROTECT(own(NULL, finalize_acquisition, DUZU2R_ACQUISITION_TAG));
    duzu2_acquisition* acq = NULL;
    CHECK(duzu2_open(Rf_translateCharUTF8(STRING_ELT(path, 0)), &acq));
    R_SetExternalPtrAddr(ptr, acq);
    UNPROTECT(1);
    return ptr;
}

static SEXP duzu2r_close(SEXP ptr) {
    if (TYPEOF(ptr) == EXTPTRSXP) {
        finalize_acquisition(ptr);
    }
    return R_NilValue;
}

static SEXP duzu2r_is_open(SEXP ptr) {
    return Rf_ScalarLogical(TYPEOF(ptr) == EXTPTRSXP && R_ExternalPtrAddr(ptr) != NULL);
}

static SEXP duzu2r_declarations(SEXP ptr) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    SEXP owner = PROTECT(own(NULL, finalize_declarations, "duzu2_declarations"));
    duzu2_declarations* decls = NULL;
    CHECK(duzu2_declarations_read(acq, DUZU2_COUNT_POINTS, &decls));
    R_SetExternalPtrAddr(owner, decls);
    size_t count = 0;
    CHECK(duzu2_declarations_count(decls, &count));
    R_xlen_t n = r_length(count);
    static const char* names[] = {"id",          "description", "instrument", "kind",
                                  "unit_symbol", "offset_min",  "points"};
    SEXP id = PROTECT(Rf_allocVector(INTSXP, n));
    SEXP description = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP instrument = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP kind = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP unit = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP offset = PROTECT(Rf_allocVector(REALSXP, n));
    SEXP points = PROTECT(Rf_allocVector(REALSXP, n));
    for (R_xlen_t i = 0; i < n; ++i) {
        duzu2_declaration d;
        CHECK(duzu2_declaration_get(decls, (size_t)i, &d));
        INTEGER(id)[i] = d.trace_id;
        SET_STRING_ELT(description, i, text_or_na(d.description));
        SET_STRING_ELT(instrument, i, text_or_na(d.instrument));
        SET_STRING_ELT(kind, i, text_or_na(d.kind));
        SET_STRING_ELT(unit, i, text_or_na(d.unit_symbol));
        REAL(offset)[i] = d.time_offset_min;
        REAL(points)[i] = d.points < 0 ? NA_REAL : (double)d.points;
    }
    const SEXP columns[] = {id, description, instrument, kind, unit, offset, points};
    SEXP out = list_of(7, names, columns);
    finalize_declarations(owner);
    UNPROTECT(8);
    return out;
}

static SEXP duzu2r_trace(SEXP ptr, SEXP trace_id, SEXP minutes, SEXP apply_offsets) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    int id = Rf_asInteger(trace_id);
    unsigned flags = (Rf_asLogical(minutes) == TRUE ? DUZU2_TIMES_MINUTES : 0u) |
                     (Rf_asLogical(apply_offsets) == TRUE ? DUZU2_TIMES_APPLY_OFFSET : 0u);
    /* The unit symbol is the declaration's. */
    SEXP decls_owner = PROTECT(own(NULL, finalize_declarations, "duzu2_declarations"));
    duzu2_declarations* decls = NULL;
    CHECK(duzu2_declarations_read(acq, 0u, &decls));
    R_SetExternalPtrAddr(decls_owner, decls);
    size_t count = 0;
    CHECK(duzu2_declarations_count(decls, &count));
    PROTECT_INDEX unit_index;
    SEXP unit = string1("");
    PROTECT_WITH_INDEX(unit, &unit_index);
    for (size_t i = 0; i < count; ++i) {
        duzu2_declaration d;
        CHECK(duzu2_declaration_get(decls, i, &d));
        if (d.trace_id == id) {
            REPROTECT(unit = string1(d.unit_symbol), unit_index);
            break;
        }
    }
    finalize_declarations(decls_owner);

    SEXP owner = PROTECT(own(NULL, finalize_trace, "duzu2_trace"));
    duzu2_trace* trace = NULL;
    CHECK(duzu2_trace_read(acq, (int32_t)id, &trace));
    R_SetExternalPtrAddr(owner, trace);
    size_t times_count = 0;
    size_t values_count = 0;
    CHECK(duzu2_trace_size(trace, &times_count, &values_count));
    double offset_min = 0.0;
    CHECK(duzu2_trace_time_offset(trace, &offset_min));
    /* The values, and the times as the library hands them out, are R vectors over the trace's
     * own arrays, without a copy; times in minutes or with the offset are copied as the library
     * scales them. */
    const double* borrowed_times = NULL;
    const double* borrowed_values = NULL;
    CHECK(
        duzu2_trace_borrow(trace, &borrowed_times, &times_count, &borrowed_values, &values_count));
    SEXP values = PROTECT(borrowed_vector(owner, borrowed_values, values_count));
    SEXP times;
    if (flags == 0u) {
        times = PROTECT(borrowed_vector(owner, borrowed_times, times_count));
    } else {
        times = PROTECT(Rf_allocVector(REALSXP, r_length(times_count)));
        size_t none = 0;
        CHECK(duzu2_trace_copy(trace, flags, REAL(times), &times_count, NULL, &none));
    }
    static const char* names[] = {"times", "values", "offset_min", "unit_symbol"};
    const SEXP elements[] = {times, values, PROTECT(Rf_ScalarReal(offset_min)), unit};
    SEXP out = list_of(4, names, elements);
    UNPROTECT(6);
    return out;
}

/* The spectra of the first spectrum source, the one the duzu2 command shows: NULL when the
 * acquisition has none. The matrix is filled by the library in R's column-major layout, one row
 * per spectrum. */
static SEXP duzu2r_spectra(SEXP ptr) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    SEXP owner = PROTECT(own(NULL, finalize_sources, "duzu2_spectrum_sources"));
    duzu2_spectrum_sources* sources = NULL;
    CHECK(duzu2_spectrum_sources_read(acq, &sources));
    R_SetExternalPtrAddr(owner, sources);
    size_t count = 0;
    CHECK(duzu2_spectrum_sources_count(sources, &count));
    if (count == 0) {
        finalize_sources(owner);
        UNPROTECT(1);
        return R_NilValue;
    }
    duzu2_spectrum_source source;
    CHECK(duzu2_spectrum_source_get(sources, 0, &source));
    const double* axis = NULL;
    size_t columns = 0;
    CHECK(duzu2_spectrum_source_wavelengths(sources, 0, &axis, &columns));
    SEXP wavelengths = PROTECT(Rf_allocVector(REALSXP, r_length(columns)));
    if (columns > 0) {
        memcpy(REAL(wavelengths), axis, columns * sizeof(double));
    }
    int32_t collection = source.collection_id;
    double offset_min = source.time_offset_min;
    SEXP description = PROTECT(string1(source.description));
    finalize_sources(owner);

    size_t rows = 0;
    size_t matrix_columns = 0;
    CHECK(duzu2_spectra_matrix_size(acq, collection, &rows, &matrix_columns));
    if (rows > INT_MAX || matrix_columns > INT_MAX) {
        Rf_error("duzu2: a spectra matrix of %.0f x %.0f is larger than an R matrix holds",
                 (double)rows, (double)matrix_columns);
    }
    SEXP times = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)rows));
    SEXP matrix = PROTECT(Rf_allocMatrix(REALSXP, (int)rows, (int)matrix_columns));
    CHECK(duzu2_spectra_matrix(acq, collection, DUZU2_COLUMN_MAJOR, REAL(times), REAL(matrix), rows,
                               matrix_columns));
    static const char* names[] = {"times", "wavelengths", "matrix", "offset_min", "description"};
    const SEXP elements[] = {times, wavelengths, matrix, PROTECT(Rf_ScalarReal(offset_min)),
                             description};
    SEXP out = list_of(5, names, elements);
    UNPROTECT(6);
    return out;
}

static SEXP duzu2r_sample_info(SEXP ptr) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    SEXP owner = PROTECT(own(NULL, finalize_sample_info, "duzu2_sample_info"));
    duzu2_sample_info* info = NULL;
    CHECK(duzu2_sample_info_read(acq, &info));
    R_SetExternalPtrAddr(owner, info);
    const uint8_t* bytes = NULL;
    size_t size = 0;
    CHECK(duzu2_sample_info_bytes(info, &bytes, &size));
    SEXP xml = PROTECT(Rf_allocVector(RAWSXP, r_length(size)));
    if (size > 0) {
        memcpy(RAW(xml), bytes, size);
    }
    int well_formed = 0;
    CHECK(duzu2_sample_info_well_formed(info, &well_formed));
    size_t count = 0;
    CHECK(duzu2_sample_info_field_count(info, &count));
    R_xlen_t n = r_length(count);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP values = PROTECT(Rf_allocVector(STRSXP, n));
    for (R_xlen_t i = 0; i < n; ++i) {
        const char* name = NULL;
        const char* value = NULL;
        CHECK(duzu2_sample_info_field_get(info, (size_t)i, &name, &value));
        SET_STRING_ELT(names, i, text_or_na(name));
        SET_STRING_ELT(values, i, text_or_na(value));
    }
    finalize_sample_info(owner);
    static const char* members[] = {"xml", "well_formed", "names", "values"};
    const SEXP elements[] = {xml, PROTECT(Rf_ScalarLogical(well_formed != 0)), names, values};
    SEXP out = list_of(4, members, elements);
    UNPROTECT(5);
    return out;
}

static SEXP duzu2r_method(SEXP ptr) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    SEXP owner = PROTECT(own(NULL, finalize_method, "duzu2_method"));
    duzu2_method* method = NULL;
    CHECK(duzu2_method_read(acq, &method));
    R_SetExternalPtrAddr(owner, method);
    double flow_rate = 0.0;
    const char* flow_unit = NULL;
    CHECK(duzu2_method_flow_rate(method, &flow_rate, &flow_unit));
    size_t count = 0;
    CHECK(duzu2_method_detector_count(method, &count));
    R_xlen_t n = r_length(count);
    static const char* names[] = {"flow_rate",  "flow_rate_unit", "entry",
                                  "kind_code",  "kind",           "name",
                                  "instrument", "wavelength_nm",  "trace_ids"};
    SEXP out = PROTECT(named_list(9, names));
    SET_VECTOR_ELT(out, 0, Rf_ScalarReal(flow_rate));
    SET_VECTOR_ELT(out, 1, string1(flow_unit));
    SEXP entry = PROTECT(Rf_allocVector(INTSXP, n));
    SEXP kind_code = PROTECT(Rf_allocVector(INTSXP, n));
    SEXP kind = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP name = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP instrument = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP wavelength = PROTECT(Rf_allocVector(INTSXP, n));
    SEXP trace_ids = PROTECT(Rf_allocVector(VECSXP, n));
    for (R_xlen_t i = 0; i < n; ++i) {
        duzu2_detector d;
        CHECK(duzu2_method_detector_get(method, (size_t)i, &d));
        INTEGER(entry)[i] = d.entry;
        INTEGER(kind_code)[i] = d.kind_code;
        SET_STRING_ELT(kind, i, text_or_na(d.kind));
        SET_STRING_ELT(name, i, text_or_na(d.name));
        SET_STRING_ELT(instrument, i, text_or_na(d.instrument));
        INTEGER(wavelength)[i] = d.wavelength_nm > 0 ? d.wavelength_nm : NA_INTEGER;
        SEXP ids = Rf_allocVector(INTSXP, r_length(d.trace_id_count));
        SET_VECTOR_ELT(trace_ids, i, ids);
        for (size_t k = 0; k < d.trace_id_count; ++k) {
            INTEGER(ids)[k] = d.trace_ids[k];
        }
    }
    SEXP columns[] = {entry, kind_code, kind, name, instrument, wavelength, trace_ids};
    for (int i = 0; i < 7; ++i) {
        SET_VECTOR_ELT(out, 2 + i, columns[i]);
    }
    finalize_method(owner);
    UNPROTECT(9);
    return out;
}

/* ------------------------------------------------------------------------------------------
 * Peaks and the DAD band signal
 * ---------------------------------------------------------------------------------------- */

/* The peak options from R's list of the parameters, in the order of R/peaks.R's
 * .peak_parameters: peak_width, threshold, noise, min_height, min_area, windows (from, to,
 * from, to, ...), negative, skim_ratio, deconvolve, dead_time, noise_window (from, to or
 * empty). R has checked each; NA (a NaN) is a value not given. The windows are copied into
 * memory R frees at the end of the call. */
static void peak_options_of(SEXP parameters, duzu2_peak_options* options) {
    CHECK(duzu2_peak_options_init(options));
    if (Rf_isNull(parameters)) {
        return;
    }
    if (TYPEOF(parameters) != VECSXP || XLENGTH(parameters) != 11) {
        Rf_error("duzu2: the peak parameters must be a list of 11");
    }
    options->peak_width_s = Rf_asReal(VECTOR_ELT(parameters, 0));
    options->threshold = Rf_asReal(VECTOR_ELT(parameters, 1));
    options->noise = Rf_asReal(VECTOR_ELT(parameters, 2));
    options->min_height = Rf_asReal(VECTOR_ELT(parameters, 3));
    options->min_area = Rf_asReal(VECTOR_ELT(parameters, 4));
    SEXP windows = VECTOR_ELT(parameters, 5);
    if (TYPEOF(windows) != REALSXP || XLENGTH(windows) % 2 != 0) {
        Rf_error("duzu2: the windows must be pairs of numbers");
    }
    options->window_count = (size_t)XLENGTH(windows) / 2;
    if (options->window_count > 0) {
        duzu2_time_window* copy =
            (duzu2_time_window*)R_alloc(options->window_count, sizeof(duzu2_time_window));
        for (size_t i = 0; i < options->window_count; ++i) {
            copy[i].from_s = REAL(windows)[2 * i];
            copy[i].to_s = REAL(windows)[2 * i + 1];
        }
        options->windows = copy;
    }
    options->negative = Rf_asLogical(VECTOR_ELT(parameters, 6)) == TRUE;
    options->skim_ratio = Rf_asReal(VECTOR_ELT(parameters, 7));
    options->deconvolve = Rf_asLogical(VECTOR_ELT(parameters, 8)) == TRUE;
    options->dead_time_s = Rf_asReal(VECTOR_ELT(parameters, 9));
    SEXP noise_window = VECTOR_ELT(parameters, 10);
    if (TYPEOF(noise_window) == REALSXP && XLENGTH(noise_window) == 2) {
        options->has_noise_window = 1;
        options->noise_window.from_s = REAL(noise_window)[0];
        options->noise_window.to_s = REAL(noise_window)[1];
    }
}

/* The peak table as a list of its columns (R/peaks.R names them) and its noise. */
static SEXP peak_table_list(const duzu2_peak_table* table) {
    size_t count = 0;
    CHECK(duzu2_peak_table_count(table, &count));
    R_xlen_t n = r_length(count);
    enum { numbers = 21 };
    SEXP number = PROTECT(Rf_allocVector(INTSXP, n));
    SEXP baseline = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP figures = PROTECT(Rf_allocVector(VECSXP, numbers));
    for (int k = 0; k < numbers; ++k) {
        SET_VECTOR_ELT(figures, k, Rf_allocVector(REALSXP, n));
    }
    for (R_xlen_t i = 0; i < n; ++i) {
        duzu2_peak p;
        CHECK(duzu2_peak_table_get(table, (size_t)i, &p));
        INTEGER(number)[i] = (int)p.number;
        SET_STRING_ELT(baseline, i, Rf_mkCharCE(p.baseline, CE_UTF8));
        const double values[numbers] = {
            p.retention_s,     p.start_s,         p.end_s,          p.area,
            p.area_percent,    p.height,          p.width_half_s,   p.width_5_s,
            p.width_base_s,    p.tailing,         p.asymmetry,      p.plates_half,
            p.plates_tangent,  p.resolution,      p.signal_to_noise, p.capacity_factor,
            p.fit_retention_s, p.fit_area,        p.fit_sigma_s,    p.fit_tau_s,
            p.fit_residual};
        for (int k = 0; k < numbers; ++k) {
            /* A figure that does not apply (NAN) is R's NA. */
            REAL(VECTOR_ELT(figures, k))[i] = ISNAN(values[k]) ? NA_REAL : values[k];
        }
    }
    duzu2_peak_table_info info;
    CHECK(duzu2_peak_table_get_info(table, &info));
    SEXP window = PROTECT(Rf_allocVector(REALSXP, 2));
    REAL(window)[0] = info.noise_window_from_s;
    REAL(window)[1] = info.noise_window_to_s;
    static const char* names[] = {"peak",         "figures",        "baseline",
                                  "noise",        "peak_to_peak_noise", "noise_window_s",
                                  "peak_width_s", "smoothing_points"};
    const SEXP elements[] = {number,
                             figures,
                             baseline,
                             PROTECT(Rf_ScalarReal(info.noise)),
                             PROTECT(Rf_ScalarReal(info.peak_to_peak_noise)),
                             window,
                             PROTECT(Rf_ScalarReal(info.peak_width_s)),
                             PROTECT(Rf_ScalarInteger((int)info.smoothing_points))};
    SEXP out = list_of(8, names, elements);
    UNPROTECT(8);
    return out;
}

/* The peaks of trace `trace_id` (an integer) or, with trace_id NULL, of the times (s) and
 * values given. */
static SEXP duzu2r_peaks(SEXP ptr, SEXP trace_id, SEXP times, SEXP values, SEXP parameters) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    duzu2_peak_options options;
    peak_options_of(parameters, &options);
    SEXP owner = PROTECT(own(NULL, finalize_peak_table, "duzu2_peak_table"));
    duzu2_peak_table* table = NULL;
    if (!Rf_isNull(trace_id)) {
        CHECK(duzu2_peaks_read(acq, (int32_t)Rf_asInteger(trace_id), &options, &table));
    } else {
        if (TYPEOF(times) != REALSXP || TYPEOF(values) != REALSXP ||
            XLENGTH(times) != XLENGTH(values)) {
            Rf_error("duzu2: times and values must be numeric vectors of one length");
        }
        CHECK(duzu2_peaks_find_values(REAL(times), REAL(values), (size_t)XLENGTH(times),
                                      &options, &table));
    }
    R_SetExternalPtrAddr(owner, table);
    SEXP out = PROTECT(peak_table_list(table));
    finalize_peak_table(owner);
    UNPROTECT(2);
    return out;
}

/* The band options from c(wavelength, bandwidth, reference or NA, reference bandwidth). */
static void band_options_of(SEXP band, duzu2_band_options* options) {
    CHECK(duzu2_band_options_init(options));
    if (TYPEOF(band) != REALSXP || XLENGTH(band) != 4) {
        Rf_error("duzu2: the band must be four numbers");
    }
    options->wavelength_nm = REAL(band)[0];
    options->bandwidth_nm = REAL(band)[1];
    options->reference_nm = REAL(band)[2];
    options->reference_bandwidth_nm = REAL(band)[3];
}

/* The DAD band signal: its times (s), values (mAU) and the source's offset (min). */
static SEXP duzu2r_signal(SEXP ptr, SEXP band) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    duzu2_band_options options;
    band_options_of(band, &options);
    SEXP owner = PROTECT(own(NULL, finalize_trace, "duzu2_trace"));
    duzu2_trace* trace = NULL;
    CHECK(duzu2_band_signal_read(acq, &options, &trace));
    R_SetExternalPtrAddr(owner, trace);
    size_t times_count = 0;
    size_t values_count = 0;
    CHECK(duzu2_trace_copy(trace, 0u, NULL, &times_count, NULL, &values_count));
    SEXP times = PROTECT(Rf_allocVector(REALSXP, r_length(times_count)));
    SEXP values = PROTECT(Rf_allocVector(REALSXP, r_length(values_count)));
    CHECK(duzu2_trace_copy(trace, 0u, REAL(times), &times_count, REAL(values), &values_count));
    double offset_min = 0.0;
    CHECK(duzu2_trace_time_offset(trace, &offset_min));
    finalize_trace(owner);
    static const char* names[] = {"times", "values", "offset_min"};
    const SEXP elements[] = {times, values, PROTECT(Rf_ScalarReal(offset_min))};
    SEXP out = list_of(3, names, elements);
    UNPROTECT(4);
    return out;
}

/* `formats` a character vector; the flags TRUE or FALSE; `compression` NULL or one string;
 * `precision` NULL or one whole number; `peaks` NULL or the peak parameters (as for
 * duzu2r_peaks); `band` NULL or the band (as for duzu2r_signal). */
static SEXP duzu2r_export(SEXP ptr, SEXP dir, SEXP formats, SEXP minutes, SEXP apply_offsets,
                          SEXP force, SEXP salvage, SEXP compression, SEXP precision, SEXP peaks,
                          SEXP band) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    if (!Rf_isString(dir) || XLENGTH(dir) != 1 || STRING_ELT(dir, 0) == NA_STRING) {
        Rf_error("duzu2: dir must be one string");
    }
    if (!Rf_isString(formats)) {
        Rf_error("duzu2: formats must be a character vector");
    }
    R_xlen_t n = XLENGTH(formats);
    const char** names = (const char**)R_alloc((size_t)n + 1, sizeof(const char*));
    for (R_xlen_t i = 0; i < n; ++i) {
        if (STRING_ELT(formats, i) == NA_STRING) {
            Rf_error("duzu2: a format is NA");
        }
        names[i] = Rf_translateCharUTF8(STRING_ELT(formats, i));
    }
    duzu2_export_options options;
    CHECK(duzu2_export_options_init(&options));
    options.formats = names;
    options.format_count = (size_t)n;
    options.minutes = Rf_asLogical(minutes) == TRUE;
    options.apply_offsets = Rf_asLogical(apply_offsets) == TRUE;
    options.force = Rf_asLogical(force) == TRUE;
    options.salvage = Rf_asLogical(salvage) == TRUE;
    if (!Rf_isNull(compression)) {
        options.mzml_compression = Rf_translateCharUTF8(STRING_ELT(compression, 0));
    }
    if (!Rf_isNull(precision)) {
        options.mzml_precision = Rf_asInteger(precision);
    }
    duzu2_export_derived derived;
    CHECK(duzu2_export_derived_init(&derived));
    duzu2_peak_options peak_options;
    if (!Rf_isNull(peaks)) {
        peak_options_of(peaks, &peak_options);
        derived.peaks = &peak_options;
    }
    duzu2_band_options band_options;
    if (!Rf_isNull(band)) {
        band_options_of(band, &band_options);
        derived.signal = &band_options;
    }
    duzu2_export_summary summary;
    memset(&summary, 0, sizeof summary);
    CHECK(duzu2_export_with(acq, Rf_translateCharUTF8(STRING_ELT(dir, 0)), &options, &derived,
                            &summary));
    static const char* members[] = {"files", "traces", "spectra", "sample_info", "partial", "lost"};
    SEXP out = PROTECT(named_list(6, members));
    SET_VECTOR_ELT(out, 0, Rf_ScalarReal((double)summary.files));
    SET_VECTOR_ELT(out, 1, Rf_ScalarReal((double)summary.traces));
    SET_VECTOR_ELT(out, 2, Rf_ScalarReal((double)summary.spectra));
    SET_VECTOR_ELT(out, 3, Rf_ScalarLogical(summary.sample_info != 0));
    SET_VECTOR_ELT(out, 4, Rf_ScalarLogical(summary.partial != 0));
    SET_VECTOR_ELT(out, 5, Rf_ScalarReal((double)summary.lost));
    UNPROTECT(1);
    return out;
}

/* ------------------------------------------------------------------------------------------
 * For bench/r_bench.R: the library's own reads, timed here without R around them
 * ---------------------------------------------------------------------------------------- */

static double monotonic_seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static SEXP duzu2r_clock(void) {
    return Rf_ScalarReal(monotonic_seconds());
}

/* One read of trace `trace_id` in the borrowed form (the library's request, no copy), and, with
 * `with_copy`, the one copy trace() makes of it into two new R vectors: the floor of trace().
 * Returns the seconds taken. */
static SEXP duzu2r_bench_trace(SEXP ptr, SEXP trace_id, SEXP with_copy) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    SEXP owner = PROTECT(own(NULL, finalize_trace, "duzu2_trace"));
    const double start = monotonic_seconds();
    duzu2_trace* trace = NULL;
    CHECK(duzu2_trace_read(acq, (int32_t)Rf_asInteger(trace_id), &trace));
    R_SetExternalPtrAddr(owner, trace);
    const double* times = NULL;
    const double* values = NULL;
    size_t times_count = 0;
    size_t values_count = 0;
    CHECK(duzu2_trace_borrow(trace, &times, &times_count, &values, &values_count));
    if (Rf_asLogical(with_copy) == TRUE) {
        SEXP t = PROTECT(Rf_allocVector(REALSXP, r_length(times_count)));
        SEXP v = PROTECT(Rf_allocVector(REALSXP, r_length(values_count)));
        memcpy(REAL(t), times, times_count * sizeof(double));
        memcpy(REAL(v), values, values_count * sizeof(double));
        UNPROTECT(2);
    }
    finalize_trace(owner);
    const double seconds = monotonic_seconds() - start;
    UNPROTECT(1);
    return Rf_ScalarReal(seconds);
}

/* One fill of the first spectrum source's matrix by the library, in `layout` (0 row-major as C
 * and C++ hold it, 1 column-major as R does), with the times; the sources and the shape are
 * asked for first, as spectra() asks. With `fresh` the buffers are allocated inside the timing,
 * as a caller makes a new matrix for each request (and R must); else they are made and touched
 * beforehand, untimed, and only the fill is timed. Returns the seconds taken. */
static SEXP duzu2r_bench_matrix(SEXP ptr, SEXP layout, SEXP fresh) {
    duzu2_acquisition* acq = acquisition_of(ptr);
    const int new_buffer = Rf_asLogical(fresh) == TRUE;
    size_t rows = 0;
    size_t columns = 0;
    {
        duzu2_spectrum_sources* sources = NULL;
        CHECK(duzu2_spectrum_sources_read(acq, &sources));
        duzu2_spectrum_source source;
        duzu2_status status = duzu2_spectrum_source_get(sources, 0, &source);
        duzu2_spectrum_sources_free(sources);
        CHECK(status);
        CHECK(duzu2_spectra_matrix_size(acq, source.collection_id, &rows, &columns));
    }
    const size_t doubles = rows * columns + rows;
    double* buffer = NULL;
    if (!new_buffer) {
        buffer = (double*)malloc((doubles + 1) * sizeof(double));
        if (!buffer) Rf_error("duzu2: no memory for %.0f doubles", (double)doubles);
        memset(buffer, 0, (doubles + 1) * sizeof(double)); /* its pages in place */
    }

    const double start = monotonic_seconds();
    duzu2_spectrum_sources* sources = NULL;
    duzu2_status status = duzu2_spectrum_sources_read(acq, &sources);
    duzu2_spectrum_source source;
    if (status == DUZU2_OK) {
        status = duzu2_spectrum_source_get(sources, 0, &source);
        duzu2_spectrum_sources_free(sources);
    }
    if (status == DUZU2_OK) {
        status = duzu2_spectra_matrix_size(acq, source.collection_id, &rows, &columns);
    }
    if (status == DUZU2_OK && new_buffer) {
        buffer = (double*)malloc((doubles + 1) * sizeof(double));
        if (!buffer) status = DUZU2_OUT_OF_MEMORY;
    }
    if (status == DUZU2_OK) {
        status =
            duzu2_spectra_matrix(acq, source.collection_id,
                                 Rf_asInteger(layout) == 1 ? DUZU2_COLUMN_MAJOR : DUZU2_ROW_MAJOR,
                                 buffer, buffer + rows, rows, columns);
    }
    const double seconds = monotonic_seconds() - start;
    free(buffer); /* untimed, as R frees its matrix later */
    if (status != DUZU2_OK) {
        raise_last_error(status);
    }
    return Rf_ScalarReal(seconds);
}

/* ------------------------------------------------------------------------------------------
 * Registration
 * ---------------------------------------------------------------------------------------- */

static const R_CallMethodDef calls[] = {{"duzu2r_version", (DL_FUNC)&duzu2r_version, 0},
                                        {"duzu2r_open", (DL_FUNC)&duzu2r_open, 1},
                                        {"duzu2r_close", (DL_FUNC)&duzu2r_close, 1},
                                        {"duzu2r_is_open", (DL_FUNC)&duzu2r_is_open, 1},
                                        {"duzu2r_declarations", (DL_FUNC)&duzu2r_declarations, 1},
                                        {"duzu2r_trace", (DL_FUNC)&duzu2r_trace, 4},
                                        {"duzu2r_spectra", (DL_FUNC)&duzu2r_spectra, 1},
                                        {"duzu2r_sample_info", (DL_FUNC)&duzu2r_sample_info, 1},
                                        {"duzu2r_method", (DL_FUNC)&duzu2r_method, 1},
                                        {"duzu2r_export", (DL_FUNC)&duzu2r_export, 11},
                                        {"duzu2r_peaks", (DL_FUNC)&duzu2r_peaks, 5},
                                        {"duzu2r_signal", (DL_FUNC)&duzu2r_signal, 2},
                                        {"duzu2r_clock", (DL_FUNC)&duzu2r_clock, 0},
                                        {"duzu2r_bench_trace", (DL_FUNC)&duzu2r_bench_trace, 3},
                                        {"duzu2r_bench_matrix", (DL_FUNC)&duzu2r_bench_matrix, 3},
                                        {NULL, NULL, 0}};

void R_init_duzu2(DllInfo* dll) {
    register_borrowed_class(dll);
    R_registerRoutines(dll, NULL, calls, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
