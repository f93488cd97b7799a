/* duzu2.h: the C interface of the DuzU2 reader of liquid-chromatography acquisitions.
 *
 * A small, stable C11 surface over the reader module and its exports, for every language that
 * binds to C (R, Julia, .NET, Rust, Go, ...). Link -lduzu2_c (pkg-config duzu2, or
 * find_package(DuzU2) and DuzU2::duzu2_c in CMake).
 *
 * Conventions, the same for every function:
 *
 * - Status. Every function that can fail returns a duzu2_status: DUZU2_OK on success, else the
 *   kind of the failure. On failure it also sets the calling thread's last error (the kind, the
 *   full message, the reader component's description and status where the component failed, the
 *   path concerned) and leaves its output arguments as they were, except where a function says
 *   otherwise (a buffer too small reports the size it needs). On success it clears the last
 *   error. The duzu2_last_error_* functions and duzu2_status_name read it and change nothing.
 *
 * - Texts. Every text is UTF-8 and NUL-terminated. Texts handed out by a handle belong to the
 *   handle and stay valid until it is freed; the last error's texts stay valid until the
 *   calling thread's next call of a function that sets or clears the last error.
 *
 * - Handles. A handle (duzu2_acquisition, duzu2_declarations, duzu2_trace, duzu2_spectrum_sources,
 *   duzu2_method, duzu2_sample_info, duzu2_peak_table) is made by one function and released by its
 * _free (or, for an acquisition, duzu2_close); passing NULL to a _free function does nothing. A
 * handle read from an acquisition holds its own copy of what it read: it stays valid after the
 *   acquisition is closed and is released on its own.
 *
 * - Buffers. A function that copies into the caller's buffer is first called with a NULL buffer
 *   to learn the size (or the size is asked for by its _size function); a buffer whose capacity
 *   is too small gets DUZU2_BUFFER_TOO_SMALL, with the size needed in the count argument and
 *   nothing written.
 *
 * - Threads. As the reader module: one acquisition, and everything read from it, is used from
 *   one thread at a time; any number of acquisitions may be used side by side, each on its own
 *   thread. Calls on one acquisition from several threads at once are serialised (they take
 *   turns) but the order is the callers' business. The last error is per thread. The library
 *   starts no thread of its own, except the export's helpers while duzu2_export runs.
 *
 * - Reading. Every read goes to the files afresh; nothing is cached between calls, no file is
 *   mapped and the files are opened read-only.
 *
 *   duzu2_acquisition* acq = NULL;
 *   if (duzu2_open("runs/run7", &acq) != DUZU2_OK) {
 *       fprintf(stderr, "%s\n", duzu2_last_error_message());
 *       return 1;
 *   }
 *   ...
 *   duzu2_close(acq);
 *
 * The contract in prose is in docs/c-api.md.
 */
#ifndef DUZU2_DUZU2_H
#define DUZU2_DUZU2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DUZU2_C_BUILDING)
#define DUZU2_API __attribute__((visibility("default")))
#else
#define DUZU2_API
#endif

/* The version of this interface. The major version is the shared library's (libduzu2_c.so.1)
 * and the version of its symbols (DUZU2_1); it changes only when a function, a structure or a
 * meaning changes incompatibly. The minor version grows when functions are added. */
#define DUZU2_ABI_MAJOR 1
#define DUZU2_ABI_MINOR 1

/* How a minor version grows the interface without breaking a caller compiled against an older
 * header: a structure of an earlier minor version keeps its layout (new fields never go into
 * one); new functions get a symbol version of their own (DUZU2_1.1 for those marked "since 1.1"),
 * so that a program built against them fails to load on an older library rather than failing
 * later; the section banners below say which ("since 1.1"). An options structure added since 1.1
 * starts with its size: its _init function sets it (with every default), the library reads only the
 * fields the size covers and takes the defaults for the rest, so that a later minor version may
 * append fields to it. A size smaller than the structure of 1.1 (0: not initialised) is
 * DUZU2_INVALID_ARGUMENT. */

/* ---------------------------------------------------------------------------------------------
 * Status and the last error
 * ------------------------------------------------------------------------------------------- */

/* What a call ended with. The kinds from DUZU2_INVALID_ARGUMENT to DUZU2_XML_ERROR are the
 * reader module's own error kinds; the ones after them are the hosts' (a path that names no
 * acquisition, data a host cannot hand out in the shape asked for, an export that is refused) and
 * this interface's (a buffer too small, memory, an unexpected failure). New kinds may be added
 * in a minor version: treat an unknown one as a failure. */
typedef enum duzu2_status {
    DUZU2_OK = 0,
    DUZU2_INVALID_ARGUMENT = 1,      /* a wrong argument: NULL, a missing file, a bad option */
    DUZU2_NOT_SUPPORTED = 2,         /* the module does not do this */
    DUZU2_INVALID_OPERATION = 3,     /* not now: the acquisition is closed, say */
    DUZU2_INDEX_OUT_OF_RANGE = 4,    /* a spectrum, source, declaration or field index too large */
    DUZU2_ARGUMENT_OUT_OF_RANGE = 5, /* a value outside what the module accepts */
    DUZU2_COMPONENT_ERROR = 6,       /* the reader component failed (status, description) */
    DUZU2_FILE_SYSTEM_ERROR = 7,     /* a file could not be found, opened, read or written */
    DUZU2_XML_ERROR = 8,             /* the .kws sample file is not a document the module reads */
    DUZU2_NOT_FOUND = 9,             /* the path names no acquisition (no or several .unt files) */
    DUZU2_DATA_ERROR = 10,           /* damaged data that cannot be handed out as asked */
    DUZU2_EXPORT_REFUSED = 11,       /* the export may not write there (not empty, the input) */
    DUZU2_BUFFER_TOO_SMALL = 12,     /* the caller's buffer cannot hold the result */
    DUZU2_OUT_OF_MEMORY = 13,        /* memory ran out */
    DUZU2_INTERNAL_ERROR = 14        /* an unexpected failure; the message says what */
} duzu2_status;

/* The kind's name as the command's error lines give it: "invalid argument", "component error",
 * "file system error", ...; "ok" for DUZU2_OK and "unknown" for a value not in the enum. The
 * text is static. */
DUZU2_API const char* duzu2_status_name(duzu2_status status);

/* The calling thread's last error: its kind (DUZU2_OK when the last call succeeded). */
DUZU2_API duzu2_status duzu2_last_error_kind(void);
/* Its full message, as the command would print it ("" after a success). */
DUZU2_API const char* duzu2_last_error_message(void);
/* For DUZU2_COMPONENT_ERROR: the component's own description of the failure, or NULL when it gave
 * none; NULL for every other kind. */
DUZU2_API const char* duzu2_last_error_description(void);
/* For DUZU2_COMPONENT_ERROR: the component's status (an HRESULT, e.g. 0x80004005); else 0. */
DUZU2_API uint32_t duzu2_last_error_component_status(void);
/* The file or directory the failure concerns, or NULL when none is known. */
DUZU2_API const char* duzu2_last_error_path(void);
/* For a file-system failure: the system's reason as an errno value; else 0. */
DUZU2_API int duzu2_last_error_system_code(void);
/* Clears the calling thread's last error. */
DUZU2_API void duzu2_clear_error(void);

/* ---------------------------------------------------------------------------------------------
 * Version
 * ------------------------------------------------------------------------------------------- */

/* The library's version, "0.1.0"; static text. */
DUZU2_API const char* duzu2_version(void);
/* DUZU2_ABI_MAJOR and DUZU2_ABI_MINOR as the library was built: major * 1000 + minor. A caller
 * compiled against a header with a larger minor version can check for the functions it needs. */
DUZU2_API int duzu2_abi_version(void);

/* ---------------------------------------------------------------------------------------------
 * The acquisition
 * ------------------------------------------------------------------------------------------- */

typedef struct duzu2_acquisition duzu2_acquisition;

/* Opens the acquisition at `path`: its .unt file, or the directory holding exactly one .unt file
 * (as the duzu2 command resolves ACQ). On success *out is the open acquisition, to be released
 * with duzu2_close. DUZU2_NOT_FOUND for a path that names no acquisition (a directory without or
 * with several .unt files, a .u2, .kws or sampleinfo.xml path), DUZU2_INVALID_ARGUMENT for a file
 * that does not exist, DUZU2_COMPONENT_ERROR (and the others) for files that cannot be read. */
DUZU2_API duzu2_status duzu2_open(const char* path, duzu2_acquisition** out);
/* Closes the files and frees the acquisition; NULL does nothing. Handles read from it stay
 * valid. */
DUZU2_API void duzu2_close(duzu2_acquisition* acq);
/* The .unt file the acquisition was opened from; owned by the acquisition. */
DUZU2_API duzu2_status duzu2_acquisition_path(const duzu2_acquisition* acq, const char** path);

/* ---------------------------------------------------------------------------------------------
 * Trace declarations
 * ------------------------------------------------------------------------------------------- */

typedef struct duzu2_declarations duzu2_declarations;

/* One trace declaration. The texts belong to the duzu2_declarations it came from. */
typedef struct duzu2_declaration {
    int32_t trace_id;          /* the id to pass to duzu2_trace_read */
    const char* description;   /* "DAD1 A, Sig=254,4", "Pressure", ... */
    const char* instrument;    /* the instrument's name */
    const char* instrument_id; /* the instrument's identifier */
    const char* kind;          /* the trace kind as the exports name it: "chromatogram", ... */
    int32_t kind_code;         /* the kind's code */
    const char* unit;          /* the unit as the exports name it: "detector_signal", ... */
    int32_t unit_code;         /* the unit's code */
    const char* unit_symbol;   /* the physical unit of the values: "mAU", "bar", "µL/min", "%",
                                  "counts", or "" */
    double time_offset_min;    /* the time offset, minutes (added with DUZU2_TIMES_APPLY_OFFSET) */
    int32_t column;            /* the column of a column declaration, else -1 */
    int32_t pump;              /* the pump of a pump or pump-solvent declaration, else -1 */
    int32_t solvent;           /* the solvent of a pump-solvent declaration, else -1 */
    int64_t points;            /* the trace's points when counted (DUZU2_COUNT_POINTS), -1 when
                                  not counted or when its data could not be read */
    int32_t detector_entry;    /* the method record's detector entry (0-7) that describes this
                                  chromatogram, -1 when none or the record cannot be read */
} duzu2_declaration;

/* Flags of duzu2_declarations_read. */
#define DUZU2_COUNT_POINTS 1u /* read every trace once, one at a time, to count its points */

/* Reads the trace declarations, in the acquisition's order. With DUZU2_COUNT_POINTS each trace
 * is read to fill `points` (a trace that cannot be read gets -1 and fails nothing). */
DUZU2_API duzu2_status duzu2_declarations_read(duzu2_acquisition* acq, unsigned flags,
                                               duzu2_declarations** out);
DUZU2_API void duzu2_declarations_free(duzu2_declarations* decls);
/* How many declarations there are. */
DUZU2_API duzu2_status duzu2_declarations_count(const duzu2_declarations* decls, size_t* count);
/* Declaration `index` into *out; DUZU2_INDEX_OUT_OF_RANGE for index >= the count. */
DUZU2_API duzu2_status duzu2_declaration_get(const duzu2_declarations* decls, size_t index,
                                             duzu2_declaration* out);

/* ---------------------------------------------------------------------------------------------
 * Trace data
 * ------------------------------------------------------------------------------------------- */

typedef struct duzu2_trace duzu2_trace;

/* Flags of duzu2_trace_copy: how the times are given. Without them the times are the module's,
 * seconds without the offset, bit for bit. */
#define DUZU2_TIMES_MINUTES 1u      /* in minutes */
#define DUZU2_TIMES_APPLY_OFFSET 2u /* the declaration's time offset added (t + 60 * offset s) */

/* Reads the times and values of trace `trace_id` once. DUZU2_INDEX_OUT_OF_RANGE for an id that
 * is not declared; the component's errors for a trace that cannot be read. */
DUZU2_API duzu2_status duzu2_trace_read(duzu2_acquisition* acq, int32_t trace_id,
                                        duzu2_trace** out);
DUZU2_API void duzu2_trace_free(duzu2_trace* trace);
/* The number of times and of values (equal but in a damaged file). */
DUZU2_API duzu2_status duzu2_trace_size(const duzu2_trace* trace, size_t* times_count,
                                        size_t* values_count);
/* The borrowed form, without a copy: pointers to the trace's own times (seconds, without the
 * offset) and values. They stay valid, unchanged, until duzu2_trace_free(trace); the caller may
 * read them from any thread but not write them. Either pair of outputs may be NULL. */
DUZU2_API duzu2_status duzu2_trace_borrow(const duzu2_trace* trace, const double** times,
                                          size_t* times_count, const double** values,
                                          size_t* values_count);
/* The copied form: the times (as `flags` ask) into `times` and the values into `values`, each of
 * the capacity given (in doubles). *times_count and *values_count are in-out: the capacities in,
 * the counts written out. A NULL buffer is skipped and only its count set. A buffer smaller than
 * its count gets DUZU2_BUFFER_TOO_SMALL with both counts set to the sizes needed and nothing
 * written. */
DUZU2_API duzu2_status duzu2_trace_copy(const duzu2_trace* trace, unsigned flags, double* times,
                                        size_t* times_count, double* values, size_t* values_count);
/* The time offset (minutes) of the trace's declaration. */
DUZU2_API duzu2_status duzu2_trace_time_offset(const duzu2_trace* trace, double* offset_min);

/* ---------------------------------------------------------------------------------------------
 * Spectra
 * ------------------------------------------------------------------------------------------- */

typedef struct duzu2_spectrum_sources duzu2_spectrum_sources;

/* One spectrum source: the declaration of a collection of spectra. The texts belong to the
 * duzu2_spectrum_sources it came from. */
typedef struct duzu2_spectrum_source {
    int32_t collection_id;     /* the id to pass to the spectrum functions */
    const char* description;   /* "DAD1 Spectrum", ... */
    const char* instrument;    /* the instrument's name */
    const char* instrument_id; /* the instrument's identifier */
    double time_offset_min;    /* the time offset, minutes */
    const char* x_axis_unit;   /* the axis unit as the exports name it ("wavelength") */
    int32_t x_axis_unit_code;  /* the axis unit's code */
    size_t wavelength_count;   /* points of the wavelength axis (nm) */
    int32_t spectrum_count;    /* spectra in the collection; -1 when the collection is absent */
} duzu2_spectrum_source;

/* Reads the spectrum sources (none for an acquisition without spectra). */
DUZU2_API duzu2_status duzu2_spectrum_sources_read(duzu2_acquisition* acq,
                                                   duzu2_spectrum_sources** out);
DUZU2_API void duzu2_spectrum_sources_free(duzu2_spectrum_sources* sources);
DUZU2_API duzu2_status duzu2_spectrum_sources_count(const duzu2_spectrum_sources* sources,
                                                    size_t* count);
/* Source `index` into *out; DUZU2_INDEX_OUT_OF_RANGE for index >= the count. */
DUZU2_API duzu2_status duzu2_spectrum_source_get(const duzu2_spectrum_sources* sources,
                                                 size_t index, duzu2_spectrum_source* out);
/* The wavelength axis (nm) of source `index`, borrowed: valid until the sources are freed. */
DUZU2_API duzu2_status duzu2_spectrum_source_wavelengths(const duzu2_spectrum_sources* sources,
                                                         size_t index, const double** wavelengths,
                                                         size_t* count);

/* How many spectra collection `collection_id` holds. DUZU2_INVALID_ARGUMENT when the
 * acquisition offers no spectra. */
DUZU2_API duzu2_status duzu2_spectrum_count(duzu2_acquisition* acq, int32_t collection_id,
                                            size_t* count);
/* Spectrum `index` of the collection, read anew: its time (seconds) into *time_s and its
 * intensities into `intensities`; *count is in-out (capacity in, intensities written out). A
 * NULL `intensities` only sets *count (and *time_s). DUZU2_INDEX_OUT_OF_RANGE for an index past
 * the last spectrum. */
DUZU2_API duzu2_status duzu2_spectrum_read(duzu2_acquisition* acq, int32_t collection_id,
                                           size_t index, double* time_s, double* intensities,
                                           size_t* count);

/* Layouts of the spectra matrix. */
typedef enum duzu2_matrix_layout {
    DUZU2_ROW_MAJOR = 0,   /* spectrum by spectrum: element (i, j) at i * columns + j (C) */
    DUZU2_COLUMN_MAJOR = 1 /* wavelength by wavelength: element (i, j) at i + j * rows (R,
                              Fortran) */
} duzu2_matrix_layout;

/* The shape of the collection's spectra matrix: one row per spectrum, one column per point of
 * the wavelength axis. DUZU2_DATA_ERROR for a matrix larger than the spectra file could fill
 * (checked before the caller allocates anything). */
DUZU2_API duzu2_status duzu2_spectra_matrix_size(duzu2_acquisition* acq, int32_t collection_id,
                                                 size_t* rows, size_t* columns);
/* Every spectrum of the collection in one pass: the times (seconds) into `times` (rows doubles,
 * may be NULL) and the intensities into `matrix` (rows * columns doubles) in `layout`. `rows`
 * and `columns` are the shape the caller allocated for (in column-major the stride of a column
 * is `rows`; rows beyond the collection's are left as they are): DUZU2_BUFFER_TOO_SMALL when
 * the collection needs more rows, DUZU2_DATA_ERROR when the columns differ from the wavelength
 * axis or a spectrum's length differs from it (the rows before it are written by then). */
DUZU2_API duzu2_status duzu2_spectra_matrix(duzu2_acquisition* acq, int32_t collection_id,
                                            duzu2_matrix_layout layout, double* times,
                                            double* matrix, size_t rows, size_t columns);

/* ---------------------------------------------------------------------------------------------
 * The method record
 * ------------------------------------------------------------------------------------------- */

typedef struct duzu2_method duzu2_method;

/* One non-empty entry of the method record's detector table. The texts and the trace ids belong
 * to the duzu2_method it came from. */
typedef struct duzu2_detector {
    int32_t entry;            /* position in the table, 0 to 7 */
    int32_t kind_code;        /* 1 and 2: LC detectors; 3 and 4: MS detectors */
    const char* kind;         /* "LC1", "LC2", "MS" or "other" */
    const char* name;         /* the detector's name ("DAD1") */
    const char* instrument;   /* the instrument of its kind, "" for kinds beyond 4 */
    int32_t wavelength_nm;    /* the wavelength of an LC detector, nm; 0 when none */
    const int32_t* trace_ids; /* the declarations this entry describes */
    size_t trace_id_count;
} duzu2_detector;

/* Reads the method record of the .unt file; the component's errors when it cannot. */
DUZU2_API duzu2_status duzu2_method_read(duzu2_acquisition* acq, duzu2_method** out);
DUZU2_API void duzu2_method_free(duzu2_method* method);
/* The flow rate as the record holds it and its unit ("mL/min", owned by the method). */
DUZU2_API duzu2_status duzu2_method_flow_rate(const duzu2_method* method, double* flow_rate,
                                              const char** unit);
DUZU2_API duzu2_status duzu2_method_detector_count(const duzu2_method* method, size_t* count);
/* Detector entry `index` (in table order, empty entries left out) into *out. */
DUZU2_API duzu2_status duzu2_method_detector_get(const duzu2_method* method, size_t index,
                                                 duzu2_detector* out);

/* ---------------------------------------------------------------------------------------------
 * The sample information
 * ------------------------------------------------------------------------------------------- */

typedef struct duzu2_sample_info duzu2_sample_info;

/* Reads the bytes of the acquisition's sampleinfo.xml and its fields. */
DUZU2_API duzu2_status duzu2_sample_info_read(duzu2_acquisition* acq, duzu2_sample_info** out);
DUZU2_API void duzu2_sample_info_free(duzu2_sample_info* info);
/* The bytes as stored, borrowed: valid until the handle is freed. */
DUZU2_API duzu2_status duzu2_sample_info_bytes(const duzu2_sample_info* info, const uint8_t** bytes,
                                               size_t* size);
/* Whether the bytes are a well-formed XML document without a document type declaration: only
 * then are there fields (0 or 1 into *well_formed). */
DUZU2_API duzu2_status duzu2_sample_info_well_formed(const duzu2_sample_info* info,
                                                     int* well_formed);
/* The flattened fields, as the mzML export writes them: an element's own text named by its path
 * below the root ("SampleName", "Injection/Volume"), an attribute by its element's path, "@" and
 * its name ("InjectionVolume@unit"); in document order. */
DUZU2_API duzu2_status duzu2_sample_info_field_count(const duzu2_sample_info* info, size_t* count);
/* Field `index`: its name and value, owned by the handle. */
DUZU2_API duzu2_status duzu2_sample_info_field_get(const duzu2_sample_info* info, size_t index,
                                                   const char** name, const char** value);

/* ---------------------------------------------------------------------------------------------
 * Peaks (since 1.1)
 * ------------------------------------------------------------------------------------------- */

/* A stretch of time, seconds on the trace's own clock (its times without the offset), both ends
 * included. */
typedef struct duzu2_time_window {
    double from_s;
    double to_s;
} duzu2_time_window;

/* The peak detection's parameters, as `duzu2 peaks` takes them (docs/peaks.md gives each). In
 * the fields whose comment says "NAN:", NAN (math.h) means "not given": the detection estimates
 * or chooses the value, as the command does without the option; elsewhere NAN is out of range.
 * Fill it with duzu2_peak_options_init first, then set what differs. */
typedef struct duzu2_peak_options {
    size_t size;                      /* sizeof(duzu2_peak_options), set by _init */
    double peak_width_s;              /* --peak-width: width at half height, s; NAN: estimated */
    double threshold;                 /* --threshold: slope threshold, noise deviations; 3 */
    double noise;                     /* --noise: baseline noise deviation (trace unit); NAN:
                                         estimated */
    double min_height;                /* --min-height (trace unit); NAN: 10 noise deviations */
    double min_area;                  /* --min-area (trace unit * s); 0 */
    const duzu2_time_window* windows; /* --window: keep peaks whose apex lies in one; NULL with
                                         window_count 0 keeps all */
    size_t window_count;
    int negative;         /* --negative: also peaks below the baseline; 0 */
    double skim_ratio;    /* --skim-ratio; 0.1 */
    int deconvolve;       /* 1 (0: --no-deconvolution) */
    double dead_time_s;   /* --dead-time, s, for the capacity factor; NAN: none */
    int has_noise_window; /* 1: noise_window is the window of S/N (--noise-window);
                             0: the longest stretch without peaks is chosen */
    duzu2_time_window noise_window;
    double noise_window_widths; /* a chosen noise window's length in widths at half
                                   height; 20 */
} duzu2_peak_options;

/* One peak of a table, with every figure of `duzu2 peaks --format json`. Times and widths in
 * seconds on the clock the peaks were found on; areas in the trace's unit times seconds; heights
 * and baselines in the trace's unit (mAU for UV). A figure that does not apply is NAN. The text
 * belongs to the duzu2_peak_table it came from. */
typedef struct duzu2_peak {
    int32_t number;     /* 1, 2, ... in time order */
    double retention_s; /* the apex */
    double start_s;
    double end_s;
    double baseline_start; /* the baseline's value at the start and at the end */
    double baseline_end;
    double area;            /* above the baseline (negative for a negative peak) */
    double area_percent;    /* of the table's total area, % */
    double height;          /* above the baseline at the apex */
    double width_half_s;    /* W0.5 */
    double width_5_s;       /* W0.05 */
    double width_base_s;    /* between the tangents through the inflection points */
    double tailing;         /* USP tailing factor, at 5 % */
    double asymmetry;       /* b/a at 10 % */
    double plates_half;     /* plate count from W0.5 */
    double plates_tangent;  /* plate count from the tangent base width */
    double resolution;      /* to the previous peak (half-height widths); NAN for the first */
    double signal_to_noise; /* 2H/h; NAN when h is 0 */
    double capacity_factor; /* with a dead time; else NAN */
    const char* baseline;   /* how it was integrated: "BB", "BV", "VV", "T", ... */
    int fitted;             /* 1 when the peak was deconvolved: the fit_ figures hold */
    double fit_retention_s; /* the apex of the fitted curve; NAN when not fitted */
    double fit_area;
    double fit_centre_s; /* the Gaussian's centre */
    double fit_sigma_s;
    double fit_tau_s;          /* the exponential's time constant */
    double fit_residual;       /* RMS of the cluster's data less its curves (trace unit) */
    int32_t fit_cluster_peaks; /* peaks fitted together; 0 when not fitted */
    int fit_converged;         /* 1 when the fit converged */
} duzu2_peak;

/* What the table says of the whole trace, as `duzu2 peaks --format json` gives it per trace. */
typedef struct duzu2_peak_table_info {
    double noise;               /* the baseline noise deviation used (estimated or given) */
    double peak_to_peak_noise;  /* h over the noise window (trace unit) */
    double noise_window_from_s; /* where h was measured */
    double noise_window_to_s;
    double peak_width_s;      /* the width at half height used (estimated or given) */
    int32_t smoothing_points; /* the smoothing window, points */
} duzu2_peak_table_info;

typedef struct duzu2_peak_table duzu2_peak_table;

/* The command's defaults (`duzu2 peaks` without options), with `size` set. */
DUZU2_API duzu2_status duzu2_peak_options_init(duzu2_peak_options* options);
/* The peak table of trace `trace_id`, as `duzu2 peaks ACQ ID --format json` gives it (times in
 * seconds, the trace's offset not added); `options` NULL means the defaults. The trace is read
 * afresh. DUZU2_INDEX_OUT_OF_RANGE for an id that is not declared, DUZU2_INVALID_ARGUMENT for a
 * parameter out of its range, DUZU2_DATA_ERROR for a trace holding a NaN or an infinity, or
 * times that do not increase (naming the trace and the point), and the reading errors. A trace
 * of fewer than 5 points or a constant one gives an empty table. */
DUZU2_API duzu2_status duzu2_peaks_read(duzu2_acquisition* acq, int32_t trace_id,
                                        const duzu2_peak_options* options, duzu2_peak_table** out);
/* The peak table of a trace already read (duzu2_trace_read, or duzu2_band_signal_read for the
 * DAD signal), its times in seconds without the offset. Errors as duzu2_peaks_read's. */
DUZU2_API duzu2_status duzu2_peaks_find(const duzu2_trace* trace, const duzu2_peak_options* options,
                                        duzu2_peak_table** out);
/* The peak table of `count` times (seconds, strictly increasing) and values of the caller's;
 * both may be NULL with count 0. DUZU2_INVALID_ARGUMENT for values that are not finite or
 * times that do not increase (naming the point) as for a parameter out of its range. */
DUZU2_API duzu2_status duzu2_peaks_find_values(const double* times, const double* values,
                                               size_t count, const duzu2_peak_options* options,
                                               duzu2_peak_table** out);
DUZU2_API void duzu2_peak_table_free(duzu2_peak_table* table);
/* How many peaks the table holds. */
DUZU2_API duzu2_status duzu2_peak_table_count(const duzu2_peak_table* table, size_t* count);
/* Peak `index` (in time order) into *out; DUZU2_INDEX_OUT_OF_RANGE for index >= the count. */
DUZU2_API duzu2_status duzu2_peak_table_get(const duzu2_peak_table* table, size_t index,
                                            duzu2_peak* out);
/* The noise and the peak width the table was found with. */
DUZU2_API duzu2_status duzu2_peak_table_get_info(const duzu2_peak_table* table,
                                                 duzu2_peak_table_info* out);

/* ---------------------------------------------------------------------------------------------
 * The DAD band signal (since 1.1)
 * ------------------------------------------------------------------------------------------- */

/* A chromatogram at any wavelength from the spectra, as `duzu2 signal` makes it: per spectrum
 * the mean absorbance over the band less, with a reference band, the mean over that band, the
 * spectrum taken as linear between the axis points. */
typedef struct duzu2_band_options {
    size_t size;                   /* sizeof(duzu2_band_options), set by _init */
    double wavelength_nm;          /* --wavelength: the band's centre; NAN until set */
    double bandwidth_nm;           /* --bandwidth: its full width; 4 */
    double reference_nm;           /* --reference: the reference band's centre; NAN: none */
    double reference_bandwidth_nm; /* --reference-bandwidth; 100 */
} duzu2_band_options;

/* The command's defaults, the wavelength not set (NAN), with `size` set. */
DUZU2_API duzu2_status duzu2_band_options_init(duzu2_band_options* options);
/* The band signal of the acquisition's (first) spectrum source as a trace: its times are the
 * spectra's (seconds; DUZU2_TIMES_APPLY_OFFSET adds the source's offset, which
 * duzu2_trace_time_offset gives), its values mAU; read it with duzu2_trace_size, _copy and
 * _borrow, free it with duzu2_trace_free. DUZU2_INVALID_ARGUMENT when the acquisition has no
 * spectra on a wavelength axis, the wavelength is not set, or a band reaches outside the axis
 * (the message names the axis range), DUZU2_DATA_ERROR for a spectrum whose length is not the
 * axis's, and the reading errors. */
DUZU2_API duzu2_status duzu2_band_signal_read(duzu2_acquisition* acq,
                                              const duzu2_band_options* options, duzu2_trace** out);

/* ---------------------------------------------------------------------------------------------
 * Export
 * ------------------------------------------------------------------------------------------- */

/* What an export writes: the options of `duzu2 export`. Fill it with duzu2_export_options_init
 * first, then set what differs; fields are added only in a new major version. */
typedef struct duzu2_export_options {
    const char* const* formats; /* format names ("csv", "json", "mzml", "andi", ...); NULL with
                                   format_count 0 writes CSV, as the command does */
    size_t format_count;
    int minutes;                  /* --minutes: times in minutes */
    int apply_offsets;            /* --apply-offsets: each declaration's offset added */
    int salvage;                  /* --salvage: rescue what reads of a damaged acquisition */
    int force;                    /* --force: write into a directory that is not empty */
    const char* mzml_compression; /* --mzml-compression: "none" or "zlib"; NULL when not given */
    int mzml_precision;           /* --mzml-precision: 64 or 32; 0 when not given */
} duzu2_export_options;

/* What an export wrote. */
typedef struct duzu2_export_summary {
    size_t files;    /* files written, the manifest not counted */
    size_t traces;   /* traces exported */
    size_t spectra;  /* spectra written, as the command counts them */
    int sample_info; /* sampleinfo.xml was copied */
    int partial;     /* a rescue left something out (listed in the manifest) */
    size_t lost;     /* how many traces and spectra a rescue left out */
} duzu2_export_summary;

/* The command's defaults: CSV, seconds, no offsets, no salvage, no force, mzML options not
 * given. */
DUZU2_API duzu2_status duzu2_export_options_init(duzu2_export_options* options);
/* Exports the acquisition into `out_dir` (created when missing) as `duzu2 export` does, with the
 * same checks and messages (option names as the command spells them) and the same files;
 * `options` NULL means the defaults, `summary` may be NULL. The acquisition's files are read
 * afresh by the export. DUZU2_INVALID_ARGUMENT for a request no export can do (an unknown format,
 * times a format cannot carry, an mzML option without mzml), DUZU2_EXPORT_REFUSED for a target
 * that may not be written (not empty without force, a file, the acquisition's own directory or
 * files), and the reading and writing errors. A failed export leaves no partial file behind. */
DUZU2_API duzu2_status duzu2_export(duzu2_acquisition* acq, const char* out_dir,
                                    const duzu2_export_options* options,
                                    duzu2_export_summary* summary);

/* ---------------------------------------------------------------------------------------------
 * Export with peak tables and the band signal (since 1.1)
 * ------------------------------------------------------------------------------------------- */

/* What an export adds from the data: `duzu2 export --peaks` and `--wavelength`. A
 * structure of its own beside duzu2_export_options, whose layout stays as it is. Fill it with
 * duzu2_export_derived_init first. */
typedef struct duzu2_export_derived {
    size_t size;                      /* sizeof(duzu2_export_derived), set by _init */
    const duzu2_peak_options* peaks;  /* --peaks and its options: a peak table per chromatogram
                                         trace, times as the export's (minutes, offsets); NULL:
                                         none */
    const duzu2_band_options* signal; /* --wavelength and the band options: the DAD band signal
                                         as one more trace in every format; NULL: none */
} duzu2_export_derived;

/* Nothing added (no peak tables, no band signal), with `size` set. */
DUZU2_API duzu2_status duzu2_export_derived_init(duzu2_export_derived* derived);
/* duzu2_export with what `derived` adds (NULL adds nothing): the same files as `duzu2 export`
 * with --peaks and --wavelength and their options, the same checks and messages. */
DUZU2_API duzu2_status duzu2_export_with(duzu2_acquisition* acq, const char* out_dir,
                                         const duzu2_export_options* options,
                                         const duzu2_export_derived* derived,
                                         duzu2_export_summary* summary);

#ifdef __cplusplus
}
#endif

#endif /* DUZU2_DUZU2_H */
