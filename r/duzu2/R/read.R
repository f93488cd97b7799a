# What an open acquisition holds, as data frames, matrices and lists.

traces <- function(acq) {
  handle <- .check_acquisition(acq)
  d <- .Call(C_duzu2r_declarations, handle)
  data.frame(id = d$id, description = d$description, instrument = d$instrument,
             kind = d$kind, unit_symbol = d$unit_symbol, offset_min = d$offset_min,
             points = d$points, stringsAsFactors = FALSE)
}

trace <- function(acq, id, minutes = FALSE, apply_offsets = FALSE) {
  handle <- .check_acquisition(acq)
  minutes <- .check_flag(minutes, "minutes")
  apply_offsets <- .check_flag(apply_offsets, "apply_offsets")
  .check_trace_id(id)
  t <- .Call(C_duzu2r_trace, handle, as.integer(id), minutes, apply_offsets)
  times <- t$times
  values <- t$values
  if (length(times) != length(values)) {
    # A damaged file may give more times than values or the reverse: the missing cells are NA,
    # as the command's CSV leaves them empty.
    n <- max(length(times), length(values))
    length(times) <- n
    length(values) <- n
  }
  # Built as a data frame directly: the vectors are the one copy R needs, none is made again.
  frame <- structure(list(times, values),
                     names = c(if (minutes) "time_min" else "time_s", "value"),
                     row.names = .set_row_names(length(values)), class = "data.frame")
  attr(frame, "unit") <- t$unit_symbol
  attr(frame, "time_unit") <- if (minutes) "min" else "s"
  attr(frame, "time_offsets_applied") <- apply_offsets
  attr(frame, "time_offset_min") <- t$offset_min
  attr(frame, "trace_id") <- as.integer(id)
  frame
}

spectra <- function(acq, minutes = FALSE, apply_offsets = FALSE) {
  handle <- .check_acquisition(acq)
  minutes <- .check_flag(minutes, "minutes")
  apply_offsets <- .check_flag(apply_offsets, "apply_offsets")
  s <- .Call(C_duzu2r_spectra, handle)
  if (is.null(s)) {
    return(NULL)
  }
  times <- .scaled_times(s$times, minutes, apply_offsets, s$offset_min)
  m <- s$matrix
  # The list lets go of the matrix, so that setting its attributes does not copy it.
  s$matrix <- NULL
  time_name <- if (minutes) "time_min" else "time_s"
  dimnames(m) <- stats::setNames(list(as.character(times), as.character(s$wavelengths)),
                                 c(time_name, "wavelength_nm"))
  attr(m, "times") <- times
  attr(m, "wavelengths_nm") <- s$wavelengths
  attr(m, "unit") <- "mAU"
  attr(m, "time_unit") <- if (minutes) "min" else "s"
  attr(m, "time_offsets_applied") <- apply_offsets
  m
}

sample_info <- function(acq) {
  handle <- .check_acquisition(acq)
  s <- .Call(C_duzu2r_sample_info, handle)
  list(xml = s$xml, well_formed = s$well_formed, fields = stats::setNames(s$values, s$names))
}

method <- function(acq) {
  handle <- .check_acquisition(acq)
  m <- .Call(C_duzu2r_method, handle)
  detectors <- data.frame(entry = m$entry, kind_code = m$kind_code, kind = m$kind, name = m$name,
                          instrument = m$instrument, wavelength_nm = m$wavelength_nm,
                          stringsAsFactors = FALSE)
  detectors$trace_ids <- m$trace_ids
  list(flow_rate = m$flow_rate, flow_rate_unit = m$flow_rate_unit, detectors = detectors)
}

duzu2_version <- function() {
  .Call(C_duzu2r_version)
}

# Times as the duzu2 command writes them with --minutes and --apply-offsets: the offset
# (minutes) added as seconds first, then the unit changed; untouched without either.
.scaled_times <- function(times, minutes, apply_offsets, offset_min) {
  if (apply_offsets && offset_min != 0) {
    times <- times + offset_min * 60
  }
  if (minutes) {
    times <- times / 60
  }
  times
}

.check_trace_id <- function(id) {
  if (!is.numeric(id) || length(id) != 1L || is.na(id) || id < 0 || id != trunc(id) ||
      id > .Machine$integer.max) {
    .duzu2_fail("invalid argument", "id must be one whole number from 0 up, as traces() lists them")
  }
  invisible(id)
}
