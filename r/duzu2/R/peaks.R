# Peaks and the DAD band signal: the peak table of a trace and the band signal of the spectra,
# as `duzu2 peaks` and `duzu2 signal` give them (docs/peaks.md).

# The peak table's columns after "peak", as Python's Acquisition.peaks names them.
.peak_figures <- c("retention_s", "start_s", "end_s", "area", "area_percent", "height",
                   "width_half_s", "width_5_s", "width_base_s", "tailing", "asymmetry",
                   "plates_half", "plates_tangent", "resolution", "signal_to_noise",
                   "capacity_factor", "fit_retention_s", "fit_area", "fit_sigma_s",
                   "fit_tau_s", "fit_residual")

.peak_parameter_names <- c("peak_width", "threshold", "noise", "min_height", "min_area",
                           "windows", "negative", "skim_ratio", "deconvolve", "dead_time",
                           "noise_window")

peaks <- function(acq, id, ...) {
  handle <- .check_acquisition(acq)
  parameters <- .peak_parameters(list(...))
  if (is.data.frame(id)) {
    if (!all(c("time_s", "value") %in% names(id)) || !is.numeric(id$time_s) ||
        !is.numeric(id$value)) {
      .duzu2_fail("invalid argument",
                  "a trace given as a data frame needs the columns time_s and value (seconds)")
    }
    t <- .Call(C_duzu2r_peaks, handle, NULL, as.double(id$time_s), as.double(id$value),
               parameters)
  } else {
    .check_trace_id(id)
    t <- .Call(C_duzu2r_peaks, handle, as.integer(id), NULL, NULL, parameters)
  }
  figures <- t$figures
  names(figures) <- .peak_figures
  columns <- c(list(peak = t$peak), figures, list(baseline = t$baseline))
  frame <- structure(columns, row.names = .set_row_names(length(t$peak)),
                     class = "data.frame")
  attr(frame, "noise") <- t$noise
  attr(frame, "peak_to_peak_noise") <- t$peak_to_peak_noise
  attr(frame, "noise_window_s") <- t$noise_window_s
  attr(frame, "peak_width_s") <- t$peak_width_s
  attr(frame, "smoothing_points") <- t$smoothing_points
  frame
}

signal <- function(acq, wavelength, bandwidth = 4, reference = NULL,
                   reference_bandwidth = 100) {
  handle <- .check_acquisition(acq)
  s <- .Call(C_duzu2r_signal, handle,
             .band(wavelength, bandwidth, reference, reference_bandwidth))
  frame <- structure(list(s$times, s$values), names = c("time_s", "value"),
                     row.names = .set_row_names(length(s$values)), class = "data.frame")
  attr(frame, "unit") <- "mAU"
  attr(frame, "time_unit") <- "s"
  attr(frame, "time_offset_min") <- s$offset_min
  attr(frame, "wavelength_nm") <- as.double(wavelength)
  attr(frame, "bandwidth_nm") <- as.double(bandwidth)
  attr(frame, "reference_nm") <- if (is.null(reference)) NULL else as.double(reference)
  attr(frame, "reference_bandwidth_nm") <-
    if (is.null(reference)) NULL else as.double(reference_bandwidth)
  frame
}

# The band as the C code takes it: c(wavelength, bandwidth, reference or NA, its bandwidth).
.band <- function(wavelength, bandwidth, reference, reference_bandwidth) {
  .check_number(wavelength, "wavelength")
  .check_number(bandwidth, "bandwidth")
  if (!is.null(reference)) .check_number(reference, "reference")
  .check_number(reference_bandwidth, "reference_bandwidth")
  c(as.double(wavelength), as.double(bandwidth),
    if (is.null(reference)) NA_real_ else as.double(reference), as.double(reference_bandwidth))
}

# The parameters of peaks() and export_acquisition(peaks = list(...)) as the C code takes them:
# a list in .peak_parameter_names' order, NA for a value left to be estimated or chosen.
.peak_parameters <- function(given) {
  if (length(given) > 0L &&
      (is.null(names(given)) || any(!nzchar(names(given))))) {
    .duzu2_fail("invalid argument", "the peak parameters must be named (%s)",
                paste(.peak_parameter_names, collapse = ", "))
  }
  unknown <- setdiff(names(given), .peak_parameter_names)
  if (length(unknown) > 0L) {
    .duzu2_fail("invalid argument", "unknown peak parameter \"%s\" (known: %s)", unknown[[1L]],
                paste(.peak_parameter_names, collapse = ", "))
  }
  number <- function(name, default) {
    x <- given[[name]]
    if (is.null(x)) {
      return(default)
    }
    .check_number(x, name)
    as.double(x)
  }
  flag <- function(name, default) {
    x <- given[[name]]
    if (is.null(x)) default else .check_flag(x, name)
  }
  window <- function(w, name) {
    if (!is.numeric(w) || length(w) != 2L || anyNA(w)) {
      .duzu2_fail("invalid argument", "%s must be c(from_s, to_s)", name)
    }
    as.double(w)
  }
  windows <- given[["windows"]]
  if (is.null(windows)) {
    windows <- double(0)
  } else {
    if (is.numeric(windows) && !is.matrix(windows)) windows <- list(windows)
    if (is.matrix(windows)) windows <- lapply(seq_len(nrow(windows)), function(i) windows[i, ])
    if (!is.list(windows)) {
      .duzu2_fail("invalid argument", "windows must be a list of c(from_s, to_s)")
    }
    windows <- unlist(lapply(windows, window, name = "each of windows"), use.names = FALSE)
    if (is.null(windows)) windows <- double(0)
  }
  noise_window <- given[["noise_window"]]
  noise_window <- if (is.null(noise_window)) double(0) else window(noise_window, "noise_window")
  list(number("peak_width", NA_real_), number("threshold", 3), number("noise", NA_real_),
       number("min_height", NA_real_), number("min_area", 0), windows,
       flag("negative", FALSE), number("skim_ratio", 0.1), flag("deconvolve", TRUE),
       number("dead_time", NA_real_), noise_window)
}

.check_number <- function(x, name) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x)) {
    .duzu2_fail("invalid argument", "%s must be one number", name)
  }
  invisible(x)
}
